// A real window under wine on the X display: what a person would see is
// checked on a screenshot of the display.
#include "tests/support/test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Dispatches every queued message and sleeps 10 ms between passes until the given time has passed,
// so wine can map and paint the window in the meantime.
void pumpMessages(DWORD milliseconds) {
  DWORD end = GetTickCount() + milliseconds;
  MSG msg;
  while (GetTickCount() < end) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
}

TEST(Window, ShownWindowAppearsOnTheScreenshot) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  // With the default window procedure, the class brush paints the client area on erase, so the
  // whole popup shows that colour.
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = CreateSolidBrush(RGB(200, 30, 40));
  windowClass.lpszClassName = "VoscaPlatformTestWindow";
  ASSERT_NE(RegisterClassA(&windowClass), 0);

  const int left = 120, top = 90, width = 240, height = 160;
  // A topmost popup with no parent is placed in screen coordinates, which are the coordinates the
  // screenshot uses.
  HWND window = CreateWindowExA(WS_EX_TOPMOST, windowClass.lpszClassName, "platform", WS_POPUP, left, top,
                                width, height, nullptr, nullptr, instance, nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  pumpMessages(500);

  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, left);
  EXPECT_EQ(rect.top, top);
  EXPECT_EQ(rect.right - rect.left, width);

  char folder[MAX_PATH];
  // GetTempPathA returns a path that ends in a backslash, so the file name is appended directly.
  GetTempPathA(MAX_PATH, folder);
  std::string png = std::string(folder) + "vosca-platform-window.png";
  vosca_test::Picture picture;
  std::string error;
  // A cold wine start may map the window late: look again for a few seconds.
  for (int attempt = 0; attempt < 20; ++attempt) {
    ASSERT_TRUE(vosca_test::screenshot(png));
    ASSERT_TRUE(vosca_test::readPng(png, &picture, &error)) << error;
    // 0xC81E28 is RGB(200, 30, 40), the brush colour, written as 0xRRGGBB; the centre checked here
    // is (240, 170).
    if (picture.rgb(left + width / 2, top + height / 2) == 0xC81E28u) break;
    pumpMessages(250);
  }
  DeleteFileA(png.c_str());

  EXPECT_EQ(picture.rgb(left + width / 2, top + height / 2), 0xC81E28u);
  EXPECT_EQ(picture.rgb(left + 2, top + height - 3), 0xC81E28u);
  // Five pixels past the right edge lies outside the window, so the brush colour must not show
  // there.
  EXPECT_NE(picture.rgb(left + width + 5, top + height / 2), 0xC81E28u);

  DestroyWindow(window);
  UnregisterClassA(windowClass.lpszClassName, instance);
}

}  // namespace
