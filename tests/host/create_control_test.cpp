// createControl places an ActiveX control in a window of its own on the main
// window the program's shell operations name: here a real top-level window
// of the test and the movie player control, registered for the test. The
// control's FSCommand event reaches a script handler.
#include <windows.h>

#include <string>

#include "engine/heap.h"
#include "host/shell_operations.h"
#include "tests/host/control_support.h"
#include "tests/host/host_test.h"
#include "tests/support/test_support.h"

#ifndef PLAYER_CONTROL
#error PLAYER_CONTROL names the control file of the player
#endif
#ifndef PLAYER_MOVIES
#error PLAYER_MOVIES names the folder of the test movies
#endif

namespace {

// The shell operations take plain functions with no context, so the window they report lives here.
// SetUp creates it and TearDown destroys it and resets it to null.
HWND mainWindow;

HWND mainWindowHandle() { return mainWindow; }

HWND createControl(const char *name, const RECT *rect, IDispatch **dispatch)
{
  return CreateTestControl(mainWindow, name, rect, dispatch);
}

JsShellOperations operationsWithMainWindow()
{
  // Value-initialising leaves every operation this test does not supply as null; only the main
  // window and control creation are set.
  JsShellOperations operations = {};
  operations.GetMainWindowHandle = mainWindowHandle;
  operations.CreateControl = createControl;
  return operations;
}
// The record is built once and handed over by address. SetUp installs it on each new interpreter,
// and TearDown removes it before the interpreter goes.
const JsShellOperations kOperations = operationsWithMainWindow();

using ServerEntry = HRESULT(STDAPICALLTYPE *)();

class CreateControlTest : public HostTest {
 protected:
  void SetUp() override
  {
    StartOle();
    player_ = LoadLibraryA(vosca_test::windowsPath(PLAYER_CONTROL).c_str());
    ASSERT_NE(player_, nullptr);
    // Registering the player's COM server makes both its ProgID and its class ID resolve. TearDown
    // unregisters it only when the library loaded.
    ASSERT_EQ(entry("DllRegisterServer")(), S_OK);
    mainWindow = CreateWindowExA(0, "STATIC", "createControl test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 30, 30, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mainWindow, nullptr);
    // The main window exists before the base setup creates `interp_`, and the operations can only
    // be set once `interp_` exists.
    HostTest::SetUp();
    js_shell_set_operations(interp_, &kOperations);
  }
  void TearDown() override
  {
    // The operations are cleared before the base teardown, and the window is destroyed only
    // afterwards.
    js_shell_set_operations(interp_, nullptr);
    HostTest::TearDown();
    DestroyWindow(mainWindow);
    mainWindow = nullptr;
    if (player_) {
      entry("DllUnregisterServer")();
      FreeLibrary(player_);
    }
    StopOle();
  }

  ServerEntry entry(const char *name)
  {
    // The export address is converted through `void *` to the parameterless entry type that both
    // server exports share.
    return reinterpret_cast<ServerEntry>(reinterpret_cast<void *>(GetProcAddress(player_, name)));
  }

  // The control windows on the main window.
  int controlWindows()
  {
    int count = 0;
    // This walks the direct children only, through the sibling chain.
    for (HWND child = GetWindow(mainWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      ++count;
    return count;
  }

  HMODULE player_ = nullptr;
};

TEST_F(CreateControlTest, PlacesTheControlAndItsEventsReachTheScript)
{
  run("var c = createControl('ShockwaveFlash.ShockwaveFlash', 10, 20, 210, 120);"
      "var got = [];"
      "c.activex.FSCommand = function (command, args) { got[got.length] = command + '|' + args; };");
  // The script prints the handle as a decimal number. `atoi` reads it back, and the value is
  // widened to pointer size before becoming a handle.
  HWND window = (HWND)(INT_PTR)atoi(run("c.window.handle").c_str());
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(GetParent(window), mainWindow);
  EXPECT_EQ(GetDlgCtrlID(window), 0xFFFF);
  EXPECT_TRUE(IsWindowVisible(window));
  RECT rect;
  GetWindowRect(window, &rect);
  // Both corners are mapped from screen coordinates to main-window client coordinates, so they
  // compare directly with the script's arguments: left 10, top 20, right 210, bottom 120.
  MapWindowPoints(nullptr, mainWindow, (POINT *)&rect, 2);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 210);
  EXPECT_EQ(rect.bottom, 120);

  // the player plays a movie whose first button calls fscommand
  std::string movie = vosca_test::windowsPath(PLAYER_MOVIES) + "\\buttons.swf";
  std::string escaped;
  // Each backslash is doubled so that the path survives as a script string literal.
  for (char c : movie)
    escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  run("c.activex.Movie = '" + escaped + "';");
  HWND control = GetWindow(window, GW_CHILD);
  ASSERT_NE(control, nullptr);
  // The messages are sent, not posted, so the player has handled both the press and the release at
  // (20, 30) before the script's `got` array is read.
  SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
  SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
  EXPECT_EQ(run("got.join(';')"), "clicked|first button");
}

TEST_F(CreateControlTest, DefaultRectangleClassIdTextAndFailures)
{
  // This uses the class-ID form and gives only the left edge. The remaining geometry defaults:
  // left 5, width 45 (so right is 50) and height 50.
  run("var c = createControl('{D27CDB6E-AE6D-11CF-96B8-444553540000}', 5);");
  HWND window = (HWND)(INT_PTR)atoi(run("c.window.handle").c_str());
  ASSERT_TRUE(IsWindow(window));
  RECT rect;
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, mainWindow, (POINT *)&rect, 2);
  EXPECT_EQ(rect.left, 5);
  EXPECT_EQ(rect.right - rect.left, 45);
  EXPECT_EQ(rect.bottom - rect.top, 50);
  EXPECT_EQ(run("typeof c.activex.Movie"), "string");

  // The children are counted before the failing calls to show that none of them leaves a window
  // behind.
  int before = controlWindows();
  EXPECT_EQ(run("createControl('No.Such.Control') === null"), "true");
  EXPECT_EQ(run("createControl(42) === null"), "true");
  EXPECT_EQ(run("createControl() === null"), "true");
  // a class that is no control leaves no window behind
  EXPECT_EQ(run("createControl('Scripting.Dictionary') === null"), "true");
  EXPECT_EQ(controlWindows(), before);
}

TEST_F(CreateControlTest, TheWindowTakesTheControlWithIt)
{
  run("var c = createControl('ShockwaveFlash.ShockwaveFlash');");
  HWND window = (HWND)(INT_PTR)atoi(run("c.window.handle").c_str());
  ASSERT_TRUE(IsWindow(window));
  // Destroying the control's own window also removes its children, so the main window ends with no
  // children at all.
  DestroyWindow(window);
  EXPECT_EQ(controlWindows(), 0);
  // the script's objects outlive the window harmlessly
  run("c.window.caption = 'gone'; c = null;");
  // Collecting after the script drops its object runs the object's release with the window already
  // gone.
  js_collect(interp_->vm);
}

}  // namespace
