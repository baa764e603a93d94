// Window objects: the handle map, windows we create (of our class or
// another), subclassing a window made elsewhere and detaching from it.
#include "framework/window.h"

#include <gtest/gtest.h>

namespace {

// A private message only CCountingWindow answers, with 42; once nothing handles it the default
// handling gives 0, which the detach test relies on.
constexpr UINT kAsk = WM_APP + 5;

class CCountingWindow : public CWindow {
public:
    int asked = 0;
    int created = 0;
    bool finished = false;

protected:
    // Counts WM_CREATE, answers kAsk itself without the base, and sends everything else to the
    // base; finished records PostNcDestroy.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CREATE) created++;
        if (message == kAsk) {
            asked++;
            return 42;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    void PostNcDestroy() override { finished = true; }
};

TEST(Window, CreatedWindowsAreBoundFromTheirFirstMessage) {
    // Runs once with the framework's own class (null) and once with the system BUTTON class; in
    // both the object must see WM_CREATE and be found by its handle, and destroying must unbind it
    // and reach PostNcDestroy.
    for (const char* className : {static_cast<const char*>(nullptr), "BUTTON"}) {
        SCOPED_TRACE(className ? className : "own class");
        CCountingWindow window;
        ASSERT_TRUE(window.CreateEx(0, "counted", WS_OVERLAPPEDWINDOW, {0, 0, 100, 50}, nullptr, nullptr, className));
        HWND handle = window.Handle();
        EXPECT_EQ(CWindow::FromHandle(handle), &window);
        EXPECT_EQ(window.created, 1);
        EXPECT_EQ(SendMessageA(handle, kAsk, 0, 0), 42);
        EXPECT_TRUE(window.DestroyWindow());
        EXPECT_EQ(window.Handle(), nullptr);
        EXPECT_EQ(CWindow::FromHandle(handle), nullptr);
        EXPECT_TRUE(window.finished);
    }
}

// After subclassing, kAsk reaches the object while WM_SETTEXT still reaches the button's own
// procedure. Detach restores the saved procedure and unbinds, so kAsk then gets 0 and asked stays
// 1; the window outlives the binding, and destroying it later no longer reaches PostNcDestroy.
TEST(Window, SubclassAndDetach) {
    HWND button = CreateWindowA("BUTTON", "made elsewhere", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    LONG_PTR original = GetWindowLongPtrA(button, GWLP_WNDPROC);
    CCountingWindow window;
    ASSERT_TRUE(window.SubclassWindow(button));
    EXPECT_NE(GetWindowLongPtrA(button, GWLP_WNDPROC), original);
    EXPECT_EQ(SendMessageA(button, kAsk, 0, 0), 42);
    // The button's own behaviour still runs underneath.
    SendMessageA(button, WM_SETTEXT, 0, LPARAM("renamed"));
    char text[32] = "";
    GetWindowTextA(button, text, sizeof text);
    EXPECT_STREQ(text, "renamed");

    CCountingWindow second;
    EXPECT_FALSE(second.SubclassWindow(button));  // one object per window

    EXPECT_EQ(window.Detach(), button);
    EXPECT_EQ(GetWindowLongPtrA(button, GWLP_WNDPROC), original);
    EXPECT_EQ(CWindow::FromHandle(button), nullptr);
    EXPECT_EQ(SendMessageA(button, kAsk, 0, 0), 0);
    EXPECT_EQ(window.asked, 1);
    EXPECT_TRUE(IsWindow(button));
    DestroyWindow(button);
    EXPECT_FALSE(window.finished);
}

// Leaving the block destroys the object, which must take its window with it and leave nothing in
// the handle map.
TEST(Window, AnObjectThatGoesDestroysItsWindow) {
    HWND handle;
    {
        CCountingWindow window;
        ASSERT_TRUE(window.CreateEx(0, "short-lived", WS_OVERLAPPEDWINDOW, {0, 0, 100, 50}, nullptr));
        handle = window.Handle();
    }
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(CWindow::FromHandle(handle), nullptr);
}

}  // namespace
