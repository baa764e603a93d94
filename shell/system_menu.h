// The projector's commands in three places: the system menu (with the items
// the settings add), the same menu as the movie's context menu, and the
// tray icon's menu. All are assembled from menus 130 and 133.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr UINT kPlayerMenuResource = 130;
constexpr UINT kTrayMenuResource = 133;
enum : UINT {
    kConfigCommand = 32777,
    kHelpCommand = 32778,
    kAboutCommand = 32780,
    kToggleCommand = 32784,
    kCloseCommand = 8,
};
// MenuItems bits.
enum : uint32_t { MENU_CONFIG = 0x1, MENU_PLAYER = 0x10, MENU_ABOUT = 0x100, MENU_HELP = 0x1000 };

// The control's own command numbers that reach the control window.
bool IsPlayerCommand(UINT command);

// Appends every item of source to target, submenus copied deeply.
void CopyMenu(HMENU target, HMENU source);

// Cuts the window's system menu back to its first initialCount items, then
// appends the items menuItems asks for.
void BuildSystemMenu(HWND window, int initialCount, uint32_t menuItems);

// The tray icon's menu at the cursor; the chosen command goes to the
// control window (player commands), back to the window (Close, other
// commands) or toggles the window.
void ShowTrayMenu(HWND window, HWND control, uint32_t menuItems);
