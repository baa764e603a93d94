// The "Options" sheet of projectors made by the builder, driven from the
// test by control messages: Cancel, OK on the first page, the alignment
// rule of the second page, the settings applied and kept for the next run.
#include "shell/option_pages.h"
#include "tests/shell/projector_fixture.h"

#include <commctrl.h>
#include <prsht.h>

namespace {

// HelpFileKind gives ".chm" or ".hlp" only when the path ends with that extension, dot included,
// in any case. A bare "chm", an inner ".chm." and the empty path give "". A lone ".chm" counts.
TEST(OptionPages, HelpOpensOnlyByExtension) {
    struct Case {
        const char* path;
        const char* kind;
    } cases[] = {{"C:\\help\\guide.CHM", ".chm"}, {"guide.hlp", ".hlp"}, {"chm", ""}, {"a.chm.txt", ""},
                 {"", ""},                        {"hlp", ""},            {".chm", ".chm"}};
    for (const Case& c : cases) EXPECT_EQ(HelpFileKind(c.path), c.kind) << c.path;
}

class OptionsTest : public ProjectorTest {
protected:
    // Posts system command 32777 and waits up to 10 s for the process's dialog titled "Options".
    // Returns null if it never comes.
    static HWND OpenSheet(CProjectorProcess& process, HWND frame) {
        return OpenDialogByCommand(process, frame, 32777, "Options");
    }
    // The sheet reports the page that is showing now, so after PSM_SETCURSEL the same call gives
    // the newly selected page.
    static HWND Page(HWND sheet) { return HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    // Asked of the window itself: another process's controls keep their
    // texts to themselves.
    static std::string Text(HWND window) {
        // The buffer holds 511 characters plus the terminator, which is enough for the
        // 256-character caption checked later.
        char text[512] = "";
        SendMessageA(window, WM_GETTEXT, sizeof text, LPARAM(text));
        return text;
    }
    // Reads the binary "Options" value under the profile's Settings key. The first query only
    // sizes it. An empty vector means no key, no value or a zero-length value.
    std::vector<uint8_t> StoredRecord(const std::string& profile) {
        HKEY key = nullptr;
        std::vector<uint8_t> bytes;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\Vosca Tests\\" + profile + "\\Settings").c_str(), 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return bytes;
        DWORD size = 0;
        if (RegQueryValueExA(key, "Options", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size) {
            bytes.resize(size);
            RegQueryValueExA(key, "Options", nullptr, nullptr, bytes.data(), &size);
        }
        RegCloseKey(key);
        return bytes;
    }
};

TEST_F(OptionsTest, CancelChangesNothingOkAppliesAndKeepsTheFirstPage) {
    Movie("plain", ButtonMovie(""));
    std::string project = Project("MenuItems = 0x1\nRightClick = 1\n", "plain.swf", "");
    // The profile is the text after "Vosca Tests/" (12 characters) on the project's ID line, up to
    // the newline, e.g. "Projector 3".
    std::string profile = project.substr(project.rfind("Vosca Tests/") + 12);
    profile = profile.substr(0, profile.find('\n'));
    Build("options.exe", project);
    auto process = Start(Path("options.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    // Waiting for the run's own write first keeps `before` from being an empty snapshot that any
    // later save would differ from.
    ASSERT_TRUE(WaitUntil([&] { return !StoredRecord(profile).empty(); }, 5000)) << "the record is kept in the profile";
    std::vector<uint8_t> before = StoredRecord(profile);
    HWND sheet = OpenSheet(*process, frame);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(GetDlgItem(sheet, IDHELP) && IsWindowVisible(GetDlgItem(sheet, IDHELP)), false) << "no help file, no Help";
    // The edit 1055 holds the text that becomes the frame's caption after OK, as the second half
    // shows.
    SetWindowTextA(GetDlgItem(Page(sheet), 1055), "Changed and cancelled");
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    // FindWindowOf with "#32770" matches any dialog of the process, so null means the sheet has
    // closed.
    ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32770") == nullptr; }, 5000));
    EXPECT_EQ(Text(frame), "Projector under test");
    EXPECT_EQ(StoredRecord(profile), before);

    // The alignment rule of the second page, then OK with the first page's
    // changes: the second page's values are saved too, once it was shown.
    sheet = OpenSheet(*process, frame);
    ASSERT_NE(sheet, nullptr);
    HWND appearance = Page(sheet);
    SetWindowTextA(GetDlgItem(appearance, 1055), "Changed by the options");
    SendMessageA(GetDlgItem(appearance, 1045), BM_CLICK, 0, 0);  // no border
    // Index 1 selects the second page; selecting it creates and shows it, which is what makes its
    // values part of the save.
    SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    HWND size = Page(sheet);
    ASSERT_NE(size, appearance);
    // the preview of screen sizes is there, at its fourth size, and hidden
    ASSERT_NE(GetDlgItem(size, 1022), nullptr);
    EXPECT_EQ(SendMessageA(GetDlgItem(size, 1022), TBM_GETPOS, 0, 0), 3);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(size, 1022)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(size, 1066)));
    SetWindowTextA(GetDlgItem(size, 1065), "300");
    // CB_SETCURSEL sends no notification, so each change of selection is followed by a hand-sent
    // CBN_SELCHANGE to the page.
    SendMessageA(GetDlgItem(size, 1064), CB_SETCURSEL, 10, 0);
    SendMessageA(size, WM_COMMAND, MAKEWPARAM(1064, CBN_SELCHANGE), LPARAM(GetDlgItem(size, 1064)));
    // Item 10 resets the typed 300 to 50 and switches the unit label to "%", leaving the field
    // editable.
    EXPECT_EQ(Text(GetDlgItem(size, 1065)), "50");
    EXPECT_EQ(Text(GetDlgItem(size, 1069)), "%");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(size, 1065)));
    SendMessageA(GetDlgItem(size, 1064), CB_SETCURSEL, 2, 0);
    SendMessageA(size, WM_COMMAND, MAKEWPARAM(1064, CBN_SELCHANGE), LPARAM(GetDlgItem(size, 1064)));
    EXPECT_EQ(Text(GetDlgItem(size, 1069)), "Pixels");
    // Item 2 switches the unit to "Pixels" and disables the value field.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(size, 1065)));
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32770") == nullptr; }, 5000));
    // The frame is updated asynchronously by the other process, so the caption is polled rather
    // than read once.
    EXPECT_TRUE(WaitUntil([&] { return Text(frame) == "Changed by the options"; }, 5000)) << Text(frame);
    EXPECT_TRUE(GetWindowLongPtrA(frame, GWL_STYLE) & WS_POPUP) << "restyled without a border";
    EXPECT_NE(StoredRecord(profile), before);
    EXPECT_FALSE(StoredRecord(profile).empty()) << profile;
    // The process is closed and awaited so that the next start finds the saved record. The
    // registry tree is cleared only in TearDown.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));

    // The next start reads the changed settings from the profile.
    process = Start(Path("options.exe"));
    frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Text(frame), "Changed by the options");
    EXPECT_TRUE(GetWindowLongPtrA(frame, GWL_STYLE) & WS_POPUP);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

TEST_F(OptionsTest, LongTextsAreRefusedAndAClipShapeWithoutMasksIsEmpty) {
    Movie("plain", ButtonMovie(""));
    Build("texts.exe", Project("MenuItems = 0x1\n", "plain.swf", ""));
    auto process = Start(Path("texts.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    HWND sheet = OpenSheet(*process, frame);
    ASSERT_NE(sheet, nullptr);
    HWND appearance = Page(sheet);
    HWND list = GetDlgItem(appearance, 1043);
    EXPECT_FALSE(IsWindowEnabled(list));
    // Clicking 1042 enables the list 1043, which stays empty because the project has no masks.
    SendMessageA(GetDlgItem(appearance, 1042), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(list)) << "the list serves the clip shape";
    EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 0) << "a project without masks offers none";
    // The edit takes no more than the limit from the keyboard; a longer text
    // put in by a program is refused when the page is saved.
    SendMessageA(GetDlgItem(appearance, 1055), EM_LIMITTEXT, 0, 0);
    SetWindowTextA(GetDlgItem(appearance, 1055), std::string(300, 'x').c_str());
    // Posted, not sent: a sent message would block the test until the process's modal refusal box
    // closed.
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    HWND refusal = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        // The search covers top-level dialogs of every process. Any visible one other than the
        // sheet counts as the refusal.
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w; w = FindWindowExA(nullptr, w, "#32770", nullptr))
            if (w != sheet && IsWindowVisible(w)) refusal = w;
        return refusal != nullptr;
    }, 5000)) << "the length check speaks";
    PostMessageA(refusal, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(refusal) || !IsWindow(refusal); }, 5000));
    EXPECT_TRUE(IsWindow(sheet)) << "the sheet stays open";
    // 256 characters pass the check on saving where 300 were refused, and the caption then shows
    // all 256.
    SetWindowTextA(GetDlgItem(appearance, 1055), std::string(256, 'y').c_str());
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32770") == nullptr; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return Text(frame) == std::string(256, 'y'); }, 5000)) << Text(frame).size();
    EXPECT_TRUE(process->Running());
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

TEST_F(OptionsTest, TheMiscellaneousPagesSwatchAndHoverButton) {
    Movie("plain", ButtonMovie(""));
    // BackColor #204080 is the colour the swatch is expected to show below.
    Build("misc.exe", Project("MenuItems = 0x1\nMiscFlags = 0x1\nBackColor = #204080\n", "plain.swf", ""));
    auto process = Start(Path("misc.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    HWND sheet = OpenSheet(*process, frame);
    ASSERT_NE(sheet, nullptr);
    // Index 4 selects the fifth page.
    SendMessageA(sheet, PSM_SETCURSEL, 4, 0);
    HWND page = Page(sheet);
    // The pixels are read from the screen, so the sheet must be in front and unobscured; focus
    // also lets the hover input reach it.
    Focus(sheet);
    RECT swatch;
    GetWindowRect(GetDlgItem(page, 1091), &swatch);
    HDC screen = GetDC(nullptr);
    auto pixel = [&](int x, int y) { return GetPixel(screen, x, y); };
    // Three pixels in, past the frame, the swatch shows the background colour; redrawing takes
    // time, so the pixel is polled.
    EXPECT_TRUE(WaitUntil([&] { return pixel(swatch.left + 3, swatch.top + 3) == RGB(0x20, 0x40, 0x80); }, 5000))
        << std::hex << pixel(swatch.left + 3, swatch.top + 3);
    // A sunken frame: shadow at the top-left corner, highlight at the bottom-right.
    EXPECT_EQ(pixel(swatch.left, swatch.top), GetSysColor(COLOR_BTNSHADOW)) << "the frame";
    EXPECT_EQ(pixel(swatch.right - 1, swatch.bottom - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    // The text's colour is made per channel: full for the channels below 127
    // (red and green here), none for the others (blue, 128).
    int light = 0;
    for (int y = swatch.top + 2; y < swatch.bottom - 2; y++)
        for (int x = swatch.left + 2; x < swatch.right - 2; x++) {
            COLORREF c = pixel(x, y);
            light += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 60;
        }
    // Channels 0x20 and 0x40 are below 127 and 0x80 is not, so the text is drawn in (255, 255, 0).
    // More than ten such pixels inside a 2-pixel margin show that text was drawn.
    EXPECT_GT(light, 10);

    // "..." is enabled with the help file; hovered, it shows its third image.
    HWND browse = GetDlgItem(page, 1090);
    EXPECT_FALSE(IsWindowEnabled(browse));
    // The browse button 1090 is enabled only after clicking 1089.
    SendMessageA(GetDlgItem(page, 1089), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(browse));
    RECT button;
    GetWindowRect(browse, &button);
    POINT inside{(button.left + button.right) / 2, button.top + 4};
    // Two moves, so that at least one changes the cursor position and the button gets a move into
    // it, even if the cursor already rested on the target.
    SendMouse({inside.x - 2, inside.y}, 0);
    SendMouse(inside, 0);
    EXPECT_TRUE(WaitUntil([&] { return pixel(inside.x, inside.y) == RGB(208, 224, 255); }, 5000))
        << std::hex << pixel(inside.x, inside.y);
    // Moving to the screen corner takes the cursor off the button, so the hover image must go.
    SendMouse({0, 0}, 0);
    EXPECT_TRUE(WaitUntil([&] { return pixel(inside.x, inside.y) != RGB(208, 224, 255); }, 5000)) << "left again";
    ReleaseDC(nullptr, screen);

    // A click on the swatch opens the colour dialog while the custom colour is on.
    POINT middle{(swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2};
    // The posted click needs page client coordinates, so the swatch centre is converted from
    // screen coordinates.
    ScreenToClient(page, &middle);
    PostMessageA(page, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(middle.x, middle.y));
    HWND colour = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w; w = FindWindowExA(nullptr, w, "#32770", nullptr))
            if (w != sheet && IsWindowVisible(w)) colour = w;
        return colour != nullptr;
    }, 5000));
    // The colour dialog is cancelled first, then the sheet, so no change is applied.
    if (colour) PostMessageA(colour, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return !colour || !IsWindow(colour); }, 5000));
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32770") == nullptr; }, 5000));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

TEST_F(OptionsTest, TheBehaviourPageRebuildsTheMenusAndTheTrayIcon) {
    Movie("plain", ButtonMovie(""));
    Build("behaviour.exe", Project("MenuItems = 0x1\nRightClick = 1\n", "plain.swf", ""));
    auto process = Start(Path("behaviour.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    // Probes the frame's tray icon with ID 128. NIM_MODIFY fails while no such icon exists, so
    // failure here means no icon before the change.
    NOTIFYICONDATAA icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = frame;
    icon.uID = 128;
    icon.uFlags = NIF_TIP;
    strcpy(icon.szTip, "probe");
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &icon));
    HWND sheet = OpenSheet(*process, frame);
    ASSERT_NE(sheet, nullptr);
    // Index 3 selects the behaviour page.
    SendMessageA(sheet, PSM_SETCURSEL, 3, 0);
    HWND behaviour = Page(sheet);
    SendMessageA(GetDlgItem(behaviour, 1086), BM_CLICK, 0, 0);  // tray icon
    SendMessageA(GetDlgItem(behaviour, 1035), BM_CLICK, 0, 0);  // About in the menus
    SendMessageA(GetDlgItem(behaviour, 1032), BM_CLICK, 0, 0);  // no Config any more
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32770") == nullptr; }, 5000));
    // Modifying now succeeds, which shows the icon was added after OK.
    EXPECT_TRUE(WaitUntil([&] { return Shell_NotifyIconA(NIM_MODIFY, &icon) != FALSE; }, 5000)) << "tray icon added";
    // The rebuilt menu offers About: the command now opens the About box.
    PostMessageA(frame, WM_SYSCOMMAND, 32780, 0);
    // The About box is found as the process's visible dialog and identified by its title.
    HWND about = process->WaitForWindow("#32770");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(Text(about), "About");
    PostMessageA(about, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32770") == nullptr; }, 5000));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

}  // namespace
