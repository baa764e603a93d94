// The projector's menus, in projectors made by the builder: the system menu's
// additions per MenuItems (also seen as the context menu), the routing of the
// player's information box, the tray icon's menu.
#include "shell/system_menu.h"
#include "tests/shell/projector_fixture.h"

namespace {

// Separators are stored with id 0 and submenus with UINT(-1), so expected lists compare without
// submenu handles; equality uses only id and text.
struct MenuItem {
    UINT id;  // 0 for a separator, -1 for a submenu
    std::string text;
    bool operator==(const MenuItem& other) const { return id == other.id && text == other.text; }
};

std::ostream& operator<<(std::ostream& out, const MenuItem& item) { return out << item.id << " \"" << item.text << '"'; }

// Reads items by position from first; passing the window's standard item count skips the default
// system menu entries. The separator type is checked before the submenu handle, and texts are cut
// to 259 characters.
std::vector<MenuItem> MenuItemsFrom(HMENU menu, int first = 0) {
    std::vector<MenuItem> items;
    for (int i = first, count = GetMenuItemCount(menu); i < count; i++) {
        char text[260] = "";
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text;
        GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
        items.push_back({(info.fType & MFT_SEPARATOR) ? 0u : info.hSubMenu ? UINT(-1) : info.wID, text});
    }
    return items;
}

const MenuItem kSeparator{0, ""};
const MenuItem kPlayer{UINT(-1), "Macromedia Flash Player"};
const MenuItem kConfig{32777, "Config..."};
const MenuItem kHelp{32778, "Help"};
const MenuItem kAbout{32780, "About..."};

// A top-level window of the test with a system menu.
class SystemMenuWindow : public ::testing::Test {
protected:
    // m_standard is the system menu's item count before any additions, so tests read only what
    // BuildSystemMenu appended.
    void SetUp() override {
        m_window = CreateWindowExA(0, "STATIC", "Title", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 200, 100, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        m_standard = GetMenuItemCount(GetSystemMenu(m_window, FALSE));
    }
    void TearDown() override {
        if (IsWindow(m_window)) DestroyWindow(m_window);
    }
    HWND m_window = nullptr;
    int m_standard = 0;
};

// Each case rebuilds the same menu, and the count check shows earlier additions are replaced, not
// stacked: 0x1111 adds six items, and the following 0x1000 leaves only two beyond m_standard.
TEST_F(SystemMenuWindow, AdditionsPerMenuItemsReplaceEachOther) {
    struct Case {
        uint32_t menuItems;
        std::vector<MenuItem> added;
    } cases[] = {
        {0x100, {kSeparator, kAbout}},
        {0x101, {kSeparator, kConfig, kSeparator, kAbout}},
        {0x1111, {kSeparator, kPlayer, kConfig, kHelp, kSeparator, kAbout}},
        {0x1000, {kSeparator, kHelp}},
        {0x102, {kSeparator, kSeparator, kAbout}},  // an unknown bit still separates "About..."
        {0, {}},
    };
    for (const Case& c : cases) {
        BuildSystemMenu(m_window, m_standard, c.menuItems);
        HMENU system = GetSystemMenu(m_window, FALSE);
        EXPECT_EQ(MenuItemsFrom(system, m_standard), c.added) << std::hex << c.menuItems;
        EXPECT_EQ(GetMenuItemCount(system), m_standard + int(c.added.size())) << std::hex << c.menuItems;
    }
    // With 0x10 the additions begin with a separator, so the player's submenu sits at m_standard +
    // 1; its Quality item, at index 5, is itself a submenu.
    BuildSystemMenu(m_window, m_standard, 0x10);
    HMENU player = GetSubMenu(GetSystemMenu(m_window, FALSE), m_standard + 1);
    std::vector<MenuItem> items = MenuItemsFrom(player);
    ASSERT_EQ(items.size(), 15u);
    EXPECT_EQ(items[0], (MenuItem{20042, "Zoom In"}));
    EXPECT_EQ(items[3], (MenuItem{20034, "Show All"}));
    EXPECT_EQ(items[4], kSeparator);
    EXPECT_EQ(items[5], (MenuItem{UINT(-1), "Quality"}));
    EXPECT_EQ(MenuItemsFrom(GetSubMenu(player, 5)),
              (std::vector<MenuItem>{{20035, "Low"}, {20036, "Medium"}, {20037, "High"}}));
    EXPECT_EQ(items[14], (MenuItem{20044, "About Macromedia Flash Player..."}));
}

// What the tray menu showed, and the key that ended it.
struct TrayMenuSeen {
    std::vector<MenuItem> items;
    UINT defaultItem = UINT(-1);
    WPARAM key = VK_ESCAPE;
};
// The timer callback takes no user data, so the record is reached through this pointer, which is
// set only while ShowTray runs.
TrayMenuSeen* g_traySeen = nullptr;

// EnumWindows sees every top-level window, so the process id check keeps only this process's
// visible "#32768" menu windows.
BOOL CALLBACK FindPopup(HWND window, LPARAM found) {
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId() || strcmp(name, "#32768") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Fires every 100 ms inside the menu's modal loop; until the popup exists it just waits for the
// next tick, then kills its timer so it acts once.
void CALLBACK ReadTrayMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND popup = nullptr;
    EnumWindows(FindPopup, LPARAM(&popup));
    if (!popup) return;
    KillTimer(nullptr, timer);
    HMENU menu = HMENU(SendMessageA(popup, 0x01E1 /* MN_GETHMENU */, 0, 0));
    g_traySeen->items = MenuItemsFrom(menu);
    // TRUE asks for a position, so 0 means the first item is the default.
    g_traySeen->defaultItem = GetMenuDefaultItem(menu, TRUE, 0);
    // With nothing highlighted, Down selects the first item and Up the last; so VK_RETURN sends
    // Down then Return, VK_UP sends Up then Return, and any other key, such as Escape, is sent
    // alone.
    if (g_traySeen->key == VK_RETURN) PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
    if (g_traySeen->key == VK_UP) {
        PostMessageA(popup, WM_KEYDOWN, VK_UP, 0);
        PostMessageA(popup, WM_KEYDOWN, VK_RETURN, 0);
    } else {
        PostMessageA(popup, WM_KEYDOWN, g_traySeen->key, 0);
    }
}

TrayMenuSeen ShowTray(HWND window, uint32_t menuItems, WPARAM key) {
    TrayMenuSeen seen;
    seen.key = key;
    g_traySeen = &seen;
    // A thread timer, since no window is given; ShowTrayMenu does not return until the menu
    // closes, and the second KillTimer covers a popup that was never seen.
    UINT_PTR timer = SetTimer(nullptr, 0, 100, ReadTrayMenu);
    ShowTrayMenu(window, nullptr, menuItems);
    KillTimer(nullptr, timer);
    g_traySeen = nullptr;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    return seen;
}

// The first item names the window's state and title: Restore when minimized, Hide when visible,
// Show when hidden; the last item is &Close with id 8.
TEST_F(SystemMenuWindow, TrayMenuStartsWithTheToggleInBoldAndEndsWithClose) {
    ShowWindow(m_window, SW_MINIMIZE);
    // The first item chosen restores the minimized window.
    TrayMenuSeen seen = ShowTray(m_window, 0x101, VK_RETURN);
    EXPECT_EQ(seen.items, (std::vector<MenuItem>{{32784, "Restore Title"},
                                                 kSeparator,
                                                 kConfig,
                                                 kSeparator,
                                                 kAbout,
                                                 kSeparator,
                                                 {8, "&Close"}}));
    EXPECT_EQ(seen.defaultItem, 0u) << "the first item is the default, drawn bold";
    EXPECT_FALSE(IsIconic(m_window));

    seen = ShowTray(m_window, 0, VK_ESCAPE);
    EXPECT_EQ(seen.items, (std::vector<MenuItem>{{32784, "Hide Title"}, kSeparator, {8, "&Close"}}));
    EXPECT_TRUE(IsWindowVisible(m_window)) << "nothing chosen, nothing done";

    ShowWindow(m_window, SW_HIDE);
    seen = ShowTray(m_window, 0x10, VK_ESCAPE);
    ASSERT_EQ(seen.items.size(), 5u);
    EXPECT_EQ(seen.items[0].text, "Show Title");
    EXPECT_EQ(seen.items[2], kPlayer);

    // The last item closes the window.
    ShowWindow(m_window, SW_SHOW);
    // Up then Return picks the last item, &Close, which destroys the window, so TearDown finds
    // nothing to destroy.
    seen = ShowTray(m_window, 0x1000, VK_UP);
    EXPECT_EQ(seen.items.back(), (MenuItem{8, "&Close"}));
    EXPECT_FALSE(IsWindow(m_window));
}

// Drives a projector built by the fixture in its own process, opening menus by posting input to
// its windows.
class MenusTest : public ProjectorTest {
protected:
    // Right-clicks the movie and waits for the context menu's window.
    HWND OpenContextMenu(CProjectorProcess& process, HWND frame) {
        // Right button down and up are posted to the movie's control window at client point (20,
        // 80); popup stays null if no menu window of the process appears within 5 s.
        SetForegroundWindow(frame);
        PostMessageA(ControlWindow(frame), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 80));
        PostMessageA(ControlWindow(frame), WM_RBUTTONUP, 0, MAKELPARAM(20, 80));
        HWND popup = nullptr;
        WaitUntil([&] { return (popup = process.FindWindowOf("#32768")) != nullptr; }, 5000);
        return popup;
    }
    static void CloseMenu(CProjectorProcess& process, HWND popup) {
        PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        WaitUntil([&] { return process.FindWindowOf("#32768") == nullptr; }, 5000);
    }
};

// Each MenuItems value gets its own build and process; per the system menu cases, 0, 0x100, 0x101
// and 0x1111 add 0, 2, 4 and 6 items, so each menu must be taller than the one before.
TEST_F(MenusTest, ContextMenuGrowsWithMenuItems) {
    Movie("plain", ButtonMovie(""));
    int previousHeight = 0;
    for (const char* menuItems : {"0", "0x100", "0x101", "0x1111"}) {
        SCOPED_TRACE(menuItems);
        std::string exe = std::string("menus") + menuItems + ".exe";
        Build(exe, Project(std::string("RightClick = 1\nMenuItems = ") + menuItems + "\n", "plain.swf", ""));
        auto process = Start(Path(exe));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        // The context menu is the system menu with the additions.
        HWND popup = OpenContextMenu(*process, frame);
        ASSERT_NE(popup, nullptr);
        Sleep(300);
        RECT box;
        GetWindowRect(popup, &box);
        EXPECT_GT(box.bottom - box.top, previousHeight);
        previousHeight = box.bottom - box.top;
        CloseMenu(*process, popup);
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(process->WaitExit(20000));
    }
}

TEST_F(MenusTest, ThePlayersAboutItemAnswersTheContextMenuOnly) {
    Movie("plain", ButtonMovie(""));
    Build("menus.exe", Project("RightClick = 1\nMenuItems = 0x10\n", "plain.swf", ""));
    auto process = Start(Path("menus.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    // From the window's own system menu it does nothing.
    SendMessageA(frame, WM_SYSCOMMAND, 20044, 0);
    Sleep(1000);
    EXPECT_EQ(process->FindWindowOf("#32770"), nullptr);

    // The last item of the player's submenu, the last item of the context menu.
    HWND popup = OpenContextMenu(*process, frame);
    ASSERT_NE(popup, nullptr);
    // Up highlights the last item, the player's submenu, and Return opens it.
    for (WPARAM key : {VK_UP, VK_RETURN}) {
        PostMessageA(popup, WM_KEYDOWN, key, 0);
        Sleep(300);
    }
    HWND submenu = nullptr;
    // The submenu is any other visible menu window; while none is found, Right is posted to open
    // it, retrying until 5 s pass.
    ASSERT_TRUE(WaitUntil([&] {
        submenu = nullptr;
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr))
            if (w != popup && IsWindowVisible(w)) submenu = w;
        if (!submenu) PostMessageA(popup, WM_KEYDOWN, VK_RIGHT, 0);
        return submenu != nullptr;
    }, 5000));
    for (WPARAM key : {VK_UP, VK_RETURN}) {
        PostMessageA(submenu, WM_KEYDOWN, key, 0);
        Sleep(200);
    }
    HWND box = process->WaitForWindow("#32770");
    ASSERT_NE(box, nullptr) << "no information box";
    EXPECT_NE(MessageBoxText(box).find("Movie player control"), std::string::npos) << MessageBoxText(box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32770") == nullptr; }, 5000));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

TEST_F(MenusTest, TheTrayMenusCloseEndsTheProjector) {
    Movie("plain", ButtonMovie(""));
    // With these flags the frame is expected to start minimized, which the wait below checks.
    Build("tray.exe", Project("BehaviourFlags = 0x1011\nMenuItems = 0x101\n", "plain.swf", ""));
    auto process = Start(Path("tray.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(frame) != FALSE; }, 5000));
    // This posted message, carrying WM_RBUTTONUP in lParam, is expected to open the tray menu,
    // which the wait below checks.
    PostMessageA(frame, 0x87D3, 128, WM_RBUTTONUP);
    HWND popup = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (popup = process->FindWindowOf("#32768")) != nullptr; }, 5000));
    // Up then Return chooses the last item, Close, after which the whole process must exit.
    PostMessageA(popup, WM_KEYDOWN, VK_UP, 0);
    PostMessageA(popup, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(process->WaitExit(20000)) << "Close closes";
}

}  // namespace
