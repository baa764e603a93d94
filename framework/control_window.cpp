/*
 * Makes a child window that hosts one ActiveX control sized to the window's client area. Create
 * resolves the name to a class id, makes the window, then creates the control in it through the
 * embedded site. WindowProc moves the control to the new client area at WM_SIZE and destroys it at
 * WM_DESTROY, and the object deletes itself once its window is gone.
 */
#include "framework/control_window.h"

#include <string>

namespace {

// The class id a ProgID or a CLSID text names.
bool ClassIdOf(const char* name, CLSID* classId) {
    int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], length);
    // The text is tried first as a ProgID, then as CLSID text.
    return SUCCEEDED(CLSIDFromProgID(wide.c_str(), classId)) || SUCCEEDED(CLSIDFromString(wide.c_str(), classId));
}

}  // namespace

HWND CControlWindow::Create(HWND parent, const char* name, const RECT& rect, IDispatch** dispatch) {
    *dispatch = nullptr;
    CLSID classId;
    if (!parent || !ClassIdOf(name, &classId)) return nullptr;
    CControlWindow* window = new CControlWindow;
    if (!window->CreateEx(0, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlId)))) {
        delete window;
        return nullptr;
    }
    HWND handle = window->Handle();
    RECT client;
    GetClientRect(handle, &client);
    IDispatch* control = nullptr;
    // The control fills the new window's client area, not rect, which places the window in its
    // parent.
    if (SUCCEEDED(window->m_site.Create(classId, handle, client)) && window->m_site.Dispatch()) {
        control = window->m_site.Dispatch();
        control->AddRef();
    }
    // A control with no dispatch interface is refused too; destroying the window runs Destroy on
    // the site at WM_DESTROY.
    if (!control) {
        ::DestroyWindow(handle);  // deletes the object
        return nullptr;
    }
    *dispatch = control;
    return handle;
}

LRESULT CControlWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        RECT client;
        GetClientRect(m_handle, &client);
        m_site.Move(client);
        break;
    }
    case WM_DESTROY:
        m_site.Destroy();
        break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}
