/*
 * Frame-window creation through CreateEx, and an accelerator table whose handle the frame owns and
 * consults for keyboard messages before dispatch.
 */
#include "framework/frame_window.h"

CFrameWindow::~CFrameWindow() {
    if (m_accelerators) DestroyAcceleratorTable(m_accelerators);
}

RECT CFrameWindow::DefaultRect() { return {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT}; }

bool CFrameWindow::Create(const char* title, DWORD style, const RECT& rect, HWND parent, DWORD exStyle) {
    return CreateEx(exStyle, title, style, rect, parent);
}

// A table loaded earlier is destroyed first, so at most one is held, and none when loading fails.
bool CFrameWindow::LoadAcceleratorTable(UINT id, HINSTANCE module) {
    if (m_accelerators) DestroyAcceleratorTable(m_accelerators);
    m_accelerators = LoadAcceleratorsA(module ? module : GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
    return m_accelerators != nullptr;
}

// Only keyboard messages are offered; true means an accelerator turned the message into a command.
bool CFrameWindow::PreTranslateMessage(MSG* message) {
    return m_accelerators && message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST &&
           TranslateAcceleratorA(m_handle, m_accelerators, message);
}
