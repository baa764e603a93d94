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
