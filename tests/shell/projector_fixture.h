// The fixture of the tests that build projectors and run them as processes
// of their own under wine: the builder, movie and project helpers, the
// process wrapper, input and window queries.
#pragma once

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


inline std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = FileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Waits up to `milliseconds` for the condition, pumping nothing.
inline bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds = 20000) {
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

inline BOOL CALLBACK AppendStaticText(HWND child, LPARAM data) {
    char name[32] = "", buffer[512] = "";
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Static") == 0 && GetWindowTextA(child, buffer, sizeof buffer) > 0)
        *reinterpret_cast<std::string*>(data) += buffer;
    return TRUE;
}

// The text of a message box's message.
inline std::string MessageBoxText(HWND box) {
    std::string text;
    EnumChildWindows(box, AppendStaticText, LPARAM(&text));
    return text;
}

// The control window inside the projector's main window.
inline HWND ControlWindow(HWND frame) { return GetDlgItem(frame, 1001); }

// Where a point of the 200 x 100 movie is in the control, shown whole
// ("show all") and centred in whatever size the control has.
inline POINT MoviePoint(HWND control, int x, int y) {
    RECT client;
    GetClientRect(control, &client);
    double scale = std::min(client.right / 200.0, client.bottom / 100.0);
    return {LONG((client.right - 200 * scale) / 2 + x * scale), LONG((client.bottom - 100 * scale) / 2 + y * scale)};
}

inline void Click(HWND control, int movieX, int movieY) {
    POINT at = MoviePoint(control, movieX, movieY);
    int x = at.x, y = at.y;
    PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Makes the window the foreground window, so that input reaches it.
inline void Focus(HWND window) {
    SetForegroundWindow(window);
    WaitUntil([&] { return GetForegroundWindow() == window; }, 2000);
}

// The mouse moved to a screen point, with a button event there when given.
inline void SendMouse(POINT at, DWORD buttons) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    SendInput(1, &input, sizeof input);
    Sleep(100);
}

inline void SendKeys(std::initializer_list<WORD> keys) {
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

inline std::string ButtonMovie(const std::string& firstFrame, const Buttons& buttons = {},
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

inline std::string FsCommand(const std::string& command, const std::string& arguments) {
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

inline const char kProjectHead[] =
    "CaptionText = Projector under test\n"
    "BorderStyle = 0x10\n"
    "BorderIcons = 0x110\n"
    "SizeMode = 0\n"
    "Alignment = 4\n"
    "MovieScale = 0x1\n"
    "BehaviourFlags = 0x1\n";

// Every project has a profile of its own.
inline std::string Project(const std::string& settings, const std::string& movie, const std::string& scripts) {
    static int serial = 0;
    return std::string(kProjectHead) + settings + "\n[movies]\nRandom = no\nEmbedded = yes\nmovie = " + movie +
           "\n\n[scripts]\n" + scripts + "\n[resources]\nID = Vosca Tests/Projector " + std::to_string(++serial) +
           "\n";
}


// A ready mask of the 200 x 100 movies: the box 50,25 - 150,75, one
// rectangle a row.
inline std::string BoxMask() {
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
inline RECT RegionBox(HWND frame) {
    RECT box{-1, -1, -1, -1};
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(frame, region) != ERROR) GetRgnBox(region, &box);
    DeleteObject(region);
    return box;
}

inline bool InRegion(HWND frame, int x, int y) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    bool inside = GetWindowRgn(frame, region) != ERROR && PtInRegion(region, x, y);
    DeleteObject(region);
    return inside;
}

// Borderless windows: the client area is the window, so region and client
// coordinates agree.

// Posts a system command to the frame and waits for the dialog of the
// process that it opens, known by its title; null when none came.
inline HWND OpenDialogByCommand(CProjectorProcess& process, HWND frame, UINT command, const char* title) {
    PostMessageA(frame, WM_SYSCOMMAND, command, 0);
    HWND dialog = nullptr;
    WaitUntil([&] {
        dialog = process.FindWindowOf("#32770");
        char text[64] = "";
        if (dialog) GetWindowTextA(dialog, text, sizeof text);
        return dialog && strcmp(text, title) == 0;
    }, 10000);
    return dialog;
}
