// The resource loaders on a real module under wine: copies, containers,
// lookups in any letter case, failures thrown and reported, extraction.
#include "tests/shell/resource_module.h"

#include "framework/application.h"
#include "shell/packed_resource.h"
#include "shell/resource_loader.h"
#include "shell/wex_exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Byte i is i * 13 + (i >> 7) cut to 8 bits: for i = 200, 2600 + 1 = 2601 is stored as 41. The i
// >> 7 term keeps the 20000 bytes from repeating every 256.
std::vector<uint8_t> Sample() {
    std::vector<uint8_t> bytes(20000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 13 + (i >> 7));
    return bytes;
}

class LoaderTest : public ::testing::Test {
protected:
    // Entries are type, name, bytes; the NORVIK ones are read through kProjectorResourceType, and
    // "$1" holds one zero byte that the tests expect not to unpack.
    void SetUp() override {
        m_folder = MakeTempFolder("loader");
        std::vector<uint8_t> packed = PackBytes(Sample().data(), Sample().size());
        std::vector<uint8_t> corrupt = packed;
        // Flipping bits of byte 20 turns the packed copy into the BAD entry, which must then fail
        // to unpack.
        corrupt[20] ^= 0x55;
        m_module.reset(new CResourceModule(
            m_folder, {{"NORVIK", "ST", packed},
                       {"NORVIK", "ID", {'A', 0, '/', 0, 'B', 0, 0, 0}},
                       {"NORVIK", "BAD", corrupt},
                       {"VOSCA", "INITIALIZE", packed},
                       {"SUPPORT", "$1", {0}}}));
    }
    // The module is released before its folder is removed, so nothing in the folder is still held
    // by it.
    void TearDown() override {
        m_module.reset();
        RemoveTree(m_folder);
    }
    HMODULE Module() const { return m_module->Handle(); }

    std::string m_folder;
    std::unique_ptr<CResourceModule> m_module;
};

// The text of a thrown CWexBaseException, or "" when nothing was thrown.
template <class Action>
std::string ThrownText(Action action) {
    try {
        action();
    } catch (CException* failure) {
        char text[260];
        // Starts at 99 so the check shows GetErrorMessage wrote 0; only CException pointers are
        // caught, and each is deleted after its text is copied.
        unsigned help = 99;
        EXPECT_TRUE(failure->GetErrorMessage(text, sizeof text, &help));
        EXPECT_EQ(help, 0u);
        failure->Delete();
        return text;
    }
    return "";
}

TEST_F(LoaderTest, CopiesAndUnpacks) {
    EXPECT_EQ(LoadResourceCopy("ID", kProjectorResourceType, Module()),
              (std::vector<uint8_t>{'A', 0, '/', 0, 'B', 0, 0, 0}));
    std::vector<uint8_t> raw;
    ASSERT_TRUE(LoadPackedResource("ST", kProjectorResourceType, &raw, Module()));
    EXPECT_EQ(raw, Sample());
    // Names and types are found in any letter case.
    raw.clear();
    // raw was cleared just above, so this comparison holds whether the loader appends to raw or
    // replaces it.
    ASSERT_TRUE(LoadPackedResource("Initialize", "Vosca", &raw, Module()));
    EXPECT_EQ(raw, Sample());
}

// Both misses throw, and their texts must differ, so each message reflects its own failure rather
// than one fixed string.
TEST_F(LoaderTest, FailuresToFindThrowTheSystemText) {
    std::vector<uint8_t> raw;
    std::string missingName = ThrownText([&] { LoadResourceCopy("NONE", kProjectorResourceType, Module()); });
    EXPECT_FALSE(missingName.empty());
    std::string missingType = ThrownText([&] { LoadPackedResource("ST", "NOTYPE", &raw, Module()); });
    EXPECT_FALSE(missingType.empty());
    EXPECT_NE(missingName, missingType);
}

// raw starts non-empty so the failed call can be seen to clear it; both unpack failures return
// false and throw nothing, so ThrownText yields "".
TEST_F(LoaderTest, UnpackFailuresAreReportedNotThrown) {
    std::vector<uint8_t> raw{1};
    EXPECT_EQ(ThrownText([&] { EXPECT_FALSE(LoadPackedResource("$1", kSupportResourceType, &raw, Module())); }), "");
    EXPECT_TRUE(raw.empty());
    EXPECT_EQ(ThrownText([&] { EXPECT_FALSE(LoadPackedResource("BAD", kProjectorResourceType, &raw, Module())); }),
              "");
}

// The file must hold the unpacked bytes; a failed unpack writes no file, while a path in the
// missing folder "no" fails by throwing.
TEST_F(LoaderTest, ExtractsToAFile) {
    std::string path = m_folder + "\\flash.ocx";
    ASSERT_TRUE(ExtractPackedResource("ST", kProjectorResourceType, path, Module()));
    EXPECT_EQ(FileBytes(path), Sample());
    EXPECT_FALSE(ExtractPackedResource("$1", kSupportResourceType, m_folder + "\\MSVCRT.DLL", Module()));
    EXPECT_FALSE(FileExists(m_folder + "\\MSVCRT.DLL"));
    EXPECT_FALSE(ThrownText([&] { ExtractPackedResource("ST", kProjectorResourceType, m_folder + "\\no\\x", Module()); })
                     .empty());
}

TEST(WexException, TextsAndTruncation) {
    // The exception is built right after the last error is set and is expected to carry a
    // non-empty system text.
    SetLastError(ERROR_FILE_NOT_FOUND);
    CWexBaseException system;
    EXPECT_GT(strlen(system.Text()), 0u);
    CZipException zip(-3);
    // Twelve bytes hold 11 characters plus the terminator, hence "The compres".
    char text[12];
    EXPECT_TRUE(zip.GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "The compres");
    CZipException own(std::string(400, 'z'));
    EXPECT_EQ(strlen(own.Text()), 255u);
    CZipException other(-99);
    EXPECT_STREQ(other.Text(), "Compression or uncompression failed");
}

// Watches for the error box of this thread, records its caption and texts
// and presses OK.
struct BoxSeen {
    std::string caption;
    std::string text;
};

// EnumThreadWindows callback: stores the first visible window of the dialog class "#32770" and
// returns FALSE to stop.
BOOL CALLBACK FindBox(HWND window, LPARAM found) {
    char name[32];
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) != "#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// EnumChildWindows callback: appends each child's text plus "|", so a line shows up as "|text|" in
// BoxSeen::text.
BOOL CALLBACK CollectText(HWND child, LPARAM texts) {
    char text[300];
    GetWindowTextA(child, text, sizeof text);
    *reinterpret_cast<std::string*>(texts) += std::string(text) + "|";
    return TRUE;
}

// Runs the action while watching for an error box of this thread.
template <class Action>
BoxSeen WatchForBox(Action action) {
    BoxSeen seen;
    DWORD thread = GetCurrentThreadId();
    std::atomic<bool> done{false};
    // A modal box blocks this thread until dismissed, so a second thread polls its windows every
    // 20 ms, records the first box, posts IDOK to close it and stops.
    std::thread watcher([&] {
        while (!done) {
            HWND box = nullptr;
            EnumThreadWindows(thread, FindBox, LPARAM(&box));
            if (box) {
                char caption[260];
                GetWindowTextA(box, caption, sizeof caption);
                seen.caption = caption;
                EnumChildWindows(box, CollectText, LPARAM(&seen.text));
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(20);
        }
    });
    action();
    // join makes the watcher's writes to seen complete before it is returned; if no box appeared,
    // done ends the polling and the caption stays empty.
    done = true;
    watcher.join();
    return seen;
}

BoxSeen ReportWithWatcher(CException* failure) {
    return WatchForBox([failure] { ReportException(failure); });
}

// No box appears until a main window is set; from then on the caption is that window's title.
TEST(ReportException, ShownOnlyWithAMainWindow) {
    CApplication application;
    EXPECT_EQ(ReportWithWatcher(new CZipException("Bad compressed data length")).caption, "");

    HWND main = CreateWindowA("STATIC", "Projector title", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    application.SetMainWindow(main);
    BoxSeen seen = ReportWithWatcher(new CZipException("Bad compressed data length"));
    EXPECT_EQ(seen.caption, "Projector title");
    EXPECT_NE(seen.text.find("|Bad compressed data length|"), std::string::npos) << seen.text;

    // At most 259 characters reach the box.
    seen = ReportWithWatcher(new CWexBaseException(std::string(255, 'q')));
    EXPECT_NE(seen.text.find(std::string(255, 'q')), std::string::npos);
    application.SetMainWindow(nullptr);
    DestroyWindow(main);
}

// The "$1" unpack fails and returns false either way; only while a main window is set is the
// failure also shown in a box.
TEST_F(LoaderTest, APlaceholderIsReportedOnlyWhileAMainWindowExists) {
    CApplication application;
    std::vector<uint8_t> raw;
    bool loaded = true;
    EXPECT_EQ(WatchForBox([&] { loaded = LoadPackedResource("$1", kSupportResourceType, &raw, Module()); }).caption, "");
    EXPECT_FALSE(loaded);
    HWND main = CreateWindowA("STATIC", "Projector", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                              nullptr);
    application.SetMainWindow(main);
    BoxSeen seen = WatchForBox([&] { loaded = LoadPackedResource("$1", kSupportResourceType, &raw, Module()); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(seen.caption, "Projector");
    EXPECT_NE(seen.text.find("|Bad compressed data length|"), std::string::npos) << seen.text;
    application.SetMainWindow(nullptr);
    DestroyWindow(main);
}

}  // namespace
