// The application object: one per process, reachable from anywhere in the
// shell. It knows the main window (or none, early in start-up and while the
// main window is being created) and the per-user profile.
#pragma once

#include "framework/profile.h"

#include <windows.h>

class CApplication {
public:
    CApplication();
    virtual ~CApplication();

    // The one live application object, or null.
    static CApplication* Current();

    HWND MainWindow() const { return m_mainWindow; }
    void SetMainWindow(HWND window) { m_mainWindow = window; }
    CProfile& Profile() { return m_profile; }

private:
    HWND m_mainWindow = nullptr;
    CProfile m_profile;
};

// The main window of the current application, or null.
HWND ApplicationMainWindow();
