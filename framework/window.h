// Window objects: a C++ object bound to a window handle through the handle
// map of the user-interface thread. A window is bound when we create it,
// when we subclass one made elsewhere (its procedure is replaced and put
// back on Detach), or when a dialog we own starts.
#pragma once

#include <windows.h>

class CWindow {
public:
    CWindow() = default;
    virtual ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    HWND Handle() const { return m_handle; }
    // The object bound to a handle, or null.
    static CWindow* FromHandle(HWND window);

    // Creates a window of the framework's own class (or className when given);
    // a rectangle with left edge CW_USEDEFAULT lets Windows place it.
    bool CreateEx(DWORD exStyle, const char* title, DWORD style, const RECT& rect, HWND parent, HMENU menu = nullptr,
                  const char* className = nullptr);
    // Binds to a window made elsewhere and routes its messages through WindowProc.
    bool SubclassWindow(HWND window);
    // Unbinds: the window keeps existing with its own procedure back.
    HWND Detach();
    bool DestroyWindow();

    // Messages of the thread are offered here first (deepest window first,
    // then its parents); true means handled and not dispatched.
    virtual bool PreTranslateMessage(MSG* message);

protected:
    // Every message of a bound window; the default passes it on.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The style hook: called before the window exists.
    virtual bool PreCreateWindow(CREATESTRUCTA& create);
    // An owner-drawn child asks its own object to draw (reflected from the parent).
    virtual bool DrawItem(DRAWITEMSTRUCT* item);
    // After the last message; the window is unbound by then.
    virtual void PostNcDestroy() {}

    void Bind(HWND window);
    void Unbind();
    // Routes a message: owner-draw reflection, session end, then WindowProc,
    // and the unbinding at WM_NCDESTROY.
    LRESULT Route(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_handle = nullptr;
    WNDPROC m_previousProc = nullptr;

private:
    static LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    friend class CDialog;
};
