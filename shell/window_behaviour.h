// How the appearance and placement settings become the main window: its
// styles before and after it exists, and its size and position for a movie.
#pragma once

#include "shell/projector_settings.h"

#include <windows.h>

#include <string>

struct WindowStyleMasks {
    DWORD removeStyle = 0, addStyle = 0, removeExStyle = 0, addExStyle = 0;
};

WindowStyleMasks ComputeWindowStyles(const ProjectorSettings& settings);

// Applies the masks to creation parameters (the main window's style hook).
void ApplyWindowStyles(const WindowStyleMasks& masks, CREATESTRUCTA& create);

// Restyles the window from the settings and leaves it hidden; sends 0x87D1
// with the scale mode.
void ApplyAppearance(HWND window, const ProjectorSettings& settings);

// The outer rectangle PlaceWindow gives the window for a screen of
// screenWidth x screenHeight; moviePixels is the movie's size, or 0 x 0 when
// there is no readable movie. Returns the SizeMode-dependent rectangle as
// left, top, width, height.
RECT ComputePlacement(const ProjectorSettings& settings, const RECT& windowRect, const RECT& clientRect,
                      SIZE moviePixels, int screenWidth, int screenHeight);

// Sizes, places and shows the window for the movie at moviePath.
void PlaceWindow(HWND window, const ProjectorSettings& settings, const std::string& moviePath);

// Client width over client height, 0 for an empty client area.
float ClientAspectRatio(HWND window);

// The private messages of the main window.
constexpr UINT WM_PROJECTOR_SCALE = 0x87D1;
constexpr UINT WM_PROJECTOR_BACKGROUND = 0x87D2;
constexpr UINT WM_PROJECTOR_TRAY = 0x87D3;
constexpr UINT WM_PROJECTOR_SHAPE = 0x800A;
constexpr UINT WM_PROJECTOR_CLOSE = 0x8064;

// The window rectangle that keeps the client's width over height at ratio
// after the user sized `before` into `after` (client being the new client
// rectangle): a height change sets the width (left, top and bottom kept),
// any other change the height (left, top and right kept).
RECT KeepRatioRect(const RECT& before, const RECT& after, const RECT& client, float ratio);

// Start minimized (flags 0x10), then topmost (0x100) or not, shown when
// show is true and without redrawing otherwise.
void ApplyWindowFlags(HWND window, uint32_t flags, bool show);

// Whether the system is of the Windows 95 family, where the disabling
// options have their mechanisms.
bool IsWindows9xFamily(uint32_t platformId);
// The cursor everywhere (flags 0x10 hides it); on the 9x family also the
// screen-saver-running flag (0x1), the screen saver (0x100) and the task
// bar (0x1). Returns what was changed: 0x1 the flag, 0x10 the screen saver,
// 0x100 the task bar.
uint32_t ApplyDisableFlags(uint32_t flags);
void RestoreDisableFlags(uint32_t restoreBits);

// The notification-area icon of the main window (identifier 128, callback
// message 0x87D3), its tip cut to 63 characters.
bool AddTrayIcon(HWND window, HICON icon, const std::string& tip);
bool RemoveTrayIcon(HWND window);
// Hidden windows are shown, minimized ones restored, others minimized and
// hidden.
void ToggleFromTray(HWND window);
constexpr UINT kTrayIconId = 128;
