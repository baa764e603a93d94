// Times a projector made by the builder from CreateProcess to the moment its
// first movie frame is on the screen: the pixel at the middle of its window's
// client area turns the movie's background colour. The baseline program, a
// bare window of the same size and colour, is timed the same way in
// alternate rounds: it is what wine's process start and first window cost
// here, whatever the program does. Prints every round and the medians.
//
//   bench_projector_startup [ROUNDS] [FOLDER]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The colour the probe waits for. It must equal the background written into movie.txt below, or no
// round ever matches and each one gives up after 20 seconds.
constexpr COLORREF kMovieColor = RGB(0x2A, 0x9D, 0x4B);

// A path that starts with '/' gets "Z:" put in front, so "/tmp/x" becomes "Z:/tmp/x". Any other
// path, an empty one included, comes back unchanged.
std::string WindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    return path;
}

// Runs a command line to its end and gives true only for exit code 0. Both a failed start and a
// nonzero exit give false. CreateProcessA takes a writable buffer, so the command is copied into a
// null-terminated vector.
bool Run(const std::string& commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    // Starting at 1 means a failed GetExitCodeProcess also counts as failure.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code == 0;
}

// Holds the process id to match. It gets the first visible top-level window of that process, or
// stays null when there is none yet.
struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Returning TRUE lets EnumWindows go on. Returning FALSE after a match stops it at the first
    // match.
    if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// Milliseconds from process start to the movie's colour at the window's
// middle, or a negative number when it never came.
double TimeOneStart(const std::string& exe, const std::string& folder) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string command = "\"" + exe + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    PROCESS_INFORMATION process{};
    // The clock starts just before CreateProcessA, so process creation is part of the time.
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
        return -1;
    double elapsed = -1;
    HDC screen = GetDC(nullptr);
    for (;;) {
        QueryPerformanceCounter(&now);
        double ms = double(now.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
        // Stops after 20000 ms, or when the program exits by itself. In both cases elapsed stays
        // -1.
        if (ms > 20000 || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
        Search search{process.dwProcessId, nullptr};
        EnumWindows(MatchWindow, LPARAM(&search));
        if (search.found) {
            RECT client;
            GetClientRect(search.found, &client);
            // The centre of the client area is converted to screen coordinates because GetPixel
            // reads the whole-screen DC. The client.right > 0 test skips a window whose client
            // area has no width yet.
            POINT middle{client.right / 2, client.bottom / 2};
            ClientToScreen(search.found, &middle);
            if (client.right > 0 && GetPixel(screen, middle.x, middle.y) == kMovieColor) {
                elapsed = ms;
                // Closing the window lets the program end through its own message loop. The wait
                // below allows it 20 s and then terminates it.
                PostMessageA(search.found, WM_CLOSE, 0, 0);
                break;
            }
        }
        Sleep(1);
    }
    ReleaseDC(nullptr, screen);
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    // Without an argument there are 5 rounds. A zero, negative or non-numeric argument gives 1
    // round.
    int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns a path ending in a backslash, so the folder name is appended directly.
    std::string folder = argc > 2 ? argv[2] : std::string(temp) + "projector-startup-bench";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::ofstream(folder + "\\movie.txt") << "movie 320 240 rate 24 version 6\nbackground #2A9D4B\n"
                                             "shape 1 fill #FFFFFF rect 0 0 40 40\nplace 1 depth 1\n"
                                             "do\n  stop\nend\nshowframe\n";
    std::ofstream(folder + "\\startup.prj") << "CaptionText = Start-up benchmark\nBorderStyle = 0x10\nSizeMode = 0\n"
                                               "Alignment = 4\nMovieScale = 0x1\nBehaviourFlags = 0x1\n"
                                               "[movies]\nEmbedded = yes\nmovie = movie.swf\n"
                                               "[resources]\nID = Vosca Bench/Start-up\n";
    std::string exe = folder + "\\startup.exe";
    // Runs two builds in order, and the || skips the second if the first fails. First movie.txt is
    // compiled to movie.swf. Then startup.prj, which names movie.swf, is built with the projector
    // into startup.exe.
    if (!Run("\"" + WindowsPath(SWFMAKE_EXE) + "\" \"" + folder + "\\movie.txt\" \"" + folder + "\\movie.swf\"") ||
        !Run("\"" + WindowsPath(BUILDER_EXE) + "\" \"" + folder + "\\startup.prj\" \"" + WindowsPath(PROJECTOR_EXE) +
             "\" \"" + exe + "\"")) {
        std::fprintf(stderr, "bench: the projector could not be made\n");
        return 1;
    }
    struct Subject {
        const char* name;
        std::string exe;
        std::vector<double> times;
    } subjects[] = {{"projector", exe, {}}, {"baseline", WindowsPath(BASELINE_EXE), {}}};
    // Each round times every subject in turn, projector first.
    for (int round = 0; round < rounds; round++) {
        for (Subject& subject : subjects) {
            double ms = TimeOneStart(subject.exe, folder);
            // One round in which a subject never shows aborts the whole run with exit code 1.
            if (ms < 0) {
                std::fprintf(stderr, "bench: round %d: the %s never showed\n", round + 1, subject.name);
                return 1;
            }
            std::printf("round %d: %-9s %7.1f ms\n", round + 1, subject.name, ms);
            subject.times.push_back(ms);
        }
    }
    for (Subject& subject : subjects) {
        std::vector<double>& times = subject.times;
        // After sorting, the median is times[size/2]. With 5 rounds that is index 2, the middle
        // value. With 4 rounds it is also index 2, the upper of the two middle values.
        std::sort(times.begin(), times.end());
        std::printf("%s start-up to first frame: median %.1f ms, best %.1f ms, worst %.1f ms (%d rounds)\n",
                    subject.name, times[times.size() / 2], times.front(), times.back(), rounds);
    }
    return 0;
}
