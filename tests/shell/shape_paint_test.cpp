// The outlines of modes 1 and 3 in a window of the test process hosting the
// movie player: built before the control's paints, and a movie that does
// not change causes no further paints once its outline is set (the
// renderings, and the background colours mode 3 puts for them, invalidate
// nothing).
#include "framework/control_site.h"
#include "player/flash_interface.h"
#include "shell/window_shape.h"
#include "tests/shell/resource_module.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef PLAYER_CONTROL
#error PLAYER_CONTROL names the control file of the player
#endif
#ifndef SWFMAKE_EXE
#error SWFMAKE_EXE names the movie writer
#endif

namespace {

// Answers the thread's messages for about `milliseconds`.
void Pump(DWORD milliseconds) {
    // The unsigned subtraction still gives the elapsed time when the tick count wraps; the 10 ms
    // sleep keeps the loop from busy-waiting between batches of messages.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(10);
    }
}

// GetWindowRgn returns ERROR when the window has no region set; the empty region only receives a
// copy and is then freed.
bool HasRegion(HWND window) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    bool has = GetWindowRgn(window, region) != ERROR;
    DeleteObject(region);
    return has;
}

TEST(WindowShapePaints, AStillMovieStopsPaintingOnceItsOutlineIsSet) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    std::string folder = MakeTempFolder("shape-paints");
    std::ofstream(folder + "\\still.txt") << "movie 200 100 rate 12 version 6\nbackground #C03020\n"
                                             "shape 1 fill #2040C0 rect 0 0 60 40\nplace 1 depth 1 at 20 30\n"
                                             "do\n  stop\nend\nshowframe\n";
    ProgramResult made = RunProgram("\"" + WindowsPath(SWFMAKE_EXE) + "\" \"" + folder + "\\still.txt\" \"" + folder +
                                        "\\still.swf\"",
                                    folder);
    ASSERT_EQ(made.exitCode, 0u) << made.output;

    // Each mode gets a new frame, control site and player, so the outline and the paint count of
    // one pass cannot carry into the next.
    for (uint32_t mode : {1u, 3u}) {
        HWND frame = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP | WS_VISIBLE, 40, 40, 200, 100, nullptr,
                                     nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        ProjectorSettings settings;
        settings.ShapeMode = mode;
        CControlSite site;
        RECT client{0, 0, 200, 100};
        ASSERT_EQ(site.Create(CLSID_VoscaMoviePlayer, frame, client, WindowsPath(PLAYER_CONTROL).c_str()), S_OK);
        CShockwaveFlash flash;
        ASSERT_TRUE(flash.Attach(site.ControlWindow(), site.Control(), &settings));
        CWindowShape shape(flash, settings);
        int paints = 0;
        // Each paint is counted and rebuilds the frame's outline from the rectangle being painted.
        flash.SetPaintHook([&](const RECT* update) {
            ++paints;
            shape.UpdateTransparency(frame, update);
        });
        ASSERT_TRUE(flash.OpenMovie(folder + "\\still.swf", true));
        // Forces the first paint, so the hook runs at least once after the movie opens.
        InvalidateRect(site.ControlWindow(), nullptr, FALSE);
        Pump(1500);
        EXPECT_GT(paints, 0) << mode;
        EXPECT_TRUE(HasRegion(frame)) << mode;
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        GetWindowRgn(frame, region);
        // The movie and the client are both 200 by 100. The point (30,40) lies on the rectangle
        // placed at 20,30, and (150,80) lies only on the background colour.
        EXPECT_TRUE(PtInRegion(region, 30, 40)) << mode << ": the shape";
        EXPECT_FALSE(PtInRegion(region, 150, 80)) << mode << ": the background";
        DeleteObject(region);
        // The count starts again from zero, so the second pump sees only paints that came after
        // the outline was set.
        paints = 0;
        Pump(1000);
        EXPECT_EQ(paints, 0) << mode << ": paints of a still movie";
        // The hook is cleared before teardown, so paints during Release can no longer reach the
        // shape the lambda holds by reference.
        flash.SetPaintHook(nullptr);
        flash.Release();
        site.Destroy();
        DestroyWindow(frame);
    }
    RemoveTree(folder);
    OleUninitialize();
}

}  // namespace
