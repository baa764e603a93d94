/*
 * Runs the About box. OnInitDialog fills the texts and links from the settings, picks the picture
 * and measures memory, and Paint draws the picture, the three text lines and two small bitmaps
 * itself on every WM_PAINT. The picture is one of two things. It is either a bitmap held in
 * m_picture, drawn stretched or with a keyed transparent colour, or a movie in a hosted control
 * placed over the picture item, which then draws itself. The box owns the bitmap, and WM_CLOSE or
 * the destructor deletes it. The file also holds the two bitmap drawing routines and the text
 * helpers declared with the box.
 */
#include "shell/about_box.h"

#include "shell/hyperlink.h"
#include "shell/movie_header.h"
#include "shell/resource_loader.h"
#include "shell/shockwave_flash.h"
#include "shell/wex_exception.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Ids of the dialog items that ItemRect, SetupHyperlink and the text calls look up; they must
// match the dialog resource.
enum : int {
    IDC_PICTURE = 6000,
    IDC_MAIL_BITMAP = 6001,
    IDC_WEB_BITMAP = 6002,
    IDC_PRODUCT = 6003,
    IDC_VERSION = 6004,
    IDC_LEGAL = 6005,
    IDC_WEB_LINK = 6010,
    IDC_MAIL_LINK = 6011,
    IDC_PHYSICAL_MEMORY = 6012,
    IDC_MEMORY_USAGE = 6013,
};
// Bit of ProjectorSettings::PictureFlags; when set, Paint draws the picture with its bottom-left
// colour transparent instead of stretched.
enum : uint32_t { PICTURE_KEYED = 0x1000 };
const char kBuiltInPicture[] = "Norvik.BK";

// Case-insensitive suffix test; a suffix longer than the text is a plain mismatch rather than an
// out-of-range pointer.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
    size_t length = strlen(suffix);
    return text.size() >= length && _stricmp(text.c_str() + text.size() - length, suffix) == 0;
}

// Copies the stored font field by field into a Windows font description for SetupHyperlink.
LOGFONTA ToLogFont(const SettingsFont& font) {
    LOGFONTA face{};
    face.lfHeight = font.height;
    face.lfWidth = font.width;
    face.lfEscapement = font.escapement;
    face.lfOrientation = font.orientation;
    face.lfWeight = font.weight;
    face.lfItalic = font.italic;
    face.lfUnderline = font.underline;
    face.lfStrikeOut = font.strikeOut;
    face.lfCharSet = font.charSet;
    face.lfOutPrecision = font.outPrecision;
    face.lfClipPrecision = font.clipPrecision;
    face.lfQuality = font.quality;
    face.lfPitchAndFamily = font.pitchAndFamily;
    memcpy(face.lfFaceName, font.faceName, sizeof face.lfFaceName);
    // Forces a terminator, so a face name that fills the whole buffer is cut to one character less
    // rather than read past its end.
    face.lfFaceName[sizeof face.lfFaceName - 1] = '\0';
    return face;
}

// An absent setting reads as the empty string, so every SetDlgItemTextA call gets a valid pointer.
std::string TextOf(const SettingsText& text) { return text ? *text : std::string(); }

// Always asks for a DIB section, whichever other load flags the caller passes.
HBITMAP LoadBitmapDib(HINSTANCE module, const char* name, UINT flags) {
    return HBITMAP(LoadImageA(module, name, IMAGE_BITMAP, 0, 0, flags | LR_CREATEDIBSECTION));
}

// Draws a bitmap resource centred in the rectangle on the button face.
void DrawCentredBitmap(HDC dc, const RECT& rect, UINT resource) {
    // The face is filled first, so the area stays the button colour even when the bitmap cannot be
    // loaded.
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    HBITMAP bitmap = HBITMAP(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource), IMAGE_BITMAP, 0, 0, 0));
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return;
    // Centres by halving the spare room: a rect from 10 to 50 and a 20-pixel bitmap give (10 + 50
    // - 20) / 2 = 20, so the bitmap covers 20 to 40.
    int left = (rect.left + rect.right - info.bmWidth) / 2, top = (rect.top + rect.bottom - info.bmHeight) / 2;
    DrawTransparentBitmap(dc, RECT{left, top, left + info.bmWidth, top + info.bmHeight}, bitmap);
    DeleteObject(bitmap);
}

}  // namespace

// Uses the system's default stretch mode on the target and restores the memory DC's old selection
// before deleting it, so the bitmap stays usable.
void DrawStretchedBitmap(HDC dc, const RECT& rect, HBITMAP bitmap) {
    BITMAP info;
    if (!GetObjectA(bitmap, sizeof info, &info)) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    StretchBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0, info.bmWidth,
               info.bmHeight, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

// Masks the bitmap in three passes. The stretched copy is XORed onto the target, ANDed with the
// mask, which is black for picture pixels and white for the key colour, and XORed again. Under
// white mask pixels the target is XORed twice and comes back unchanged, and under black pixels it
// ends as the copy.
void DrawTransparentBitmap(HDC dc, const RECT& rect, HBITMAP bitmap) {
    BITMAP info;
    if (!GetObjectA(bitmap, sizeof info, &info)) return;
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC source = CreateCompatibleDC(dc), copy = CreateCompatibleDC(dc), mask = CreateCompatibleDC(dc);
    HGDIOBJ sourceBefore = SelectObject(source, bitmap);
    HBITMAP copyBitmap = CreateCompatibleBitmap(dc, width, height);
    HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
    HGDIOBJ copyBefore = SelectObject(copy, copyBitmap), maskBefore = SelectObject(mask, maskBitmap);
    // COLORONCOLOR drops pixels instead of blending them, so the key colour survives the stretch
    // exactly and still matches in the mask.
    SetStretchBltMode(copy, COLORONCOLOR);
    StretchBlt(copy, 0, 0, width, height, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // The key is read from the unstretched source bitmap, at its bottom-left pixel.
    COLORREF transparent = GetPixel(source, 0, info.bmHeight - 1);
    // The transparent colour becomes white in the mask, everything else black.
    SetBkColor(copy, transparent);
    BitBlt(mask, 0, 0, width, height, copy, 0, 0, SRCCOPY);
    // A black text colour and a white background make the monochrome mask expand to pure black and
    // white on the colour target; both are restored afterwards.
    COLORREF textBefore = SetTextColor(dc, RGB(0, 0, 0)), backBefore = SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, rect.left, rect.top, width, height, copy, 0, 0, SRCINVERT);
    BitBlt(dc, rect.left, rect.top, width, height, mask, 0, 0, SRCAND);
    BitBlt(dc, rect.left, rect.top, width, height, copy, 0, 0, SRCINVERT);
    SetTextColor(dc, textBefore);
    SetBkColor(dc, backBefore);
    SelectObject(mask, maskBefore);
    SelectObject(copy, copyBefore);
    SelectObject(source, sourceBefore);
    // The bitmaps are deleted only after being deselected from their memory DCs.
    DeleteObject(maskBitmap);
    DeleteObject(copyBitmap);
    DeleteDC(mask);
    DeleteDC(copy);
    DeleteDC(source);
}

// A ".swf" name is accepted on its name alone. An ".exe" is read whole and must pass the movie
// header check, and any other name is no movie.
bool IsMoviePicture(const std::string& path) {
    if (EndsWithNoCase(path, ".swf")) return true;
    if (!EndsWithNoCase(path, ".exe")) return false;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    MovieHeader header;
    // The header reader checks the appended movie's length against the file.
    return bytes.size() >= 3 && !(bytes[1] == 'W' && bytes[2] == 'S') &&
           ParseMovieHeader(bytes.data(), bytes.size(), &header);
}

// Adds the scheme only when missing, ignoring case: "a@b" becomes "mailto:a@b", while "MAILTO:a@b"
// stays as it is.
std::string MailTarget(const std::string& address) {
    bool prefixed = address.size() >= 7 && _strnicmp(address.c_str(), "mailto:", 7) == 0;
    return prefixed ? address : "mailto:" + address;
}

// Any text starting with the seven letters "Version" in any case is kept; "1.2" becomes "Version
// 1.2".
std::string VersionLine(const std::string& version) {
    bool worded = version.size() >= 7 && _strnicmp(version.c_str(), "Version", 7) == 0;
    return worded ? version : "Version " + version;
}

// Copies the settings reference, not the settings, so the settings object must outlive the box.
CAboutBox::CAboutBox(std::string picturePath, std::string caption, const ProjectorSettings& settings,
                     std::string runFolder, std::string controlLibrary, HWND parent)
    : CDialog(kAboutDialog, parent),
      m_picturePath(std::move(picturePath)),
      m_caption(std::move(caption)),
      m_runFolder(std::move(runFolder)),
      m_controlLibrary(std::move(controlLibrary)),
      m_settings(settings) {}

// Destroys the hosted movie and deletes the bitmap if WM_CLOSE has not already done so.
CAboutBox::~CAboutBox() {
    m_movie.Destroy();
    if (m_picture) DeleteObject(m_picture);
}

// Maps the item's screen rectangle into the dialog's client coordinates as two points. A missing
// item gives an all-zero rectangle, so drawing into it does nothing.
RECT CAboutBox::ItemRect(int id) const {
    RECT rect{0, 0, 0, 0};
    HWND item = GetDlgItem(m_handle, id);
    if (!item) return rect;
    GetWindowRect(item, &rect);
    MapWindowPoints(nullptr, m_handle, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Text items are filled before Paint ever reads them back with GetDlgItemTextA.
bool CAboutBox::OnInitDialog() {
    SetupHyperlink(m_handle, IDC_WEB_LINK, TextOf(m_settings.WebCaption), TextOf(m_settings.WebAddress),
                   m_settings.WebColor, ToLogFont(m_settings.WebFont));
    SetupHyperlink(m_handle, IDC_MAIL_LINK, TextOf(m_settings.MailCaption), MailTarget(TextOf(m_settings.MailAddress)),
                   m_settings.MailColor, ToLogFont(m_settings.MailFont));
    SetDlgItemTextA(m_handle, IDC_PRODUCT, TextOf(m_settings.ProductName).c_str());
    SetDlgItemTextA(m_handle, IDC_VERSION, VersionLine(TextOf(m_settings.VersionText)).c_str());
    SetDlgItemTextA(m_handle, IDC_LEGAL, TextOf(m_settings.LegalText).c_str());
    m_transparent = (m_settings.PictureFlags & PICTURE_KEYED) != 0;
    // A picture that fails with an exception is reported, and the box still opens without it.
    try {
        LoadPicture();
    } catch (CException* failure) {
        ReportException(failure);
    }
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    char line[128];
    // Total physical memory in KB, with a tab so the value lines up in the item.
    snprintf(line, sizeof line, "Physical memory available to Windows:\t%d KB", int(memory.ullTotalPhys / 1024));
    m_physicalMemory = line;
    // The load is the percentage in use, so a load of 37 shows "63% Free".
    snprintf(line, sizeof line, "Memory usage:\t\t\t\t%d%% Free", int(100 - memory.dwMemoryLoad));
    m_memoryUsage = line;
    return CDialog::OnInitDialog();
}

// Moves the two memory lines prepared in OnInitDialog to their items.
void CAboutBox::DoDataExchange(CDataExchange& exchange) {
    exchange.Text(IDC_PHYSICAL_MEMORY, m_physicalMemory);
    exchange.Text(IDC_MEMORY_USAGE, m_memoryUsage);
}

// Chooses the picture source: no path gives the built-in picture, a movie path gives the hosted
// control, and anything else is tried first as a bitmap resource of the program and then as a
// bitmap file.
void CAboutBox::LoadPicture() {
    if (m_picturePath.empty()) {
        m_picture = LoadBuiltInPicture();
    } else if (IsMoviePicture(m_picturePath)) {
        ShowMovie();
    } else {
        m_picture = LoadBitmapDib(GetModuleHandleA(nullptr), m_picturePath.c_str(), 0);
        if (!m_picture) m_picture = LoadBitmapDib(nullptr, m_picturePath.c_str(), LR_LOADFROMFILE);
    }
}

// The run folder is joined directly to the file name, so it must end with its separator. The file
// is unpacked from the program's resources only when it does not exist yet.
HBITMAP CAboutBox::LoadBuiltInPicture() {
    std::string path = m_runFolder + kBuiltInPicture;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !ExtractPackedResource("BK", kProjectorResourceType, path))
        return nullptr;
    return LoadBitmapDib(nullptr, path.c_str(), LR_LOADFROMFILE);
}

// Hosts the control over the picture item and loads the movie into it through automation. A
// control that cannot be created is torn down and replaced by a warning, and the box then has no
// picture.
void CAboutBox::ShowMovie() {
    RECT area = ItemRect(IDC_PICTURE);
    HRESULT hr = m_movie.Create(kFlashControlClassId, m_handle, area, m_controlLibrary.empty() ? nullptr : m_controlLibrary.c_str());
    if (FAILED(hr) || !m_movie.Control()) {
        m_movie.Destroy();
        char text[256] = "";
        LoadStringA(GetModuleHandleA(nullptr), kNoControlString, text, sizeof text);
        MessageBoxA(m_handle, text, m_caption.c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    if (HWND window = m_movie.ControlWindow()) SetWindowLongPtrA(window, GWLP_ID, LONG_PTR(-1));
    IDispatch* control = nullptr;
    // Any failure after this point leaves the control shown without a movie.
    if (FAILED(m_movie.Control()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&control)))) return;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(L"Movie")};
    // Sets the Movie property by name. Automation property puts need the single named argument
    // DISPID_PROPERTYPUT alongside the value.
    if (SUCCEEDED(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        VARIANT path;
        path.vt = VT_BSTR;
        path.bstrVal = AnsiToBstr(m_picturePath);
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS parameters = {&path, &named, 1, 1};
        control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr, nullptr, nullptr);
        // The BSTR is freed here, after Invoke has returned.
        SysFreeString(path.bstrVal);
    }
    control->Release();
}

// Draws over the dialog in a fixed order: the bitmap picture if there is one, the product, version
// and legal texts, then the web and mail bitmaps.
void CAboutBox::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_handle, &paint);
    if (m_picture) {
        RECT area = ItemRect(IDC_PICTURE);
        if (m_transparent)
            DrawTransparentBitmap(dc, area, m_picture);
        else
            DrawStretchedBitmap(dc, area, m_picture);
    }
    // Builds a normal and a bold variant of the default GUI font; both are deleted once the old
    // font is selected back.
    LOGFONTA face;
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    HFONT normal = CreateFontIndirectA(&face);
    face.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectA(&face);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previous = SelectObject(dc, bold);
    // Bold is selected only before the first item and normal after each one, so the product name
    // is bold and the version and legal lines are normal.
    for (int id : {IDC_PRODUCT, IDC_VERSION, IDC_LEGAL}) {
        char text[512] = "";
        GetDlgItemTextA(m_handle, id, text, sizeof text);
        RECT rect = ItemRect(id);
        DrawTextA(dc, text, -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        SelectObject(dc, normal);
    }
    SelectObject(dc, previous);
    DeleteObject(bold);
    DeleteObject(normal);
    DrawCentredBitmap(dc, ItemRect(IDC_WEB_BITMAP), kWebBitmap);
    DrawCentredBitmap(dc, ItemRect(IDC_MAIL_BITMAP), kMailBitmap);
    EndPaint(m_handle, &paint);
}

// Paint handles WM_PAINT completely, and every other message still reaches the base dialog.
INT_PTR CAboutBox::DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint();
        return TRUE;
    case WM_CLOSE:
        // The pointer is cleared after deletion so the destructor does not delete the bitmap a
        // second time.
        if (m_picture) DeleteObject(m_picture);
        m_picture = nullptr;
        break;
    default:
        break;
    }
    return CDialog::DialogMessage(message, wParam, lParam);
}
