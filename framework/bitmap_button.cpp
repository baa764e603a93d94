/*
 * Owns up to four bitmaps and draws one of them when its owner forwards WM_DRAWITEM. The pressed,
 * focused and disabled states are checked in that order, and the normal bitmap is used when the
 * matching one is null. SetBitmaps deletes the bitmaps it replaces, and the destructor deletes the
 * rest.
 */
#include "framework/bitmap_button.h"

CBitmapButton::~CBitmapButton() {
    for (HBITMAP bitmap : m_bitmaps)
        if (bitmap) DeleteObject(bitmap);
}

void CBitmapButton::SetBitmaps(HBITMAP normal, HBITMAP pressed, HBITMAP focused, HBITMAP disabled) {
    HBITMAP given[4] = {normal, pressed, focused, disabled};
    for (int i = 0; i < 4; i++) {
        if (m_bitmaps[i]) DeleteObject(m_bitmaps[i]);
        m_bitmaps[i] = given[i];
    }
    if (m_handle) InvalidateRect(m_handle, nullptr, TRUE);
}

bool CBitmapButton::SubclassDlgItem(int id, HWND dialog) {
    HWND button = GetDlgItem(dialog, id);
    if (!button || !SubclassWindow(button)) return false;
    LONG_PTR style = GetWindowLongPtrA(button, GWL_STYLE);
    // Replaces the button-type bits with BS_OWNERDRAW, so the dialog sends WM_DRAWITEM for this
    // button.
    SetWindowLongPtrA(button, GWL_STYLE, (style & ~LONG_PTR(BS_TYPEMASK)) | BS_OWNERDRAW);
    return true;
}

void CBitmapButton::SizeToContent() {
    BITMAP info;
    if (!m_handle || !m_bitmaps[0] || !GetObjectA(m_bitmaps[0], sizeof info, &info)) return;
    SetWindowPos(m_handle, nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CBitmapButton::DrawItem(DRAWITEMSTRUCT* item) {
    HBITMAP bitmap = m_bitmaps[0];
    // A pressed button that also has focus shows the pressed bitmap, because that state is checked
    // first.
    if ((item->itemState & ODS_SELECTED) && m_bitmaps[1])
        bitmap = m_bitmaps[1];
    else if ((item->itemState & ODS_FOCUS) && m_bitmaps[2])
        bitmap = m_bitmaps[2];
    else if ((item->itemState & ODS_DISABLED) && m_bitmaps[3])
        bitmap = m_bitmaps[3];
    // With no normal bitmap and no matching state bitmap, nothing is drawn and the caller gets
    // false.
    if (!bitmap) return false;
    HDC memory = CreateCompatibleDC(item->hDC);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const RECT& r = item->rcItem;
    BitBlt(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, SRCCOPY);
    // The old object is selected back before DeleteDC, so the owned bitmap is not left selected in
    // the deleted DC.
    SelectObject(memory, previous);
    DeleteDC(memory);
    return true;
}
