// What the file, folder, stream and drive classes leave on the system,
// checked with the Win32 API after scripts ran through the interpreter
// interface: bytes written, files truncated, times set, trees copied, handles
// released, the drive list. What
// scripts see of the classes is tested by the script suites of
// tests/host/scripts. Every test works in a fresh folder under the temporary
// directory (tests/host/host_test.h).
#include <windows.h>

#include <string>

#include "engine/heap.h"
#include "tests/host/host_test.h"
#include "tests/support/test_support.h"

namespace {

// ---- Stream -------------------------------------------------------------

TEST_F(HostTest, StreamCreatesMissingFileAndKeepsExistingContents)
{
  run("var s = new Stream(dir + '\\\\new.bin'); s.close();");
  EXPECT_EQ(readFile("new.bin"), "");
  writeFile("old.bin", "hello");
  EXPECT_EQ(run("s = Stream(dir + '\\\\old.bin'); r = s.read(2147483647); s.close(); r"), "hello");
  EXPECT_EQ(readFile("old.bin"), "hello");
  // a name with a space and a non-ASCII ANSI byte
  run("s = new Stream(dir + '\\\\caf\xe9 au lait.bin'); s.write('ok'); s.close(); s.close();");
  EXPECT_EQ(readFile("caf\xe9 au lait.bin"), "ok");
}

TEST_F(HostTest, StreamWritesTheBinaryEncoding)
{
  struct Case {
    const char *arguments;
    std::string bytes;
  } cases[] = {
    {"1", std::string("\x01\0\0\0", 4)},
    {"true", std::string("\x01\0\0\0", 4)},
    {"false", std::string("\0\0\0\0", 4)},
    {"-2", std::string("\xfe\xff\xff\xff", 4)},
    {"1.5", std::string("\0\0\0\0\0\0\xf8\x3f", 8)},
    {"'ab', 2", std::string("ab\x02\0\0\0", 6)},
    {"null, undefined, [1], 'x'", "x"},
  };
  for (const Case &c : cases) {
    DeleteFileA(path("enc.bin").c_str());
    run(std::string("var s = new Stream(dir + '\\\\enc.bin'); s.write(") + c.arguments +
        "); s.close();");
    EXPECT_EQ(readFile("enc.bin"), c.bytes) << c.arguments;
  }
  DeleteFileA(path("enc.bin").c_str());
  run("s = new Stream(dir + '\\\\enc.bin'); s.writeLine('a', 3); s.writeLine(); s.close();");
  EXPECT_EQ(readFile("enc.bin"), std::string("a\x03\0\0\0\r\n\r\n", 9));
}

// Setting a shorter length truncates the file.
TEST_F(HostTest, StreamLengthTruncatesTheFile)
{
  writeFile("cut.bin", "0123456789");
  run("var s = new Stream(dir + '\\\\cut.bin'); s.length = 99; s.length = 3.7; s.close();");
  EXPECT_EQ(readFile("cut.bin"), "012");
}

// Writing after reading (and reading after writing) reaches the file.
TEST_F(HostTest, StreamFlushesAndSwitchesDirection)
{
  run("var s = new Stream(dir + '\\\\mix.bin'); s.write('abcdef'); s.length;"
      "s.pos = 0; s.get(); s.put(88); s.get(); s.write('YZ'); s.flush(); s.close();");
  EXPECT_EQ(readFile("mix.bin"), "aXcYZf");
}

// A file another handle holds without sharing gives null instead of a
// stand-in stream that would lose what the script writes; nothing is made
// for the other unopenable paths (tests/host/scripts/stream.vcs).
TEST_F(HostTest, StreamRefusesAFileItCannotOpen)
{
  writeFile("locked.bin", "keep");
  HANDLE lock = CreateFileA(path("locked.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_EQ(run("var p = dir + '\\\\locked.bin'; (Stream(p) === null) + ',' + (new Stream(p) === null)"),
            "true,true");
  CloseHandle(lock);
  EXPECT_EQ(readFile("locked.bin"), "keep");
  run("Stream('a' + String.fromCharCode(0) + 'b');");
  EXPECT_FALSE(exists("a"));
}

// The handle of a dropped stream is closed by the collector or, at the
// latest, when the interpreter is destroyed, so the file can be deleted.
TEST_F(HostTest, DroppedStreamReleasesItsFile)
{
  run("var s = new Stream(dir + '\\\\held.bin'); s.write('x'); s = null;");
  js_collect(interp_->vm);
  EXPECT_TRUE(DeleteFileA(path("held.bin").c_str()));
  run("var t = new Stream(dir + '\\\\held2.bin'); t.write('y');");
  js_destroy_interp(interp_);
  interp_ = nullptr;
  EXPECT_EQ(readFile("held2.bin"), "y");
  EXPECT_TRUE(DeleteFileA(path("held2.bin").c_str()));
}

// ---- File and Folder ----------------------------------------------------

TEST_F(HostTest, EntryForMissingPathCreatesFolder)
{
  EXPECT_EQ(run("new File(dir + '\\\\made here').type"), "1");
  EXPECT_TRUE(isDirectory("made here"));
  run("File('a' + String.fromCharCode(0) + 'b');");
  EXPECT_FALSE(exists("a"));
}

TEST_F(HostTest, TimesReachTheFile)
{
  writeFile("t.txt", "hello");
  // 2001-09-09 01:46:40 UTC
  run("var f = new File(dir + '\\\\t.txt'); f.dateLastModified = 1000000000000;");
  HANDLE file = CreateFileA(path("t.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME created, accessed, written;
  GetFileTime(file, &created, &accessed, &written);
  CloseHandle(file);
  uint64_t ticks = ((uint64_t)written.dwHighDateTime << 32) | written.dwLowDateTime;
  EXPECT_EQ(ticks, (1000000000000ull + 11644473600000ull) * 10000);
  run("f.attributes = 1;");
  EXPECT_TRUE(GetFileAttributesA(path("t.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  run("f.attributes = 0.0;");
  EXPECT_FALSE(GetFileAttributesA(path("t.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(HostTest, CopyMoveRenameAndRemove)
{
  writeFile("src.txt", "data");
  run("var f = new File(dir + '\\\\src.txt'); f.copy(dir + '\\\\dup.txt');"
      "f.copy(dir + '\\\\none\\\\x.txt'); f.move(dir + '\\\\moved.txt');");
  EXPECT_EQ(readFile("dup.txt"), "data");
  EXPECT_EQ(readFile("moved.txt"), "data");
  EXPECT_FALSE(exists("src.txt"));
  EXPECT_FALSE(exists("none"));
  // a failed move keeps the source
  run("var m = new File(dir + '\\\\moved.txt'); m.move(dir + '\\\\none\\\\y.txt'); m.move();");
  EXPECT_EQ(readFile("moved.txt"), "data");
  run("m.name = 'renamed.txt';");
  EXPECT_EQ(readFile("renamed.txt"), "data");
  EXPECT_FALSE(exists("moved.txt"));
  // renaming onto an existing file fails and changes nothing
  run("m.name = 'dup.txt';");
  EXPECT_EQ(readFile("dup.txt"), "data");
  EXPECT_EQ(readFile("renamed.txt"), "data");
  ASSERT_TRUE(CreateDirectoryA(path("full").c_str(), nullptr));
  writeFile("full\\x", "");
  run("m.remove(); new Folder(dir + '\\\\full').remove();");
  EXPECT_FALSE(exists("renamed.txt"));
  EXPECT_TRUE(exists("full\\x"));
  run("new Folder(dir + '\\\\full\\\\empty').remove();");
  EXPECT_FALSE(exists("full\\empty"));
}

TEST_F(HostTest, CopiesFolderTrees)
{
  ASSERT_TRUE(CreateDirectoryA(path("src").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(path("src\\inner").c_str(), nullptr));
  writeFile("src\\a.txt", "A");
  writeFile("src\\inner\\b.txt", "B");
  EXPECT_EQ(run("var s = new Folder(dir + '\\\\src'); s.copy(dir + '\\\\dst')"), "true");
  EXPECT_EQ(readFile("dst\\a.txt"), "A");
  EXPECT_EQ(readFile("dst\\inner\\b.txt"), "B");
  // into itself or its own subtree: refused before anything is made
  run("s.copy(s.path); s.copy(s.path + '\\\\inner\\\\again'); s.copy(dir + '/SRC/x');"
      "s.move(s.path + '\\\\inner\\\\moved');");
  EXPECT_FALSE(exists("src\\inner\\again"));
  EXPECT_FALSE(exists("src\\x"));
  EXPECT_FALSE(exists("src\\inner\\moved"));
  EXPECT_EQ(readFile("src\\inner\\b.txt"), "B");
  // a sibling whose name starts with the source's is not inside it
  run("s.copy(dir + '\\\\src2');");
  EXPECT_EQ(readFile("src2\\inner\\b.txt"), "B");
  // the short alias of the source is the source too
  run("var alias = new Folder(dir + '\\\\a long source name'); new File(alias.path + '\\\\f');"
      "alias.copy(alias.shortPath + '\\\\f\\\\deeper');");
  EXPECT_FALSE(exists("a long source name\\f\\deeper"));
}

// ---- Drive --------------------------------------------------------------

// The drive list is the system's: one root per bit of the logical drive mask.
TEST_F(HostTest, DriveListIsTheSystemsDrives)
{
  DWORD mask = GetLogicalDrives();
  std::string drives;
  for (int bit = 0; bit < 26; ++bit)
    if (mask & (1u << bit))
      drives += std::string(drives.empty() ? "" : ",") + (char)('A' + bit) + ":\\";
  EXPECT_EQ(run("Drive.drives.join()"), drives);
  EXPECT_EQ(run("new Drive(dir).drives.join()"), drives);
  char absent = 0;
  for (int bit = 25; bit >= 0 && !absent; --bit)
    if (!(mask & (1u << bit)))
      absent = (char)('A' + bit);
  ASSERT_NE(absent, 0);
  EXPECT_EQ(run(std::string("Drive('") + absent + ":') === null"), "true");
}

// ---- a script run by the command-line tool ------------------------------

// The tool's path as this process names it: a Unix path is on wine's Z:.
std::string toolPath()
{
  std::string tool = VOSCA_TOOL;
  return tool[0] == '/' ? "Z:" + tool : tool;
}

TEST_F(HostTest, ToolRunsFileScriptInFolder)
{
  std::string command = "\"" + toolPath() + "\" \"" + vosca_test::fixturePath("host/files.vcs") + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                             dir_.c_str(), &startup, &process))
      << command;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 99;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(status, 0u);
  std::string written = std::string("first line\r\nsecond\x07\0\0\0", 22);
  EXPECT_EQ(readFile("stream.txt"), written);
  EXPECT_EQ(readFile("tree\\sub\\copy.txt"), written);
  EXPECT_FALSE(exists("tree\\sub\\again"));
  EXPECT_EQ(readFile("tree copy\\sub\\renamed.txt"), written);
  EXPECT_FALSE(exists("tree copy\\sub\\copy.txt"));
  EXPECT_FALSE(exists("no such folder"));
}

}  // namespace
