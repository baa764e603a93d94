/*
 * Turns the projector settings into the main window's styles, size and place, and into system-wide
 * changes that are undone later. ComputeWindowStyles yields add and remove masks that
 * ApplyWindowStyles puts on the creation parameters and ApplyAppearance on the live window.
 * PlaceWindow feeds the pure geometry of ComputePlacement with the screen size, the window's
 * rectangles and the movie header's size. ApplyDisableFlags returns bits naming what it changed,
 * which RestoreDisableFlags takes to undo exactly that.
 */
#include "shell/window_behaviour.h"

#include "shell/movie_header.h"

#include <shellapi.h>

namespace {

// Bits of BorderStyle and BorderIcons; the two sets share values, so each is tested only against
// its own setting.
enum : uint32_t {
    BORDER_NONE = 0x1,
    BORDER_SINGLE = 0x10,
    BORDER_RESIZABLE = 0x100,
    BORDER_SMALL_CAPTION = 0x1000,
    BORDER_NO_TASKBAR_BUTTON = 0x10000,
    ICON_MAXIMIZE = 0x1,
    ICON_MINIMIZE = 0x10,
    ICON_SYSTEM_MENU = 0x100,
    ICON_HELP = 0x1000,
};

enum : uint32_t { SIZING_MOVIE = 0, SIZING_FULL_SCREEN = 1, SIZING_MAXIMIZED = 2, SIZING_CUSTOM = 3, SIZING_PERCENT = 4 };

}  // namespace

WindowStyleMasks ComputeWindowStyles(const ProjectorSettings& settings) {
    WindowStyleMasks masks;
    // Every style the settings control is removed first, so the result depends only on the
    // settings, not on the window's earlier style.
    masks.removeStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    masks.removeExStyle = WS_EX_APPWINDOW | WS_EX_CONTEXTHELP | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
    uint32_t border = settings.BorderStyle, icons = settings.BorderIcons;
    // The border kinds are tested in the order none, single, resizable: BorderStyle 0x11 gives a
    // borderless window.
    if (border & BORDER_NONE) {
        masks.addStyle |= WS_POPUP;
        masks.removeExStyle |= WS_EX_CLIENTEDGE;
        // Borderless windows never get maximize or help buttons, whatever BorderIcons asks.
        icons &= ~(ICON_MAXIMIZE | ICON_HELP);
    } else if (border & BORDER_SINGLE) {
        masks.addStyle |= WS_CAPTION;
    } else if (border & BORDER_RESIZABLE) {
        masks.addStyle |= WS_CAPTION | WS_THICKFRAME;
    }
    // The small caption needs a caption: BorderStyle 0x1001 gives a popup without
    // WS_EX_TOOLWINDOW.
    if ((border & BORDER_SMALL_CAPTION) && !(masks.addStyle & WS_POPUP)) masks.addExStyle |= WS_EX_TOOLWINDOW;
    if (icons & ICON_MAXIMIZE) masks.addStyle |= WS_MAXIMIZEBOX;
    if (icons & ICON_MINIMIZE) masks.addStyle |= WS_MINIMIZEBOX;
    if (icons & ICON_SYSTEM_MENU) masks.addStyle |= WS_SYSMENU;
    if (icons & ICON_HELP) masks.addExStyle |= WS_EX_CONTEXTHELP;
    // The window is owned by the hidden owner window: without this it has no
    // taskbar button.
    if (!(border & BORDER_NO_TASKBAR_BUTTON)) masks.addExStyle |= WS_EX_APPWINDOW;
    return masks;
}

void ApplyWindowStyles(const WindowStyleMasks& masks, CREATESTRUCTA& create) {
    // Removal comes before addition, so a bit in both masks ends up set.
    create.style = LONG((DWORD(create.style) & ~masks.removeStyle) | masks.addStyle);
    create.dwExStyle = (create.dwExStyle & ~masks.removeExStyle) | masks.addExStyle;
}

void ApplyAppearance(HWND window, const ProjectorSettings& settings) {
    SetMenu(window, nullptr);
    WindowStyleMasks masks = ComputeWindowStyles(settings);
    ShowWindow(window, SW_HIDE);
    DWORD style = DWORD(GetWindowLongPtrA(window, GWL_STYLE));
    DWORD exStyle = DWORD(GetWindowLongPtrA(window, GWL_EXSTYLE));
    SetWindowLongPtrA(window, GWL_STYLE, LONG_PTR((style & ~masks.removeStyle) | masks.addStyle));
    SetWindowLongPtrA(window, GWL_EXSTYLE, LONG_PTR((exStyle & ~masks.removeExStyle) | masks.addExStyle));
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    SetWindowTextA(window, settings.CaptionText);
    SendMessageA(window, WM_PROJECTOR_SCALE, 0, LPARAM(settings.MovieScale));
}

RECT ComputePlacement(const ProjectorSettings& settings, const RECT& windowRect, const RECT& clientRect,
                      SIZE moviePixels, int screenWidth, int screenHeight) {
    const int sw = screenWidth, sh = screenHeight;
    int width = windowRect.right - windowRect.left, height = windowRect.bottom - windowRect.top;
    int w = 0, h = 0;
    switch (settings.SizeMode) {
    case SIZING_MOVIE:
    case SIZING_MAXIMIZED:
        // Without a movie size the window keeps its current outer size.
        if (moviePixels.cx < 1 || moviePixels.cy < 1) {
            w = width;
            h = height;
        } else {
            // Outer size is frame plus movie: window 816 x 639 with client 800 x 600 and movie 640
            // x 480 gives 656 x 519.
            w = width + moviePixels.cx - (clientRect.right - clientRect.left);
            h = height + moviePixels.cy - (clientRect.bottom - clientRect.top);
        }
        break;
    case SIZING_CUSTOM:
        w = settings.CustomWidth;
        h = settings.CustomHeight;
        break;
    // On a 1024 x 768 screen a percentage of 50 gives 512 x 384.
    case SIZING_PERCENT:
        // The percentage is kept in CustomHeight for both directions.
        w = settings.CustomHeight * sw / 100;
        h = settings.CustomHeight * sh / 100;
        break;
    // Full screen and unknown modes leave w and h at 0; full screen is replaced below.
    default:
        break;
    }
    int left = windowRect.left, top = windowRect.top;
    // Alignments 0 to 8 are a three-by-three grid read row by row (top, middle, bottom; left,
    // centre, right); 9 takes PosLeft and PosTop as pixels, 10 as percentages of the screen.
    switch (settings.Alignment) {
    case 0: left = 0; top = 0; break;
    case 1: left = (sw - w) / 2; top = 0; break;
    case 2: left = sw - w; top = 0; break;
    case 3: left = 0; top = (sh - h) / 2; break;
    case 4: left = (sw - w) / 2; top = (sh - h) / 2; break;
    case 5: left = sw - w; top = (sh - h) / 2; break;
    case 6: left = 0; top = sh - h; break;
    case 7: left = (sw - w) / 2; top = sh - h; break;
    case 8: left = sw - w; top = sh - h; break;
    case 9: left = settings.PosLeft; top = settings.PosTop; break;
    case 10: left = settings.PosLeft * sw / 100; top = settings.PosTop * sh / 100; break;
    // An unknown alignment keeps the window's position and outer height, the width staying as
    // computed.
    default: h = height; break;
    }
    // Full screen ignores alignment and covers the screen size PlaceWindow measured.
    if (settings.SizeMode == SIZING_FULL_SCREEN) return {0, 0, sw, sh};
    // right and bottom hold width and height, which is what MoveWindow takes.
    return {left, top, w, h};
}

void PlaceWindow(HWND window, const ProjectorSettings& settings, const std::string& moviePath) {
    HDC screen = GetDC(nullptr);
    int sw = GetDeviceCaps(screen, HORZRES), sh = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
    RECT windowRect, clientRect;
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    SIZE movie{0, 0};
    // The header is read only when the path exists; otherwise the size stays 0 x 0 and the window
    // keeps its size.
    if (GetFileAttributesA(moviePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
        MovieHeader header = ReadMovieHeader(moviePath);
        movie = {header.Width(), header.Height()};
    }
    RECT place = ComputePlacement(settings, windowRect, clientRect, movie, sw, sh);
    switch (settings.SizeMode) {
    case SIZING_MOVIE:
    case SIZING_CUSTOM:
    case SIZING_PERCENT:
    case SIZING_FULL_SCREEN:
        MoveWindow(window, place.left, place.top, place.right, place.bottom, TRUE);
        ShowWindow(window, SW_SHOWNORMAL);
        break;
    case SIZING_MAXIMIZED:
        // Sets the normal rectangle without repainting, then maximizes, so restoring the window
        // returns it to the movie's size.
        MoveWindow(window, place.left, place.top, place.right, place.bottom, FALSE);
        ShowWindow(window, SW_SHOWMAXIMIZED);
        break;
    default:
        ShowWindow(window, SW_SHOWNORMAL);
        break;
    }
}

float ClientAspectRatio(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return client.bottom > client.top ? float(client.right - client.left) / float(client.bottom - client.top) : 0.0f;
}

RECT KeepRatioRect(const RECT& before, const RECT& after, const RECT& client, float ratio) {
    RECT result = after;
    LONG clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    // An unchanged width means a top or bottom edge moved, so the width follows the height: ratio
    // 1.5, frame width 16 and client height 300 give right = left + 466.
    if (after.right - after.left == before.right - before.left) {
        float frameWidth = float((after.right - after.left) - clientWidth);
        result.right = LONG(float(after.left) + frameWidth + float(clientHeight) * ratio);
    } else {
        float frameHeight = float((after.bottom - after.top) - clientHeight);
        result.bottom = LONG(float(after.top) + frameHeight + float(clientWidth) / ratio);
    }
    return result;
}

void ApplyWindowFlags(HWND window, uint32_t flags, bool show) {
    enum : uint32_t { START_MINIMIZED = 0x10, ALWAYS_ON_TOP = 0x100 };
    if (flags & START_MINIMIZED) ShowWindow(window, SW_MINIMIZE);
    SetWindowPos(window, (flags & ALWAYS_ON_TOP) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_NOREDRAW));
}

namespace {

enum : uint32_t { DISABLE_SWITCHING = 0x1, DISABLE_CURSOR = 0x10, DISABLE_SCREEN_SAVER = 0x100 };
enum : uint32_t { RESTORE_RUNNING_FLAG = 0x1, RESTORE_SCREEN_SAVER = 0x10, RESTORE_TASK_BAR = 0x100 };

bool RunsWindows9x() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExA(&version) && IsWindows9xFamily(version.dwPlatformId);
#pragma GCC diagnostic pop
}

HWND TaskBar() { return FindWindowA("Shell_traywnd", ""); }

}  // namespace

bool IsWindows9xFamily(uint32_t platformId) { return platformId == VER_PLATFORM_WIN32_WINDOWS; }

// ShowCursor returns the new display count: hiding from a count of 1 returns 0, then -1, and
// stops; showing from -2 returns -1, then 0, and stops.
uint32_t ApplyDisableFlags(uint32_t flags) {
    // The display counter moves one step per call: call until it is on the
    // wanted side.
    if (flags & DISABLE_CURSOR)
        while (ShowCursor(FALSE) >= 0) {}
    else
        while (ShowCursor(TRUE) < 0) {}
    // Outside the 9x family only the cursor is handled and 0 is returned, so a later restore
    // changes nothing.
    if (!RunsWindows9x()) return 0;
    uint32_t changed = 0;
    if (flags & DISABLE_SWITCHING) {
        BOOL wasRunning = FALSE;
        // wasRunning receives the flag's previous value; only a flag this call turned on is
        // recorded for restoring.
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, TRUE, &wasRunning, 0);
        if (!wasRunning) changed |= RESTORE_RUNNING_FLAG;
    }
    if (flags & DISABLE_SCREEN_SAVER) {
        BOOL active = FALSE;
        // Recorded only when the screen saver was active, so a restore never turns on one that was
        // off.
        if (SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0) && active) {
            SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
            changed |= RESTORE_SCREEN_SAVER;
        }
    }
    if (flags & DISABLE_SWITCHING) {
        HWND bar = TaskBar();
        // Likewise the task bar is recorded only when this call disabled it.
        if (bar && IsWindowEnabled(bar)) {
            EnableWindow(bar, FALSE);
            changed |= RESTORE_TASK_BAR;
        }
    }
    return changed;
}

void RestoreDisableFlags(uint32_t restoreBits) {
    if (!RunsWindows9x()) return;
    if (restoreBits & RESTORE_RUNNING_FLAG) {
        BOOL wasRunning = FALSE;
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, &wasRunning, 0);
    }
    if (restoreBits & RESTORE_SCREEN_SAVER) SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
    if (restoreBits & RESTORE_TASK_BAR)
        if (HWND bar = TaskBar()) EnableWindow(bar, TRUE);
}

bool AddTrayIcon(HWND window, HICON icon, const std::string& tip) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kTrayIconId;
    data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = WM_PROJECTOR_TRAY;
    data.hIcon = icon;
    lstrcpynA(data.szTip, tip.c_str(), 64);
    return Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
}

bool RemoveTrayIcon(HWND window) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kTrayIconId;
    // The window and kTrayIconId identify the icon, as in AddTrayIcon.
    return Shell_NotifyIconA(NIM_DELETE, &data) != FALSE;
}

void ToggleFromTray(HWND window) {
    if (!IsWindowVisible(window)) {
        ShowWindow(window, SW_SHOW);
    } else if (IsIconic(window)) {
        ShowWindow(window, SW_RESTORE);
    } else {
        // Minimized before hidden, so the window is left both hidden and iconic.
        ShowWindow(window, SW_MINIMIZE);
        ShowWindow(window, SW_HIDE);
    }
}
