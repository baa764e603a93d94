// The frame: a top-level window with an accelerator table translated before
// its messages are dispatched, and a style hook run before it exists.
#pragma once

#include "framework/window.h"

class CFrameWindow : public CWindow {
public:
    ~CFrameWindow() override;
    bool Create(const char* title, DWORD style, const RECT& rect, HWND parent = nullptr, DWORD exStyle = 0);
    // Loads an accelerator table of a module (the program's own by default).
    bool LoadAcceleratorTable(UINT id, HINSTANCE module = nullptr);
    bool PreTranslateMessage(MSG* message) override;

    // The rectangle Windows picks for a new overlapped window.
    static RECT DefaultRect();

private:
    HACCEL m_accelerators = nullptr;
};
