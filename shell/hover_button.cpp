/*
 * Owner-drawn bitmap button that shows a raised frame while the mouse rests on it and a sunken one
 * while it is pressed. SetBitmap loads a strip of three equal images. WindowProc relays mouse
 * messages to a tooltip created on demand, requests hover and leave notifications and toggles
 * m_hover. DrawItem picks an image from the pressed and hover state, centres it and draws the
 * frame.
 */
#include "shell/hover_button.h"

#include <commctrl.h>

// The top and left edges stop one pixel short so that the bottom and right edges cover both far
// corners; for a 20 by 10 rectangle the top line is 19 wide, the left 9 high, the right 10 high
// and the bottom 20 wide.
void Draw3dFrame(HDC dc, const RECT& rect, COLORREF topLeft, COLORREF bottomRight) {
    auto line = [dc](int left, int top, int width, int height, COLORREF colour) {
        RECT edge{left, top, left + width, top + height};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &edge, brush);
        DeleteObject(brush);
    };
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    line(rect.left, rect.top, width - 1, 1, topLeft);
    line(rect.left, rect.top, 1, height - 1, topLeft);
    line(rect.right - 1, rect.top, 1, height, bottomRight);
    line(rect.left, rect.bottom - 1, width, 1, bottomRight);
}

CHoverButton::~CHoverButton() {
    if (m_images) DeleteObject(m_images);
}

bool CHoverButton::SetBitmap(UINT resource) {
    HBITMAP images = HBITMAP(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    BITMAP info;
    if (!images || !GetObjectA(images, sizeof info, &info)) return false;
    // The old bitmap is released only after the new one has loaded, so a failed load keeps the
    // current images.
    if (m_images) DeleteObject(m_images);
    m_images = images;
    // The strip holds the normal, pressed and hover images side by side; a strip 48 pixels wide
    // gives 16-pixel images.
    m_imageWidth = info.bmWidth / 3;
    m_imageHeight = info.bmHeight;
    return true;
}

// Hover and leave notifications through comctl32's tracking entry, loaded
// for the call; the hover time is as short as the system allows.
void CHoverButton::TrackLeaving() {
    // Cleared on WM_MOUSELEAVE, so each time the mouse enters again, tracking is requested again.
    if (m_tracking) return;
    using TrackEntry = BOOL(WINAPI*)(TRACKMOUSEEVENT*);
    HMODULE controls = LoadLibraryA("comctl32.dll");
    auto track = controls ? reinterpret_cast<TrackEntry>(reinterpret_cast<void*>(GetProcAddress(controls, "_TrackMouseEvent")))
                          : nullptr;
    TRACKMOUSEEVENT request{sizeof request, TME_HOVER | TME_LEAVE, m_handle, 1};
    m_tracking = track && track(&request);
    if (controls) FreeLibrary(controls);
}

LRESULT CHoverButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
        // The tooltip is created on the first mouse message, owned by the parent window, with this
        // button as its one tool.
        if (!m_tip.Handle() && m_tip.Create(GetParent(m_handle))) {
            m_tip.AddTool(m_handle, m_tipText);
            SendMessageA(m_tip.Handle(), TTM_ACTIVATE, FALSE, 0);
        }
        MSG relayed{m_handle, message, wParam, lParam, 0, {}};
        m_tip.RelayEvent(&relayed);
    }
    switch (message) {
    case WM_MOUSEMOVE:
        TrackLeaving();
        break;
    case WM_MOUSEHOVER:
        m_hover = true;
        InvalidateRect(m_handle, nullptr, FALSE);
        // Hover and leave are handled fully here and are not passed on to CBitmapButton.
        return 0;
    case WM_MOUSELEAVE:
        m_tracking = false;
        m_hover = false;
        InvalidateRect(m_handle, nullptr, FALSE);
        return 0;
    default:
        break;
    }
    return CBitmapButton::WindowProc(message, wParam, lParam);
}

bool CHoverButton::DrawItem(DRAWITEMSTRUCT* item) {
    if (!m_images) return false;
    const RECT& r = item->rcItem;
    bool pressed = (item->itemState & ODS_SELECTED) != 0;
    // Pressed takes precedence over hover: image 1 when pressed, 2 when hovered, 0 otherwise.
    int image = pressed ? 1 : m_hover ? 2 : 0;
    FillRect(item->hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    HDC memory = CreateCompatibleDC(item->hDC);
    HGDIOBJ previous = SelectObject(memory, m_images);
    // Centres the image; in a rectangle from 0 to 40, a 16-pixel image starts at 12.
    int left = (r.left + r.right - m_imageWidth) / 2, top = (r.top + r.bottom - m_imageHeight) / 2;
    BitBlt(item->hDC, left, top, m_imageWidth, m_imageHeight, memory, image * m_imageWidth, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    if (pressed || m_hover) {
        COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
        // Sunken when pressed, raised when hovered.
        if (pressed)
            Draw3dFrame(item->hDC, r, shadow, light);
        else
            Draw3dFrame(item->hDC, r, light, shadow);
    }
    return true;
}
