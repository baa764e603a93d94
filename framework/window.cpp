/*
 * Ties CWindow objects to Win32 windows through a map from handle to object, which StaticProc
 * consults to route each message. CreateEx sets g_creating and installs a thread CBT hook, so the
 * new window is subclassed before its first message, whatever its class. Route handles owner-drawn
 * children, session end and WM_NCDESTROY, when the object is detached, the main window cleared and
 * a quit posted. Detach restores the previous procedure and removes the map entry, from the
 * destructor or at WM_NCDESTROY.
 */
#include "framework/window.h"

#include "framework/application.h"

#include <unordered_map>

namespace {

// One user-interface thread: the map needs no lock.
std::unordered_map<HWND, CWindow*>& HandleMap() {
    static std::unordered_map<HWND, CWindow*> map;
    return map;
}

CWindow* g_creating = nullptr;  // bound at the first message of a window we create

const char kWindowClass[] = "VoscaFrameworkWindow";

// Registration happens once; a failed one is tried again on the next call. DefWindowProcA serves
// only until CreateHook subclasses each new window with StaticProc.
void RegisterWindowClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // COLOR_WINDOW + 1 is how Windows takes a system colour as a class brush.
    windowClass.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kWindowClass;
    registered = RegisterClassExA(&windowClass) != 0;
}

// Catches the first message of a window we create, whatever its class.
HHOOK g_createHook = nullptr;
LRESULT CALLBACK CreateHook(int code, WPARAM wParam, LPARAM lParam) {
    // Only the first window created while g_creating is set is bound. Clearing it first keeps
    // windows created during that window's own creation, such as its children, from binding to the
    // same object.
    if (code == HCBT_CREATEWND && g_creating) {
        CWindow* window = g_creating;
        g_creating = nullptr;
        window->SubclassWindow(HWND(wParam));
    }
    return CallNextHookEx(g_createHook, code, wParam, lParam);
}

}  // namespace

// Detaching before destroying restores the previous procedure and drops the map entry, so the
// destroy messages no longer reach this object.
CWindow::~CWindow() {
    if (m_handle) {
        HWND handle = Detach();
        ::DestroyWindow(handle);
    }
}

CWindow* CWindow::FromHandle(HWND window) {
    auto found = HandleMap().find(window);
    return found == HandleMap().end() ? nullptr : found->second;
}

// Any earlier entry for the same handle is replaced.
void CWindow::Bind(HWND window) {
    m_handle = window;
    HandleMap()[window] = this;
}

void CWindow::Unbind() {
    HandleMap().erase(m_handle);
    m_handle = nullptr;
}

bool CWindow::PreCreateWindow(CREATESTRUCTA&) { return true; }

bool CWindow::CreateEx(DWORD exStyle, const char* title, DWORD style, const RECT& rect, HWND parent, HMENU menu,
                       const char* className) {
    RegisterWindowClass();
    CREATESTRUCTA create{};
    create.dwExStyle = exStyle;
    create.lpszName = title;
    create.style = LONG(style);
    create.x = rect.left;
    create.y = rect.top;
    // A left edge of CW_USEDEFAULT lets Windows pick position and size.
    bool chosen = rect.left == CW_USEDEFAULT;
    create.cx = chosen ? CW_USEDEFAULT : rect.right - rect.left;
    create.cy = chosen ? CW_USEDEFAULT : rect.bottom - rect.top;
    create.hwndParent = parent;
    create.hMenu = menu;
    create.lpszClass = className ? className : kWindowClass;
    create.hInstance = GetModuleHandleA(nullptr);
    // Derived classes may change any field or veto creation here; the window is created from the
    // modified struct.
    if (!PreCreateWindow(create)) return false;
    g_creating = this;
    // The hook watches only this thread and is removed as soon as CreateWindowExA returns, so it
    // sees only windows created during this call.
    g_createHook = SetWindowsHookExA(WH_CBT, CreateHook, nullptr, GetCurrentThreadId());
    HWND window = CreateWindowExA(create.dwExStyle, create.lpszClass, create.lpszName, DWORD(create.style), create.x,
                                  create.y, create.cx, create.cy, create.hwndParent, create.hMenu, create.hInstance,
                                  create.lpCreateParams);
    UnhookWindowsHookEx(g_createHook);
    g_createHook = nullptr;
    g_creating = nullptr;
    // A window that the hook bound but whose creation failed leaves no map entry behind.
    if (!window && m_handle) Unbind();
    return window != nullptr;
}

// Refuses when this object already has a window, the handle is null, or another object owns it.
// The map entry is made before the procedure is swapped, so the first message through StaticProc
// finds the object.
bool CWindow::SubclassWindow(HWND window) {
    if (m_handle || !window || FromHandle(window)) return false;
    Bind(window);
    m_previousProc = WNDPROC(SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(StaticProc)));
    return true;
}

HWND CWindow::Detach() {
    HWND window = m_handle;
    if (!window) return nullptr;
    // Only a saved procedure is put back.
    if (m_previousProc) SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(m_previousProc));
    m_previousProc = nullptr;
    Unbind();
    return window;
}

bool CWindow::DestroyWindow() { return m_handle && ::DestroyWindow(m_handle); }

bool CWindow::PreTranslateMessage(MSG*) { return false; }

bool CWindow::DrawItem(DRAWITEMSTRUCT*) { return false; }

// Unhandled messages go to the procedure that was replaced, or to DefWindowProcA when none was
// saved.
LRESULT CWindow::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_previousProc ? CallWindowProcA(m_previousProc, m_handle, message, wParam, lParam)
                          : DefWindowProcA(m_handle, message, wParam, lParam);
}

LRESULT CWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefaultProc(message, wParam, lParam);
}

LRESULT CWindow::Route(UINT message, WPARAM wParam, LPARAM lParam) {
    // Owner-drawn child controls are offered their WM_DRAWITEM first. For menus hwndItem holds a
    // menu handle, so the lookup is skipped.
    if (message == WM_DRAWITEM && lParam) {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        CWindow* child = item->CtlType != ODT_MENU ? FromHandle(item->hwndItem) : nullptr;
        if (child && child->DrawItem(item)) return TRUE;
    }
    CApplication* application = CApplication::Current();
    bool isMain = application && application->MainWindow() == m_handle;
    // wParam is nonzero only when the session really ends.
    if (message == WM_ENDSESSION && wParam && isMain) application->EndSession();
    if (message != WM_NCDESTROY) return WindowProc(message, wParam, lParam);
    // At WM_NCDESTROY the handler runs first, then the object is detached; closing the main window
    // ends the message loop through PostQuitMessage.
    LRESULT result = WindowProc(message, wParam, lParam);
    Detach();
    if (isMain) {
        application->SetMainWindow(nullptr);
        PostQuitMessage(0);
    }
    // PostNcDestroy runs last, when the object has no window and nothing after it touches the
    // object's members.
    PostNcDestroy();
    return result;
}

LRESULT CALLBACK CWindow::StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWindow* object = FromHandle(window);
    // A handle with no object in the map goes straight to DefWindowProcA.
    if (!object) return DefWindowProcA(window, message, wParam, lParam);
    return object->Route(message, wParam, lParam);
}
