// An owner-drawn button showing one of its bitmaps: pressed, focused,
// disabled, or the normal one (which stands in for any it lacks).
#pragma once

#include "framework/window.h"

class CBitmapButton : public CWindow {
public:
    ~CBitmapButton() override;
    // Takes ownership of the bitmaps; any but the first may be null.
    void SetBitmaps(HBITMAP normal, HBITMAP pressed = nullptr, HBITMAP focused = nullptr, HBITMAP disabled = nullptr);
    // Binds to a button of a dialog and makes it owner-drawn.
    bool SubclassDlgItem(int id, HWND dialog);
    // Resizes the button to its normal bitmap.
    void SizeToContent();

protected:
    bool DrawItem(DRAWITEMSTRUCT* item) override;

private:
    HBITMAP m_bitmaps[4] = {nullptr, nullptr, nullptr, nullptr};
};
