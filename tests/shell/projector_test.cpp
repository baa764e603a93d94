// Projectors made by the builder, run as processes of their own under wine:
// what a person sees (window, pixels), what scripts leave on disk, how the
// run ends, and that nothing of the run stays behind.
#include "tests/shell/resource_module.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#ifndef BUILDER_EXE
#error BUILDER_EXE names the builder program
#endif
#ifndef PROJECTOR_EXE
#error PROJECTOR_EXE names the projector runtime
#endif
#ifndef SWFMAKE_EXE
#error SWFMAKE_EXE names the movie writer
#endif

namespace {

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = FileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Waits up to `milliseconds` for the condition, pumping nothing.
bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds = 20000) {
    for (DWORD waited = 0;; waited += 50) {
        if (condition()) return true;
        if (waited >= milliseconds) return false;
        Sleep(50);
    }
}

// A projector process with TMP and TEMP pointing at a folder of the test.
class CProjectorProcess {
public:
    CProjectorProcess(const std::string& exe, const std::string& arguments, const std::string& temp,
                      const std::string& folder) {
        std::string environment;
        for (char* block = GetEnvironmentStringsA(), *entry = block; *entry; entry += strlen(entry) + 1) {
            std::string text = entry;
            std::string upper = text.substr(0, 5);
            for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
            if (upper.rfind("TMP=", 0) == 0 || upper.rfind("TEMP=", 0) == 0) continue;
            environment += text + '\0';
            if (!entry[strlen(entry) + 1]) FreeEnvironmentStringsA(block);
        }
        environment += "TMP=" + temp + '\0' + "TEMP=" + temp + '\0' + '\0';
        std::string command = "\"" + exe + "\" " + arguments;
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        m_started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, &environment[0], folder.c_str(),
                                   &startup, &m_process) != FALSE;
    }
    ~CProjectorProcess() {
        if (!m_started) return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.hProcess, 99);
            WaitForSingleObject(m_process.hProcess, 5000);
        }
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
    }
    bool Started() const { return m_started; }
    DWORD Id() const { return m_process.dwProcessId; }
    // True when the process ended within the time, with its exit code.
    bool WaitExit(DWORD milliseconds, DWORD* code = nullptr) {
        if (WaitForSingleObject(m_process.hProcess, milliseconds) != WAIT_OBJECT_0) return false;
        if (code) GetExitCodeProcess(m_process.hProcess, code);
        return true;
    }
    bool Running() { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT; }
    // A visible top-level window of the process with this class (any but a
    // message box when null).
    HWND FindWindowOf(const char* className) const {
        WindowSearch search{m_process.dwProcessId, className, nullptr};
        EnumWindows(MatchWindow, LPARAM(&search));
        return search.found;
    }
    HWND WaitForWindow(const char* className = nullptr) {
        HWND window = nullptr;
        WaitUntil([&] { return (window = FindWindowOf(className)) != nullptr || !Running(); });
        return window;
    }

private:
    struct WindowSearch {
        DWORD pid;
        const char* className;
        HWND found;
    };
    static BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
        auto* search = reinterpret_cast<WindowSearch*>(data);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        char name[64] = "";
        GetClassNameA(window, name, sizeof name);
        bool matches = search->className ? strcmp(name, search->className) == 0 : strcmp(name, "#32770") != 0;
        if (pid != search->pid || !IsWindowVisible(window) || !matches) return TRUE;
        search->found = window;
        return FALSE;
    }

    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

BOOL CALLBACK AppendStaticText(HWND child, LPARAM data) {
    char name[32] = "", buffer[512] = "";
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Static") == 0 && GetWindowTextA(child, buffer, sizeof buffer) > 0)
        *reinterpret_cast<std::string*>(data) += buffer;
    return TRUE;
}

// The text of a message box's message.
std::string MessageBoxText(HWND box) {
    std::string text;
    EnumChildWindows(box, AppendStaticText, LPARAM(&text));
    return text;
}

// The control window inside the projector's main window.
HWND ControlWindow(HWND frame) { return GetDlgItem(frame, 1001); }

// Where a point of the 200 x 100 movie is in the control, shown whole
// ("show all") and centred in whatever size the control has.
POINT MoviePoint(HWND control, int x, int y) {
    RECT client;
    GetClientRect(control, &client);
    double scale = std::min(client.right / 200.0, client.bottom / 100.0);
    return {LONG((client.right - 200 * scale) / 2 + x * scale), LONG((client.bottom - 100 * scale) / 2 + y * scale)};
}

void Click(HWND control, int movieX, int movieY) {
    POINT at = MoviePoint(control, movieX, movieY);
    int x = at.x, y = at.y;
    PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Makes the window the foreground window, so that input reaches it.
void Focus(HWND window) {
    SetForegroundWindow(window);
    WaitUntil([&] { return GetForegroundWindow() == window; }, 2000);
}

// The mouse moved to a screen point, with a button event there when given.
void SendMouse(POINT at, DWORD buttons) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    SendInput(1, &input, sizeof input);
    Sleep(100);
}

void SendKeys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto key = keys.end(); key != keys.begin();) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *--key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

// A movie of 200 x 100 with three buttons along the top (0-60, 70-130,
// 140-200; 40 high) whose releases raise the given commands, and actions
// for its first frame.
using Buttons = std::array<std::string, 3>;

std::string ButtonMovie(const std::string& firstFrame, const Buttons& buttons = {},
                        const std::string& pressAction = "") {
    std::ostringstream text;
    text << "movie 200 100 rate 12 version 6\nbackground #C03020\n"
         << "shape 1 fill #2040C0 rect 0 0 60 40\nshape 2 fill #20C040 rect 0 0 60 40\n";
    for (int i = 0; i < 3; i++) {
        text << "button2 " << 10 + i << " up 1 over 1 down 2 hit 1\n";
        if (i == 0 && !pressAction.empty()) text << "press\n" << pressAction << "end\n";
        text << "release\n" << buttons[i] << "end\nendbutton\n";
        text << "place " << 10 + i << " depth " << 1 + i << " at " << i * 70 << " 0\n";
    }
    text << "do\n" << firstFrame << "  stop\nend\nshowframe\n";
    return text.str();
}

std::string FsCommand(const std::string& command, const std::string& arguments) {
    std::string quoted;
    for (char c : arguments) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return "  fscommand \"" + command + "\" \"" + quoted + "\"\n";
}

class ProjectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vosca Tests");
        m_folder = MakeTempFolder("projector");
        m_temp = m_folder + "\\tmp";
        CreateDirectoryA(m_temp.c_str(), nullptr);
    }
    // Each run stores its settings in the per-user profile, which later
    // runs would read in place of their own: no test sees another's.
    void TearDown() override {
        RemoveTree(m_folder);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vosca Tests");
    }

    std::string Path(const std::string& name) const { return m_folder + "\\" + name; }

    void Movie(const std::string& name, const std::string& description) {
        WriteText(Path(name + ".txt"), description);
        ProgramResult made = RunProgram("\"" + WindowsPath(SWFMAKE_EXE) + "\" \"" + Path(name + ".txt") + "\" \"" +
                                            Path(name + ".swf") + "\"",
                                        m_folder);
        ASSERT_EQ(made.exitCode, 0u) << made.output;
    }

    // Builds exe from the project text; scripts are written beside it first.
    void Build(const std::string& exe, const std::string& project,
               const std::vector<std::pair<std::string, std::string>>& files = {}) {
        for (const auto& file : files) WriteText(Path(file.first), file.second);
        WriteText(Path(exe + ".prj"), project);
        ProgramResult built = RunProgram("\"" + WindowsPath(BUILDER_EXE) + "\" \"" + Path(exe + ".prj") + "\" \"" +
                                             WindowsPath(PROJECTOR_EXE) + "\" \"" + Path(exe) + "\"",
                                         m_folder);
        ASSERT_EQ(built.exitCode, 0u) << built.output;
    }

    std::unique_ptr<CProjectorProcess> Start(const std::string& exe, const std::string& arguments = "") {
        auto process = std::make_unique<CProjectorProcess>(exe, arguments, m_temp, m_folder);
        EXPECT_TRUE(process->Started());
        return process;
    }

    // The run folders present in the test's temporary folder.
    std::vector<std::string> RunFolders() const {
        std::vector<std::string> folders;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((m_temp + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return folders;
        do {
            std::string name = found.cFileName;
            if (name != "." && name != "..") folders.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return folders;
    }

    // Closes a message box of the process and checks its text.
    void ExpectBox(CProjectorProcess& process, const std::string& text) {
        HWND box = process.WaitForWindow("#32770");
        ASSERT_NE(box, nullptr) << "no message box";
        EXPECT_EQ(MessageBoxText(box), text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }

    std::string m_folder, m_temp;
};

const char kProjectHead[] =
    "CaptionText = Projector under test\n"
    "BorderStyle = 0x10\n"
    "BorderIcons = 0x110\n"
    "SizeMode = 0\n"
    "Alignment = 4\n"
    "MovieScale = 0x1\n"
    "BehaviourFlags = 0x1\n";

// Every project has a profile of its own.
std::string Project(const std::string& settings, const std::string& movie, const std::string& scripts) {
    static int serial = 0;
    return std::string(kProjectHead) + settings + "\n[movies]\nRandom = no\nEmbedded = yes\nmovie = " + movie +
           "\n\n[scripts]\n" + scripts + "\n[resources]\nID = Vosca Tests/Projector " + std::to_string(++serial) +
           "\n";
}

TEST_F(ProjectorTest, ShowsItsMovieRunsEveryBridgeCommandAndLeavesNothing) {
    std::string evalSource = "var s = new Stream(\"eval.txt\"); s.writeLine(\"evaluated \" + 6 * 7); s.close();";
    WriteText(Path("file.vcs"), "var s = new Stream(\"file.txt\"); s.writeLine(\"from a file\"); s.close();\n");
    Buttons buttons = {FsCommand("fullscreen", "TRUE"), FsCommand("fullscreen", "false"), FsCommand("quit", "")};
    Movie("bridge", ButtonMovie(FsCommand("Vosca_Run", "Report") + FsCommand("VOSCA_EVAL", evalSource) +
                                    FsCommand("vosca_file", Path("file.vcs")) + FsCommand("Vosca_Run", "Missing") +
                                    FsCommand("exec", "cmd.exe /c echo exec ran> exec.txt"),
                                buttons));
    Build("bridge.exe", Project("", "bridge.swf", "Report = report.vcs\n"),
          {{"report.vcs", "var s = new Stream(\"report.txt\"); s.writeLine(\"compiled \" + (1 + 2)); s.close();\n"}});

    auto process = Start(Path("bridge.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    char caption[64] = "";
    GetWindowTextA(frame, caption, sizeof caption);
    EXPECT_STREQ(caption, "Projector under test");
    RECT client;
    GetClientRect(frame, &client);
    EXPECT_EQ(client.right - client.left, 200);
    EXPECT_EQ(client.bottom - client.top, 100);
    HWND control = ControlWindow(frame);
    ASSERT_NE(control, nullptr);

    ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("report.txt")) && FileExists(Path("exec.txt")); }));
    EXPECT_EQ(ReadText(Path("report.txt")), "compiled 3\r\n");
    EXPECT_EQ(ReadText(Path("eval.txt")), "evaluated 42\r\n");
    EXPECT_EQ(ReadText(Path("file.txt")), "from a file\r\n");
    EXPECT_NE(ReadText(Path("exec.txt")).find("exec ran"), std::string::npos);

    // The player is not registered here: the run folder holds the extracted
    // control and the embedded movie while the projector runs.
    std::vector<std::string> runs = RunFolders();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].size(), 38u);
    EXPECT_TRUE(FileExists(m_temp + "\\" + runs[0] + "\\flash.ocx"));

    // Movie pixels: the background below the buttons.
    std::string shot = Path("shot.png");
    ASSERT_TRUE(vosca_test::screenshot(shot));
    vosca_test::Picture picture;
    std::string error;
    ASSERT_TRUE(vosca_test::readPng(shot, &picture, &error)) << error;
    POINT inside{100, 80};
    ClientToScreen(frame, &inside);
    EXPECT_EQ(picture.rgb(inside.x, inside.y), 0xC03020u);
    POINT button{30, 20};
    ClientToScreen(frame, &button);
    EXPECT_EQ(picture.rgb(button.x, button.y), 0x2040C0u);

    Click(control, 30, 20);
    EXPECT_TRUE(WaitUntil([&] { return IsZoomed(frame) != FALSE; }));
    Sleep(500);  // the player takes its new size before it hit-tests there
    Click(control, 100, 20);
    EXPECT_TRUE(WaitUntil([&] { return !IsZoomed(frame); }));
    Click(control, 170, 20);
    DWORD code = 1;
    ASSERT_TRUE(process->WaitExit(20000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(RunFolders().empty());
}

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
        if (c.box) ExpectBox(*process, c.box);
        if (c.runs) {
            HWND frame = process->WaitForWindow();
            ASSERT_NE(frame, nullptr);
            PostMessageA(frame, WM_CLOSE, 0, 0);
        }
        DWORD code = 1;
        ASSERT_TRUE(process->WaitExit(20000, &code));
        EXPECT_EQ(process->FindWindowOf(nullptr), nullptr);
        EXPECT_TRUE(RunFolders().empty());
    }
}

TEST_F(ProjectorTest, TwoProjectorsRunInTwoRunFoldersEachGoneAfterItsExit) {
    Movie("plain", ButtonMovie(""));
    Build("twice.exe", Project("", "plain.swf", ""));
    auto first = Start(Path("twice.exe"));
    auto second = Start(Path("twice.exe"));
    HWND firstFrame = first->WaitForWindow(), secondFrame = second->WaitForWindow();
    ASSERT_NE(firstFrame, nullptr);
    ASSERT_NE(secondFrame, nullptr);
    EXPECT_EQ(RunFolders().size(), 2u);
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
    const char pump[] =
        "var s = new Stream(\"pumping.txt\"); s.writeLine(\"pumping\"); s.close();\n"
        "var rounds = 0;\n"
        "while (processMsg()) rounds++;\n"
        "s = new Stream(\"pumped.txt\"); s.writeLine(\"ended\"); s.close();\n";
    Movie("pump", ButtonMovie(FsCommand("Vosca_Run", "Pump")));
    Build("pump.exe", Project("", "pump.swf", "Pump = pump.vcs\n"), {{"pump.vcs", pump}});
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit message" : "close request");
        DeleteFileA(Path("pumping.txt").c_str());
        DeleteFileA(Path("pumped.txt").c_str());
        auto process = Start(Path("pump.exe"));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("pumping.txt")); }));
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

TEST_F(ProjectorTest, ExitKeysCloseEvenWhenKeysAreIgnored) {
    Movie("plain", ButtonMovie(""));
    // Escape; and Ctrl+Q as hot key, which Ctrl+Shift+Q also fires.
    Build("escape.exe", Project("ExitKeys = 0x1\nKeyPress = 0x10\n", "plain.swf", ""));
    Build("hotkey.exe", Project("ExitKeys = 0x10\nHotKeyCode = 81\nHotKeyModifiers = 0x2\n", "plain.swf", ""));
    struct Case {
        const char* exe;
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
        Focus(frame);
        SendKeys(c.keys);
        ASSERT_TRUE(process->WaitExit(20000));
    }
}

TEST_F(ProjectorTest, LeftClickSettingsDragTheWindowOrEatThePress) {
    // The button's release runs a compiled script of the project.
    Buttons buttons = {FsCommand("Vosca_Run", "Clicked"), "", FsCommand("quit", "")};
    Movie("presses", ButtonMovie("", buttons, FsCommand("Vosca_Eval", "var s = new Stream(\"press.txt\"); s.close();")));
    Build("eat.exe", Project("LeftClick = 2\n", "presses.swf", "Clicked = clicked.vcs\n"),
          {{"clicked.vcs", "var s = new Stream(\"release.txt\"); s.writeLine(\"clicked\"); s.close();\n"}});
    Build("drag.exe", Project("LeftClick = 1\n", "presses.swf", "Clicked = clicked.vcs\n"));

    // 2: the press never reaches the button.
    {
        auto process = Start(Path("eat.exe"));
        HWND frame = process->WaitForWindow();
        ASSERT_NE(frame, nullptr);
        Click(ControlWindow(frame), 30, 20);
        Click(ControlWindow(frame), 170, 20);  // quit is not reached either
        Sleep(1500);
        EXPECT_FALSE(FileExists(Path("press.txt")));
        EXPECT_FALSE(FileExists(Path("release.txt")));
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
        POINT at{100, 80};
        ClientToScreen(control, &at);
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
        Click(control, 30, 20);
        EXPECT_TRUE(WaitUntil([&] { return FileExists(Path("press.txt")) && FileExists(Path("release.txt")); }));
        EXPECT_EQ(ReadText(Path("release.txt")), "clicked\r\n");
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(process->WaitExit(20000));
    }
}

TEST_F(ProjectorTest, ARegisteredPlayerIsUsedAndNothingIsExtracted) {
    Movie("plain", ButtonMovie(""));
    Build("registered.exe", Project("", "plain.swf", ""));
    std::string builder = WindowsPath(BUILDER_EXE);
    std::string player = builder.substr(0, builder.find_last_of("\\/") + 1) + "flash.ocx";
    HMODULE library = LoadLibraryA(player.c_str());
    ASSERT_NE(library, nullptr);
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    auto unregisterServer =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DllUnregisterServer")));
    ASSERT_EQ(registerServer(), S_OK);
    {
        auto process = Start(Path("registered.exe"));
        HWND frame = process->WaitForWindow();
        EXPECT_NE(frame, nullptr);
        if (frame) {
            std::vector<std::string> runs = RunFolders();
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_FALSE(FileExists(m_temp + "\\" + runs[0] + "\\flash.ocx"));
            RECT client;
            GetClientRect(frame, &client);
            POINT middle{client.right / 2, client.bottom / 2 + 30};
            ClientToScreen(frame, &middle);
            HDC screen = GetDC(nullptr);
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

TEST_F(ProjectorTest, ADamagedScriptShowsTheUnpackersBoxThenActsAsMissing) {
    Movie("damaged", ButtonMovie(FsCommand("Vosca_Run", "Report") +
                                     FsCommand("Vosca_Eval", "var s = new Stream(\"after.txt\"); s.close();"),
                                 {"", "", FsCommand("quit", "")}));
    Build("damaged.exe", Project("", "damaged.swf", "Report = report.vcs\n"),
          {{"report.vcs", "var s = new Stream(\"report.txt\"); s.close();\n"}});
    // The container's signature with a body that does not unpack.
    HANDLE update = BeginUpdateResourceA(Path("damaged.exe").c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    char damaged[] = "SM\x01\x00\xff\xff\xff\x7f damaged body";
    ASSERT_TRUE(UpdateResourceA(update, "VOSCA", "REPORT", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), damaged,
                                sizeof damaged));
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));

    auto process = Start(Path("damaged.exe"));
    HWND box = process->WaitForWindow("#32770");
    ASSERT_NE(box, nullptr) << "no box for the damaged script";
    EXPECT_FALSE(MessageBoxText(box).empty());
    EXPECT_FALSE(FileExists(Path("after.txt")));  // the command waits for the box
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("after.txt")); }));
    EXPECT_FALSE(FileExists(Path("report.txt")));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    Click(ControlWindow(frame), 170, 20);
    DWORD code = 1;
    ASSERT_TRUE(process->WaitExit(20000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(RunFolders().empty());
}

TEST_F(ProjectorTest, CtrlOOpensAMovieOnlyWhenStartedWithout) {
    Movie("plain", ButtonMovie(""));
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
        bool shown = WaitUntil([&] { return (dialog = process->FindWindowOf("#32770")) != nullptr; }, c.opens ? 20000 : 2000);
        EXPECT_EQ(shown, c.opens);
        if (shown) {
            char title[32] = "";
            GetWindowTextA(dialog, title, sizeof title);
            EXPECT_STREQ(title, "Open");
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
        PostMessageA(ControlWindow(frame), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 80));
        PostMessageA(ControlWindow(frame), WM_RBUTTONUP, 0, MAKELPARAM(100, 80));
        HWND popup = nullptr;
        bool shown = WaitUntil([&] { return (popup = process->FindWindowOf("#32768")) != nullptr; }, c.menu ? 5000 : 1500);
        EXPECT_EQ(shown, c.menu);
        if (shown) {
            // One menu only: the control's own does not follow at the button-up.
            PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
            ASSERT_TRUE(WaitUntil([&] { return process->FindWindowOf("#32768") == nullptr; }, 5000));
            Sleep(500);
            EXPECT_EQ(process->FindWindowOf("#32768"), nullptr);
        }
        PostMessageA(frame, WM_CLOSE, 0, 0);
        ASSERT_TRUE(process->WaitExit(20000));
    }
}


// A ready mask of the 200 x 100 movies: the box 50,25 - 150,75, one
// rectangle a row.
std::string BoxMask() {
    std::string rectangles;
    auto put = [](std::string& out, uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) out += char(value >> shift);
    };
    for (uint32_t y = 25; y < 75; y++)
        for (uint32_t side : {50u, y, 150u, y + 1}) put(rectangles, side);
    std::string region;
    for (uint32_t field : {32u, 1u, 50u, 50u * 16, 50u, 25u, 150u, 75u}) put(region, field);
    region += rectangles;
    std::string file;
    put(file, uint32_t(region.size()));
    return file + region;
}

// The window's region box in client coordinates, or all -1 without one.
RECT RegionBox(HWND frame) {
    RECT box{-1, -1, -1, -1};
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(frame, region) != ERROR) GetRgnBox(region, &box);
    DeleteObject(region);
    return box;
}

bool InRegion(HWND frame, int x, int y) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    bool inside = GetWindowRgn(frame, region) != ERROR && PtInRegion(region, x, y);
    DeleteObject(region);
    return inside;
}

// Borderless windows: the client area is the window, so region and client
// coordinates agree.
TEST_F(ProjectorTest, AMaskShapesTheWindowForEachScaleMode) {
    Movie("plain", ButtonMovie(""));
    WriteText(Path("box.msk"), BoxMask());
    struct Case {
        const char* scale;
        int width, height;
        RECT box;
    } cases[] = {
        {"0x1", 400, 100, {150, 25, 250, 75}},   // show all, centred in a wider client
        {"0x2", 400, 100, {100, 0, 300, 100}},   // no border: scaled by 2, cut top and bottom
        {"0x100", 400, 100, {100, 25, 300, 75}}, // exact fit stretches x only
        {"0x10", 300, 200, {100, 75, 200, 125}}, // no scale, centred
    };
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
            POINT inside{200, 60}, outside{20, 60};
            ClientToScreen(frame, &inside);
            ClientToScreen(frame, &outside);
            EXPECT_EQ(picture.rgb(inside.x, inside.y), 0xC03020u);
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

TEST_F(ProjectorTest, ScriptsSwitchTheOutline) {
    Buttons modes = {FsCommand("Vosca_Eval", "setWindowless(5);"), FsCommand("Vosca_Eval", "setWindowless();"),
                     FsCommand("Vosca_Eval", "setWindowless(0);")};
    Movie("modes", ButtonMovie("", modes));
    Build("modes.exe", Project("BorderStyle = 0x1\nShapeMode = 1\n", "modes.swf", ""));
    auto process = Start(Path("modes.exe"));
    HWND frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    HWND control = ControlWindow(frame);
    ASSERT_TRUE(WaitUntil([&] { return RegionBox(frame).left != -1; }, 5000));
    Click(control, 30, 20);  // the rectangle mode keeps the outline it has
    Sleep(700);
    EXPECT_NE(RegionBox(frame).left, -1);
    Click(control, 100, 20);  // no argument: the outline goes, for good in the rectangle mode
    EXPECT_TRUE(WaitUntil([&] { return RegionBox(frame).left == -1; }, 5000));
    Sleep(700);
    EXPECT_EQ(RegionBox(frame).left, -1);
    PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(170, 20));  // mode 1 again
    PostMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(170, 20));
    EXPECT_TRUE(WaitUntil([&] { return RegionBox(frame).left != -1; }, 5000));
    EXPECT_FALSE(InRegion(frame, 30, 70));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));

    // masks by name: a mask of the list, then a damaged one, which changes nothing
    Buttons masks = {FsCommand("Vosca_Eval", "setWindowless('box');"),
                     FsCommand("Vosca_Eval", "setWindowless('bad');"), ""};
    Movie("masks", ButtonMovie("", masks));
    WriteText(Path("box.msk"), BoxMask());
    Build("masks.exe", Project("BorderStyle = 0x1\n[masks]\nbox = box.msk\n", "masks.swf", ""));
    process = Start(Path("masks.exe"));
    frame = process->WaitForWindow();
    ASSERT_NE(frame, nullptr);
    control = ControlWindow(frame);
    Sleep(500);
    EXPECT_EQ(RegionBox(frame).left, -1);
    Click(control, 30, 20);
    ASSERT_TRUE(WaitUntil([&] { return RegionBox(frame).left == 50; }, 5000));
    std::vector<std::string> runs = RunFolders();
    ASSERT_EQ(runs.size(), 1u);
    std::string damaged = BoxMask();
    damaged[12] = char(0xFF);  // a rectangle count far past the data
    WriteText(m_temp + "\\" + runs[0] + "\\bad.msk", damaged);
    Click(control, 100, 20);
    Sleep(700);
    RECT box = RegionBox(frame);
    EXPECT_EQ(box.left, 50);
    EXPECT_EQ(box.bottom, 75);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
}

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
    SendMessageA(frame, 0x87D3, 7, WM_LBUTTONDBLCLK);  // another icon's: ignored
    EXPECT_TRUE(IsWindowVisible(frame));
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process->WaitExit(20000));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &icon)) << "the icon goes with the window";
}

}  // namespace
