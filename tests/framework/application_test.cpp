// The application object's run: start-up, the message loop with its idle
// routine and pre-translation, and the exit routine exactly once on every path.
#include "framework/application.h"
#include "framework/frame_window.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A private message number that PreTranslateMessage consumes, so it is counted but never
// dispatched to a window.
constexpr UINT kSwallowed = WM_APP + 1;

// Test application whose start-up and idle work come from the two hooks. The overrides record how
// often and when the exit routine runs.
class CTestApp : public CApplication {
public:
    CTestApp() : CApplication("FrameworkTest") {}
    std::function<bool(CTestApp&)> start;
    std::function<bool(long)> idle;
    int exits = 0;
    bool mainWindowGoneAtExit = false;
    int swallowed = 0;
    CFrameWindow frame;

    // Makes the frame and registers its handle as the main window. Returns false if the window
    // could not be created.
    bool CreateMain() {
        if (!frame.Create("main", WS_OVERLAPPEDWINDOW, {10, 10, 210, 110})) return false;
        SetMainWindow(frame.Handle());
        return true;
    }

protected:
    bool InitInstance() override { return start(*this); }
    // Returns 7 plus the call count, so a Run result of 8 shows the exit routine ran once and its
    // value became Run's result. It also records whether the main window was already cleared and
    // destroyed.
    int ExitInstance() override {
        exits++;
        mainWindowGoneAtExit = MainWindow() == nullptr && !IsWindow(frame.Handle());
        return 7 + exits;
    }
    // With no idle hook, false asks for no further idle rounds.
    bool OnIdle(long round) override { return idle ? idle(round) : false; }
    bool PreTranslateMessage(MSG* message) override {
        if (message->message == kSwallowed) {
            swallowed++;
            return true;
        }
        return CApplication::PreTranslateMessage(message);
    }
};

TEST(Application, ExitRunsOnceAfterTheLoop) {
    CTestApp app;
    // The swallowed message is posted before the close, so it passes through the loop first.
    app.start = [](CTestApp& a) {
        if (!a.CreateMain()) return false;
        PostMessageA(a.MainWindow(), kSwallowed, 0, 0);
        PostMessageA(a.MainWindow(), WM_CLOSE, 0, 0);
        return true;
    };
    EXPECT_EQ(app.Run(), 8);
    EXPECT_EQ(app.exits, 1);
    EXPECT_TRUE(app.mainWindowGoneAtExit);
    EXPECT_EQ(app.swallowed, 1);
}

TEST(Application, ExitRunsOnceAfterAFailedStartWithTheMainWindowGone) {
    CTestApp app;
    // Returns true only when creation fails, so a created main window meets a failed start and
    // must be destroyed before the exit routine runs.
    app.start = [](CTestApp& a) { return !a.CreateMain(); };
    EXPECT_EQ(app.Run(), 8);
    EXPECT_EQ(app.exits, 1);
    EXPECT_TRUE(app.mainWindowGoneAtExit);
    // The quit message of the destroyed main window does not linger.
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(Application, ExitRunsOnceWhenTheSessionEnds) {
    CTestApp app;
    app.start = [](CTestApp& a) {
        if (!a.CreateMain()) return false;
        // Querying the end of the session alone must not run the exit routine.
        PostMessageA(a.MainWindow(), WM_QUERYENDSESSION, 0, 0);
        PostMessageA(a.MainWindow(), WM_ENDSESSION, FALSE, 0);  // cancelled: not the end
        PostMessageA(a.MainWindow(), WM_APP + 2, 0, 0);
        return true;
    };
    int exitsAtSessionEnd = -1;
    // On the first idle round, a synchronous session end with TRUE must have run the exit routine
    // by the time SendMessageA returns. The close posted afterwards then ends the loop without a
    // second exit.
    app.idle = [&](long) {
        if (app.exits == 0 && exitsAtSessionEnd == -1) {
            SendMessageA(app.MainWindow(), WM_ENDSESSION, TRUE, 0);
            exitsAtSessionEnd = app.exits;
            PostMessageA(app.MainWindow(), WM_CLOSE, 0, 0);
        }
        return false;
    };
    EXPECT_EQ(app.Run(), 8);
    EXPECT_EQ(exitsAtSessionEnd, 1);
    EXPECT_EQ(app.exits, 1);
}

TEST(Application, IdleRunsInRoundsAndIsKicked) {
    CTestApp app;
    std::vector<long> rounds;
    app.start = [](CTestApp& a) { return a.CreateMain(); };
    app.idle = [&](long round) {
        rounds.push_back(round);
        // The third call is round 2, the last one asking for more. The kick posted to the thread
        // restarts the counting at round 0.
        if (rounds.size() == 3) PostThreadMessageA(GetCurrentThreadId(), WM_KICKIDLE, 0, 0);
        // On the fifth call the close ends the loop.
        if (rounds.size() == 5) PostMessageA(app.MainWindow(), WM_CLOSE, 0, 0);
        return round < 2;  // three rounds, then wait
    };
    app.Run();
    ASSERT_GE(rounds.size(), 5u);
    EXPECT_EQ(rounds[0], 0);
    EXPECT_EQ(rounds[2], 2);
    EXPECT_EQ(rounds[3], 0);  // the kick starts the rounds again
    EXPECT_EQ(rounds[4], 1);
}

TEST(Application, ProfileAndHelpPath) {
    CTestApp app;
    EXPECT_EQ(app.Name(), "FrameworkTest");
    app.Profile().SetLocation("Vosca Tests", app.Name());
    // The key path joins Software, the first argument and the application name with backslashes.
    EXPECT_EQ(app.Profile().KeyPath(), "Software\\Vosca Tests\\FrameworkTest");
    // A per-process location keeps concurrent runs from reading or deleting each other's registry
    // values.
    app.Profile().SetLocation("Vosca Tests/Profile " + std::to_string(GetCurrentProcessId()), app.Name());
    ASSERT_TRUE(app.Profile().WriteString("Section", "Text", "value"));
    // 0xFFFFFFFE reads back as the same unsigned number, while a string value read as an integer
    // yields the default.
    ASSERT_TRUE(app.Profile().WriteInt("Section", "Number", 0xFFFFFFFE));
    const uint8_t bytes[] = {0, 1, 2, 255};
    ASSERT_TRUE(app.Profile().WriteBinary("Section", "Bytes", bytes, sizeof bytes));
    EXPECT_EQ(app.GetProfileString("Section", "Text"), "value");
    EXPECT_EQ(app.GetProfileString("Section", "Missing", "fallback"), "fallback");
    EXPECT_EQ(app.GetProfileInt("Section", "Number", 3), 0xFFFFFFFEu);
    EXPECT_EQ(app.GetProfileInt("Section", "Text", 3), 3u);  // not a number
    std::vector<uint8_t> read;
    ASSERT_TRUE(app.Profile().GetBinary("Section", "Bytes", &read));
    EXPECT_EQ(read, std::vector<uint8_t>(bytes, bytes + 4));
    // Removes the whole test key tree from the current user's registry.
    RegDeleteTreeA(HKEY_CURRENT_USER, app.Profile().KeyPath().c_str());
    app.SetHelpPath("C:\\run\\help.chm");
    EXPECT_EQ(app.HelpPath(), "C:\\run\\help.chm");
}

}  // namespace
