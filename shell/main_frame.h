// The projector's one visible window: a frame whose client area is covered
// by the movie control (child 1001), hosting the script bridge. Closing
// waits for running scripts: a close asked for meanwhile is re-posted.
#pragma once

#include "framework/control_site.h"
#include "framework/frame_window.h"
#include "shell/projector_settings.h"
#include "shell/script_bridge.h"
#include "shell/shockwave_flash.h"
#include "shell/window_shape.h"

#include <string>

class CProjectorApp;

constexpr UINT kFlashControlId = 1001;
constexpr UINT kOpenCommand = 57601;
constexpr UINT kOpenDialog = 1000;
constexpr UINT kMovieFilterString = 179;

class CMainFrame : public CFrameWindow, public CBridgeHost {
public:
    explicit CMainFrame(CProjectorApp& app);
    ~CMainFrame() override;

    CShockwaveFlash& Flash() { return m_flash; }
    CScriptBridge& Bridge() { return m_bridge; }
    // Enables Open: the projector started without a movie.
    void SetNoMovie(bool noMovie) { m_noMovie = noMovie; }
    bool OpenMovie(const std::string& path);
    // The control's interface, cached until the frame ends.
    IDispatch* FlashDispatch();
    // System-menu items present when the frame was made.
    int InitialSystemMenuCount() const { return m_systemMenuCount; }
    CWindowShape& Shape() { return m_shape; }
    // The system menu's additions from MenuItems.
    void BuildMenus();
    // The notification-area icon, when BehaviourFlags asks for one.
    void AddTrayIcon();
    void RemoveTrayIcon();
    bool HasTrayIcon() const { return m_trayIcon; }

    // CBridgeHost
    void RequestClose() override;
    void ShowFullScreen(bool on) override;
    bool IsRemoteMovieLoaded() override;

protected:
    bool PreCreateWindow(CREATESTRUCTA& create) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool CreateControl();
    void Close();
    void OnOpen();
    void OnFSCommandEvent(DISPPARAMS* parameters);
    void OnExitSizeMove();
    // True when the command was handled.
    bool OnSysCommand(UINT command);
    void OnInitMenuPopup(HMENU menu, LPARAM lParam);
    void ShowAbout();
    // Ends the interpreter and lets the control and its interfaces go.
    void ReleaseControl();

    CProjectorApp& m_app;
    CControlSite m_site;
    CShockwaveFlash m_flash;
    CScriptBridge m_bridge;
    CWindowShape m_shape;
    bool m_trayIcon = false;
    bool m_sizing = false;
    RECT m_sizingStart{};
    IDispatch* m_cachedDispatch = nullptr;
    bool m_noMovie = false;
    int m_systemMenuCount = 0;
};
