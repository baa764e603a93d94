/*
 * Runs the single application object of the process. The constructor registers it in a file-level
 * pointer that Current and ApplicationMainWindow read, and the destructor clears that pointer only
 * when it still names this object. Run calls InitInstance, then a message loop that gives an idle
 * routine rounds while the queue is empty, and last the exit routine. That routine goes through
 * ExitOnce, which EndSession also calls, so ExitInstance runs once and its result is kept.
 */
#include "framework/application.h"

#include "framework/window.h"

namespace {
CApplication* g_application = nullptr;
}

CApplication::CApplication(std::string name) : m_name(std::move(name)) {
    if (m_name.empty()) {
        char path[MAX_PATH];
        DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        m_name.assign(path, length);
        // Keeps the file name after the last backslash or slash; with neither, npos + 1 wraps to 0
        // and nothing is erased. Example: C:\app\shell.exe becomes shell.exe, then shell.
        m_name.erase(0, m_name.find_last_of("\\/") + 1);
        m_name.erase(m_name.rfind('.') == std::string::npos ? m_name.size() : m_name.rfind('.'));
    }
    g_application = this;
}

CApplication::~CApplication() {
    if (g_application == this) g_application = nullptr;
}

CApplication* CApplication::Current() { return g_application; }

HWND ApplicationMainWindow() { return g_application ? g_application->MainWindow() : nullptr; }

int CApplication::ExitOnce() {
    if (!m_exited) {
        m_exited = true;
        m_exitResult = ExitInstance();
    }
    return m_exitResult;
}

void CApplication::EndSession() { ExitOnce(); }

bool CApplication::PreTranslateMessage(MSG* message) {
    for (HWND window = message->hwnd; window; window = GetParent(window)) {
        CWindow* object = CWindow::FromHandle(window);
        if (object && object->PreTranslateMessage(message)) return true;
    }
    return false;
}

bool CApplication::OnIdle(long) { return false; }

int CApplication::Run() {
    if (!InitInstance()) {
        if (m_mainWindow && IsWindow(m_mainWindow)) DestroyWindow(m_mainWindow);
        // Destroying the main window posted a quit message the loop never reads.
        MSG quit;
        PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        return ExitOnce();
    }
    MSG message;
    long round = 0;
    bool idle = true;
    for (;;) {
        // While idle and the queue is empty, OnIdle runs with rounds 0, 1, 2, and so on, until it
        // returns false.
        while (idle && !PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
            if (!OnIdle(round++)) idle = false;
        BOOL got = GetMessageA(&message, nullptr, 0, 0);
        // 0 means WM_QUIT, whose wParam becomes the exit code below; -1 means GetMessageA failed.
        if (got == 0 || got == -1) break;
        // A WM_KICKIDLE posted to the thread, with no window, restarts the idle rounds from 0 and
        // is not dispatched.
        if (message.message == WM_KICKIDLE && !message.hwnd) {
            idle = true;
            round = 0;
            continue;
        }
        if (!PreTranslateMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Input and most other messages are followed by an idle pass; the
        // steady ticks of timers and paints are not.
        if (message.message != WM_TIMER && message.message != WM_PAINT && message.message != WM_MOUSEMOVE) {
            idle = true;
            round = 0;
        }
    }
    m_exitCode = int(message.wParam);
    return ExitOnce();
}
