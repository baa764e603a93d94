// A child window that hosts one ActiveX control filling it, as scripts
// place controls on the main window: it owns the control's site, keeps the
// control at its size and deletes itself, control and all, with its window.
#pragma once

#include <ole2.h>
#include <windows.h>

#include "framework/control_site.h"
#include "framework/window.h"

class CControlWindow : public CWindow {
public:
    // The child id scripts' controls are made with.
    static const int kControlId = 0xFFFF;

    // Makes a visible child window of parent at rect hosting the control a
    // ProgID or a CLSID text names. Returns the window with the control's
    // automation interface in *dispatch (one reference for the caller), or
    // null when the window or the control cannot be made or the control
    // offers no automation interface.
    static HWND Create(HWND parent, const char* name, const RECT& rect, IDispatch** dispatch);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override { delete this; }

private:
    CControlWindow() = default;
    CControlSite m_site;
};
