// Projectors made by the builder, run as processes of their own under wine:
// what a person sees (window, pixels), what scripts leave on disk, how the
// run ends, and that nothing of the run stays behind.
#include "tests/shell/projector_fixture.h"

#include <shellapi.h>

namespace {

// Builds a projector whose movie sends five commands by itself and whose three buttons send two
// fullscreen commands and a quit. The test then checks the window, the files the scripts write,
// the extracted control, the screen pixels, the buttons and a clean exit. The command names are
// spelled in mixed case, and the fullscreen arguments are "TRUE" and "false", so each of these
// must match regardless of case.
TEST_F(ProjectorTest, ShowsItsMovieRunsEveryBridgeCommandAndLeavesNothing) {
    // 6 * 7 is worked out by the script, so the line written must read "evaluated 42".
    std::string evalSource = "var s = new Stream(\"eval.txt\"); s.writeLine(\"evaluated \" + 6 * 7); s.close();";
    WriteText(Path("file.vcs"), "var s = new Stream(\"file.txt\"); s.writeLine(\"from a file\"); s.close();\n");
    Buttons buttons = {FsCommand("fullscreen", "TRUE"), FsCommand("fullscreen", "false"), FsCommand("quit", "")};
    // "Missing" has no entry in the project's script list. The exec command after it still has to
    // run, which the wait for exec.txt proves. The exec line has no space before ">", so only the
    // text "exec ran" is redirected.
    Movie("bridge", ButtonMovie(FsCommand("Vosca_Run", "Report") + FsCommand("VOSCA_EVAL", evalSource) +
                                    FsCommand("vosca_file", Path("file.vcs")) + FsCommand("Vosca_Run", "Missing") +
                                    FsCommand("exec", "cmd.exe /c echo exec ran> exec.txt"),
                                buttons));
    // The third argument of Project maps the name Report, used by Vosca_Run, to report.vcs. The
    // map after it supplies that file's source, which is built into the exe. The script works out
    // 1 + 2, so its line reads "compiled 3".
    Build("bridge.exe", Project("", "bridge.swf", "Report = report.vcs\n"),
          {{"report.vcs", "var s = new Stream(\"report.txt\"); s.writeLine(\"compiled \" + (1 + 2)); s.close();\n"}});

    auto process = Start(Path("bridge.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    char caption[64] = "";
    GetWindowTextA(frame, caption, sizeof caption);
    // The caption is expected from the project the fixture writes, since none of the arguments
    // passed here set it.
    EXPECT_STREQ(caption, "Projector under test");
    RECT client;
    GetClientRect(frame, &client);
    // The client area is expected to match the button movie's 200 x 100 size.
    EXPECT_EQ(client.right - client.left, 200);
    EXPECT_EQ(client.bottom - client.top, 100);
    // Clicks below go to the player control's own window, not to the frame.
    HWND control = ControlWindow(frame);
    ASSERT_NE(control, nullptr);

    // report.txt comes from the first command and exec.txt from the last. Once both exist, the
    // eval and file commands between them are expected to have written their files too.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("report.txt")) && FileExists(Path("exec.txt")); }));
    // writeLine ends each line with CR LF, so the expected text carries "\r\n".
    EXPECT_EQ(ReadText(Path("report.txt")), "compiled 3\r\n");
    EXPECT_EQ(ReadText(Path("eval.txt")), "evaluated 42\r\n");
    EXPECT_EQ(ReadText(Path("file.txt")), "from a file\r\n");
    // Only containment is checked, so the exact line ending cmd.exe writes does not matter.
    EXPECT_NE(ReadText(Path("exec.txt")).find("exec ran"), std::string::npos);

    // The player is not registered here: the run folder holds the extracted
    // control and the embedded movie while the projector runs.
    std::vector<std::string> runs = RunFolders();
    // Exactly one run folder exists for this one running process.
    ASSERT_EQ(runs.size(), 1u);
    // The run folder's name has a fixed length of 38 characters.
    EXPECT_EQ(runs[0].size(), 38u);
    EXPECT_TRUE(FileExists(m_temp + "\\" + runs[0] + "\\flash.ocx"));

    // Movie pixels: the background below the buttons.
    std::string shot = Path("shot.png");
    // The screenshot covers the whole screen, so client points are turned into screen points with
    // ClientToScreen before sampling.
    ASSERT_TRUE(vosca_test::screenshot(shot));
    vosca_test::Picture picture;
    std::string error;
    ASSERT_TRUE(vosca_test::readPng(shot, &picture, &error)) << error;
    POINT inside{100, 80};
    ClientToScreen(frame, &inside);
    // The point (100, 80) lies below the buttons, on the red background.
    EXPECT_EQ(picture.rgb(inside.x, inside.y), 0xC03020u);
    POINT button{30, 20};
    ClientToScreen(frame, &button);
    // The point (30, 20) lies on the first blue button. The clicks at x 30, 100 and 170 hit the
    // first, second and third button.
    EXPECT_EQ(picture.rgb(button.x, button.y), 0x2040C0u);

    // The first button sends fullscreen TRUE, which must maximize the frame.
    Click(control, 30, 20);
    EXPECT_TRUE(WaitUntil([&] { return IsZoomed(frame) != FALSE; }));
    Sleep(500);  // the player takes its new size before it hit-tests there
    // The second button sends fullscreen false, which must restore the frame.
    Click(control, 100, 20);
    EXPECT_TRUE(WaitUntil([&] { return !IsZoomed(frame); }));
    // The third button sends quit. The run must end with code 0, and its run folder must be
    // removed.
    Click(control, 170, 20);
    // The code starts at 1, so the zero check fails unless WaitExit actually fills it in.
    DWORD code = 1;
    ASSERT_TRUE(process->WaitExit(20000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(RunFolders().empty());
}

// Five start-ups that fail, or nearly fail, are run in turn. Some expect an error box and some
// expect none, and one expects a window that is then closed. Every case must end, leave no window
// of the process, and leave no run folder.
TEST_F(ProjectorTest, StartUpFailuresShowTheirBoxOrNoneAndLeaveNothing) {
    Movie("plain", ButtonMovie(""));
    // No control: the player is neither registered nor carried.
    Build("nocontrol.exe", Project("", "plain.swf", "") + "FP = none\n");
    // The start-up script says no.
    Build("refused.exe", Project("", "plain.swf", "Initialize = refuse.vcs\n"), {{"refuse.vcs", "1 + 1;\nfalse;\n"}});
    // It says no to a missing control too, and no box is shown.
    Build("quiet.exe", Project("", "plain.swf", "Initialize = refuse.vcs\n") + "FP = none\n");
    // Not false: a number ends the script.
    Build("zero.exe", Project("", "plain.swf", "Initialize = zero.vcs\n"), {{"zero.vcs", "0;\n"}});

    struct Case {
        std::string exe;
        const char* box;  // null: none
        // runs is true only where start-up goes on to a window, which the loop must then close
        // itself.
        bool runs;
    } cases[] = {
        {WindowsPath(PROJECTOR_EXE), "Invalid application data", false},
        {Path("nocontrol.exe"), "Failed to load the Macromedia Flash Player!", false},
        {Path("refused.exe"), nullptr, false},
        {Path("quiet.exe"), nullptr, false},
        {Path("zero.exe"), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        auto process = Start(c.exe);
        // ExpectBox is given the text the box must carry. With a null text, no box is looked for.
        if (c.box) ExpectBox(*process, c.box);
        if (c.runs) {
            HWND frame = process->WaitForWindow();
            ASSERT_NE(frame, nullptr);
            // zero.vcs ends with 0 rather than false, so start-up goes on and the window has to be
            // closed here.
            PostMessageA(frame, WM_CLOSE, 0, 0);
        }
        DWORD code = 1;
        // The exit code is not checked; only the ending, the absence of windows and the cleanup
        // are.
        ASSERT_TRUE(process->WaitExit(20000, &code));
        // A null class asks for a window of any class, so nothing at all of the process may
        // remain.
        EXPECT_EQ(process->FindWindowOf(nullptr), nullptr);
        EXPECT_TRUE(RunFolders().empty());
    }
}

// Two runs of the same exe at once each get their own run folder. Each folder disappears exactly
// when its own process exits.
TEST_F(ProjectorTest, TwoProjectorsRunInTwoRunFoldersEachGoneAfterItsExit) {
    Movie("plain", ButtonMovie(""));
    Build("twice.exe", Project("", "plain.swf", ""));
    auto first = Start(Path("twice.exe"));
    auto second = Start(Path("twice.exe"));
    HWND firstFrame = first->WaitForWindow(), secondFrame = second->WaitForWindow();
    ASSERT_NE(firstFrame, nullptr);
    ASSERT_NE(secondFrame, nullptr);
    EXPECT_EQ(RunFolders().size(), 2u);
    // The two instances are ended by different messages, so both ways of closing must remove their
    // folder.
    PostMessageA(firstFrame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first->WaitExit(20000));
    EXPECT_EQ(RunFolders().size(), 1u);
    PostMessageA(secondFrame, 0x8064, 0, 0);  // the Window class's close
    ASSERT_TRUE(second->WaitExit(20000));
    EXPECT_TRUE(RunFolders().empty());
}

// A script pumping messages with processMsg when the run is asked to end:
// a close request ends the pumping and closes the projector once the script
// is done; the quit message ends the pumping too and still ends the run,
// with its exit code.
TEST_F(ProjectorTest, AScriptPumpingMessagesEndsWithTheRun) {
    // The script writes pumping.txt, then loops for as long as processMsg() returns true, then
    // writes pumped.txt. pumped.txt therefore shows that the loop ended and the rest of the script
    // ran before the process exited.
    const char pump[] =
        "var s = new Stream(\"pumping.txt\"); s.writeLine(\"pumping\"); s.close();\n"
        "var rounds = 0;\n"
        "while (processMsg()) rounds++;\n"
        "s = new Stream(\"pumped.txt\"); s.writeLine(\"ended\"); s.close();\n";
    // The movie's own command runs the Pump script as soon as it plays.
    Movie("pump", ButtonMovie(FsCommand("Vosca_Run", "Pump")));
    Build("pump.exe", Project("", "pump.swf", "Pump = pump.vcs\n"), {{"pump.vcs", pump}});
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit message" : "close request");
        // The files are deleted before each round, so the second round cannot pass on the first
        // round's output.
        DeleteFileA(Path("pumping.txt").c_str());
        DeleteFileA(Path("pumped.txt").c_str());
        auto process = Start(Path("pump.exe"));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        // Waiting for pumping.txt puts the script inside its loop before the end is requested.
        ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("pumping.txt")); }));
        // WM_QUIT is posted to the window's thread with 5 as its code. The process must exit with
        // 5, while a plain WM_CLOSE gives 0.
        if (quit)
            PostThreadMessageA(GetWindowThreadProcessId(frame, nullptr), WM_QUIT, 5, 0);
        else
            PostMessageA(frame, WM_CLOSE, 0, 0);
        DWORD code = 1;
        ASSERT_TRUE(process->WaitExit(20000, &code));
        EXPECT_EQ(code, quit ? 5u : 0u);
        EXPECT_EQ(ReadText(Path("pumped.txt")), "ended\r\n");
        EXPECT_TRUE(RunFolders().empty());
    }
}

// Each projector is started, focused and sent its exit keys, and it only has to end in time. The
// exit code is not checked.
TEST_F(ProjectorTest, ExitKeysCloseEvenWhenKeysAreIgnored) {
    Movie("plain", ButtonMovie(""));
    // Escape; and Ctrl+Q as hot key, which Ctrl+Shift+Q also fires.
    Build("escape.exe", Project("ExitKeys = 0x1\nKeyPress = 0x10\n", "plain.swf", ""));
    // 81 is the virtual-key code of Q and 0x2 the Control modifier, matching the keys sent for
    // this case.
    Build("hotkey.exe", Project("ExitKeys = 0x10\nHotKeyCode = 81\nHotKeyModifiers = 0x2\n", "plain.swf", ""));
    struct Case {
        const char* exe;
        // The keys are given in the order they are sent. The extra Shift in the hot-key case must
        // not stop the hot key from firing.
        std::initializer_list<WORD> keys;
    } cases[] = {
        {"escape.exe", {VK_ESCAPE}},
        {"hotkey.exe", {VK_CONTROL, VK_SHIFT, 'Q'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        auto process = Start(Path(c.exe));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        // The frame must have the focus for the keys to reach it.
        Focus(frame);
        SendKeys(c.keys);
        ASSERT_TRUE(process->WaitExit(20000));
    }
}

// The first button's press writes press.txt through an eval, and its release runs the compiled
// Clicked script, which writes release.txt. LeftClick 2 must swallow the press and everything
// after it. LeftClick 1 must drag the window from the background and still let the button work.
TEST_F(ProjectorTest, LeftClickSettingsDragTheWindowOrEatThePress) {
    // The button's release runs a compiled script of the project.
    Buttons buttons = {FsCommand("Vosca_Run", "Clicked"), "", FsCommand("quit", "")};
    Movie("presses", ButtonMovie("", buttons, FsCommand("Vosca_Eval", "var s = new Stream(\"press.txt\"); s.close();")));
    Build("eat.exe", Project("LeftClick = 2\n", "presses.swf", "Clicked = clicked.vcs\n"),
          {{"clicked.vcs", "var s = new Stream(\"release.txt\"); s.writeLine(\"clicked\"); s.close();\n"}});
    // drag.exe maps Clicked to the same clicked.vcs as eat.exe.
    Build("drag.exe", Project("LeftClick = 1\n", "presses.swf", "Clicked = clicked.vcs\n"));

    // 2: the press never reaches the button.
    {
        auto process = Start(Path("eat.exe"));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        Click(ControlWindow(frame), 30, 20);
        Click(ControlWindow(frame), 170, 20);  // quit is not reached either
        // These are negative checks, so a fixed wait gives the commands time to run if they were
        // going to.
        Sleep(1500);
        EXPECT_FALSE(FileExists(Path("press.txt")));
        EXPECT_FALSE(FileExists(Path("release.txt")));
        // The process still running shows that the quit button's press was swallowed too.
        EXPECT_TRUE(process->Running());
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(process->WaitExit(20000));
    }
    // 1: pressing on the movie's background and moving drags the window;
    // the button still works.
    {
        auto process = Start(Path("drag.exe"));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        HWND control = ControlWindow(frame);
        RECT before;
        GetWindowRect(frame, &before);
        // (100, 80) is on the background below the buttons, so the press there hits no button.
        POINT at{100, 80};
        ClientToScreen(control, &at);
        // The pointer is moved to the spot first, then pressed, moved in two steps to a total
        // offset of (30, 20), and released. The frame must end exactly 30 right and 20 down from
        // where it was.
        SendMouse(at, 0);
        SendMouse(at, MOUSEEVENTF_LEFTDOWN);
        SendMouse({at.x + 15, at.y + 10}, 0);
        SendMouse({at.x + 30, at.y + 20}, 0);
        SendMouse({at.x + 30, at.y + 20}, MOUSEEVENTF_LEFTUP);
        RECT after{};
        EXPECT_TRUE(WaitUntil([&] {
            GetWindowRect(frame, &after);
            return after.left == before.left + 30 && after.top == before.top + 20;
        }, 5000)) << after.left - before.left << "," << after.top - before.top;
        // A click on the first button must still deliver both its press and its release in drag
        // mode.
        Click(control, 30, 20);
        EXPECT_TRUE(WaitUntil([&] { return FileExists(Path("press.txt")) && FileExists(Path("release.txt")); }));
        EXPECT_EQ(ReadText(Path("release.txt")), "clicked\r\n");
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(process->WaitExit(20000));
    }
}

// With the player control registered in the system, the projector is expected to use it and not
// extract its own copy. The run folder must still be created, and it must still be removed at
// exit.
TEST_F(ProjectorTest, ARegisteredPlayerIsUsedAndNothingIsExtracted) {
    Movie("plain", ButtonMovie(""));
    Build("registered.exe", Project("", "plain.swf", ""));
    std::string builder = WindowsPath(BUILDER_EXE);
    // The path keeps everything up to and including the last slash or backslash of the builder's
    // path and appends flash.ocx. Without any separator, npos + 1 wraps to 0 and the result is
    // just "flash.ocx".
    std::string player = builder.substr(0, builder.find_last_of("\\/") + 1) + "flash.ocx";
    HMODULE library = LoadLibraryA(player.c_str());
    ASSERT_NE(library, nullptr);
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    auto unregisterServer =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DllUnregisterServer")));
    // Registration must succeed before the projector starts. It is undone at the end of the test.
    ASSERT_EQ(registerServer(), S_OK);
    {
        auto process = Start(Path("registered.exe"));
        HWND frame = process->WaitForWindow();
        // EXPECT rather than ASSERT, together with the if below, lets the test reach the
        // unregistration even when no window appears.
        EXPECT_NE(frame, nullptr);
        if (frame) {
            std::vector<std::string> runs = RunFolders();
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_FALSE(FileExists(m_temp + "\\" + runs[0] + "\\flash.ocx"));
            RECT client;
            GetClientRect(frame, &client);
            // For the 200 x 100 client, this is (100, 50) plus 30, that is (100, 80): the red
            // background below the buttons.
            POINT middle{client.right / 2, client.bottom / 2 + 30};
            ClientToScreen(frame, &middle);
            HDC screen = GetDC(nullptr);
            // The screen pixel is polled for up to 5 seconds until it shows the background colour
            // C0 30 20.
            EXPECT_TRUE(WaitUntil([&] { return GetPixel(screen, middle.x, middle.y) == RGB(0xC0, 0x30, 0x20); }, 5000));
            ReleaseDC(nullptr, screen);
            PostMessageA(frame, WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(process->WaitExit(20000));
        EXPECT_TRUE(RunFolders().empty());
    }
    unregisterServer();
    FreeLibrary(library);
}

// After the build, the compiled Report script inside the exe is overwritten with a body that does
// not unpack. Starting it must show a box. After the box, the command must act as if the script
// were missing, and the commands after it must still run.
TEST_F(ProjectorTest, ADamagedScriptShowsTheUnpackersBoxThenActsAsMissing) {
    Movie("damaged", ButtonMovie(FsCommand("Vosca_Run", "Report") +
                                     FsCommand("Vosca_Eval", "var s = new Stream(\"after.txt\"); s.close();"),
                                 {"", "", FsCommand("quit", "")}));
    Build("damaged.exe", Project("", "damaged.swf", "Report = report.vcs\n"),
          {{"report.vcs", "var s = new Stream(\"report.txt\"); s.close();\n"}});
    // The container's signature with a body that does not unpack.
    HANDLE update = BeginUpdateResourceA(Path("damaged.exe").c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    // sizeof takes in the terminating zero, so that zero is written too.
    char damaged[] = "SM\x01\x00\xff\xff\xff\x7f damaged body";
    ASSERT_TRUE(UpdateResourceA(update, "VOSCA", "REPORT", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), damaged,
                                sizeof damaged));
    // FALSE makes EndUpdateResource write the change into the exe.
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));

    auto process = Start(Path("damaged.exe"));
    // #32770 is the dialog window class, which message boxes use.
    HWND box = process->WaitForWindow("#32770");
    ASSERT_NE(box, nullptr) << "no box for the damaged script";
    EXPECT_FALSE(MessageBoxText(box).empty());
    EXPECT_FALSE(FileExists(Path("after.txt")));  // the command waits for the box
    // Posting IDOK dismisses the box, as pressing its OK button would.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("after.txt")); }));
    // The damaged script never ran, so its file is absent even though the eval after it did run.
    EXPECT_FALSE(FileExists(Path("report.txt")));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    // The third button sends quit, which must end the run with code 0.
    Click(ControlWindow(frame), 170, 20);
    DWORD code = 1;
    ASSERT_TRUE(process->WaitExit(20000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(RunFolders().empty());
}

// empty.exe carries no movie, and Ctrl+O must open a file dialog in it. Picking the button movie
// there must resize the window to the movie. started.exe already has a movie, and Ctrl+O must show
// no dialog there.
TEST_F(ProjectorTest, CtrlOOpensAMovieOnlyWhenStartedWithout) {
    Movie("plain", ButtonMovie(""));
    // This is built from kProjectHead directly, with an empty movies section, and with BackColor
    // as the colour expected while no movie plays.
    Build("empty.exe", std::string(kProjectHead) + "MiscFlags = 0x1\nBackColor = #102030\n"
                                                  "[movies]\n[resources]\nID = Vosca Tests/Empty\n");
    Build("started.exe", Project("", "plain.swf", ""));
    struct Case {
        const char* exe;
        bool opens;
    } cases[] = {{"empty.exe", true}, {"started.exe", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        auto process = Start(Path(c.exe));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        if (c.opens) {
            // Without a movie the control shows the custom background colour.
            RECT client;
            GetClientRect(frame, &client);
            POINT middle{client.right / 2, client.bottom / 2};
            ClientToScreen(frame, &middle);
            HDC screen = GetDC(nullptr);
            EXPECT_TRUE(WaitUntil([&] { return GetPixel(screen, middle.x, middle.y) == RGB(0x10, 0x20, 0x30); }, 5000))
                << std::hex << GetPixel(screen, middle.x, middle.y);
            ReleaseDC(nullptr, screen);
        }
        Focus(frame);
        SendKeys({VK_CONTROL, 'O'});
        HWND dialog = nullptr;
        // The wait is 20 seconds where a dialog is expected and only 2 where none may come. The
        // assignment inside the lambda keeps the window that was found.
        bool shown = WaitUntil([&] { return (dialog = process->FindWindowOf("#32770")) != nullptr; }, c.opens ? 20000 : 2000);
        EXPECT_EQ(shown, c.opens);
        if (shown) {
            char title[32] = "";
            GetWindowTextA(dialog, title, sizeof title);
            EXPECT_STREQ(title, "Open");
            // The movie's path is put into the dialog's item 1001, and then OK is posted.
            SetDlgItemTextA(dialog, 1001, Path("plain.swf").c_str());
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            // The window takes the movie's size.
            RECT client{};
            EXPECT_TRUE(WaitUntil([&] {
                GetClientRect(frame, &client);
                return client.right == 200 && client.bottom == 100;
            }, 5000)) << client.right << " x " << client.bottom;
        }
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(process->WaitExit(20000));
    }
}

// RightClick 1 must show the system menu on a right click, and RightClick 2 nothing at all. #32768
// is the class of popup menu windows.
TEST_F(ProjectorTest, RightClickShowsTheSystemMenuOrNothing) {
    Movie("plain", ButtonMovie(""));
    Build("menu.exe", Project("RightClick = 1\n", "plain.swf", ""));
    Build("nomenu.exe", Project("RightClick = 2\n", "plain.swf", ""));
    struct Case {
        const char* exe;
        bool menu;
    } cases[] = {{"menu.exe", true}, {"nomenu.exe", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        auto process = Start(Path(c.exe));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        Focus(frame);
        // The right press and release are posted straight to the control at (100, 80) in client
        // coordinates, with no real input involved.
        PostMessageA(ControlWindow(frame), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 80));
        PostMessageA(ControlWindow(frame), WM_RBUTTONUP, 0, MAKELPARAM(100, 80));
        HWND popup = nullptr;
        // The wait is 5 seconds where a menu is expected and 1.5 seconds where none may appear.
        bool shown = WaitUntil([&] { return (popup = process->FindWindowOf("#32768")) != nullptr; }, c.menu ? 5000 : 1500);
        EXPECT_EQ(shown, c.menu);
        if (shown) {
            // One menu only: the control's own does not follow at the button-up.
            PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
            ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32768") == nullptr; }, 5000));
            // After the menu is gone, a further half second lets a second menu, such as one opened
            // at the button-up, show itself before the final check.
            Sleep(500);
            EXPECT_EQ(process->FindWindowOf("#32768"), nullptr);
        }
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(process->WaitExit(20000));
    }
}


// For each scale mode, a projector with a borderless client of the given size is shaped by
// box.msk. Its window region must have the expected bounds. Judging by the cases, the mask covers
// 50, 25 to 150, 75 of the 200 x 100 movie. The first case is also checked on the screen.
TEST_F(ProjectorTest, AMaskShapesTheWindowForEachScaleMode) {
    Movie("plain", ButtonMovie(""));
    WriteText(Path("box.msk"), BoxMask());
    struct Case {
        const char* scale;
        int width, height;
        // box holds the expected region bounds in client coordinates. For no border in 400 x 100,
        // the movie is doubled to 400 x 200 and shifted up 50. The mask's 50..150 across becomes
        // 100..300, and 25..75 down becomes 0..100.
        RECT box;
    } cases[] = {
        {"0x1", 400, 100, {150, 25, 250, 75}},   // show all, centred in a wider client
        {"0x2", 400, 100, {100, 0, 300, 100}},   // no border: scaled by 2, cut top and bottom
        {"0x100", 400, 100, {100, 25, 300, 75}}, // exact fit stretches x only
        {"0x10", 300, 200, {100, 75, 200, 125}}, // no scale, centred
    };
    // serial gives each case its own exe name. Only the first case takes a screenshot.
    int serial = 0;
    for (const Case& c : cases) {
        std::string exe = "mask" + std::to_string(++serial) + ".exe";
        Build(exe, Project("BorderStyle = 0x1\nSizeMode = 3\nCustomWidth = " + std::to_string(c.width) +
                               "\nCustomHeight = " + std::to_string(c.height) + "\nMovieScale = " + c.scale +
                               "\nShapeMode = 2\nClipShapeName = box\n[masks]\nbox = box.msk\n",
                           "plain.swf", ""));
        auto process = Start(Path(exe));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr) << c.scale;
        RECT box{};
        // RegionBox gives left == -1 while the frame has no region. The wait's result is not
        // checked, because the bound checks below fail anyway if no region came.
        WaitUntil([&] { return (box = RegionBox(frame)).left != -1; }, 5000);
        EXPECT_EQ(box.left, c.box.left) << c.scale;
        EXPECT_EQ(box.top, c.box.top) << c.scale;
        EXPECT_EQ(box.right, c.box.right) << c.scale;
        EXPECT_EQ(box.bottom, c.box.bottom) << c.scale;
        if (serial == 1) {
            // what a person sees: the movie inside the outline, not outside
            Sleep(300);
            std::string shot = Path("mask.png");
            ASSERT_TRUE(vosca_test::screenshot(shot));
            vosca_test::Picture picture;
            std::string error;
            ASSERT_TRUE(vosca_test::readPng(shot, &picture, &error)) << error;
            // (200, 60) lies inside the region 150..250 by 25..75, and (20, 60) lies left of it.
            POINT inside{200, 60}, outside{20, 60};
            ClientToScreen(frame, &inside);
            ClientToScreen(frame, &outside);
            EXPECT_EQ(picture.rgb(inside.x, inside.y), 0xC03020u);
            // Outside, only "not the movie's colour" is checked, since whatever lies behind the
            // window shows there.
            EXPECT_NE(picture.rgb(outside.x, outside.y), 0xC03020u);
        }
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(process->WaitExit(20000)) << c.scale;
    }

    // a clip name without a mask keeps the rectangle
    Build("nomask.exe", Project("BorderStyle = 0x1\nShapeMode = 2\nClipShapeName = absent\n", "plain.swf", ""));
    auto process = Start(Path("nomask.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    // No region is expected, so there is nothing to wait for, and a fixed pause is used.
    Sleep(500);
    EXPECT_EQ(RegionBox(frame).left, -1);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

// The button movie on its red background: the three blue buttons along the
// top are the window; the background between and below them is not.
TEST_F(ProjectorTest, TransparentBackgroundFollowsTheDrawnShapes) {
    Movie("buttons", ButtonMovie(""));
    Movie("bare", "movie 200 100 rate 12 version 6\nshape 1 fill #2040C0 rect 0 0 60 40\n"
                  "place 1 depth 1 at 0 0\nshowframe\n");
    // In both shape modes the region must cover the three blue buttons along the top. It must
    // leave out the gap at x 65 and the background at y 70. Its bounds run from 0 down to 40, the
    // buttons' height. (199, 39) is the last pixel at the corner of the third button.
    for (const char* mode : {"1", "3"}) {
        std::string exe = std::string("keyed") + mode + ".exe";
        Build(exe, Project(std::string("BorderStyle = 0x1\nShapeMode = ") + mode + "\n", "buttons.swf", ""));
        auto process = Start(Path(exe));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr) << mode;
        EXPECT_TRUE(WaitUntil([&] { return RegionBox(frame).left != -1; }, 5000)) << mode;
        EXPECT_TRUE(InRegion(frame, 30, 20)) << mode;
        EXPECT_TRUE(InRegion(frame, 100, 5)) << mode;
        EXPECT_TRUE(InRegion(frame, 199, 39)) << mode;
        EXPECT_FALSE(InRegion(frame, 65, 20)) << mode << ": the gap between buttons";
        EXPECT_FALSE(InRegion(frame, 30, 70)) << mode << ": the background below";
        RECT box = RegionBox(frame);
        EXPECT_EQ(box.top, 0) << mode;
        EXPECT_EQ(box.bottom, 40) << mode;
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(process->WaitExit(20000)) << mode;
    }
    // without a background colour the colour key has nothing to key on
    Build("bare.exe", Project("BorderStyle = 0x1\nShapeMode = 1\n", "bare.swf", ""));
    auto process = Start(Path("bare.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    Sleep(700);
    EXPECT_EQ(RegionBox(frame).left, -1);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

// A shape that moves between two frames: the outline follows it.
TEST_F(ProjectorTest, TheOutlineFollowsShapesFromFrameToFrame) {
    // At 6 frames a second, the 40 x 40 shape sits at 0, 0 in the first frame and at 120, 50 in
    // the second. Its region bounds are then 0..40 by 0..40 and 120..160 by 50..90.
    Movie("moving", "movie 200 100 rate 6 version 6\nbackground #C03020\n"
                    "shape 1 fill #2040C0 rect 0 0 40 40\nplace 1 depth 1 at 0 0\nshowframe\n"
                    "move depth 1 at 120 50\nshowframe\n");
    Build("moving.exe", Project("BorderStyle = 0x1\nShapeMode = 1\n", "moving.swf", ""));
    auto process = Start(Path("moving.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    // The flags are kept across polls, so each outline needs to be seen only once within the 8
    // seconds, in either order.
    bool first = false, second = false;
    WaitUntil([&] {
        RECT box = RegionBox(frame);
        first = first || (box.left == 0 && box.top == 0 && box.right == 40 && box.bottom == 40);
        second = second || (box.left == 120 && box.top == 50 && box.right == 160 && box.bottom == 90);
        return first && second;
    }, 8000);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

// The buttons change the outline through setWindowless. With 5, the outline stays; with no
// argument, it goes; with 0, the keyed outline comes back. The second projector chooses masks by
// name. A listed mask applies, a damaged one changes nothing, and a path that climbs out of the
// folder is refused.
TEST_F(ProjectorTest, ScriptsSwitchTheOutline) {
    Buttons modes = {FsCommand("Vosca_Eval", "setWindowless(5);"), FsCommand("Vosca_Eval", "setWindowless();"),
                     FsCommand("Vosca_Eval", "setWindowless(0);")};
    Movie("modes", ButtonMovie("", modes));
    Build("modes.exe", Project("BorderStyle = 0x1\nShapeMode = 1\n", "modes.swf", ""));
    auto process = Start(Path("modes.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    HWND control = ControlWindow(frame);
    // ShapeMode 1 on the red-background button movie must produce a region before the buttons are
    // used.
    ASSERT_TRUE(WaitUntil([&] { return RegionBox(frame).left != -1; }, 5000));
    Click(control, 30, 20);  // the rectangle mode keeps the outline it has
    Sleep(700);
    EXPECT_NE(RegionBox(frame).left, -1);
    Click(control, 100, 20);  // no argument: the outline goes, for good in the rectangle mode
    EXPECT_TRUE(WaitUntil([&] { return RegionBox(frame).left == -1; }, 5000));
    Sleep(700);
    EXPECT_EQ(RegionBox(frame).left, -1);
    // The press and release are posted straight to the control here, not sent as a Click.
    PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(170, 20));  // mode 1 again
    PostMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(170, 20));
    EXPECT_TRUE(WaitUntil([&] { return RegionBox(frame).left != -1; }, 5000));
    // With the keyed outline back, the background below the buttons is left out again.
    EXPECT_FALSE(InRegion(frame, 30, 70));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));

    // masks by name: a mask of the list, then a damaged one, which changes nothing
    Buttons masks = {FsCommand("Vosca_Eval", "setWindowless('box');"),
                     FsCommand("Vosca_Eval", "setWindowless('bad');"),
                     FsCommand("Vosca_Eval", "setWindowless('..\\\\box');")};
    Movie("masks", ButtonMovie("", masks));
    WriteText(Path("box.msk"), BoxMask());
    Build("masks.exe", Project("BorderStyle = 0x1\n[masks]\nbox = box.msk\n", "masks.swf", ""));
    process = Start(Path("masks.exe"));
    frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    control = ControlWindow(frame);
    Sleep(500);
    // This project sets no ShapeMode, so no region exists until a script asks for one.
    EXPECT_EQ(RegionBox(frame).left, -1);
    // a name that is no bare file name is refused, though a mask lies there
    WriteText(m_temp + "\\box.msk", BoxMask());
    Click(control, 170, 20);
    Sleep(700);
    EXPECT_EQ(RegionBox(frame).left, -1);
    DeleteFileA((m_temp + "\\box.msk").c_str());
    Click(control, 30, 20);
    // A left of 50 matches the mask on the unscaled 200 x 100 client.
    ASSERT_TRUE(WaitUntil([&] { return RegionBox(frame).left == 50; }, 5000));
    std::vector<std::string> runs = RunFolders();
    ASSERT_EQ(runs.size(), 1u);
    std::string damaged = BoxMask();
    damaged[12] = char(0xFF);  // a rectangle count far past the data
    // The damaged mask is written into the run folder under the name the second button asks for.
    WriteText(m_temp + "\\" + runs[0] + "\\bad.msk", damaged);
    Click(control, 100, 20);
    Sleep(700);
    RECT box = RegionBox(frame);
    // The region must still be the box mask's: left 50 and bottom 75.
    EXPECT_EQ(box.left, 50);
    EXPECT_EQ(box.bottom, 75);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

// With KeepRatio, the client keeps the movie's 2 : 1 when sizing ends, and the window does not
// move. From 200 x 100, a height change to 160 gives a width of 320. Then a width change to 200
// gives a height of 100. Then a change to 300 wide and 110 tall lets the width lead, so the height
// becomes 150.
TEST_F(ProjectorTest, KeepRatioCorrectsTheSizeWhenSizingEnds) {
    Movie("plain", ButtonMovie(""));
    Build("ratio.exe", Project("BorderStyle = 0x100\nKeepRatio = 1\n", "plain.swf", ""));
    auto process = Start(Path("ratio.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    // the client starts at the movie's 200 x 100: a ratio of 2
    struct Drag {
        int dw, dh;           // the outer size change the user made
        int clientW, clientH; // the client size after the correction
    } drags[] = {
        {0, 60, 320, 160},    // the bottom edge: the width follows
        {-120, 0, 200, 100},  // the right edge: the height follows
        {100, 10, 300, 150},  // both: the width leads
    };
    for (const Drag& drag : drags) {
        RECT before;
        GetWindowRect(frame, &before);
        // The resize is wrapped in enter and exit messages, as a user's sizing is. Sent messages
        // are handled before SendMessage returns, so the sizes can be read right after.
        SendMessageA(frame, WM_ENTERSIZEMOVE, 0, 0);
        SetWindowPos(frame, nullptr, 0, 0, before.right - before.left + drag.dw, before.bottom - before.top + drag.dh,
                     SWP_NOMOVE | SWP_NOZORDER);
        SendMessageA(frame, WM_EXITSIZEMOVE, 0, 0);
        RECT after, client;
        GetWindowRect(frame, &after);
        GetClientRect(frame, &client);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(client.right, drag.clientW) << drag.dw << "," << drag.dh;
        EXPECT_EQ(client.bottom, drag.clientH) << drag.dw << "," << drag.dh;
    }
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

// The flags must start the projector minimized and topmost with a tray icon of id 128. Double
// clicks on that icon toggle the window, and clicks reported for other icon ids are ignored.
TEST_F(ProjectorTest, StartsMinimizedOnTopWithATrayIconThatToggles) {
    Movie("plain", ButtonMovie(""));
    Build("flags.exe", Project("BehaviourFlags = 0x1111\n", "plain.swf", ""));
    auto process = Start(Path("flags.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return IsIconic(frame) != FALSE; }, 5000));
    EXPECT_TRUE(GetWindowLongPtrA(frame, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // the tray icon is there: changing its tip works only for an icon that exists
    NOTIFYICONDATAA icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = frame;
    // 128 is the icon id the projector is expected to use.
    icon.uID = 128;
    icon.uFlags = NIF_TIP;
    strcpy(icon.szTip, "probe");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &icon));
    // double clicks: restored from minimized, then minimized and hidden, then shown
    SendMessageA(frame, 0x87D3, 128, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(IsIconic(frame));
    SendMessageA(frame, 0x87D3, 128, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(IsWindowVisible(frame));
    SendMessageA(frame, 0x87D3, 128, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(frame));
    // The id 7 is not the projector's icon, so this double click must leave the window as it was.
    SendMessageA(frame, 0x87D3, 7, WM_LBUTTONDBLCLK);  // another icon's: ignored
    EXPECT_TRUE(IsWindowVisible(frame));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
    // The icon must go away with the window when the process ends.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &icon)) << "the icon goes with the window";
}

}  // namespace
