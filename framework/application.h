// The application object: one per process, reachable from anywhere in the
// shell. It runs start-up, the message loop and the exit routine, knows the
// main window (none early in start-up and while it is being created), the
// per-user profile and the help file.
#pragma once

#include "framework/profile.h"

#include <windows.h>

#include <string>

class CWindow;

// Posted to make the idle routine run again from its first round.
constexpr UINT WM_KICKIDLE = 0x036A;

class CApplication {
public:
    explicit CApplication(std::string name = "");
    virtual ~CApplication();

    // The one live application object, or null.
    static CApplication* Current();

    // Start-up, the message loop, the exit routine; returns the exit code.
    // The exit routine runs exactly once: after the loop, after a failed
    // start-up (the main window destroyed first), or at the end of the
    // user's session, whichever comes first.
    int Run();

    HWND MainWindow() const { return m_mainWindow; }
    void SetMainWindow(HWND window) { m_mainWindow = window; }
    const std::string& Name() const { return m_name; }
    CProfile& Profile() { return m_profile; }
    const std::string& HelpPath() const { return m_helpPath; }
    void SetHelpPath(const std::string& path) { m_helpPath = path; }

    // Profile values of the application's per-user profile.
    std::string GetProfileString(const char* section, const char* entry, const char* fallback = "") const {
        return m_profile.GetString(section, entry, fallback);
    }
    uint32_t GetProfileInt(const char* section, const char* entry, uint32_t fallback) const {
        return m_profile.GetInt(section, entry, fallback);
    }

    // Called by the main window at WM_ENDSESSION when the session ends.
    void EndSession();

protected:
    // True to run the message loop.
    virtual bool InitInstance() { return true; }
    // The exit routine; its result is the exit code.
    virtual int ExitInstance() { return m_exitCode; }
    // Offered every message before the windows; true means handled.
    virtual bool PreTranslateMessage(MSG* message);
    // Runs while the queue is empty, with the round counted from 0; true
    // asks for another round.
    virtual bool OnIdle(long round);

    int m_exitCode = 0;

private:
    int ExitOnce();

    std::string m_name;
    HWND m_mainWindow = nullptr;
    CProfile m_profile;
    std::string m_helpPath;
    bool m_exited = false;
    int m_exitResult = 0;
};

// The main window of the current application, or null.
HWND ApplicationMainWindow();
