// The projector's rules that need no running projector: window styles and
// placement from the settings, the script cache's buckets, and which movie
// addresses count as remote.
#include "shell/projector_app.h"
#include "shell/script_bridge.h"
#include "shell/window_behaviour.h"

#include "engine/vosca.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Each row is the client side times or divided by the ratio, plus the 16 x 39 frame. In the first
// row the client height 160 gives a width of 2 × 160 + 16 = 336, so right becomes 10 + 336 = 346.
// In the second row the client width 300 gives a height of 300 / 2 + 39 = 189, so bottom becomes
// 20 + 189 = 209.
TEST(KeepRatio, TheEdgeTheUserDidNotDragFollows) {
    // a frame of 16 x 39 around the client; ratio 2
    struct Case {
        // before and after are the window rectangles around a drag, client is the client area the
        // ratio is applied to, and kept is the rectangle KeepRatioRect must return.
        RECT before, after, client;
        RECT kept;
    } cases[] = {
        // the bottom edge dragged: width from the client height, left/top/bottom kept
        {{10, 20, 226, 159}, {10, 20, 226, 199}, {0, 0, 200, 160}, {10, 20, 346, 199}},
        // the right edge dragged: height from the client width, left/top/right kept
        {{10, 20, 226, 159}, {10, 20, 316, 159}, {0, 0, 300, 100}, {10, 20, 316, 209}},
        // a corner: the width leads
        {{0, 0, 216, 139}, {0, 0, 317, 150}, {0, 0, 301, 111}, {0, 0, 317, 189}},
    };
    // In the corner row both edges moved and the width leads. The client width 301 halves to
    // 150.5, kept as 150, and 150 + 39 = 189 sets the bottom, while the dragged right edge 317
    // stays.
    for (const Case& c : cases) {
        RECT kept = KeepRatioRect(c.before, c.after, c.client, 2.0f);
        EXPECT_EQ(kept.left, c.kept.left);
        EXPECT_EQ(kept.top, c.kept.top);
        EXPECT_EQ(kept.right, c.kept.right);
        EXPECT_EQ(kept.bottom, c.kept.bottom);
    }
}

// Only VER_PLATFORM_WIN32_WINDOWS counts as the 9x family. The steps after it assume the NT
// family, where ApplyDisableFlags returns 0 because there is nothing to restore.
TEST(DisableFlags, NineXMechanismsOnlyThereTheCursorEverywhere) {
    EXPECT_FALSE(IsWindows9xFamily(VER_PLATFORM_WIN32s));
    EXPECT_TRUE(IsWindows9xFamily(VER_PLATFORM_WIN32_WINDOWS));
    EXPECT_FALSE(IsWindows9xFamily(VER_PLATFORM_WIN32_NT));
    // here the NT family: nothing to restore, but the cursor goes and comes
    EXPECT_EQ(ApplyDisableFlags(0x111), 0u);
    // ShowCursor returns the display counter after its change, so 0 here proves
    // ApplyDisableFlags(0x111) had hidden the cursor to -1. The FALSE call after it puts the
    // counter back at -1 for the next step.
    EXPECT_EQ(ShowCursor(TRUE), 0) << "hidden: the counter was -1";
    ShowCursor(FALSE);
    // With no flags the cursor is shown again, taking the counter back to 0. The hiding call below
    // turns that into -1, and the final TRUE restores the starting count for later tests.
    EXPECT_EQ(ApplyDisableFlags(0), 0u);
    EXPECT_EQ(ShowCursor(FALSE), -1) << "shown: the counter was 0";
    ShowCursor(TRUE);
}

// Each row starts from WS_OVERLAPPEDWINDOW plus WS_VISIBLE and an extended style holding
// WS_EX_TRANSPARENT. No expectation contains the transparent flag or an unlisted overlapped-window
// bit, so the computed styles replace the starting bits, while WS_VISIBLE is kept in every row.
TEST(WindowStyles, FromBorderStyleAndIcons) {
    struct Case {
        uint32_t border, icons;
        DWORD style, exStyle;
    } cases[] = {
        // None: a popup; maximize and help are dropped even when asked for.
        {0x1, 0x1111, WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU, WS_EX_APPWINDOW},
        {0x10, 0x110, WS_CAPTION | WS_MINIMIZEBOX | WS_SYSMENU, WS_EX_APPWINDOW},
        {0x100, 0x1, WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX, WS_EX_APPWINDOW},
        {0x1010, 0x1000, WS_CAPTION, WS_EX_TOOLWINDOW | WS_EX_CONTEXTHELP | WS_EX_APPWINDOW},
        // A small caption never makes a popup a tool window; no taskbar button.
        {0x11001, 0, WS_POPUP, 0},
        {0, 0, 0, WS_EX_APPWINDOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.border);
        ProjectorSettings settings{};
        settings.BorderStyle = c.border;
        settings.BorderIcons = c.icons;
        CREATESTRUCTA create{};
        create.style = LONG(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        create.dwExStyle = WS_EX_APPWINDOW | WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT;
        ApplyWindowStyles(ComputeWindowStyles(settings), create);
        EXPECT_EQ(DWORD(create.style), c.style | WS_VISIBLE);
        // WS_EX_CLIENTEDGE from the starting style survives only when border bit 0x1 is clear; the
        // rows that set that bit, both popups here, lose it.
        DWORD clientEdge = (c.border & 0x1) ? 0 : WS_EX_CLIENTEDGE;
        EXPECT_EQ(create.dwExStyle, c.exStyle | clientEdge);
    }
}

// ComputePlacement returns left, top, width and height in the RECT's four fields, not right and
// bottom, on a 1024 x 768 screen. With the 8 x 30 frame a 550 x 400 movie needs a 558 x 430
// window, which alignment 4 centres at (1024 − 558) / 2 = 233 and (768 − 430) / 2 = 169.
TEST(WindowPlacement, BySizeModeAndAlignment) {
    struct Case {
        uint32_t sizeMode, alignment;
        uint16_t customWidth, customHeight, left, top;
        SIZE movie;
        RECT expected;  // left, top, width, height
    } cases[] = {
        // Movie size: the client area becomes the movie's, whatever the frame.
        {0, 0, 0, 0, 0, 0, {550, 400}, {0, 0, 550 + 8, 400 + 30}},
        {0, 4, 0, 0, 0, 0, {550, 400}, {(1024 - 558) / 2, (768 - 430) / 2, 558, 430}},
        // No readable movie keeps the current size.
        {0, 0, 0, 0, 0, 0, {0, 0}, {0, 0, 308, 230}},
        {3, 8, 320, 200, 0, 0, {550, 400}, {1024 - 320, 768 - 200, 320, 200}},
        {4, 4, 0, 50, 0, 0, {0, 0}, {256, 192, 512, 384}},
        {4, 10, 0, 50, 10, 20, {0, 0}, {102, 153, 512, 384}},
        {3, 9, 100, 100, 7, 9, {0, 0}, {7, 9, 100, 100}},
        {1, 4, 0, 0, 0, 0, {550, 400}, {0, 0, 1024, 768}},
        // An unknown alignment keeps the position and the current height.
        {3, 99, 100, 100, 0, 0, {0, 0}, {40, 50, 100, 230}},
    };
    // The starting window and client give the 8 x 30 frame, and the rows that keep a size or
    // position take them from here.
    RECT window{40, 50, 348, 280};  // 308 x 230 with a 300 x 200 client area
    RECT client{0, 0, 300, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sizeMode << "/" << c.alignment);
        ProjectorSettings settings{};
        settings.SizeMode = c.sizeMode;
        settings.Alignment = c.alignment;
        settings.CustomWidth = c.customWidth;
        settings.CustomHeight = c.customHeight;
        settings.PosLeft = c.left;
        settings.PosTop = c.top;
        // In the size mode 4 rows, a custom width of 0 and height of 50 yield 512 x 384, half the
        // screen each way. With alignment 10 the expected 102 and 153 equal 10% of 1024 and 20% of
        // 768 with the fractions dropped, while alignment 9 uses 7 and 9 as they stand.
        RECT place = ComputePlacement(settings, window, client, c.movie, 1024, 768);
        EXPECT_EQ(place.left, c.expected.left);
        EXPECT_EQ(place.top, c.expected.top);
        EXPECT_EQ(place.right, c.expected.right);
        EXPECT_EQ(place.bottom, c.expected.bottom);
    }
}

// The buckets are checked as fixed numbers, so any change to the hash or to the bucket count fails
// these checks.
TEST(ScriptCache, BucketOfTheNameHash) {
    EXPECT_EQ(22377017u % 17, 2u);
    EXPECT_EQ(ScriptCacheBucket("Initialize"), 2u);
    EXPECT_EQ(ScriptCacheBucket(""), 0u);
    // The hash works on the bytes as given: letter case can change the bucket.
    EXPECT_NE(ScriptCacheBucket("Initialize"), ScriptCacheBucket("initialize"));
}

// Going by the rows, http, https and ftp addresses are remote in any letter case. File addresses,
// drive and relative paths, an empty address and a UNC share path all count as local.
TEST(ScriptBridge, RemoteAddresses) {
    struct Case {
        const char* address;
        bool remote;
    } cases[] = {
        {"http://example.invalid/movie.swf", true},
        {"HTTPS://example.invalid/movie.swf", true},
        {"ftp://host/movie.swf", true},
        {"file:///C:/movies/intro.swf", false},
        {"FILE://C:/movies/intro.swf", false},
        {"C:\\movies\\intro.swf", false},
        {"movies\\intro.swf", false},
        {"", false},
        {"\\\\server\\share\\movie.swf", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRemoteAddress(c.address), c.remote) << c.address;
}

// A host that records what the bridge asked of it.
class CRecordingHost : public CBridgeHost {
public:
    // Each close request is only counted, so a test can check how many quits reached the host.
    void RequestClose() override { closes++; }
    // Records each request in order, then runs onFullScreen if one is set, which lets a test issue
    // further commands while the bridge is still handling this one.
    void ShowFullScreen(bool on) override {
        fullScreen.push_back(on);
        if (onFullScreen) onFullScreen();
    }
    // Lets a test switch the bridge between local and remote movie rules at any point.
    bool IsRemoteMovieLoaded() override { return remote; }

    int closes = 0;
    std::vector<bool> fullScreen;
    bool remote = false;
    std::function<void()> onFullScreen;
};

// Collects every trace line the shell sends during a test; it is a global because the sink lambda
// below captures nothing.
std::vector<std::string> g_trace;

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared first so each test can index trace lines from the start of its own run.
        g_trace.clear();
        SetShellTraceSink([](const char* text) { g_trace.push_back(text); });
    }
    // Unhooked so that traces from later tests do not land in the global vector.
    void TearDown() override { SetShellTraceSink(nullptr); }

    // The integer value of a global of the bridge's interpreter, or -1.
    int32_t Global(CScriptBridge& bridge, const char* name) {
        // Returns -1 both before any interpreter exists and for globals that are not integers.
        if (!bridge.Interpreter()) return -1;
        JsValue value;
        js_get_var(bridge.Interpreter(), name, &value);
        return value.tag == VT_INTEGER ? value.u.integer : -1;
    }

    CRecordingHost host;
};

// A null command is ignored, and the interpreter only appears with the first command that runs
// script, so a missing compiled script leaves it null.
TEST_F(BridgeTest, CommandsByNameInAnyLetterCase) {
    CScriptBridge bridge(host, nullptr);
    bridge.OnFSCommand(nullptr, "ignored");
    EXPECT_EQ(bridge.Interpreter(), nullptr);
    // A missing compiled script creates no interpreter.
    bridge.OnFSCommand("VOSCA_RUN", "NoSuchScript");
    EXPECT_EQ(bridge.Interpreter(), nullptr);
    // Index 1 is checked, so one trace line is expected before the warning.
    ASSERT_GE(g_trace.size(), 2u);
    EXPECT_EQ(g_trace[1], "Warning: Vosca Script \"NoSuchScript\" not found.\r\n");

    bridge.OnFSCommand("vosca_eval", "var answer = 6 * 7;");
    EXPECT_EQ(Global(bridge, "answer"), 42);
    bridge.OnFSCommand("Vosca_Eval", "this is not a script");
    // Command names match in any letter case. For a script that does not parse, the line before
    // the last trace line carries the error, so at least one more line follows it.
    EXPECT_NE(g_trace[g_trace.size() - 2].find("error"), std::string::npos) << g_trace[g_trace.size() - 2];

    // After Vosca_Quit the next command starts with empty globals.
    bridge.OnFSCommand("Vosca_Quit", "");
    EXPECT_EQ(bridge.Interpreter(), nullptr);
    // A second quit with no interpreter must do no harm, and the eval after it gets a new
    // interpreter in which answer from before is gone.
    bridge.OnFSCommand("Vosca_Quit", "");
    bridge.OnFSCommand("Vosca_Eval", "var other = 1;");
    EXPECT_EQ(Global(bridge, "answer"), -1);
    EXPECT_EQ(Global(bridge, "other"), 1);

    // Only true and false, in any letter case, switch full screen; 1, yes and an empty argument
    // make no host call, leaving two recorded values.
    for (const char* argument : {"TRUE", "false", "1", "yes", ""}) bridge.OnFSCommand("fullscreen", argument);
    EXPECT_EQ(host.fullScreen, (std::vector<bool>{true, false}));
    bridge.OnFSCommand("QUIT", "");
    EXPECT_EQ(host.closes, 1);
    bridge.OnFSCommand("unknown", "");
    // An unknown name does nothing, and the handled commands leave the nesting count back at 0.
    EXPECT_EQ(bridge.Nesting(), 0);
}

TEST_F(BridgeTest, ARemoteMovieMayNotRunSourceFilesOrPrograms) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string marker = std::string(folder) + "bridge-exec-marker.txt";
    // Deleted first so that a marker left by an earlier run cannot decide the final check.
    DeleteFileA(marker.c_str());
    CScriptBridge bridge(host, nullptr);
    host.remote = true;
    // With a remote movie loaded, eval, file and exec are each refused with one trace line
    // starting with Refused, and no interpreter is created.
    bridge.OnFSCommand("Vosca_Eval", "var ran = 1;");
    bridge.OnFSCommand("Vosca_File", "whatever.vcs");
    bridge.OnFSCommand("exec", ("cmd.exe /c echo ran> \"" + marker + "\"").c_str());
    EXPECT_EQ(bridge.Interpreter(), nullptr);
    ASSERT_EQ(g_trace.size(), 3u);
    for (const std::string& line : g_trace) EXPECT_EQ(line.find("Refused"), 0u) << line;
    // quit and fullscreen stay.
    bridge.OnFSCommand("fullscreen", "true");
    bridge.OnFSCommand("quit", "");
    // Full screen and quit still reach the host while the movie is remote.
    EXPECT_EQ(host.fullScreen.size(), 1u);
    EXPECT_EQ(host.closes, 1);

    host.remote = false;
    // The same eval runs once the movie is local, so the earlier refusal came from the remote
    // check and not from the script.
    bridge.OnFSCommand("Vosca_Eval", "var ran = 1;");
    EXPECT_EQ(Global(bridge, "ran"), 1);
    // Gives any program that exec might have started time to write the marker before its absence
    // is checked.
    Sleep(200);
    EXPECT_EQ(GetFileAttributesA(marker.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(BridgeTest, ANestedQuitWaitsForTheOutermostCommand) {
    CScriptBridge bridge(host, nullptr);
    bridge.OnFSCommand("Vosca_Eval", "var kept = 5;");
    JsInterp* running = bridge.Interpreter();
    int32_t nestingInside = 0;
    // A command arriving while another is handled (as when a script pumps
    // messages): the interpreter stays until the outer command returns.
    host.onFullScreen = [&] {
        // Nesting is 1 while the outer fullscreen command is being handled.
        nestingInside = bridge.Nesting();
        // The quit is only noted here: the same interpreter stays and still runs the eval below.
        // It is dropped once the outer command returns, leaving no interpreter and nesting 0.
        bridge.OnFSCommand("Vosca_Quit", "");
        EXPECT_EQ(bridge.Interpreter(), running);
        bridge.OnFSCommand("Vosca_Eval", "kept = kept + 1;");
    };
    bridge.OnFSCommand("fullscreen", "true");
    EXPECT_EQ(nestingInside, 1);
    EXPECT_EQ(bridge.Interpreter(), nullptr);
    EXPECT_EQ(bridge.Nesting(), 0);
}

TEST_F(BridgeTest, StartupScriptMissingMeansGoOn) {
    CScriptBridge bridge(host, nullptr);
    // With no startup script, RunStartupScript reports true so start-up goes on, and no
    // interpreter is created; the close-pending flag simply holds whatever was last set.
    EXPECT_TRUE(bridge.RunStartupScript());
    EXPECT_EQ(bridge.Interpreter(), nullptr);
    bridge.SetClosePending(true);
    EXPECT_TRUE(bridge.IsClosePending());
    bridge.SetClosePending(false);
    EXPECT_FALSE(bridge.IsClosePending());
}

// The environment variable's value for the duration of a scope.
class CScopedVariable {
public:
    CScopedVariable(const char* name, const char* value) : m_name(name) {
        char old[MAX_PATH];
        DWORD length = GetEnvironmentVariableA(name, old, MAX_PATH);
        // A variable that is empty, or whose value does not fit in MAX_PATH, counts as absent, so
        // the destructor removes it rather than restoring a value.
        m_had = length > 0 && length < MAX_PATH;
        if (m_had) m_old.assign(old, length);
        SetEnvironmentVariableA(name, value);
    }
    // Passing nullptr removes the variable. m_name is kept only as a pointer, so the name given
    // must outlive the object.
    ~CScopedVariable() { SetEnvironmentVariableA(m_name, m_had ? m_old.c_str() : nullptr); }

private:
    const char* m_name;
    bool m_had;
    std::string m_old;
};

std::string TempBase() {
    char temp[MAX_PATH];
    // GetTempPathA ends its path with a backslash, so callers append a bare folder name.
    GetTempPathA(MAX_PATH, temp);
    return temp;
}

// TMP wins over TEMP. With TMP unset, TEMP's forward slash comes back as a backslash. A
// 300-character TMP is passed over for TEMP, and with neither variable set the Windows folder is
// used.
TEST(RunFolder, UnderTmpThenTempThenTheWindowsFolder) {
    std::string base = TempBase() + "run-folder-test";
    CreateDirectoryA(base.c_str(), nullptr);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string slashed = base + "/", tooLong(300, 'x');
    struct Case {
        const char* tmp;
        const char* temp;
        std::string under;
    } cases[] = {
        {base.c_str(), "C:\\elsewhere", base + "\\"},
        {nullptr, slashed.c_str(), base + "\\"},
        {tooLong.c_str(), base.c_str(), base + "\\"},
        {nullptr, nullptr, std::string(windows) + "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.under);
        // Both variables are set for this row, or removed when null, and restored when the row
        // ends.
        CScopedVariable tmp("TMP", c.tmp), temp("TEMP", c.temp);
        std::string folder = CreateRunFolderPath();
        // Each run folder adds 39 characters to its parent: a name opening with '{' plus a closing
        // backslash.
        ASSERT_EQ(folder.size(), c.under.size() + 39);
        EXPECT_EQ(folder.compare(0, c.under.size(), c.under), 0) << folder;
        EXPECT_EQ(folder[c.under.size()], '{');
        EXPECT_EQ(folder.back(), '\\');
        // The folder exists on disk after the call, and DeleteTree must remove it before the next
        // row.
        EXPECT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
        DeleteTree(folder);
        EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    RemoveDirectoryA(base.c_str());
}

TEST(RunFolder, DeleteTreeTakesEverythingInsideAndNothingElse) {
    std::string base = TempBase() + "delete-tree-test";
    std::string keep = TempBase() + "delete-tree-kept";
    CreateDirectoryA(keep.c_str(), nullptr);
    std::string kept = keep + "\\kept.txt";
    CloseHandle(CreateFileA(kept.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA((base + "\\sub").c_str(), nullptr);
    CreateDirectoryA((base + "\\sub\\deeper").c_str(), nullptr);
    for (const char* file : {"\\a.txt", "\\sub\\b.txt", "\\sub\\deeper\\c.txt"})
        CloseHandle(CreateFileA((base + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // A read-only file must still be deleted.
    SetFileAttributesA((base + "\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // A link inside the tree goes; the folder it names stays with its files.
    bool linked = CreateSymbolicLinkA((base + "\\link").c_str(), keep.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
    DeleteTree(base);
    EXPECT_EQ(GetFileAttributesA(base.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(kept.c_str()), INVALID_FILE_ATTRIBUTES) << (linked ? "linked" : "no link made");
    // An empty path deletes nothing (not the current drive's root).
    DeleteTree("");
    EXPECT_NE(GetFileAttributesA(kept.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileA(kept.c_str());
    RemoveDirectoryA(keep.c_str());
}

}  // namespace
