// The option pages' small bitmap button: three images side by side in one
// bitmap (normal, pressed, hovered), a frame that shows the state, and a
// tooltip.
#pragma once

#include "framework/bitmap_button.h"
#include "framework/tooltip.h"

// A one-pixel frame: topLeft along the top and left edges, bottomRight
// along the others.
void Draw3dFrame(HDC dc, const RECT& rect, COLORREF topLeft, COLORREF bottomRight);

class CHoverButton : public CBitmapButton {
public:
    ~CHoverButton() override;
    // Loads the bitmap resource with the 3-D colours mapped to the system's.
    bool SetBitmap(UINT resource);
    int ImageWidth() const { return m_imageWidth; }
    void SetTip(const std::string& tip) { m_tipText = tip; }

protected:
    bool DrawItem(DRAWITEMSTRUCT* item) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void TrackLeaving();

    HBITMAP m_images = nullptr;
    int m_imageWidth = 0, m_imageHeight = 0;
    bool m_hover = false, m_tracking = false;
    CToolTip m_tip;
    std::string m_tipText;
};
