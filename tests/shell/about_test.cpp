// The About box: its rules for addresses and texts, the transparent drawing,
// and in projectors made by the builder its texts, links (hover, press,
// click through a handler registered for the scheme) and pictures.
#include "shell/about_box.h"
#include "shell/hyperlink.h"
#include "tests/shell/projector_fixture.h"

namespace {

TEST(AboutBoxRules, HyperlinkTargetsOnlyWebAndMail) {
    struct Case {
        const char* target;
        const char* opened;  // empty: nothing opens
    } cases[] = {
        {"http://site.example/a?b", "http://site.example/a?b"},
        {"HTTPS://site.example", "HTTPS://site.example"},
        {"mailto:team@site.example", "mailto:team@site.example"},
        {"www.site.example", "http://www.site.example"},
        {"site.example/path/page.html", "http://site.example/path/page.html"},
        {"file:///C:/windows/notepad.exe", ""},
        {"C:\\windows\\notepad.exe", ""},
        {"\\\\server\\share\\run.exe", ""},
        {"javascript:alert(1)", ""},
        {"notepad.exe --evil", ""},
        {"..\\run.bat", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HyperlinkAddress(c.target), c.opened) << c.target;
}

TEST(AboutBoxRules, MailPrefixAndVersionWord) {
    // "mailto:" is added only when missing, compared without case, and it is added even to empty
    // text.
    EXPECT_EQ(MailTarget("team@site.example"), "mailto:team@site.example");
    EXPECT_EQ(MailTarget("MAILTO:team@site.example"), "MAILTO:team@site.example");
    EXPECT_EQ(MailTarget(""), "mailto:");
    EXPECT_EQ(VersionLine("2.1"), "Version 2.1");
    // "Version " is left off when the text already starts with "version" in any case, even without
    // a following space, as in "version2". Long text is kept whole.
    EXPECT_EQ(VersionLine("VERSION 3"), "VERSION 3");
    EXPECT_EQ(VersionLine("version2"), "version2");
    EXPECT_EQ(VersionLine("Vers 2"), "Version Vers 2");
    std::string longText(300, 'x');
    EXPECT_EQ(VersionLine(longText), "Version " + longText);
}

TEST(AboutBoxRules, MoviePicturesByNameOrAppendedMovie) {
    std::string folder = MakeTempFolder("about");
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::string path = folder + "\\" + name;
        WriteText(path, std::string(bytes.begin(), bytes.end()));
        return path;
    };
    // A plain movie of 8 header bytes and an empty frame rectangle.
    std::vector<uint8_t> movie = {'F', 'W', 'S', 6, 21, 0, 0, 0, 0, 0, 12, 1, 0, 0, 0, 0, 0, 0, 0};
    // Writes the real total of 19 bytes into the length field.
    movie[4] = uint8_t(movie.size());
    std::vector<uint8_t> program(64, 'M');
    program[0] = 'M';
    program[1] = 'Z';
    std::vector<uint8_t> carrying = program;
    carrying.insert(carrying.end(), movie.begin(), movie.end());
    // Appends two 32-bit words, low byte first: the fixed word, then the movie's length.
    for (uint32_t word : {0x12345678u, uint32_t(movie.size())})
        for (int shift = 0; shift < 32; shift += 8) carrying.push_back(uint8_t(word >> shift));
    std::vector<uint8_t> lying = carrying;
    // The last byte is the length's top byte, so 0x7F makes the length about 2 GB.
    lying[lying.size() - 1] = 0x7F;  // a length far beyond the file
    struct Case {
        std::string path;
        bool movie;
    } cases[] = {
        {folder + "\\absent.SWF", true},
        {write("carrying.exe", carrying), true},
        {write("lying.exe", lying), false},
        {write("program.exe", program), false},
        {write("short.exe", {1, 2}), false},
        {write("picture.bmp", movie), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsMoviePicture(c.path), c.movie) << c.path;
    RemoveTree(folder);
}

TEST(AboutBoxRules, TransparentDrawingKeepsTheTargetUnderTheBottomLeftColour) {
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen), source = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 40, 40), picture = CreateCompatibleBitmap(screen, 4, 4);
    HGDIOBJ canvasBefore = SelectObject(target, canvas), pictureBefore = SelectObject(source, picture);
    RECT all{0, 0, 40, 40};
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    FillRect(target, &all, green);
    // Left half magenta (the bottom-left colour), right half blue.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) SetPixel(source, x, y, x < 2 ? RGB(255, 0, 255) : RGB(0, 0, 200));
    // The picture is taken out of the source DC first, because GDI lets a bitmap be selected into
    // only one DC at a time.
    SelectObject(source, pictureBefore);
    // The bottom-left pixel is magenta, so the magenta left half leaves the green underneath,
    // while the blue right half is stretched from 4 to 40 pixels.
    DrawTransparentBitmap(target, RECT{0, 0, 40, 40}, picture);
    EXPECT_EQ(GetPixel(target, 5, 20), RGB(0, 160, 0));
    EXPECT_EQ(GetPixel(target, 35, 20), RGB(0, 0, 200));
    // The plain stretch draws every pixel, magenta included.
    DrawStretchedBitmap(target, RECT{0, 0, 40, 40}, picture);
    EXPECT_EQ(GetPixel(target, 5, 20), RGB(255, 0, 255));
    // Puts back the original bitmaps before deleting, since a selected object must not be deleted.
    SelectObject(target, canvasBefore);
    DeleteObject(green);
    DeleteObject(picture);
    DeleteObject(canvas);
    DeleteDC(source);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
}

// A 24-bit bitmap file of 40 x 20: left half `left`, right half `right`.
std::string BitmapFile(COLORREF left, COLORREF right) {
    // 40 pixels × 3 bytes = 120 bytes per row, a multiple of 4, so the rows need no padding.
    const int width = 40, height = 20, row = width * 3;
    std::string pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            COLORREF c = x < width / 2 ? left : right;
            // BMP pixel data is stored blue, green, red.
            pixels += char(GetBValue(c));
            pixels += char(GetGValue(c));
            pixels += char(GetRValue(c));
        }
    std::string file = "BM";
    auto put32 = [&](uint32_t v) {
        for (int s = 0; s < 32; s += 8) file += char(v >> s);
    };
    auto put16 = [&](uint16_t v) {
        file += char(v);
        file += char(v >> 8);
    };
    // The file size is the 54-byte headers plus 120 × 20 = 2400 pixel bytes, which makes 2454.
    put32(54 + row * height);
    put32(0);
    // Pixels start after the 14-byte file header and the 40-byte info header.
    put32(54);
    put32(40);
    put32(width);
    // A positive height means rows run bottom-up; both halves are the same on every row, so the
    // order does not matter here.
    put32(height);
    put16(1);
    put16(24);
    put32(0);
    put32(row * height);
    // 2835 pixels per metre is about 72 dpi.
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    return file + pixels;
}

// Points a scheme's handler at cmd, which writes the address it got into a
// file; the old handler comes back afterwards.
class CSchemeRecorder {
public:
    CSchemeRecorder(const std::string& scheme, const std::string& record) : m_key("Software\\Classes\\" + scheme) {
        // m_probe serves only to test whether the key exists.
        m_existed = RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, KEY_READ, &m_probe) == ERROR_SUCCESS;
        if (m_existed) {
            RegCloseKey(m_probe);
            // An existing handler is copied to a ".saved" key so the destructor can put it back.
            RegRenameKeyCopy(m_key, m_key + ".saved");
        }
        // cmd writes the address it receives in %1 into the record file, which the test then
        // reads.
        std::string command = "cmd.exe /c echo %1>\"" + record + "\"";
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, (m_key + "\\shell\\open\\command").c_str(), nullptr, REG_SZ, command.c_str(),
                        DWORD(command.size() + 1));
        // The empty "URL Protocol" value makes the shell treat the key as a handler for the
        // scheme. Writing under HKEY_LOCAL_MACHINE needs administrator rights.
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, m_key.c_str(), "URL Protocol", REG_SZ, "", 1);
    }
    ~CSchemeRecorder() {
        // Removes the test handler, then restores and deletes the saved copy if a handler existed
        // before.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_key.c_str());
        if (m_existed) {
            RegRenameKeyCopy(m_key + ".saved", m_key);
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, (m_key + ".saved").c_str());
        }
    }

private:
    static void RegRenameKeyCopy(const std::string& from, const std::string& to) {
        HKEY target = nullptr;
        // If the target key cannot be created, the copy is skipped without any report.
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegCopyTreeA(HKEY_LOCAL_MACHINE, from.c_str(), target);
        RegCloseKey(target);
    }
    std::string m_key;
    bool m_existed = false;
    HKEY m_probe = nullptr;
};

class AboutTest : public ProjectorTest {
protected:
    // Opens the About box through the window's command and waits for it.
    HWND OpenAbout(CProjectorProcess& process, HWND frame) {
        HWND about = OpenDialogByCommand(process, frame, 32780, "About");
        // A fixed half-second wait gives the dialog time to paint before pixels are read.
        Sleep(500);  // painted
        return about;
    }
    static std::string ItemText(HWND dialog, int id) {
        char text[512] = "";
        // Text longer than the 511-character buffer is cut off.
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    // The centre of a dialog item on the screen.
    static POINT Centre(HWND dialog, int id, int dx = 0) {
        RECT r;
        GetWindowRect(GetDlgItem(dialog, id), &r);
        // dx shifts the point sideways so that two moves can both land inside the item.
        return {(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2};
    }
    // Pixels of a colour (or, with `other`, of any other colour) in a
    // window's rectangle on the screen.
    static int CountColour(HWND window, COLORREF colour, bool other = false) {
        RECT r;
        GetWindowRect(window, &r);
        HDC screen = GetDC(nullptr);
        int count = 0;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++) count += (GetPixel(screen, x, y) == colour) != other;
        ReleaseDC(nullptr, screen);
        return count;
    }
    static COLORREF ScreenPixel(POINT at) {
        HDC screen = GetDC(nullptr);
        COLORREF colour = GetPixel(screen, at.x, at.y);
        ReleaseDC(nullptr, screen);
        return colour;
    }
};

const char kAboutSettings[] =
    "MenuItems = 0x100\n"
    "ProductName = Projector Deluxe\n"
    "VersionText = 2.1\n"
    "LegalText = All rights kept\n"
    "WebCaption = Our site\n"
    "WebAddress = www.site.example\n"
    "MailCaption = Write to us\n"
    "MailAddress = team@site.example\n"
    "WebColor = #0000C8\n"
    "MailColor = #0000C8\n"
    "WebFont = -11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, Tahoma\n"
    "MailFont = -11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, Tahoma\n";

TEST_F(AboutTest, TextsAndLinksThatHoverPressAndOpenThroughTheirHandlers) {
    Movie("plain", ButtonMovie(""));
    WriteText(Path("picture.bmp"), BitmapFile(RGB(40, 160, 80), RGB(40, 160, 80)));
    Build("about.exe", Project(std::string(kAboutSettings) + "PictureFlags = 0x100\nPictureFile = picture.bmp\n",
                               "plain.swf", ""));
    // The handlers are installed before the projector starts, so a click reaches the recording
    // command.
    CSchemeRecorder web("http", WindowsPath(Path("http.txt")));
    CSchemeRecorder mail("mailto", WindowsPath(Path("mailto.txt")));
    auto process = Start(Path("about.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    HWND about = OpenAbout(*process, frame);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(ItemText(about, 6003), "Projector Deluxe");
    EXPECT_EQ(ItemText(about, 6004), "Version 2.1");
    EXPECT_EQ(ItemText(about, 6005), "All rights kept");
    EXPECT_EQ(ItemText(about, 6010), "Our site");
    EXPECT_EQ(ItemText(about, 6011), "Write to us");
    // rfind with position 0 tests whether the text starts with the given prefix.
    EXPECT_EQ(ItemText(about, 6012).rfind("Physical memory available to Windows:\t", 0), 0u) << ItemText(about, 6012);
    EXPECT_NE(ItemText(about, 6013).find("% Free"), std::string::npos) << ItemText(about, 6013);
    EXPECT_EQ(ScreenPixel(Centre(about, 6000)), RGB(40, 160, 80)) << "the bitmap fills the picture area";

    HWND link = GetDlgItem(about, 6010);
    const COLORREF linkColour = RGB(0, 0, 0xC8), highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_GT(CountColour(link, linkColour), 0);
    // The count of non-face pixels before hovering is the baseline that the underline adds to.
    int plain = CountColour(link, face, true);
    Focus(about);
    // Moves within the link, the second inside it from the first.
    SendMouse(Centre(about, 6010, -2), 0);
    SendMouse(Centre(about, 6010), 0);
    // The underline adds pixels that differ from the face colour.
    EXPECT_TRUE(WaitUntil([&] { return CountColour(link, face, true) > plain; }, 5000))
        << "underlined while hovered: " << CountColour(link, face, true) << " against " << plain;
    SendMouse(Centre(about, 6010), MOUSEEVENTF_LEFTDOWN);
    // While pressed, the link is drawn in the highlight colour and none of its own colour remains.
    EXPECT_TRUE(WaitUntil([&] { return CountColour(link, highlight) > 0 && CountColour(link, linkColour) == 0; }, 5000))
        << "the highlight colour while pressed";
    SendMouse(Centre(about, 6010), MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitUntil([&] { return FileBytes(Path("http.txt")).size() > 0; }, 10000));
    EXPECT_EQ(ReadText(Path("http.txt")).substr(0, 23), "http://www.site.example");
    SendMouse(Centre(about, 6011), 0);
    SendMouse(Centre(about, 6011), MOUSEEVENTF_LEFTDOWN);
    SendMouse(Centre(about, 6011), MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitUntil([&] { return FileBytes(Path("mailto.txt")).size() > 0; }, 10000));
    EXPECT_EQ(ReadText(Path("mailto.txt")).substr(0, 24), "mailto:team@site.example");
    // Moving outside the link brings back the plain look with no underline.
    SendMouse({0, 0}, 0);
    EXPECT_TRUE(WaitUntil([&] { return CountColour(link, face, true) == plain; }, 5000)) << "plain again outside";

    PostMessageA(about, WM_COMMAND, IDOK, 0);
    // Closing with IDOK is confirmed once no dialog-class window remains.
    ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32770") == nullptr; }, 5000));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

TEST_F(AboutTest, PicturesBitmapTransparentMovieBuiltInOrNone) {
    Movie("plain", ButtonMovie(""));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    WriteText(Path("picture.bmp"), BitmapFile(RGB(255, 0, 255), RGB(40, 160, 80)));
    WriteText(Path("builtin.bmp"), BitmapFile(RGB(10, 20, 200), RGB(10, 20, 200)));
    WriteText(Path("broken.bmp"), "BM not really a bitmap");
    struct Case {
        const char* what;
        std::string settings;
        // In the transparent case the magenta bottom-left colour lets the face colour show; an
        // unreadable file leaves both points at the face colour.
        COLORREF left, right;  // at a quarter and three quarters of the area
    } cases[] = {
        {"bitmap", "PictureFlags = 0x100\nPictureFile = picture.bmp\n", RGB(255, 0, 255), RGB(40, 160, 80)},
        {"transparent", "PictureFlags = 0x1100\nPictureFile = picture.bmp\n", face, RGB(40, 160, 80)},
        {"current movie", "PictureFlags = 0x10\n", RGB(0xC0, 0x30, 0x20), RGB(0xC0, 0x30, 0x20)},
        {"built in", "PictureFlags = 0\n", RGB(10, 20, 200), RGB(10, 20, 200)},
        {"unreadable", "PictureFlags = 0x100\nPictureFile = broken.bmp\n", face, face},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own projector, so the files do not collide.
        std::string exe = std::string("pictures ") + c.what + ".exe";
        Build(exe, Project(std::string(kAboutSettings) + c.settings, "plain.swf", "") + "BK = builtin.bmp\n");
        auto process = Start(Path(exe));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        // The built-in case opens the box twice, so the picture must also come out right once it
        // has been extracted.
        for (int round = 0; round < (c.settings == "PictureFlags = 0\n" ? 2 : 1); round++) {
            HWND about = OpenAbout(*process, frame);
            ASSERT_NE(about, nullptr);
            RECT area;
            GetWindowRect(GetDlgItem(about, 6000), &area);
            int quarter = (area.right - area.left) / 4, middle = (area.top + area.bottom) / 2;
            // Only the left point is waited for; once that has painted, the right point is read
            // once.
            EXPECT_TRUE(WaitUntil([&] { return ScreenPixel({area.left + quarter, middle}) == c.left; }, 5000))
                << std::hex << ScreenPixel({area.left + quarter, middle});
            EXPECT_EQ(ScreenPixel({area.right - quarter, middle}), c.right);
            PostMessageA(about, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32770") == nullptr; }, 5000));
        }
        if (c.settings == "PictureFlags = 0\n") {
            std::vector<std::string> runs = RunFolders();
            // Exactly one run folder must exist, and the built-in picture file must be inside it.
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_NE(GetFileAttributesA((m_temp + "\\" + runs[0] + "\\Norvik.BK").c_str()), INVALID_FILE_ATTRIBUTES);
        }
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(process->WaitExit(20000));
        // Deletes the settings the projector wrote under the current user, so each case starts
        // with none.
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vosca Tests");
    }
}

}  // namespace
