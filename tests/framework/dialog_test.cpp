// Dialogs and a two-page property sheet from the test templates: values
// shown, edited and saved back, a length check that keeps the dialog open,
// an owner-drawn bitmap button, a tooltip, and a frame's accelerators.
#include "tests/framework/test_resources.h"

#include "framework/bitmap_button.h"
#include "framework/dialog.h"
#include "framework/frame_window.h"
#include "framework/tooltip.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <functional>

namespace {

// Reads a control's text through a 256-byte buffer, so longer text comes back cut to 255
// characters; the buffer starts empty, so a call that writes nothing gives an empty string.
std::string ItemText(HWND dialog, int id) {
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The public members are the values DoDataExchange moves between the object and the IDD_FIELDS
// controls, and their defaults are what the first test expects the controls to show. onStart lets
// each test act as the user once the controls are filled, and errors keeps every OnDataError
// report as "id: message".
class CFieldsDialog : public CDialog {
public:
    CFieldsDialog() : CDialog(IDD_FIELDS) {}
    std::string name = "initial";
    int check = BST_CHECKED;
    int radio = 1;
    int list = 2;
    int spin = 42;
    uint16_t hotKeyCode = 'Q';
    uint16_t hotKeyModifiers = HOTKEYF_CONTROL;
    // OnInitDialog calls this unconditionally, so every test must set it before DoModal; an empty
    // std::function would throw std::bad_function_call there.
    std::function<void(CFieldsDialog&)> onStart;
    std::vector<std::string> errors;
    CBitmapButton picture;

protected:
    // The list items and the spin range go in before the base call, which the first test shows
    // fills the controls from the members: selecting index 2 needs at least three items, and
    // position 42 must lie inside the range. onStart runs after the base so it sees the filled
    // controls, and the base's focus result is passed back unchanged.
    bool OnInitDialog() override {
        for (const char* item : {"zero", "one", "two", "three"})
            SendDlgItemMessageA(m_handle, IDC_LIST, CB_ADDSTRING, 0, LPARAM(item));
        SendDlgItemMessageA(m_handle, IDC_SPIN, UDM_SETRANGE32, 0, 100);
        bool focus = CDialog::OnInitDialog();
        onStart(*this);
        return focus;
    }
    // One call per control serves both directions. The 8 caps IDC_NAME when saving, so nine
    // characters reach OnDataError. Radio counts the checked button from IDC_RADIO1: 1 shows
    // IDC_RADIO2, and a checked IDC_RADIO3 saves 2. HotKey splits the control's word, so 'Q' and
    // HOTKEYF_CONTROL show as MAKEWORD('Q', HOTKEYF_CONTROL).
    void DoDataExchange(CDataExchange& exchange) override {
        exchange.Text(IDC_NAME, name, 8);
        exchange.Check(IDC_CHECK, check);
        exchange.Radio(IDC_RADIO1, radio);
        exchange.DropList(IDC_LIST, list);
        exchange.Spin(IDC_SPIN, spin);
        exchange.HotKey(IDC_HOTKEY, hotKeyCode, hotKeyModifiers);
    }
    // Recording alone would leave the dialog open and DoModal waiting, so the handler also enters
    // a valid name and posts OK again, which is handled after the failing OK returns. It mends
    // only IDC_NAME, so it fits only the length error.
    void OnDataError(int controlId, const std::string& text) override {
        errors.push_back(std::to_string(controlId) + ": " + text);
        // The user mends the value and presses OK again.
        SetDlgItemTextA(m_handle, IDC_NAME, "short");
        PostMessageA(m_handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
};

// Returns a 40 by 40 screen-compatible bitmap filled with one colour, owned by the caller; the
// previous object is selected back before DeleteDC so the bitmap is not left selected in the
// memory DC.
HBITMAP SolidBitmap(COLORREF color) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 40);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(color);
    RECT all = {0, 0, 40, 40};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// UpdateWindow paints any invalid area first so the sample shows the latest drawing; (3, 3) lies
// inside the 40 by 40 bitmap.
COLORREF PixelOf(HWND window) {
    UpdateWindow(window);
    HDC dc = GetDC(window);
    COLORREF color = GetPixel(dc, 3, 3);
    ReleaseDC(window, dc);
    return color;
}

// The lambda first records what OnInitDialog put in the controls, then edits each one and posts
// OK; posting rather than sending lets OK arrive through the modal loop after OnInitDialog
// returns.
TEST(Dialog, ValuesGoInAndComeBack) {
    CFieldsDialog dialog;
    std::string shown;
    int shownList = -5, shownSpin = -5;
    LRESULT shownKey = 0;
    bool radioTwo = false, afterTouched = true;
    dialog.onStart = [&](CFieldsDialog& d) {
        HWND h = d.Handle();
        shown = ItemText(h, IDC_NAME);
        radioTwo = IsDlgButtonChecked(h, IDC_RADIO2) == BST_CHECKED;
        afterTouched = IsDlgButtonChecked(h, IDC_AFTER) != BST_UNCHECKED;
        shownList = int(SendDlgItemMessageA(h, IDC_LIST, CB_GETCURSEL, 0, 0));
        shownSpin = int(SendDlgItemMessageA(h, IDC_SPIN, UDM_GETPOS32, 0, 0));
        shownKey = SendDlgItemMessageA(h, IDC_HOTKEY, HKM_GETHOTKEY, 0, 0);
        // The user's edits.
        SetDlgItemTextA(h, IDC_NAME, "edited");
        CheckDlgButton(h, IDC_CHECK, BST_UNCHECKED);
        CheckRadioButton(h, IDC_RADIO1, IDC_RADIO3, IDC_RADIO3);
        CheckDlgButton(h, IDC_AFTER, BST_CHECKED);
        SendDlgItemMessageA(h, IDC_LIST, CB_SETCURSEL, 3, 0);
        SendDlgItemMessageA(h, IDC_SPIN, UDM_SETPOS32, 0, 77);
        // The low byte is the key and the high byte the modifiers, the same split the saved
        // hotKeyCode and hotKeyModifiers show.
        SendDlgItemMessageA(h, IDC_HOTKEY, HKM_SETHOTKEY, MAKEWORD(VK_F5, HOTKEYF_ALT | HOTKEYF_SHIFT), 0);
        PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, "initial");
    EXPECT_TRUE(radioTwo);
    EXPECT_FALSE(afterTouched);  // the radio group ends before the next group
    EXPECT_EQ(shownList, 2);
    EXPECT_EQ(shownSpin, 42);
    EXPECT_EQ(shownKey, MAKEWORD('Q', HOTKEYF_CONTROL));
    EXPECT_EQ(dialog.name, "edited");
    EXPECT_EQ(dialog.check, BST_UNCHECKED);
    EXPECT_EQ(dialog.radio, 2);
    EXPECT_EQ(dialog.list, 3);
    EXPECT_EQ(dialog.spin, 77);
    EXPECT_EQ(dialog.hotKeyCode, VK_F5);
    EXPECT_EQ(dialog.hotKeyModifiers, HOTKEYF_ALT | HOTKEYF_SHIFT);
    EXPECT_TRUE(dialog.errors.empty());
    EXPECT_EQ(dialog.Handle(), nullptr);
}

// "ninechars" is nine characters, one over the 8 given to Text, so the first OK fails and
// OnDataError mends the name and posts OK again; the second OK succeeds, giving IDOK, exactly one
// error and the name "short".
TEST(Dialog, ATooLongTextKeepsTheDialogOpen) {
    CFieldsDialog dialog;
    dialog.onStart = [](CFieldsDialog& d) {
        // EM_LIMITTEXT stops typing, not this.
        SetDlgItemTextA(d.Handle(), IDC_NAME, "ninechars");
        PostMessageA(d.Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(dialog.errors.size(), 1u);
    EXPECT_EQ(dialog.errors[0], std::to_string(IDC_NAME) + ": Enter no more than 8 characters.");
    EXPECT_EQ(dialog.name, "short");
}

TEST(Dialog, CancelKeepsTheValues) {
    CFieldsDialog dialog;
    dialog.onStart = [](CFieldsDialog& d) {
        SetDlgItemTextA(d.Handle(), IDC_NAME, "changed");
        PostMessageA(d.Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.name, "initial");
}

// The button is subclassed and given red for normal and blue for pressed, then the dialog is shown
// so that it paints before sampling, since OnInitDialog runs before the dialog is visible.
// BM_SETSTATE TRUE puts the button in its pressed state, which must redraw with the second bitmap;
// SizeToContent makes it as wide as the 40-pixel bitmap.
TEST(Dialog, BitmapButtonDrawsItsBitmaps) {
    CFieldsDialog dialog;
    COLORREF normal = 0, pressed = 0;
    dialog.onStart = [&](CFieldsDialog& d) {
        ASSERT_TRUE(d.picture.SubclassDlgItem(IDC_PICTURE, d.Handle()));
        d.picture.SetBitmaps(SolidBitmap(RGB(255, 0, 0)), SolidBitmap(RGB(0, 0, 255)));
        d.picture.SizeToContent();
        ShowWindow(d.Handle(), SW_SHOW);
        normal = PixelOf(d.picture.Handle());
        SendMessageA(d.picture.Handle(), BM_SETSTATE, TRUE, 0);
        pressed = PixelOf(d.picture.Handle());
        RECT size;
        GetWindowRect(d.picture.Handle(), &size);
        EXPECT_EQ(size.right - size.left, 40);
        PostMessageA(d.Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    dialog.DoModal();
    EXPECT_EQ(normal, RGB(255, 0, 0));
    EXPECT_EQ(pressed, RGB(0, 0, 255));
}

// Records the text its control was filled with, changes it, then asks its sheet for the second
// page; applied counts OnApply calls, each accepted by returning true.
class CNamePage : public CPropertyPage {
public:
    CNamePage() : CPropertyPage(IDD_PAGE_NAME) {}
    std::string name = "page one";
    std::string shown;
    int applied = 0;

protected:
    bool OnInitDialog() override {
        bool focus = CPropertyPage::OnInitDialog();
        shown = ItemText(m_handle, IDC_NAME);
        SetDlgItemTextA(m_handle, IDC_NAME, "renamed");
        // On to the second page: leaving this one saves its values.
        PostMessageA(GetParent(m_handle), PSM_SETCURSEL, 1, 0);
        return focus;
    }
    void DoDataExchange(CDataExchange& exchange) override { exchange.Text(IDC_NAME, name, 20); }
    bool OnApply() override {
        applied++;
        return true;
    }
};

class CCheckPage : public CPropertyPage {
public:
    CCheckPage() : CPropertyPage(IDD_PAGE_CHECK) {}
    int check = BST_UNCHECKED;
    bool started = false;

protected:
    bool OnInitDialog() override {
        bool focus = CPropertyPage::OnInitDialog();
        started = true;
        CheckDlgButton(m_handle, IDC_CHECK, BST_CHECKED);
        PostMessageA(GetParent(m_handle), PSM_PRESSBUTTON, PSBTN_OK, 0);
        return focus;
    }
    void DoDataExchange(CDataExchange& exchange) override { exchange.Check(IDC_CHECK, check); }
};

// The sheet opens on the name page, which moves to the check page; that page's OnInitDialog sets
// started, checks the box and posts a press of OK. The first page's edited name must be saved
// although it was no longer current when OK came, and OnApply must run once.
TEST(Sheet, TwoPagesAttachedAsTheSheetMakesThem) {
    CNamePage first;
    CCheckPage second;
    CPropertySheet sheet("Options");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(first.shown, "page one");
    EXPECT_EQ(first.name, "renamed");
    EXPECT_EQ(first.applied, 1);
    EXPECT_TRUE(second.started);
    EXPECT_EQ(second.check, BST_CHECKED);
}

// Counts each WM_COMMAND carrying IDM_ACCELERATED, then passes every message on to the frame's own
// handling.
class CAcceleratedFrame : public CFrameWindow {
public:
    int commands = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && LOWORD(wParam) == IDM_ACCELERATED) commands++;
        return CFrameWindow::WindowProc(message, wParam, lParam);
    }
};

// PreTranslateMessage returns true when the loaded table turns the key into a command; the count
// of 1 shows the command is delivered during that call, and only in the CONTROL case.
TEST(Frame, AcceleratorsAndTooltipRelay) {
    CAcceleratedFrame frame;
    ASSERT_TRUE(frame.Create("accelerated", WS_OVERLAPPEDWINDOW, CFrameWindow::DefaultRect()));
    ASSERT_TRUE(frame.LoadAcceleratorTable(IDR_ACCELERATORS));
    MSG key = {frame.Handle(), WM_KEYDOWN, 'K', 0, 0, {0, 0}};
    // Without CONTROL held the key is not the accelerator.
    EXPECT_FALSE(frame.PreTranslateMessage(&key));
    // The thread's key state is edited and then restored, so CONTROL reads as held for the second
    // call only and later tests see the real state; the high bit 0x80 marks a key as down.
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    EXPECT_TRUE(frame.PreTranslateMessage(&key));
    keys[VK_CONTROL] = saved;
    SetKeyboardState(keys);
    EXPECT_EQ(frame.commands, 1);

    // The button has no control id; the tool is later looked up with the frame as owner and the
    // button's handle as its id.
    HWND button = CreateWindowA("BUTTON", "tip", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, frame.Handle(), nullptr,
                                nullptr, nullptr);
    CToolTip tip;
    ASSERT_TRUE(tip.Create(frame.Handle()));
    ASSERT_TRUE(tip.AddTool(button, "Tip text"));
    EXPECT_EQ(SendMessageA(tip.Handle(), TTM_GETTOOLCOUNT, 0, 0), 1);
    MSG move = {button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {5, 5}};
    tip.RelayEvent(&move);
    char text[80] = "";
    TTTOOLINFOA info{};
    info.cbSize = sizeof info;
    info.hwnd = frame.Handle();
    info.uId = UINT_PTR(button);
    info.lpszText = text;
    SendMessageA(tip.Handle(), TTM_GETTEXTA, sizeof text, LPARAM(&info));
    EXPECT_STREQ(text, "Tip text");
    frame.DestroyWindow();
}

}  // namespace
