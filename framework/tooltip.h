// A tooltip control for the windows of one owner. The owner relays its
// mouse messages (from PreTranslateMessage) so the tips know where the
// mouse is.
#pragma once

#include <windows.h>

#include <string>

class CToolTip {
public:
    ~CToolTip();
    bool Create(HWND owner);
    // A tip for a child window of the owner.
    bool AddTool(HWND tool, const std::string& text);
    // Passes mouse messages on to the tooltip control; others are ignored.
    void RelayEvent(const MSG* message);
    HWND Handle() const { return m_tip; }

private:
    HWND m_tip = nullptr;
    HWND m_owner = nullptr;
};
