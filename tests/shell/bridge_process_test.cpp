// The bridge's commands that start programs and run source, in projector
// processes of their own: what a started program was given, and what a
// movie from a web server may no longer do.
#include "tests/shell/projector_fixture.h"

#ifndef RECORD_COMMAND_EXE
#error RECORD_COMMAND_EXE names the program that records its command line
#endif

namespace {

// "exec" hands its argument to the system as the whole command line.
TEST_F(ProjectorTest, ExecStartsTheProgramWithTheCommandLineAsGiven) {
    std::string line = "\"" + WindowsPath(RECORD_COMMAND_EXE) + "\" exec " + Path("launched");
    Movie("exec", ButtonMovie(FsCommand("exec", line)));
    Build("exec.exe", Project("", "exec.swf", ""));
    auto process = Start(Path("exec.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("launched.exec")) && !ReadText(Path("launched.exec")).empty(); }));
    EXPECT_EQ(ReadText(Path("launched.exec")), line);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
    EXPECT_TRUE(RunFolders().empty());
}

// One movie, opened from a file and from a web server: from the server
// source, script files and programs are refused; compiled scripts,
// "fullscreen" and "quit" still work.
TEST_F(ProjectorTest, AMovieFromAWebServerMayNotRunSourceFilesOrPrograms) {
    const char* port = getenv("VOSCA_TEST_HTTP_PORT");
    const char* root = getenv("VOSCA_TEST_HTTP_ROOT");
    if (!port || !root) GTEST_SKIP() << "runs under tests/harness/with-server http";
    WriteText(Path("file.vcs"), "var s = new Stream(\"file.txt\"); s.close();\n");
    std::string exec = "\"" + WindowsPath(RECORD_COMMAND_EXE) + "\" exec " + Path("launched");
    Movie("remote", ButtonMovie(FsCommand("Vosca_Eval", "var s = new Stream(\"eval.txt\"); s.close();") +
                                    FsCommand("Vosca_File", Path("file.vcs")) + FsCommand("exec", exec) +
                                    FsCommand("fullscreen", "true") + FsCommand("Vosca_Run", "Report"),
                                {"", "", FsCommand("quit", "")}));
    CopyFileA(Path("remote.swf").c_str(), (WindowsPath(root) + "\\remote.swf").c_str(), FALSE);
    Build("remote.exe", Project("", "remote.swf", "Report = report.vcs\n"),
          {{"report.vcs", "var s = new Stream(\"report.txt\"); s.close();\n"}});

    struct Case {
        std::string movie;
        bool runsSource;
    } cases[] = {
        {Path("remote.swf"), true},
        {"http://127.0.0.1:" + std::string(port) + "/remote.swf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        for (const char* name : {"report.txt", "eval.txt", "file.txt", "launched.exec"}) DeleteFileA(Path(name).c_str());
        auto process = Start(Path("remote.exe"), "\"" + c.movie + "\"");
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        // The commands come in order: the script of the last one has run
        // when its file is there.
        ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("report.txt")); }));
        EXPECT_TRUE(WaitUntil([&] { return IsZoomed(frame) != FALSE; }, 5000));
        if (c.runsSource)
            EXPECT_TRUE(WaitUntil([&] { return FileExists(Path("launched.exec")); }, 5000));
        else
            Sleep(1500);  // time for a program that should not start
        EXPECT_EQ(FileExists(Path("eval.txt")), c.runsSource);
        EXPECT_EQ(FileExists(Path("file.txt")), c.runsSource);
        EXPECT_EQ(FileExists(Path("launched.exec")), c.runsSource);
        Sleep(500);  // the player takes its new size before it hit-tests there
        Click(ControlWindow(frame), 170, 20);
        DWORD code = 1;
        ASSERT_TRUE(process->WaitExit(20000, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_TRUE(RunFolders().empty());
    }
}

}  // namespace
