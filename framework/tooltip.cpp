/*
 * Creates a topmost tooltip owned by a window, registers child windows as tools identified by
 * their handles, and forwards mouse messages so the control can show and hide tips.
 */
#include "framework/tooltip.h"

#include <commctrl.h>

CToolTip::~CToolTip() {
    if (m_tip) DestroyWindow(m_tip);
}

bool CToolTip::Create(HWND owner) {
    // The tooltip class comes from the common controls, which are initialised before the window is
    // created.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    m_owner = owner;
    m_tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleA(nullptr),
                            nullptr);
    return m_tip != nullptr;
}

bool CToolTip::AddTool(HWND tool, const std::string& text) {
    TTTOOLINFOA info{};
    info.cbSize = sizeof info;
    // TTF_IDISHWND makes uId the tool's window handle, so the tool covers that whole window.
    info.uFlags = TTF_IDISHWND;
    info.hwnd = m_owner;
    info.uId = UINT_PTR(tool);
    info.lpszText = const_cast<char*>(text.c_str());
    return SendMessageA(m_tip, TTM_ADDTOOLA, 0, LPARAM(&info)) != FALSE;
}

void CToolTip::RelayEvent(const MSG* message) {
    if (!m_tip) return;
    switch (message->message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
        // The message is passed as a copy because the caller's MSG is const and the control takes
        // a non-const pointer.
        MSG copy = *message;
        SendMessageA(m_tip, TTM_RELAYEVENT, 0, LPARAM(&copy));
        break;
    }
    default:
        break;
    }
}
