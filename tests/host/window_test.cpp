// Window objects and the application functions over real windows under X:
// windows of the test (top-level and child, solid colours), a window of
// another thread, wine's notepad as another process, and the test's shell
// table with a real main window. What scripts see is checked against the
// system's own answers (rectangles, texts, styles, visibility, zoom,
// parent, window procedure) and, where a person would see it, a screenshot.
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/heap.h"
#include "engine/value.h"
#include "engine/vm.h"
#include "tests/host/host_test.h"
#include "tests/host/test_shell.h"
#include "tests/support/test_support.h"

namespace {

// Class name for the test's own windows, registered by makeWindow on first use; scripts read it
// back as className.
const char kPlainClass[] = "VoscaWindowTestPlain";
// Message number the main window is expected to receive when a script closes it; plainProc counts
// it and answers 0.
constexpr UINT kProjectorClose = 0x8064;
// Posted in the processMsg test, where it must never reach the window's procedure.
constexpr UINT kIdleKick = 0x036A;
// A private message used only to count dispatches through plainProc and through procedures stacked
// above it.
constexpr UINT kProbe = WM_APP + 1;
constexpr COLORREF kMainColour = RGB(200, 30, 40);
// As 0xRRGGBB this is 0x1EA03C, the value the screenshot test looks for; kChildColour below is
// 0x1428C8.
constexpr COLORREF kTopColour = RGB(30, 160, 60);
constexpr COLORREF kChildColour = RGB(20, 40, 200);

// What reached a window's own procedure.
struct Reached {
  int close = 0;
  int projectorClose = 0;
  int probe = 0;
  int idleKick = 0;
};
// Counts per window handle, filled by plainProc and emptied in TearDown, so a handle reused by a
// later test starts from zero.
std::map<HWND, Reached> reached;

// Windows of the test paint their client area in the colour they were made
// with and count what reaches them; a close goes on to the system.
LRESULT CALLBACK plainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
  switch (message) {
  // WM_NCCREATE comes before any painting, so the colour from the creation parameter is in
  // GWLP_USERDATA by the first WM_ERASEBKGND.
  case WM_NCCREATE:
    SetWindowLongPtrA(window, GWLP_USERDATA,
                      (LONG_PTR)((CREATESTRUCTA *)lparam)->lpCreateParams);
    break;
  case WM_ERASEBKGND: {
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush((COLORREF)GetWindowLongPtrA(window, GWLP_USERDATA));
    FillRect((HDC)wparam, &client, brush);
    DeleteObject(brush);
    // Nonzero tells the system the background counts as erased.
    return 1;
  }
  // WM_CLOSE is counted and then falls through to DefWindowProcA, which destroys the window.
  case WM_CLOSE: ++reached[window].close; break;
  case kProjectorClose: ++reached[window].projectorClose; return 0;
  case kProbe: ++reached[window].probe; return 0;
  case kIdleKick: ++reached[window].idleKick; return 0;
  default: break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

HWND makeWindow(COLORREF colour, HWND parent, int x, int y, int width, int height,
                const char *title = "plain")
{
  // Registration is retried until it succeeds once; later calls reuse the class.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = plainProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kPlainClass;
    registered = RegisterClassA(&windowClass) != 0;
  }
  // Popups and children here get neither caption nor border, so their window rectangle is exactly
  // the x, y, width and height given. The rectangle checks rely on this.
  DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
  // The colour travels as the creation parameter, and plainProc stores it at WM_NCCREATE.
  return CreateWindowExA(0, kPlainClass, title, style, x, y, width, height, parent, nullptr,
                         GetModuleHandleA(nullptr), (void *)(uintptr_t)colour);
}

void pump(DWORD milliseconds)
{
  // Runs the queue at least once, then again every 10 ms until the time is up. Messages for any
  // window of this thread are dispatched, not only the test's.
  DWORD end = GetTickCount() + milliseconds;
  MSG message;
  do {
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    Sleep(10);
  } while (GetTickCount() < end);
}

// A handle as scripts write it.
std::string id(HWND window)
{
  // Truncated to 32 bits and printed signed, e.g. a handle of 0x10042 as "65602", the form scripts
  // print handles in.
  return std::to_string((int32_t)(intptr_t)window);
}

RECT rectOf(HWND window)
{
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

std::string textOf(HWND window)
{
  char text[256] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

WNDPROC procedureOf(HWND window)
{
  return (WNDPROC)GetWindowLongPtrA(window, GWLP_WNDPROC);
}

class WindowTest : public HostTest {
 protected:
  void SetUp() override
  {
    HostTest::SetUp();
    // The profile key is unique per run, so repeated or parallel runs do not share registry
    // values.
    shell_.profile = "Software\\Vosca Tests\\" + uniqueName("window");
    shell_.movies = {"C:\\movies\\first.swf", "D:\\second movie.swf"};
    shell_.mainWindow = keep(makeWindow(kMainColour, nullptr, 700, 100, 320, 240, "main"));
    ASSERT_NE(shell_.mainWindow, nullptr);
    // The main window must exist before operations() makes shell_ the current record; the pump
    // then dispatches its first messages.
    js_shell_set_operations(interp_, shell_.operations());
    pump(50);
  }

  void TearDown() override
  {
    // The table is taken away before the base class tears down. Kept windows are then destroyed,
    // their children with them, and pumping runs what is left in the queue.
    js_shell_set_operations(interp_, nullptr);
    HostTest::TearDown();
    for (HWND window : windows_)
      if (IsWindow(window))
        DestroyWindow(window);
    pump(20);
    reached.clear();
    // RegDeleteTreeA empties the key of values and subkeys, and RegDeleteKeyA then removes the key
    // itself. The shared parent goes only when no other subkey remains, since RegDeleteKeyA fails
    // on a key with subkeys.
    RegDeleteTreeA(HKEY_CURRENT_USER, shell_.profile.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, shell_.profile.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Vosca Tests");
  }

  // Records a top-level window for TearDown; children are not kept, because destroying their
  // parent destroys them.
  HWND keep(HWND window)
  {
    windows_.push_back(window);
    return window;
  }

  // Runs the collector of the current interpreter's machine, used to drop Window objects the
  // script no longer refers to.
  void collect() { js_collect(interp_->vm); }

  std::string runIn(JsInterp *interp, const std::string &script)
  {
    // run() works on interp_, so swapping another interpreter in and back out lets the same helper
    // run scripts there.
    std::swap(interp_, interp);
    std::string shown = run(script);
    std::swap(interp_, interp);
    return shown;
  }

  TestShell shell_;
  std::vector<HWND> windows_;
};

TEST_F(WindowTest, PropertiesAnswerWhatTheSystemSays)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 10, 50, 300, 200, "Plain Title"));
  HWND child = makeWindow(kChildColour, top, 15, 25, 100, 60);
  HWND grandchild = makeWindow(kChildColour, child, 1, 2, 30, 20);
  HWND second = makeWindow(kChildColour, top, 150, 25, 40, 40);
  run("var w = Window(" + id(top) + "), c = new Window(" + id(child) + ");");
  // Wrapping a window of this thread replaces its window procedure with the dispatcher.
  EXPECT_NE(procedureOf(top), plainProc);

  EXPECT_EQ(run("w.handle"), id(top));
  EXPECT_EQ(run("Window(w.handle).handle"), id(top));
  EXPECT_EQ(run("w.className"), kPlainClass);
  EXPECT_EQ(run("w.caption"), "Plain Title");
  // A top-level window reports screen coordinates, while the child's 15,25 are relative to its
  // parent.
  EXPECT_EQ(run("[w.left, w.top, w.width, w.height].join()"), "10,50,300,200");
  EXPECT_EQ(run("[c.left, c.top, c.width, c.height].join()"), "15,25,100,60");
  EXPECT_EQ(run("c.parent.handle"), id(top));
  // A top-level window still gets a parent object, whose handle is undefined.
  EXPECT_EQ(run("typeof w.parent + ',' + w.parent.handle"), "object,undefined");
  EXPECT_EQ(run("[w.visible, w.enable, w.windowState].join()"), "true,true,normal");
  EXPECT_EQ(run("w + ',' + Window"), "[object Window],[object Window]");
  // The list holds every descendant, the grandchild included, in the order the system enumerates
  // them.
  EXPECT_EQ(run("var h = []; var all = w.getChildren();"
                "for (var i = 0; i < all.length; i++) h[i] = all[i].handle; h.join()"),
            id(child) + "," + id(grandchild) + "," + id(second));
  EXPECT_EQ(run("w.onClose"), "undefined");

  run("w.caption = 'Renamed'");
  EXPECT_EQ(textOf(top), "Renamed");
  run("w.caption = 42");
  EXPECT_EQ(textOf(top), "42");

  // The documented numbers: width from the left edge, left with the right
  // edge kept.
  run("w.width = 300");
  // Width 300 from left 10 gives right 310. Left 20 keeps right 310, so width reads 290. Top 70
  // keeps bottom 250, and height 100 from top 70 gives bottom 170.
  EXPECT_EQ(rectOf(top).right, 310);
  run("w.left = 20");
  EXPECT_EQ(rectOf(top).left, 20);
  EXPECT_EQ(rectOf(top).right, 310);
  EXPECT_EQ(run("w.width"), "290");
  run("w.top = 70");
  EXPECT_EQ(rectOf(top).top, 70);
  EXPECT_EQ(rectOf(top).bottom, 250);
  run("w.height = 100");
  EXPECT_EQ(rectOf(top).bottom, 170);
  // move takes edges, not sizes: left 40 and right 240 are set, while the undefined top and
  // missing bottom keep 70 and 170.
  run("w.move(40, undefined, 240)");
  RECT moved = rectOf(top);
  EXPECT_EQ(moved.left, 40);
  EXPECT_EQ(moved.top, 70);
  EXPECT_EQ(moved.right, 240);
  EXPECT_EQ(moved.bottom, 170);
  run("c.left = 5; c.top = 6");
  RECT childRect = rectOf(child);
  // The child's left and top are in its parent's coordinates and keep the right edge. From
  // 15..115, left 5 gives 5..115, which on screen, with the parent at 40, is 45..155.
  EXPECT_EQ(childRect.left, 45);
  EXPECT_EQ(childRect.top, 76);
  EXPECT_EQ(childRect.right, 40 + 115);

  run("w.hide()");
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_EQ(run("w.visible"), "false");
  run("w.show()");
  EXPECT_TRUE(IsWindowVisible(top));
  run("w.enable = 0");
  EXPECT_FALSE(IsWindowEnabled(top));
  // A falsy value disables and a truthy one enables, as 0 and 'yes' show.
  run("w.enable = 'yes'");
  EXPECT_TRUE(IsWindowEnabled(top));

  // The arguments are (remove, add); the checks confirm that 0x00800000 is WS_BORDER and 0x80 is
  // WS_EX_TOOLWINDOW.
  run("w.modifyStyle(0, 0x00800000); w.modifyStyleEx(0, 0x80)");
  EXPECT_TRUE(GetWindowLongA(top, GWL_STYLE) & WS_BORDER);
  EXPECT_TRUE(GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  run("w.modifyStyle(0x00800000); w.modifyStyleEx(0x80, 0)");
  EXPECT_FALSE(GetWindowLongA(top, GWL_STYLE) & WS_BORDER);
  EXPECT_FALSE(GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // a mask beyond the signed range still names its bit
  run("w.modifyStyle(0x80000000, 0x40000000)");
  // Removing WS_POPUP and adding WS_CHILD gives a child style; the next line turns it back.
  EXPECT_EQ(GetWindowLongA(top, GWL_STYLE) & (WS_POPUP | WS_CHILD), WS_CHILD);
  run("w.modifyStyle(0x40000000, 0x80000000)");
  EXPECT_EQ(GetWindowLongA(top, GWL_STYLE) & (WS_POPUP | WS_CHILD), (LONG)WS_POPUP);

  run("c.parent = Window(" + id(second) + ")");
  EXPECT_EQ(GetParent(child), second);
  // A bare handle number is not taken as a parent: the window stays under second until a Window
  // object is given.
  run("c.parent = " + id(top));
  EXPECT_EQ(GetParent(child), second);
  run("c.parent = w");
  EXPECT_EQ(GetParent(child), top);

  // state by name in any case or by show command; 0 and unknown texts do nothing
  struct {
    const char *value;
    bool zoomed, iconic;
  } states[] = {
    {"'MAXIMIZED'", true, false}, {"0", true, false},      {"'sideways'", true, false},
    {"'Normal'", false, false},   {"'minimized'", false, true}, {"1", false, false},
    {"3", true, false},           {"9", false, false},
  };
  for (const auto &state : states) {
    run(std::string("w.windowState = ") + state.value);
    EXPECT_EQ(bool(IsZoomed(top)), state.zoomed) << state.value;
    EXPECT_EQ(bool(IsIconic(top)), state.iconic) << state.value;
    EXPECT_EQ(run("w.windowState"), state.iconic   ? "minimized"
                                    : state.zoomed ? "maximized"
                                                   : "normal")
        << state.value;
  }
}

BOOL CALLBACK countWindow(HWND, LPARAM count)
{
  // Counts every top-level window, for comparison with getWindowsByName().
  ++*(int *)count;
  return TRUE;
}

TEST_F(WindowTest, FindingWindowsByClassAndTitle)
{
  // A unique title keeps the search from matching windows of other tests or runs.
  std::string title = uniqueName("Finding");
  HWND top = keep(makeWindow(kTopColour, nullptr, 10, 50, 100, 100, title.c_str()));
  std::string upper = title;
  for (char &c : upper)
    c = (char)toupper((unsigned char)c);
  EXPECT_EQ(run("Window.find('" + std::string(kPlainClass) + "', '" + title + "').handle"), id(top));
  // find on the main window also reaches this top-level window, which is not a child of it.
  EXPECT_EQ(run("getMainWnd().find(null, '" + title + "').handle"), id(top));
  EXPECT_EQ(run("var none = Window.find('NoSuchClass'); typeof none + ',' + none.handle"),
            "object,undefined");
  // Names match regardless of case: the upper-cased title still finds the one window.
  EXPECT_EQ(run("var f = Window.getWindowsByName('" + upper + "'); f.length + ',' + f[0].handle"),
            "1," + id(top));
  int topLevel = 0;
  EnumWindows(countWindow, (LPARAM)&topLevel);
  // With no name or an empty one, every top-level window is returned, so the count must equal the
  // system's. A window made or destroyed between the two counts would change it.
  EXPECT_EQ(run("Window.getWindowsByName().length"), std::to_string(topLevel));
  EXPECT_EQ(run("Window.getWindowsByName('').length"), std::to_string(topLevel));
}

TEST_F(WindowTest, ChangesShowOnTheScreen)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 10, 50, 300, 200));
  HWND child = makeWindow(kChildColour, top, 20, 20, 50, 50);
  // With the right edge kept, width 300 leaves 10..310 and left 100 gives 100..310. Top 300 keeps
  // bottom 250 until height 200 sets the bottom to 500. The child's 150,100,250,150 in parent
  // coordinates are 250..350 by 400..450 on screen.
  run("var w = Window(" + id(top) + "); w.width = 300; w.left = 100; w.top = 300; w.height = 200;"
      "Window(" + id(child) + ").move(150, 100, 250, 150);");
  pump(300);
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string png = std::string(folder) + uniqueName("vosca-window") + ".png";
  vosca_test::Picture picture;
  std::string error;
  // now spanning 100..310 by 300..500, the child at 250..350 by 400..450
  for (int attempt = 0; attempt < 20; ++attempt) {
    ASSERT_TRUE(vosca_test::screenshot(png));
    ASSERT_TRUE(vosca_test::readPng(png, &picture, &error)) << error;
    if (picture.rgb(300, 320) == 0x1EA03Cu)
      break;
    pump(250);
  }
  DeleteFileA(png.c_str());
  // The points checked are near the window's top-left and bottom-right corners, inside the child,
  // at the old position and just right of the new right edge.
  EXPECT_EQ(picture.rgb(105, 305), 0x1EA03Cu);
  EXPECT_EQ(picture.rgb(305, 495), 0x1EA03Cu);
  EXPECT_EQ(picture.rgb(300, 420), 0x1428C8u);
  EXPECT_NE(picture.rgb(50, 100), 0x1EA03Cu);
  EXPECT_NE(picture.rgb(315, 400), 0x1EA03Cu);
}

TEST_F(WindowTest, BadInputGivesNullOrNothingAndNeverCrashes)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 10, 50, 300, 200));
  HWND gone = makeWindow(kTopColour, nullptr, 10, 50, 30, 20);
  DestroyWindow(gone);
  // Empty, zero, fractional, string, null, destroyed and negative handles all give null, with or
  // without new.
  for (const std::string &argument :
       {std::string(""), std::string("0"), std::string("1.5"), std::string("'" + id(top) + "'"),
        std::string("null"), id(gone), std::string("-1")})
    EXPECT_EQ(run("Window(" + argument + ") === null && new Window(" + argument + ") === null"),
              "true")
        << argument;

  HWND dying = makeWindow(kTopColour, nullptr, 10, 50, 30, 20);
  // The object outlives its window: once the window is gone, every property reads undefined and
  // every method returns undefined.
  run("var d = Window(" + id(dying) + ");");
  DestroyWindow(dying);
  EXPECT_EQ(run("[d.handle, d.caption, d.left, d.visible].join()"),
            "undefined,undefined,undefined,undefined");
  EXPECT_EQ(run("'' + d.show() + d.close() + d.move(1, 2, 3, 4) + d.getChildren()"),
            "undefinedundefinedundefinedundefined");
  // Setting the caption of a gone window changes nothing, while onClose is still stored and read
  // back.
  EXPECT_EQ(run("d.caption = 'x'; d.onClose = 5; d.onClose"), "5");

  run("var w = Window(" + id(top) + ");");
  // Extreme or nonsensical geometry must leave a live window with non-negative width and height;
  // move(500, 500, 0, 0) puts right and bottom before left and top.
  for (const char *size :
       {"w.width = 2147483647", "w.height = -50", "w.left = -2147483648", "w.top = 2147483647",
        "w.move(-2147483648, -2147483648, 2147483647, 2147483647)", "w.move(500, 500, 0, 0)",
        "w.width = 1e12", "w.left = 'far'"}) {
    run(size);
    EXPECT_TRUE(IsWindow(top)) << size;
    RECT rect = rectOf(top);
    EXPECT_GE(rect.right - rect.left, 0) << size;
    EXPECT_GE(rect.bottom - rect.top, 0) << size;
  }
  // Puts the window back at 10..310, showing it still obeys ordinary moves.
  run("w.move(10, 50, 310, 250)");
  EXPECT_EQ(rectOf(top).right, 310);

  // Doubling from 10 characters passes 100000 at 163840, and the substring cuts exactly 100000,
  // which must round-trip in full.
  run("var s = 'abcdefghij'; while (s.length < 100000) s += s; w.caption = s.substring(0, 100000);");
  EXPECT_EQ(GetWindowTextLengthA(top), 100000);
  EXPECT_EQ(run("w.caption.length"), "100000");
  run("w.windowState = 'sideways'; w.windowState = true; w.windowState = 0");
  EXPECT_FALSE(IsZoomed(top) || IsIconic(top));

  EXPECT_EQ(run("Window.create('NoSuchWindowClass') === null && Window.create(5) === null"),
            "true");
  // Without further arguments, the new window goes under the shell's main window, at its left
  // edge, 200 by 20, visible and with empty text.
  EXPECT_EQ(run("var made = Window.create('STATIC'); made.parent.handle"), id(shell_.mainWindow));
  HWND made = (HWND)(intptr_t)std::stoi(run("made.handle"));
  RECT madeRect = rectOf(made), mainRect = rectOf(shell_.mainWindow);
  EXPECT_EQ(madeRect.left - mainRect.left, 0);
  EXPECT_EQ(madeRect.right - madeRect.left, 200);
  EXPECT_EQ(madeRect.bottom - madeRect.top, 20);
  EXPECT_TRUE(IsWindowVisible(made));
  EXPECT_EQ((HINSTANCE)GetWindowLongPtrA(made, GWLP_HINSTANCE), GetModuleHandleA(nullptr));
  EXPECT_EQ(textOf(made), "");
}

TEST_F(WindowTest, QueryCloseDecidesAndCloseRunsOnce)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 10, 50, 300, 200));
  // The first close still asks the query handler, as the log shows, so assigning a non-function
  // leaves the previous handler in place; that handler's false refuses.
  run("var q = Window(" + id(top) + "), log = [];"
      "q.onQueryClose = function () { log.push('query'); return false; };"
      "q.onClose = function () { log.push('close'); };"
      "q.onQueryClose = 'ignored'; q.close();");
  EXPECT_TRUE(IsWindow(top));
  // A handler returning nothing also refuses: the window lives on and WM_CLOSE never reaches
  // plainProc.
  run("q.onQueryClose = function () { log.push('query'); }; q.close();");
  EXPECT_TRUE(IsWindow(top));
  EXPECT_EQ(reached[top].close, 0);
  // Only a true answer lets WM_CLOSE through, once, and onClose runs after the query.
  run("q.onQueryClose = function () { log.push('query'); return true; }; q.close();");
  EXPECT_FALSE(IsWindow(top));
  EXPECT_EQ(reached[top].close, 1);
  EXPECT_EQ(run("log.join()"), "query,query,query,close");
  EXPECT_EQ(run("'' + q.handle"), "undefined");
}

TEST_F(WindowTest, TheMainWindowClosesThroughTheProjectorsMessageOnce)
{
  HWND main = shell_.mainWindow;
  // Two objects for the main window share its handlers: onClose is set on m1 and fired by closing
  // through m2.
  run("var m1 = getMainWnd(), m2 = getMainWnd(), closes = 0;"
      "m1.onClose = function () { closes++; };");
  EXPECT_NE(procedureOf(main), plainProc);
  run("m2.close()");
  // Closing the main window delivers the message counted as projectorClose instead of WM_CLOSE.
  // Afterwards the original procedure is back, though m1 and m2 still exist.
  pump(100);
  EXPECT_EQ(run("closes"), "1");
  EXPECT_EQ(reached[main].projectorClose, 1);
  EXPECT_EQ(reached[main].close, 0);
  EXPECT_EQ(procedureOf(main), plainProc);
  // no longer watched: the next close is the window's own
  run("m1.close()");
  pump(100);
  EXPECT_EQ(run("closes"), "1");
  EXPECT_EQ(reached[main].close, 1);
  EXPECT_EQ(reached[main].projectorClose, 1);
}

TEST_F(WindowTest, HandlersLiveWhileAnObjectIsKeptAndTheSubclassGoesWithTheLast)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 10, 50, 300, 200));
  run("var asked = 0, keep = Window(" + id(top) + ");"
      "function setThroughATemporary() { var t = Window(" + id(top) + ");"
      "t.onQueryClose = function () { asked++; return false; }; } setThroughATemporary();"
      "var garbage = []; for (var i = 0; i < 1000; i++) garbage[i] = 'g' + i; garbage = 0;");
  // The handler was set through an object that went out of scope. Two collections over fresh
  // garbage must not drop it while keep still wraps the window.
  collect();
  run("var churn = []; for (var i = 0; i < 1000; i++) churn[i] = [i]; churn = 0;");
  collect();
  SendMessageA(top, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(top));
  EXPECT_EQ(run("asked"), "1");
  EXPECT_NE(procedureOf(top), plainProc);
  run("keep = null;");
  collect();
  // Once keep, the last object, is gone and collected, the original procedure is back and the
  // handler no longer runs.
  EXPECT_EQ(procedureOf(top), plainProc);
  EXPECT_EQ(run("asked"), "1");
}

TEST_F(WindowTest, AHandlerThatDropsTheLastObjectEndsTheDispatchsCalls)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 10, 50, 300, 200));
  run("var closes = 0, w = Window(" + id(top) + ");"
      "w.onQueryClose = function () {"
      "  w = null;"
      "  var junk = [];"
      "  for (var i = 0; i < 200000; i++) junk[i % 1000] = 'junk ' + i + ' to collect';"
      "  return true; };"
      "w.onClose = function () { closes++; };");
  // The handler drops the last object and churns enough strings to trigger collections during the
  // dispatch, as the collection count confirms. The close still goes through, but onClose is not
  // called.
  size_t collections = interp_->vm->heap.collections;
  SendMessageA(top, WM_CLOSE, 0, 0);
  EXPECT_GT(interp_->vm->heap.collections, collections);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_EQ(run("closes"), "0");
}

LRESULT CALLBACK laterProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
WNDPROC beforeLater = nullptr;
int laterProbes = 0;

LRESULT CALLBACK laterProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
  if (message == kProbe)
    ++laterProbes;
  // Passes every message on to the procedure it replaced, which is the dispatcher.
  return CallWindowProcA(beforeLater, window, message, wparam, lparam);
}

TEST_F(WindowTest, ASubclassMadeLaterKeepsTheDispatcherAsAPassThrough)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 10, 50, 300, 200));
  run("var p = Window(" + id(top) + ");");
  WNDPROC dispatcher = procedureOf(top);
  ASSERT_NE(dispatcher, plainProc);
  beforeLater = (WNDPROC)SetWindowLongPtrA(top, GWLP_WNDPROC, (LONG_PTR)laterProc);
  // SetWindowLongPtrA returns the procedure it replaces, here the dispatcher.
  ASSERT_EQ(beforeLater, dispatcher);
  run("p = null;");
  collect();
  // With laterProc above it, the dispatcher stays in place when the last object is collected, and
  // a probe passes through both to plainProc.
  EXPECT_EQ(procedureOf(top), laterProc);
  SendMessageA(top, kProbe, 0, 0);
  EXPECT_EQ(laterProbes, 1);
  EXPECT_EQ(reached[top].probe, 1);
  // the later subclass leaves: the dispatcher passes everything on
  SetWindowLongPtrA(top, GWLP_WNDPROC, (LONG_PTR)dispatcher);
  SendMessageA(top, kProbe, 0, 0);
  EXPECT_EQ(reached[top].probe, 2);
  // and serves a new object again
  run("var p2 = Window(" + id(top) + "); p2.onQueryClose = function () { return false; };");
  SendMessageA(top, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(top));
  EXPECT_EQ(reached[top].close, 0);
  // DestroyWindow sends no WM_CLOSE, so no handler is asked; the object then reads an undefined
  // handle.
  DestroyWindow(top);
  EXPECT_EQ(run("'' + p2.handle"), "undefined");
  // a later window gets a record of its own
  HWND next = keep(makeWindow(kTopColour, nullptr, 10, 50, 30, 20));
  run("var p3 = Window(" + id(next) + ");");
  // The new window's object has no handlers, so WM_CLOSE goes through and destroys the window.
  SendMessageA(next, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(next));
}

TEST_F(WindowTest, EachMachineKeepsItsOwnRecordAndHandlers)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 10, 50, 300, 200));
  JsInterp *other = js_create_interp(nullptr);
  ASSERT_NE(other, nullptr);
  run("var mine = 0, w = Window(" + id(top) + ");"
      "w.onQueryClose = function () { mine++; return false; };");
  runIn(other, "var theirs = 0, w = Window(" + id(top) + ");"
               "w.onClose = function () { theirs++; };");
  // Both machines hook the same window: the fixture's refusal keeps it open, so the other
  // machine's onClose stays silent.
  SendMessageA(top, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(top));
  EXPECT_EQ(run("mine"), "1");
  EXPECT_EQ(runIn(other, "theirs"), "0");
  // the refusing machine goes: the other one is still served
  js_destroy_interp(interp_);
  interp_ = nullptr;
  EXPECT_NE(procedureOf(top), plainProc);
  SendMessageA(top, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_EQ(runIn(other, "theirs + ',' + typeof mine"), "1,undefined");
  js_destroy_interp(other);
  newInterp();
}

// A window of another thread of this process, with its own message loop.
class ThreadWindow {
 public:
  ThreadWindow()
  {
    // The promise hands the handle back once the thread has made the window. The thread then runs
    // its own message loop, which answers messages sent to the window, until WM_QUIT.
    std::promise<HWND> made;
    std::future<HWND> window = made.get_future();
    thread_ = std::thread([&made] {
      made.set_value(makeWindow(kTopColour, nullptr, 400, 50, 200, 150, "threaded"));
      MSG message;
      while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    });
    window_ = window.get();
    // The thread id is taken now, because the window may be destroyed before the destructor posts
    // WM_QUIT to that thread.
    threadId_ = GetWindowThreadProcessId(window_, nullptr);
  }
  ~ThreadWindow()
  {
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }

 private:
  std::thread thread_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
};

TEST_F(WindowTest, AWindowOfAnotherThreadIsWrappedButNeverSubclassed)
{
  ThreadWindow threaded;
  HWND window = threaded.window();
  ASSERT_NE(window, nullptr);
  run("var t = Window(" + id(window) + "), asked = 0;"
      "t.onQueryClose = function () { asked++; return false; }; t.caption = 'moved'; t.left = 420;");
  // The window belongs to another thread, so its procedure is not replaced, yet caption and
  // position are still set.
  EXPECT_EQ(procedureOf(window), plainProc);
  EXPECT_EQ(textOf(window), "moved");
  EXPECT_EQ(rectOf(window).left, 420);
  run("t.close()");
  // The close is carried out on the window's own thread, so the test polls up to two seconds for
  // it.
  for (int i = 0; i < 100 && IsWindow(window); ++i)
    Sleep(20);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(run("asked + ',' + t.handle"), "0,undefined");
}

struct ProcessWindowSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK findProcessWindow(HWND window, LPARAM data)
{
  ProcessWindowSearch *search = (ProcessWindowSearch *)data;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // The first visible window owned by the started process ends the enumeration.
  if (owner == search->process && IsWindowVisible(window))
    search->found = window;
  return search->found ? FALSE : TRUE;
}

// wine's notepad: another process's window moves, changes caption and
// state and closes; its events never reach the script.
TEST_F(WindowTest, AnotherProcessWindowIsDrivenButItsEventsNeverFire)
{
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  char command[] = "notepad.exe";
  ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  // Waits up to 10 s for notepad to be ready, then searches up to 200 times, 50 ms apart, for its
  // window.
  WaitForInputIdle(process.hProcess, 10000);
  ProcessWindowSearch search = {process.dwProcessId, nullptr};
  for (int i = 0; i < 200 && !search.found; ++i) {
    EnumWindows(findProcessWindow, (LPARAM)&search);
    if (!search.found)
      Sleep(50);
  }
  HWND notepad = search.found;
  ASSERT_NE(notepad, nullptr);
  run("var n = Window(" + id(notepad) + "), closes = 0;"
      "n.onClose = function () { closes++; }; n.onQueryClose = function () { return false; };"
      "n.caption = 'Driven'; n.move(30, 40, 430, 340);");
  EXPECT_EQ(textOf(notepad), "Driven");
  EXPECT_EQ(run("n.caption + ',' + n.className"), "Driven,Notepad");
  RECT rect = rectOf(notepad);
  EXPECT_EQ(rect.left, 30);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.right, 430);
  // The other process applies the state changes, so each is polled for up to two seconds.
  run("n.windowState = 'maximized'");
  for (int i = 0; i < 100 && !IsZoomed(notepad); ++i)
    Sleep(20);
  EXPECT_TRUE(IsZoomed(notepad));
  run("n.windowState = 'normal'");
  for (int i = 0; i < 100 && IsZoomed(notepad); ++i)
    Sleep(20);
  EXPECT_EQ(run("n.windowState"), "normal");
  run("n.close()");
  // The process exits within 10 s, neither script handler runs, and the handle reads undefined.
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(run("closes + ',' + n.handle"), "0,undefined");
  // Ends the process if it is still running, then closes both handles.
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Moves the pointer as a device would, in screen pixels.
void sendPointer(int x, int y)
{
  INPUT input{};
  input.type = INPUT_MOUSE;
  // Absolute input spans 0..65535 over the screen, and adding half the width rounds. The last
  // pixel maps to exactly 65535: with width w, ((w-1)*65535 + w/2)/(w-1) is 65535 since w/2 < w-1.
  input.mi.dx = (x * 65535 + GetSystemMetrics(SM_CXSCREEN) / 2) / (GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = (y * 65535 + GetSystemMetrics(SM_CYSCREEN) / 2) / (GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof input);
}

TEST_F(WindowTest, ThePointerEntersHoversAndLeavesThroughProcessMsg)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 100, 500, 200, 150));
  // The window is topmost and not activated, so nothing covers it while the pointer moves. It
  // spans 100..300 by 500..650, and the pointer starts outside at 20,20.
  SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetCursorPos(20, 20);
  pump(200);
  run("var events = [], start = new Date().getTime(), w = Window(" + id(top) + ");"
      "function note(name) { events.push(name + ' ' + (new Date().getTime() - start)); }"
      "w.onEnter = function () { note('enter'); };"
      "w.onHover = function () { note('hover'); };"
      "w.onLeave = function () { note('leave'); };");
  // Only processMsg runs the queue here, so the enter, hover and leave handlers fire from the
  // script's own message pumping.
  auto pumpScript = [this](DWORD milliseconds) {
    DWORD end = GetTickCount() + milliseconds;
    do {
      EXPECT_EQ(run("processMsg()"), "true");
      Sleep(10);
    } while (GetTickCount() < end);
  };
  for (int round = 0; round < 2; ++round) {
    // one round enters by SetCursorPos and leaves by SendInput, the other the other way
    run("events = []; start = new Date().getTime();");
    if (round == 0)
      SetCursorPos(200, 575);
    else
      sendPointer(200, 575);
    // 1.3 s inside allows up to three hovers spaced 350 to 700 ms apart; then 0.4 s outside allows
    // for the leave.
    pumpScript(1300);
    if (round == 0)
      sendPointer(20, 20);
    else
      SetCursorPos(20, 20);
    pumpScript(400);
    std::vector<std::string> events;
    int count = std::stoi(run("events.length"));
    for (int i = 0; i < count; ++i)
      events.push_back(run("events[" + std::to_string(i) + "]"));
    std::string all;
    for (const std::string &event : events)
      all += event + "; ";
    ASSERT_GE(events.size(), 3u) << all;
    EXPECT_EQ(events.front().substr(0, 6), "enter ") << all;
    EXPECT_EQ(events.back().substr(0, 6), "leave ") << all;
    int hovers = 0, last = -1;
    // Every event between the first enter and the last leave must be a hover, and successive
    // hovers must be 350 to 700 ms apart by script time.
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      ASSERT_EQ(events[i].substr(0, 6), "hover ") << all;
      int at = std::stoi(events[i].substr(6));
      if (last >= 0) {
        EXPECT_GE(at - last, 350) << all;
        EXPECT_LE(at - last, 700) << all;
      }
      last = at;
      ++hovers;
    }
    EXPECT_GE(hovers, 1) << all;
    EXPECT_LE(hovers, 3) << all;
    // Pointer tracking leaves no capture on the window.
    EXPECT_NE(GetCapture(), top);
  }
}

// A window that uses timer 100 itself keeps it: the hover timer is the
// class's only while the pointer is inside.
TEST_F(WindowTest, AWindowsOwnTimerOfTheSameNumberIsLeftAlone)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 400, 500, 100, 100));
  SetCursorPos(20, 20);
  // The window spans 400..500 by 500..600 and the pointer stays at 20,20, so no hover or leave
  // handler has cause to run.
  pump(100);
  run("var events = 0, w = Window(" + id(top) + ");"
      "w.onHover = function () { events++; }; w.onLeave = function () { events++; };");
  ASSERT_NE(SetTimer(top, 100, 50, nullptr), 0u);
  DWORD end = GetTickCount() + 400;
  int ticks = 0;
  MSG message;
  while (GetTickCount() < end) {
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Counts WM_TIMER messages of the window's own timer 100; 400 ms at 50 ms should give at
      // least 4.
      ticks += message.message == WM_TIMER && message.hwnd == top && message.wParam == 100;
      DispatchMessageA(&message);
    }
    Sleep(10);
  }
  KillTimer(top, 100);
  EXPECT_GE(ticks, 4);
  EXPECT_EQ(run("events"), "0");
}

TEST_F(WindowTest, ApplicationFunctionsReachTheProgramsTable)
{
  EXPECT_EQ(run("getMainWnd().handle"), id(shell_.mainWindow));
  EXPECT_EQ(run("getMovies().join('|')"), "C:\\movies\\first.swf|D:\\second movie.swf");
  char module[MAX_PATH];
  // GetModuleFileNameA returns the length written, so the path is cut to its folder with the
  // trailing backslash, which is what getAppDir must return.
  std::string folder(module, GetModuleFileNameA(nullptr, module, MAX_PATH));
  folder.resize(folder.find_last_of('\\') + 1);
  EXPECT_EQ(run("getAppDir()"), folder);

  // setWindowless returns undefined in every case here. An integer goes over as a mode and a
  // string as a mask name; no argument, 1.5 and null go as neither.
  EXPECT_EQ(run("'' + setWindowless(0) + setWindowless(1) + setWindowless(7)"
                "+ setWindowless('round') + setWindowless() + setWindowless(1.5)"
                "+ setWindowless(null)"),
            "undefinedundefinedundefinedundefinedundefinedundefinedundefined");
  EXPECT_EQ(shell_.shapes, (std::vector<std::string>{"mode 0", "mode 1", "mode 7", "mask round",
                                                      "none", "none", "none"}));
}

TEST_F(WindowTest, TheProfileIsTheProgramsRegistryKey)
{
  // The C++ literal's four backslashes become two in the script and one in the string, so
  // 'Deeper\Part' names a nested key. Writing with no value leaves no value behind.
  run("writeProfile('Settings', 'Name', 'value 1'); writeProfile('Settings', 'Number', 42);"
      "writeProfile('Settings', 'Two'); writeProfile('Deeper\\\\Part', 'Key', 'deep');");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (shell_.profile + "\\Settings").c_str(), 0, KEY_ALL_ACCESS,
                          &key),
            ERROR_SUCCESS);
  char text[64];
  DWORD type = 0, size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, (BYTE *)text, &size), ERROR_SUCCESS);
  // Values are stored as REG_SZ, the number 42 as the string "42".
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_EQ(std::string(text), "value 1");
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Number", nullptr, &type, (BYTE *)text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(text), "42");
  EXPECT_NE(RegQueryValueExA(key, "Two", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // Values are written outside the script to test reading; the 12 bytes of "set outside" include
  // its terminating null.
  RegSetValueExA(key, "FromApi", 0, REG_SZ, (const BYTE *)"set outside", 12);
  RegSetValueExA(key, "Empty", 0, REG_SZ, (const BYTE *)"", 1);
  DWORD number = 5;
  RegSetValueExA(key, "Dword", 0, REG_DWORD, (const BYTE *)&number, sizeof number);
  RegCloseKey(key);

  EXPECT_EQ(run("readProfile('Settings', 'Name')"), "value 1");
  // Section names match regardless of case, as registry keys do.
  EXPECT_EQ(run("readProfile('SETTINGS', 'FromApi')"), "set outside");
  EXPECT_EQ(run("readProfile('Deeper\\\\Part', 'Key')"), "deep");
  // Missing values, empty strings, DWORD values, missing arguments, an unknown section and a
  // non-string name all read as undefined.
  for (const char *missing :
       {"readProfile('Settings', 'Missing')", "readProfile('Settings', 'Empty')",
        "readProfile('Settings', 'Dword')", "readProfile('Settings')", "readProfile()",
        "readProfile('Nowhere', 'Name')", "readProfile('Settings', 5)"})
    EXPECT_EQ(run("typeof " + std::string(missing)), "undefined") << missing;
}

TEST_F(WindowTest, ProcessMsgRunsTheQueueUntilEmptyClosePendingOrQuit)
{
  HWND top = keep(makeWindow(kTopColour, nullptr, 10, 50, 300, 200));
  pump(50);
  // An empty queue still gives true.
  EXPECT_EQ(run("processMsg()"), "true");

  PostMessageA(top, kProbe, 0, 0);
  PostMessageA(top, kProbe, 0, 0);
  PostMessageA(top, shell_.consumedMessage, 0, 0);
  PostMessageA(top, kIdleKick, 0, 0);
  // The probes reach plainProc, the shell's preTranslate takes the consumed message, and kIdleKick
  // never reaches the window's procedure.
  EXPECT_EQ(run("processMsg()"), "true");
  EXPECT_EQ(reached[top].probe, 2);
  EXPECT_EQ(shell_.consumed, 1);
  EXPECT_EQ(reached[top].idleKick, 0);

  // a close pending after a message is reported once and cleared
  PostMessageA(top, kProbe, 0, 0);
  PostMessageA(top, kProbe, 0, 0);
  shell_.closePending = true;
  EXPECT_EQ(run("processMsg()"), "false");
  EXPECT_FALSE(shell_.closePending);
  // Only one of the two probes is dispatched before the call returns false and clears the flag;
  // the next call dispatches the other and returns true.
  EXPECT_EQ(reached[top].probe, 3);
  EXPECT_EQ(run("processMsg()"), "true");
  EXPECT_EQ(reached[top].probe, 4);

  // the quit message stays for the program's own loop, with its exit code
  PostMessageA(top, kProbe, 0, 0);
  PostQuitMessage(7);
  // The probe is dispatched, then the call returns false and leaves WM_QUIT with code 7 in the
  // queue, which the test removes before processMsg returns true again.
  EXPECT_EQ(run("processMsg()"), "false");
  EXPECT_EQ(reached[top].probe, 5);
  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, (UINT)WM_QUIT);
  EXPECT_EQ(message.wParam, (WPARAM)7);
  EXPECT_EQ(run("processMsg()"), "true");
}

}  // namespace
