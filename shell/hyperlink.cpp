/*
 * Implements the window procedure for the hyperlink class. SetupHyperlink attaches a heap
 * HyperlinkRecord to a control through GWLP_USERDATA, the message handlers read and update its
 * state bits, and WM_DESTROY frees it. Painting and hover or press feedback all follow from those
 * state bits, with the default GUI font and kFallbackColor when the window has no record.
 * Releasing the left button passes the target through HyperlinkAddress before ShellExecuteA sees
 * it. RegisterHyperlinkClass must run before any window of the class is created.
 */
#include "shell/hyperlink.h"

#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Where a link without a record leads.
const char kFallbackTarget[] = "https://www.norvik.example/";
const COLORREF kFallbackColor = RGB(0, 0, 0xFF);

// Null until SetupHyperlink stores a record and again after WM_DESTROY clears it; every caller
// here checks for null.
HyperlinkRecord* RecordOf(HWND window) { return reinterpret_cast<HyperlinkRecord*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// Case-insensitive prefix test; a text shorter than the prefix never matches, so "HTTP:x" passes
// and "htt" does not.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t length = strlen(prefix);
    return text.size() >= length && _strnicmp(text.c_str(), prefix, length) == 0;
}

void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    HyperlinkRecord* record = RecordOf(window);
    LOGFONTA face;
    // A copy of the face is taken so the underline can change per paint without touching the
    // stored font.
    if (record)
        face = record->font;
    else
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    uint32_t state = record ? record->state : LINK_NORMAL;
    // Underlined only while the hover bit is set; a pressed state without hover keeps the plain
    // face.
    face.lfUnderline = (state & LINK_HOVER) ? TRUE : FALSE;
    // A new font each paint, deleted only after the previous font is selected back, because the
    // underline depends on the current state.
    HFONT font = CreateFontIndirectA(&face);
    RECT client;
    GetClientRect(window, &client);
    // This fill stands in for background erasing, which the procedure suppresses.
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ previous = SelectObject(dc, font);
    // Pressed overrides the link colour; a window without a record uses kFallbackColor.
    SetTextColor(dc, (state & LINK_PRESSED) ? GetSysColor(COLOR_HIGHLIGHT) : record ? record->color : kFallbackColor);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text, -1, &paint.rcPaint, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
    SelectObject(dc, previous);
    DeleteObject(font);
    EndPaint(window, &paint);
}

void SetState(HWND window, uint32_t state) {
    HyperlinkRecord* record = RecordOf(window);
    // No repaint when nothing changes, so repeated mouse moves over the link do not invalidate it
    // each time.
    if (!record || record->state == state) return;
    record->state = state;
    InvalidateRect(window, nullptr, FALSE);
}

void OnMouseMove(HWND window, LPARAM lParam) {
    RECT client;
    GetClientRect(window, &client);
    // Coordinates are signed: while captured, a cursor left of or above the window arrives
    // negative and must fall outside the client rectangle.
    POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    HyperlinkRecord* record = RecordOf(window);
    if (PtInRect(&client, at)) {
        if (record) SetState(window, record->state | LINK_HOVER);
        // Capture keeps mouse moves arriving after the cursor leaves, which is how the else branch
        // sees the exit.
        if (GetCapture() != window) SetCapture(window);
    } else {
        // Leaving resets to normal and clears a pressed bit too, so a button dragged off the link
        // loses its pressed look.
        SetState(window, LINK_NORMAL);
        ReleaseCapture();
    }
}

void Open(HWND window) {
    HyperlinkRecord* record = RecordOf(window);
    // A missing record or target falls back to kFallbackTarget; either text is filtered by
    // HyperlinkAddress, and an empty result opens nothing.
    std::string address = HyperlinkAddress(record && record->target ? record->target : kFallbackTarget);
    if (!address.empty()) ShellExecuteA(window, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

LRESULT CALLBACK HyperlinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_SETCURSOR:
        // The cursor comes from the executable's resources; returning TRUE keeps the default
        // procedure from replacing it.
        SetCursor(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kHandCursor)));
        return TRUE;
    case WM_MOUSEMOVE:
        OnMouseMove(window, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        if (HyperlinkRecord* record = RecordOf(window)) record->state |= LINK_PRESSED;
        InvalidateRect(window, nullptr, FALSE);
        // Paints the pressed colour at once instead of waiting for a queued WM_PAINT.
        UpdateWindow(window);
        return 0;
    case WM_LBUTTONUP:
        Open(window);
        SetState(window, LINK_NORMAL);
        UpdateWindow(window);
        return 0;
    case WM_DESTROY:
        if (HyperlinkRecord* record = RecordOf(window)) {
            // Both the record and its target are heap allocations from SetupHyperlink; clearing
            // the user data leaves any later message with no record.
            delete[] record->target;
            delete record;
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        }
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

bool RegisterHyperlinkClass() {
    WNDCLASSA link{};
    // No cursor or background brush is given because WM_SETCURSOR and Paint supply both.
    link.style = CS_HREDRAW | CS_VREDRAW;
    link.lpfnWndProc = HyperlinkProc;
    link.hInstance = GetModuleHandleA(nullptr);
    link.lpszClassName = kHyperlinkClass;
    return RegisterClassA(&link) != 0;
}

void SetupHyperlink(HWND dialog, int id, const std::string& caption, const std::string& target, COLORREF color,
                    const LOGFONTA& font) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return;
    SetWindowTextA(control, caption.c_str());
    HyperlinkRecord* record = RecordOf(control);
    // A second call on the same control reuses its record and replaces the target.
    if (!record) {
        record = new HyperlinkRecord{};
        SetWindowLongPtrA(control, GWLP_USERDATA, LONG_PTR(record));
    }
    record->color = color;
    record->font = font;
    delete[] record->target;
    record->target = new char[target.size() + 1];
    memcpy(record->target, target.c_str(), target.size() + 1);
    record->state = LINK_NORMAL;
    HDC dc = GetDC(control);
    HFONT measuring = CreateFontIndirectA(&font);
    HGDIOBJ previous = SelectObject(dc, measuring);
    RECT text{0, 0, 0, 0};
    // DT_CALCRECT only measures: text.right becomes the caption width in the given font.
    DrawTextA(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, previous);
    DeleteObject(measuring);
    ReleaseDC(control, dc);
    RECT bounds;
    GetClientRect(control, &bounds);
    // Width is the caption plus 6 pixels while height and position stay as laid out, e.g. a
    // 90-pixel caption gives a 96-pixel control.
    SetWindowPos(control, nullptr, 0, 0, text.right + 6, bounds.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

std::string HyperlinkAddress(const std::string& target) {
    if (StartsWithNoCase(target, "http:") || StartsWithNoCase(target, "https:") || StartsWithNoCase(target, "mailto:"))
        return target;
    // A host name: letters, digits, dots and hyphens up to an optional path.
    size_t host = target.find_first_of("/?#");
    // Rejects an empty text, one starting with '/', '?' or '#' (host 0), and one whose first
    // character is not a letter or digit.
    if (host == 0 || target.empty() || !isalnum(static_cast<unsigned char>(target[0]))) return "";
    // host is npos when no path follows, so the minimum bounds the loop by the text;
    // "example.org/docs" checks its first 11 characters.
    for (size_t i = 0; i < std::min(host, target.size()); i++) {
        char c = target[i];
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return "";
    }
    // The whole text, path included, may hold no space, control character or backslash.
    for (char c : target)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\\') return "";
    return "http://" + target;
}
