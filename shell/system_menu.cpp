/*
 * Builds the projector's menus from two loaded menu resources. BuildSystemMenu trims the window's
 * system menu back to a given item count and appends the requested items. ShowTrayMenu assembles a
 * fresh popup at the cursor and routes the command the user picks. Both fill their menus through
 * AppendProjectorItems, which copies item texts by command and deep-copies the player popup with
 * CopyMenu, so each caller can destroy the loaded resources once its menu is built.
 */
#include "shell/system_menu.h"

#include "shell/window_behaviour.h"

#include <string>

namespace {

constexpr UINT kMenuTextSize = 260;

// Appends the items menuItems asks for, from the loaded menu 130; returns
// how many were appended. The system menu separates "About..." from any
// other bit asked for, the tray menu from items actually added.
int AppendProjectorItems(HMENU target, HMENU commands, uint32_t menuItems, bool separateByBits) {
    int added = 0;
    // Copies one item by command; a command missing from commands still gets an item, with empty
    // text, and still counts.
    auto copyItem = [&](UINT command) {
        char text[kMenuTextSize] = "";
        GetMenuStringA(commands, command, text, sizeof text, MF_BYCOMMAND);
        AppendMenuA(target, MF_STRING, command, text);
        added++;
    };
    if (menuItems & MENU_PLAYER) {
        char title[kMenuTextSize] = "";
        // The submenu's title is the text at position 0 of commands; the popup is copied rather
        // than shared, so it outlives the loaded resource.
        GetMenuStringA(commands, 0, title, sizeof title, MF_BYPOSITION);
        HMENU player = CreatePopupMenu();
        CopyMenu(player, GetSubMenu(commands, 0));
        AppendMenuA(target, MF_POPUP, UINT_PTR(player), title);
        added++;
    }
    if (menuItems & MENU_CONFIG) copyItem(kConfigCommand);
    if (menuItems & MENU_HELP) copyItem(kHelpCommand);
    if (menuItems & MENU_ABOUT) {
        // With menuItems 0x102 (About plus a bit no branch handles), the system menu puts a
        // separator before About because another bit is set, while the tray menu does not because
        // added is still 0.
        if (separateByBits ? (menuItems & ~MENU_ABOUT) != 0 : added > 0) AppendMenuA(target, MF_SEPARATOR, 0, nullptr);
        copyItem(kAboutCommand);
    }
    return added;
}

// Menu resources hold one popup; its items are what the menus take.
HMENU LoadPopup(UINT resource, HMENU* loaded) {
    *loaded = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource));
    return *loaded ? GetSubMenu(*loaded, 0) : nullptr;
}

}  // namespace

bool IsPlayerCommand(UINT command) {
    return command == 20025 || command == 20030 || (command >= 20034 && command <= 20037) ||
           (command >= 20039 && command <= 20044) || command == 20046;
}

void CopyMenu(HMENU target, HMENU source) {
    int count = GetMenuItemCount(source);
    for (int i = 0; i < count; i++) {
        char text[kMenuTextSize] = "";
        MENUITEMINFOA item{};
        item.cbSize = sizeof item;
        // Only type, submenu, id and text are requested, so states such as checked or grayed are
        // not carried over; items whose info cannot be read are skipped.
        item.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_ID | MIIM_STRING;
        item.dwTypeData = text;
        item.cch = sizeof text;
        if (!GetMenuItemInfoA(source, UINT(i), TRUE, &item)) continue;
        if (item.fType & MFT_SEPARATOR) {
            AppendMenuA(target, MF_SEPARATOR, 0, nullptr);
        } else if (item.hSubMenu) {
            HMENU copy = CreatePopupMenu();
            CopyMenu(copy, item.hSubMenu);
            AppendMenuA(target, MF_POPUP, UINT_PTR(copy), text);
        } else {
            AppendMenuA(target, MF_STRING, item.wID, text);
        }
    }
}

void BuildSystemMenu(HWND window, int initialCount, uint32_t menuItems) {
    HMENU system = GetSystemMenu(window, FALSE);
    if (!system) return;
    // Deleting from the last position backwards keeps the remaining positions valid, and trimming
    // first means repeated calls replace the appended items instead of stacking them.
    for (int count = GetMenuItemCount(system); count > initialCount; count--)
        DeleteMenu(system, UINT(count - 1), MF_BYPOSITION);
    if (!menuItems) return;
    AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
    HMENU loaded = nullptr;
    if (HMENU commands = LoadPopup(kPlayerMenuResource, &loaded)) AppendProjectorItems(system, commands, menuItems, true);
    if (loaded) DestroyMenu(loaded);
}

void ShowTrayMenu(HWND window, HWND control, uint32_t menuItems) {
    HMENU menu = CreatePopupMenu();
    HMENU trayLoaded = nullptr, playerLoaded = nullptr;
    HMENU tray = LoadPopup(kTrayMenuResource, &trayLoaded);
    HMENU commands = LoadPopup(kPlayerMenuResource, &playerLoaded);
    // If the new popup or either resource is missing, nothing is shown, but whatever was created
    // is still destroyed below.
    if (menu && tray && commands) {
        // The same three states ToggleFromTray tests, in the same order, so the label names what
        // choosing the item will do.
        const char* verb = !IsWindowVisible(window) ? "Show " : IsIconic(window) ? "Restore " : "Hide ";
        char title[256] = "";
        GetWindowTextA(window, title, sizeof title);
        AppendMenuA(menu, MF_STRING, kToggleCommand, (std::string(verb) + title).c_str());
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        if (AppendProjectorItems(menu, commands, menuItems, false) > 0) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        char closeText[kMenuTextSize] = "";
        GetMenuStringA(tray, kCloseCommand, closeText, sizeof closeText, MF_BYCOMMAND);
        AppendMenuA(menu, MF_STRING, kCloseCommand, closeText);
        SetMenuDefaultItem(menu, 0, TRUE);
        if (control) SendMessageA(control, WM_INITMENUPOPUP, WPARAM(menu), 0xFFFF);
        POINT at;
        GetCursorPos(&at);
        // A menu of a window that is not in front would stay open after a
        // click elsewhere; a hidden window cannot come to the front, and
        // trying makes the menu close at once.
        if (IsWindowVisible(window)) SetForegroundWindow(window);
        // TPM_RETURNCMD makes the call return the chosen command instead of posting WM_COMMAND,
        // and 0 when the menu is dismissed.
        UINT command = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window,
                                           nullptr));
        // Close is checked first; Config, Help and About are not player commands, so they reach
        // the window as WM_SYSCOMMAND, the way items of the system menu do.
        if (command == kCloseCommand)
            PostMessageA(window, WM_CLOSE, 0, 0);
        else if (IsPlayerCommand(command))
            SendMessageA(control, WM_COMMAND, command, 0);
        else if (command == kToggleCommand)
            ToggleFromTray(window);
        else if (command)
            SendMessageA(window, WM_SYSCOMMAND, command, 0);
    }
    if (menu) DestroyMenu(menu);
    if (trayLoaded) DestroyMenu(trayLoaded);
    if (playerLoaded) DestroyMenu(playerLoaded);
}
