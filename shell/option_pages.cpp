/*
 * Implements the five pages of the options sheet. Each page copies the shared ProjectorSettings
 * into its controls in Load, which COptDialog::OnInitDialog calls. It copies them back in Save,
 * which OnApply calls only after UpdateData has accepted the exchanged text. Bit words map through
 * FlagControl lists and numbered choices through ordered radio lists, so a page's Load and Save
 * must name the same controls with the same bits. Each page's DialogMessage re-enables dependent
 * controls as buttons and combo selections change, then passes the message to the base handler,
 * and ShowOptionPages runs the pages modally over one settings instance.
 */
#include "shell/option_pages.h"

#include "shell/projector_app.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>

namespace {

// Limit handed to the text exchange of the caption edit and the help file edit.
constexpr size_t kTextLimit = 256;
// Indices into kAlignments of the two custom entries; only these enable the position edits, and
// the relative one switches their unit to percent.
constexpr int kCustomAlignment = 9, kRelativeAlignment = 10;
const char* const kAlignments[] = {"Top Left",     "Top Center",    "Top Right",   "Center Left",
                                   "Screen Center", "Center Right",  "Bottom Left", "Bottom Center",
                                   "Bottom Right", "Custom: Absolute position", "Custom: Relative about screen"};
// Bits of MiscFlags as page 5 stores them; MISC_HELP also gates OnHelp and the sheet's help
// button.
enum : uint32_t { MISC_CUSTOM_BACKGROUND = 0x1, MISC_SPLASH = 0x10, MISC_MUTE = 0x100, MISC_HELP = 0x1000 };
// Page 2's hidden preview: a slider over screen sizes and its label.
constexpr int kPreviewSlider = 1022, kPreviewLabel = 1066;
// Labels for the preview slider's positions, one per index starting at 0.
const char* const kPreviewSizeTexts[] = {"640 x 480",   "800 x 600",   "1024 x 768",
                                         "1152 x 864",  "1280 x 1024", "1600 x 1200"};
// Count of preview sizes (6) and the slider's start index, which selects "1152 x 864".
constexpr int kPreviewSizes = int(sizeof kPreviewSizeTexts / sizeof kPreviewSizeTexts[0]), kPreviewStart = 3;

// Loads a string resource of this module into a 64-byte buffer that starts empty, so a missing
// string gives empty text and a longer one is cut to 63 characters.
std::string LoadText(UINT id) {
    char text[64] = "";
    LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text);
    return text;
}

}  // namespace

// Takes the last four characters in lowercase, so "Guide.CHM" gives ".chm"; any other ending gives
// an empty string.
std::string HelpFileKind(const std::string& path) {
    // A path shorter than an extension has none.
    if (path.size() < 4) return "";
    std::string extension = path.substr(path.size() - 4);
    // The unsigned char cast keeps tolower defined for bytes above 127.
    for (char& c : extension) c = char(tolower(static_cast<unsigned char>(c)));
    return extension == ".chm" || extension == ".hlp" ? extension : "";
}

// The base creates the controls first, so Load can fill them from the settings.
bool COptDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    Load();
    return true;
}

// A failed data exchange keeps the page open and leaves the settings untouched; Save writes the
// controls back only after the exchange succeeds.
bool COptDialog::OnApply() {
    if (!UpdateData(true)) return false;
    Save();
    return true;
}

// Does nothing unless help is enabled in the settings. The help file's kind picks the viewer: a
// .chm goes through the HtmlHelpA entry the application loads on demand, and is skipped when there
// is no application or no entry; a .hlp goes to WinHelpA; any other kind opens nothing. The root
// owner, not the page, owns the help window.
void COptDialog::OnHelp() {
    if (!(m_settings.MiscFlags & MISC_HELP)) return;
    std::string path = m_settings.HelpFile, kind = HelpFileKind(path);
    HWND owner = GetAncestor(m_handle, GA_ROOTOWNER);
    if (kind == ".chm") {
        using HtmlHelpEntry = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
        CProjectorApp* app = CProjectorApp::Current();
        if (FARPROC entry = app ? app->GetHtmlHelp() : nullptr)
            reinterpret_cast<HtmlHelpEntry>(reinterpret_cast<void*>(entry))(owner, path.c_str(), 0, 0);
    } else if (kind == ".hlp") {
        WinHelpA(owner, path.c_str(), HELP_CONTENTS, 0);
    }
}

// Sets each control's check from whether its bit is in word. Bits with no control are ignored
// here, and SavedFlags starts from 0, so a save clears them.
void COptDialog::LoadFlags(std::initializer_list<FlagControl> controls, uint32_t word) {
    for (const FlagControl& control : controls) Check(control.id, (word & control.bit) != 0);
}

// Builds the word only from checked controls; controls that share a bit OR together.
uint32_t COptDialog::SavedFlags(std::initializer_list<FlagControl> controls) const {
    uint32_t word = 0;
    for (const FlagControl& control : controls)
        if (Checked(control.id)) word |= control.bit;
    return word;
}

// Checks the radio at position value and unchecks the rest; a value past the list leaves all of
// them unchecked, for example value 5 on three radios.
void COptDialog::LoadChoice(std::initializer_list<int> ids, uint32_t value) {
    uint32_t index = 0;
    for (int id : ids) Check(id, index++ == value);
}

// Returns the position of the first checked radio; with none checked it returns 0, the same as the
// first radio.
uint32_t COptDialog::SavedChoice(std::initializer_list<int> ids) const {
    uint32_t index = 0;
    for (int id : ids) {
        if (Checked(id)) return index;
        index++;
    }
    return 0;
}

// Page 1 ------------------------------------------------------------------

namespace {
// Shape radios in value order; the third one (1042) enables the mask controls.
const std::initializer_list<int> kShapeRadios = {1040, 1041, 1042};
}  // namespace

// Only the caption edit goes through data exchange; Save reads the other controls directly.
void CPrjAppearanceDlg::DoDataExchange(CDataExchange& exchange) { exchange.Text(1055, m_caption, kTextLimit); }

void CPrjAppearanceDlg::Load() {
    // A shape mode of no radio keeps the first.
    LoadChoice(kShapeRadios, m_settings.ShapeMode <= 2 ? m_settings.ShapeMode : 0);
    HWND list = GetDlgItem(m_handle, 1043);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& name : m_masks) SendMessageA(list, CB_ADDSTRING, 0, LPARAM(name.c_str()));
    // The first mask is selected first, so a stored name that matches no entry leaves the first
    // one selected.
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    // CB_SELECTSTRING searches from the start and selects the first entry that begins with the
    // stored name.
    SendMessageA(list, CB_SELECTSTRING, WPARAM(-1), LPARAM(m_settings.ClipShapeName));
    // These bit layouts must match those in Save exactly; a pair listed in only one of the two
    // would lose its bit.
    LoadFlags({{1045, 0x1}, {1046, 0x10}, {1047, 0x100}, {1048, 0x1000}, {1107, 0x10000}}, m_settings.BorderStyle);
    LoadFlags({{1049, 0x1}, {1050, 0x10}, {1051, 0x100}, {1052, 0x1000}}, m_settings.BorderIcons);
    LoadFlags({{1053, 0x1}, {1054, 0x10}, {1108, 0x2}, {1034, 0x100}}, m_settings.MovieScale);
    m_caption = m_settings.CaptionText;
    SetDlgItemTextA(m_handle, 1055, m_caption.c_str());
    // Runs after the shape radios are set, so the mask controls match the loaded mode.
    UpdateEnabling();
}

void CPrjAppearanceDlg::Save() {
    // The mask name is the combo's current text, read into a buffer the size of the fixed settings
    // field.
    char shape[kFixedTextSize] = "";
    GetDlgItemTextA(m_handle, 1043, shape, sizeof shape);
    m_settings.ShapeMode = SavedChoice(kShapeRadios);
    m_settings.BorderStyle = SavedFlags({{1045, 0x1}, {1046, 0x10}, {1047, 0x100}, {1048, 0x1000}, {1107, 0x10000}});
    m_settings.BorderIcons = SavedFlags({{1049, 0x1}, {1050, 0x10}, {1051, 0x100}, {1052, 0x1000}});
    m_settings.MovieScale = SavedFlags({{1053, 0x1}, {1054, 0x10}, {1108, 0x2}, {1034, 0x100}});
    // The text fields of the settings are fixed buffers of kFixedTextSize, filled through
    // CopyToFixedText.
    CopyToFixedText(m_settings.ClipShapeName, kFixedTextSize, shape);
    CopyToFixedText(m_settings.CaptionText, kFixedTextSize, m_caption);
}

// The mask combo and its companion control are usable only while the third shape radio is checked.
void CPrjAppearanceDlg::UpdateEnabling() {
    bool clip = Checked(1042);
    Enable(1043, clip);
    Enable(1044, clip);
}

INT_PTR CPrjAppearanceDlg::DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Any click or combo selection change re-evaluates enabling, and the command still reaches the
    // base handler.
    if (message == WM_COMMAND && (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == CBN_SELCHANGE)) UpdateEnabling();
    return COptDialog::DialogMessage(message, wParam, lParam);
}

// Page 2 ------------------------------------------------------------------

namespace {
// Size radios in value order; values 3 and 4 carry custom dimensions.
const std::initializer_list<int> kSizeRadios = {1056, 1057, 1058, 1059, 1060};
}

// Reads an edit's text as a decimal number: non-numeric text gives 0, and at most 31 characters
// are read.
int CPrjSize_PosDlg::Number(int id) const {
    char text[32] = "";
    GetDlgItemTextA(m_handle, id, text, sizeof text);
    return atoi(text);
}

// Shows the value as unsigned.
void CPrjSize_PosDlg::SetNumber(int id, int value) { SetDlgItemInt(m_handle, id, UINT(value), FALSE); }

// Seeds the numeric edits with 1 and sets the spin ranges before the base runs Load, which
// overwrites the seeds it has values for.
bool CPrjSize_PosDlg::OnInitDialog() {
    for (int edit : {1061, 1062, 1063, 1065, 1027}) SetDlgItemTextA(m_handle, edit, "1");
    for (int spin : {1021, 1023, 1028, 1029}) SendDlgItemMessageA(m_handle, spin, UDM_SETRANGE32, 1, 65535);
    SendDlgItemMessageA(m_handle, 1068, UDM_SETRANGE32, 1, 100);
    HWND list = GetDlgItem(m_handle, 1064);
    // The alignment names are added only while the combo holds fewer entries than kAlignments has,
    // so a template that already lists them is not doubled.
    if (SendMessageA(list, CB_GETCOUNT, 0, 0) < 11)
        for (const char* text : kAlignments) SendMessageA(list, CB_ADDSTRING, 0, LPARAM(text));
    // The preview of screen sizes is kept at its fourth size and never shown.
    SendDlgItemMessageA(m_handle, kPreviewSlider, TBM_SETRANGE, FALSE, MAKELPARAM(0, kPreviewSizes - 1));
    SendDlgItemMessageA(m_handle, kPreviewSlider, TBM_SETPOS, TRUE, kPreviewStart);
    SetDlgItemTextA(m_handle, kPreviewLabel, kPreviewSizeTexts[kPreviewStart]);
    return COptDialog::OnInitDialog();
}

// Custom dimensions are shown only for the modes that use them: both for mode 3 and the height
// alone for mode 4. Other modes keep the seeded 1s.
void CPrjSize_PosDlg::Load() {
    LoadChoice(kSizeRadios, m_settings.SizeMode);
    if (m_settings.SizeMode == 3) {
        SetNumber(1061, m_settings.CustomWidth);
        SetNumber(1062, m_settings.CustomHeight);
    } else if (m_settings.SizeMode == 4) {
        SetNumber(1063, m_settings.CustomHeight);
    }
    // The stored alignment is used directly as the combo index; an index past the list leaves no
    // selection, which UpdateEnabling treats as not custom.
    SendDlgItemMessageA(m_handle, 1064, CB_SETCURSEL, WPARAM(m_settings.Alignment), 0);
    SetNumber(1065, m_settings.PosLeft);
    SetNumber(1027, m_settings.PosTop);
    Check(1067, m_settings.KeepRatio != 0);
    // Must run before UpdateEnabling, so the units and spin ranges match the loaded alignment.
    OnAlignmentChanged();
    UpdateEnabling();
}

void CPrjSize_PosDlg::Save() {
    m_settings.SizeMode = SavedChoice(kSizeRadios);
    if (m_settings.SizeMode == 3) {
        // Values are cut to 16 bits, so an entered 70000 is stored as 4464.
        m_settings.CustomWidth = uint16_t(Number(1061));
        m_settings.CustomHeight = uint16_t(Number(1062));
    } else if (m_settings.SizeMode == 4) {
        m_settings.CustomHeight = uint16_t(Number(1063));
    }
    LRESULT alignment = SendDlgItemMessageA(m_handle, 1064, CB_GETCURSEL, 0, 0);
    // No selection (CB_ERR, -1) is stored as alignment 0.
    m_settings.Alignment = alignment < 0 ? 0 : uint32_t(alignment);
    m_settings.PosLeft = uint16_t(Number(1065));
    m_settings.PosTop = uint16_t(Number(1027));
    m_settings.KeepRatio = Checked(1067) ? 1 : 0;
}

void CPrjSize_PosDlg::UpdateEnabling() {
    // The width and height edits and their spins follow the fourth size radio; the lone height
    // edit and spin 1068 follow the fifth.
    for (int id : {1061, 1062, 1021, 1023}) Enable(id, Checked(1059));
    for (int id : {1063, 1068}) Enable(id, Checked(1060));
    LRESULT alignment = SendDlgItemMessageA(m_handle, 1064, CB_GETCURSEL, 0, 0);
    bool custom = alignment == kCustomAlignment || alignment == kRelativeAlignment;
    // The position edits and their spins are usable only for the two custom alignments.
    for (int id : {1065, 1027, 1028, 1029}) Enable(id, custom);
}

// Switches the position unit labels and spin ranges between pixels (1 to 65535) and percent (1 to
// 100), depending on whether the relative alignment is selected.
void CPrjSize_PosDlg::OnAlignmentChanged() {
    bool relative = SendDlgItemMessageA(m_handle, 1064, CB_GETCURSEL, 0, 0) == kRelativeAlignment;
    std::string unit = LoadText(relative ? kUnitPercentString : kUnitPixelsString);
    SetDlgItemTextA(m_handle, 1069, unit.c_str());
    SetDlgItemTextA(m_handle, 1070, unit.c_str());
    for (int spin : {1028, 1029}) SendDlgItemMessageA(m_handle, spin, UDM_SETRANGE32, 1, relative ? 100 : 65535);
    // A switch to absolute keeps the entered numbers, so a relative 75 then reads as 75 pixels.
    if (!relative) return;
    // A percentage past the screen is put back in its middle.
    for (int edit : {1065, 1027})
        if (Number(edit) > 100) SetNumber(edit, 50);
}

INT_PTR CPrjSize_PosDlg::DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // An alignment change updates the units first, so the enabling pass that follows sees the new
    // selection.
    if (message == WM_COMMAND && LOWORD(wParam) == 1064 && HIWORD(wParam) == CBN_SELCHANGE) OnAlignmentChanged();
    if (message == WM_COMMAND && (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == CBN_SELCHANGE)) UpdateEnabling();
    return COptDialog::DialogMessage(message, wParam, lParam);
}

// Page 3 ------------------------------------------------------------------

void CPrjInteractionDlg::Load() {
    // Click actions are three-radio choices; key presses, exit keys and disable options are bit
    // words.
    LoadChoice({1071, 1072, 1073}, m_settings.LeftClick);
    LoadChoice({1074, 1075, 1076}, m_settings.RightClick);
    LoadFlags({{1077, 0x1}, {1010, 0x10}, {1078, 0x100}}, m_settings.KeyPress);
    LoadFlags({{1079, 0x1}, {1080, 0x10}}, m_settings.ExitKeys);
    // The hot key control takes the virtual key in the low byte and the modifiers in the high byte
    // of one word.
    SendDlgItemMessageA(m_handle, 1016, HKM_SETHOTKEY, MAKEWORD(m_settings.HotKeyCode, m_settings.HotKeyModifiers), 0);
    LoadFlags({{1081, 0x1}, {1082, 0x10}, {1083, 0x100}}, m_settings.DisableFlags);
}

void CPrjInteractionDlg::Save() {
    m_settings.LeftClick = SavedChoice({1071, 1072, 1073});
    m_settings.RightClick = SavedChoice({1074, 1075, 1076});
    m_settings.KeyPress = SavedFlags({{1077, 0x1}, {1010, 0x10}, {1078, 0x100}});
    m_settings.ExitKeys = SavedFlags({{1079, 0x1}, {1080, 0x10}});
    // HKM_GETHOTKEY returns the same packing, which is split back into code and modifiers.
    LRESULT key = SendDlgItemMessageA(m_handle, 1016, HKM_GETHOTKEY, 0, 0);
    m_settings.HotKeyCode = LOBYTE(LOWORD(key));
    m_settings.HotKeyModifiers = HIBYTE(LOWORD(key));
    m_settings.DisableFlags = SavedFlags({{1081, 0x1}, {1082, 0x10}, {1083, 0x100}});
}

// Page 4 ------------------------------------------------------------------

void CPrjBehaviourDlg::Load() {
    // The bit order differs from the control order; Save lists the same pairs, so each bit comes
    // back where it was read.
    LoadFlags({{1033, 0x10}, {1032, 0x1}, {1039, 0x1000}, {1035, 0x100}}, m_settings.MenuItems);
    LoadFlags({{1037, 0x1}, {1084, 0x10}, {1085, 0x100}, {1086, 0x1000}, {1112, 0x2}}, m_settings.BehaviourFlags);
    // The control for bit 0x2 is usable only while the one for bit 0x1000 is checked.
    Enable(1112, Checked(1086));
}

void CPrjBehaviourDlg::Save() {
    m_settings.MenuItems = SavedFlags({{1033, 0x10}, {1032, 0x1}, {1039, 0x1000}, {1035, 0x100}});
    m_settings.BehaviourFlags = SavedFlags({{1037, 0x1}, {1084, 0x10}, {1085, 0x100}, {1086, 0x1000}, {1112, 0x2}});
}

INT_PTR CPrjBehaviourDlg::DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Any command from that check box re-evaluates the dependent control, not only clicks.
    if (message == WM_COMMAND && LOWORD(wParam) == 1086) Enable(1112, Checked(1086));
    return COptDialog::DialogMessage(message, wParam, lParam);
}

// Page 5 ------------------------------------------------------------------

void CPrjMiscellaneousDlg::DoDataExchange(CDataExchange& exchange) { exchange.Text(1020, m_helpFile, kTextLimit); }

// Turns the browse button into a hover button with a bitmap and a tip before the base loads the
// settings.
bool CPrjMiscellaneousDlg::OnInitDialog() {
    m_browse.SubclassDlgItem(1090, m_handle);
    m_browse.SetBitmap(kBrowseBitmap);
    m_browse.SetTip("Browse for a help file");
    return COptDialog::OnInitDialog();
}

void CPrjMiscellaneousDlg::Load() {
    LoadFlags({{1019, MISC_CUSTOM_BACKGROUND}, {1087, MISC_SPLASH}, {1088, MISC_MUTE}, {1089, MISC_HELP}},
              m_settings.MiscFlags);
    m_helpFile = m_settings.HelpFile;
    SetDlgItemTextA(m_handle, 1020, m_helpFile.c_str());
    // The colour stays in m_color and reaches the settings only through Save; the swatch paints
    // from it.
    m_color = m_settings.BackColor;
    UpdateEnabling();
}

// The help file text comes from m_helpFile, which data exchange filled from the edit during
// UpdateData.
void CPrjMiscellaneousDlg::Save() {
    m_settings.MiscFlags =
        SavedFlags({{1019, MISC_CUSTOM_BACKGROUND}, {1087, MISC_SPLASH}, {1088, MISC_MUTE}, {1089, MISC_HELP}});
    m_settings.BackColor = m_color;
    CopyToFixedText(m_settings.HelpFile, kFixedTextSize, m_helpFile);
}

// The help file edit and the browse button follow the help check box.
void CPrjMiscellaneousDlg::UpdateEnabling() {
    Enable(1020, Checked(1089));
    Enable(1090, Checked(1089));
}

// Puts the chosen path only in the edit; the settings change later through data exchange and Save.
// An empty result leaves the edit unchanged.
void CPrjMiscellaneousDlg::Browse() {
    std::string file = ChooseFileToOpen(m_handle, "Help files(*.hlp; *.chm)\0*.hlp; *.chm\0", nullptr,
                                        OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    if (!file.empty()) SetDlgItemTextA(m_handle, 1020, file.c_str());
}

// The swatch takes the placeholder control's rectangle, converted from screen to page client
// coordinates; without a placeholder it is empty, so nothing paints and no click hits it.
RECT CPrjMiscellaneousDlg::SwatchRect() const {
    RECT rect{0, 0, 0, 0};
    HWND placeholder = GetDlgItem(m_handle, 1091);
    if (!placeholder) return rect;
    GetWindowRect(placeholder, &rect);
    MapWindowPoints(nullptr, m_handle, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void CPrjMiscellaneousDlg::PaintSwatch(HDC dc) {
    RECT rect = SwatchRect();
    HBRUSH fill = CreateSolidBrush(m_color);
    FillRect(dc, &rect, fill);
    DeleteObject(fill);
    // Per channel: full where the swatch is dark, none where it is light.
    auto contrast = [](uint32_t channel) { return channel < 127 ? 255u : 0u; };
    // For example, colour 0x00204080 (red 0x80, green 0x40, blue 0x20) gives text RGB(0, 255,
    // 255).
    COLORREF text = RGB(contrast(m_color & 0xFF), contrast(m_color >> 8 & 0xFF), contrast(m_color >> 16 & 0xFF));
    char label[16];
    // The label shows the COLORREF value with blue in the high byte, as the value is stored.
    snprintf(label, sizeof label, "0x%06X", unsigned(m_color & 0xFFFFFF));
    // Draws in the page's font and restores the previous selection, so the DC is handed back
    // unchanged.
    HGDIOBJ previous = SelectObject(dc, HFONT(SendMessageA(m_handle, WM_GETFONT, 0, 0)));
    SetTextColor(dc, text);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, label, -1, &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, previous);
    Draw3dFrame(dc, rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

INT_PTR CPrjMiscellaneousDlg::DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // The base handler is skipped, since BeginPaint has already validated the update region.
        HDC dc = BeginPaint(m_handle, &paint);
        PaintSwatch(dc);
        EndPaint(m_handle, &paint);
        return TRUE;
    }
    case WM_LBUTTONDOWN: {
        RECT rect = SwatchRect();
        // Click coordinates are taken as signed 16-bit values.
        POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
        // Clicks outside the swatch, or while the custom background box is unchecked, fall through
        // to the base handler.
        if (!PtInRect(&rect, at) || !Checked(1019)) break;
        // Static, so custom colours persist between picks for the life of the process.
        static COLORREF custom[16];
        CHOOSECOLORA choose{};
        choose.lStructSize = sizeof choose;
        choose.hwndOwner = m_handle;
        choose.rgbResult = m_color;
        choose.lpCustColors = custom;
        choose.Flags = CC_RGBINIT;
        if (ChooseColorA(&choose)) {
            m_color = choose.rgbResult;
            // Only the swatch is repainted; a cancelled dialog leaves the colour and the swatch
            // unchanged.
            InvalidateRect(m_handle, &rect, FALSE);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == 1090 && HIWORD(wParam) == BN_CLICKED) Browse();
        // Any command from the help check box re-evaluates enabling.
        if (LOWORD(wParam) == 1089) UpdateEnabling();
        break;
    default:
        break;
    }
    return COptDialog::DialogMessage(message, wParam, lParam);
}

// The page objects live in this call and share the caller's settings by reference, so the pages
// edit those settings in place; the mask names are copied into the appearance page.
bool ShowOptionPages(HWND owner, ProjectorSettings& settings, const std::vector<std::string>& masks) {
    CPrjAppearanceDlg appearance(settings, masks);
    CPrjSize_PosDlg size(settings);
    CPrjInteractionDlg interaction(settings);
    CPrjBehaviourDlg behaviour(settings);
    CPrjMiscellaneousDlg miscellaneous(settings);
    CPropertySheet sheet("Options", owner);
    sheet.SetIcon(128);
    // The sheet offers help only if help was enabled when it opened.
    sheet.SetHelp((settings.MiscFlags & MISC_HELP) != 0);
    for (COptDialog* page : std::initializer_list<COptDialog*>{&appearance, &size, &interaction, &behaviour, &miscellaneous})
        sheet.AddPage(page);
    return sheet.DoModal() == IDOK;
}
