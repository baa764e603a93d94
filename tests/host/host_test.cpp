// The file, folder, drive and stream classes, driven by scripts through the
// interpreter interface and checked on disk with the Win32 API. Every test
// works in a fresh folder under the temporary directory.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/heap.h"
#include "engine/vosca.h"
#include "tests/support/test_support.h"

namespace {

void removeTree(const std::string &path)
{
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..")
        continue;
      std::string child = path + "\\" + name;
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        removeTree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    char unique[64];
    snprintf(unique, sizeof unique, "vosca-host-%lu-%lu", (unsigned long)GetCurrentProcessId(),
             (unsigned long)GetTickCount());
    // the long form, as the classes report paths
    std::string made = std::string(temp) + unique;
    ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
    char full[MAX_PATH];
    ASSERT_GT(GetLongPathNameA(made.c_str(), full, MAX_PATH), 0u);
    dir_ = full;
    newInterp();
  }
  void TearDown() override
  {
    if (interp_)
      js_destroy_interp(interp_);
    removeTree(dir_);
  }

  void newInterp()
  {
    if (interp_)
      js_destroy_interp(interp_);
    interp_ = js_create_interp(nullptr);
    ASSERT_NE(interp_, nullptr);
    JsValue text;
    js_type_make_string(interp_, &text, dir_.data(), (uint32_t)dir_.size());
    js_set_var(interp_, "dir", &text);
  }

  // Runs a script and gives its value as a script converts it to a string.
  std::string run(const std::string &script)
  {
    EXPECT_EQ(js_eval(interp_, script.c_str()), 1) << script << "\n" << js_error_message(interp_);
    JsValue value;
    js_result(interp_, &value);
    js_set_var(interp_, "__shown", &value);
    EXPECT_EQ(js_eval(interp_, "__shown = '' + __shown;"), 1) << js_error_message(interp_);
    JsValue text;
    js_get_var(interp_, "__shown", &text);
    return text.tag == VT_STRING ? std::string(text.u.string->bytes, text.u.string->length)
                                 : "<not a string>";
  }

  std::string path(const std::string &name) const { return dir_ + "\\" + name; }

  void writeFile(const std::string &name, const std::string &bytes)
  {
    HANDLE file = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    DWORD written = 0;
    WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(file);
  }

  std::string readFile(const std::string &name)
  {
    HANDLE file = CreateFileA(path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      return "<missing>";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(file, &bytes[0], (DWORD)bytes.size(), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
  }

  bool exists(const std::string &name) const
  {
    return GetFileAttributesA(path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool isDirectory(const std::string &name) const
  {
    DWORD attributes = GetFileAttributesA(path(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::string dir_;
  JsInterp *interp_ = nullptr;
};

// ---- Stream -------------------------------------------------------------

TEST_F(HostTest, StreamCreatesMissingFileAndKeepsExistingContents)
{
  EXPECT_EQ(run("var s = new Stream(dir + '\\\\new.bin'); var r = s.length + ',' + s.pos; s.close(); r"),
            "0,0");
  EXPECT_EQ(readFile("new.bin"), "");
  writeFile("old.bin", "hello");
  EXPECT_EQ(run("s = Stream(dir + '\\\\old.bin'); r = s.pos + ',' + s.read(2147483647); s.close(); r"),
            "0,hello");
  EXPECT_EQ(readFile("old.bin"), "hello");
  EXPECT_EQ(run("'' + Stream + ',' + new Stream()"), "[Object Stream],[Object Stream]");
  // a name with a space and a non-ASCII ANSI byte
  EXPECT_EQ(run("s = new Stream(dir + '\\\\caf\xe9 au lait.bin'); s.write('ok'); s.close(); s.close();"
                "File.exists(dir + '\\\\caf\xe9 au lait.bin')"),
            "true");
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

TEST_F(HostTest, StreamReadsLinesBytesAndBlocks)
{
  writeFile("lines.txt", std::string("a\r\nb\nc", 6));
  EXPECT_EQ(run("var s = new Stream(dir + '\\\\lines.txt'); var r = [];"
                "for (var i = 0; i < 5; i++) r[i] = '<' + s.readLine() + '>'; s.close(); r.join()"),
            "<a>,<b>,<c>,<>,<>");
  writeFile("raw.bin", std::string("x\r\0\ny\r", 6));
  EXPECT_EQ(run("s = new Stream(dir + '\\\\raw.bin'); r = s.readLine(); "
                "var l = r.length + ',' + r.charCodeAt(1) + ',' + r.charCodeAt(2);"
                "l += ',' + s.readLine().length + ',' + s.get() + ',' + s.read(-1).length + ',' + s.read(9).length;"
                "s.pos = 0; l += ',' + s.get() + ',' + s.unget('Q') + ',' + s.read(2);"
                "l += ',' + s.unget(65) + ',' + s.get() + ',' + s.unget('') + ',' + s.unget(); s.close(); l"),
            "3,13,0,2,false,0,0,120,true,Q\r,true,65,false,false");
  // a line longer than the buffer's growth step
  writeFile("long.txt", std::string(1000, 'z') + "\n");
  EXPECT_EQ(run("s = new Stream(dir + '\\\\long.txt'); r = s.readLine().length; s.close(); r"), "1000");
}

TEST_F(HostTest, StreamPositionAndLength)
{
  writeFile("cut.bin", "0123456789");
  EXPECT_EQ(run("var s = new Stream(dir + '\\\\cut.bin'); s.pos = 4; var r = s.get();"
                "s.pos = -1; r += ',' + s.pos; s.pos = 'x'; r += ',' + s.pos;"
                "s.length = 10; r += ',' + s.length; s.length = 99; r += ',' + s.length;"
                "s.length = 3.7; r += ',' + s.length + ',' + s.pos; s.close(); r"),
            "52,5,5,10,10,3,0");
  EXPECT_EQ(readFile("cut.bin"), "012");
}

// A stream reports what it wrote in its length, and reading after writing
// (and writing after reading) sees the file as it is.
TEST_F(HostTest, StreamFlushesForLengthAndSwitchesDirection)
{
  EXPECT_EQ(run("var s = new Stream(dir + '\\\\mix.bin'); s.write('abcdef'); var r = s.length;"
                "s.pos = 0; r += ',' + s.get(); s.put(88); r += ',' + s.get(); s.write('YZ');"
                "s.pos = 0; r += ',' + s.read(10) + ',' + s.flush(); s.close(); r"),
            "6,97,99,aXcYZf,true");
  EXPECT_EQ(readFile("mix.bin"), "aXcYZf");
}

TEST_F(HostTest, StreamWithoutPathUsesTemporaryFile)
{
  EXPECT_EQ(run("var s = new Stream(); s.write('temp'); s.pos = 0; var r = s.read(4) + s.length;"
                "s.close(); r"),
            "temp4");
}

// A path that cannot be opened gives null instead of a stand-in stream that
// would lose what the script writes.
TEST_F(HostTest, StreamRefusesPathsItCannotOpen)
{
  writeFile("locked.bin", "keep");
  HANDLE lock = CreateFileA(path("locked.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  std::string longName(300, 'n');
  EXPECT_EQ(run("var paths = [dir + '\\\\no such folder\\\\x.bin', dir + '\\\\locked.bin',"
                " dir + '\\\\" + longName + "', '', 'a' + String.fromCharCode(0) + 'b'];"
                "var r = ''; for (var i = 0; i < paths.length; i++)"
                " r += (Stream(paths[i]) === null) + ',' + (new Stream(paths[i]) === null) + ';'; r"),
            "true,true;true,true;true,true;true,true;true,true;");
  CloseHandle(lock);
  EXPECT_EQ(readFile("locked.bin"), "keep");
  EXPECT_FALSE(exists("a"));
}

TEST_F(HostTest, ClosedStreamAnswersWithFailureValues)
{
  EXPECT_EQ(run("var s = new Stream(dir + '\\\\c.bin'); s.close(); s.close();"
                "[s.get(), s.read(3), s.readLine(), s.put(1), s.write(1), s.unget(1), s.flush(),"
                " s.pos, s.length].join('|')"),
            "false|||false|undefined|false|false|false|false");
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
  EXPECT_EQ(run("var f = new File(dir + '\\\\made here'); f.type + ',' + f + ',' + Folder"),
            "1,[object Folder],[object Folder]");
  EXPECT_TRUE(isDirectory("made here"));
  writeFile("plain.txt", "12345");
  EXPECT_EQ(run("f = Folder(dir + '\\\\plain.txt'); f.type + ',' + f.size + ',' + f.name + ','"
                " + (f.files === undefined) + ',' + (f.isRootFolder === undefined)"),
            "0,5,plain.txt,true,true");
}

TEST_F(HostTest, PathIsNormalisedToStoredCase)
{
  ASSERT_TRUE(CreateDirectoryA(path("Mixed Case").c_str(), nullptr));
  writeFile("Mixed Case\\Inner File.TXT", "x");
  std::string lower = dir_ + "/mixed case/inner file.txt";
  for (char &c : lower)
    c = c == '\\' ? '/' : c;
  JsValue text;
  js_type_make_string(interp_, &text, lower.data(), (uint32_t)lower.size());
  js_set_var(interp_, "lower", &text);
  EXPECT_EQ(run("var f = new Folder(lower); f.path"), path("Mixed Case\\Inner File.TXT"));
  EXPECT_EQ(run("f = new Folder(lower.substring(0, lower.length - 15) + '/'); "
                "f.path + '|' + f.isRootFolder + '|' + f.name + '|' + f.parentPath"),
            path("Mixed Case") + "|false|Mixed Case|" + dir_);
  // the drive part is kept as given
  std::string lowerRoot = std::string(1, (char)tolower(dir_[0])) + ":\\";
  EXPECT_EQ(run("f = new Folder(dir.substring(0, 1).toLowerCase() + ':/'); "
                "f.path + '|' + f.isRootFolder + '|' + f.drive + '|' + f.type"),
            lowerRoot + "|true|" + lowerRoot.substr(0, 2) + "|1");
}

TEST_F(HostTest, ExistsAndFailureValuesForOddPaths)
{
  writeFile("with space.txt", "a");
  writeFile("caf\xe9.txt", "b");
  std::string longName(300, 'n');
  std::string script = "var long = dir + '\\\\" + longName + "';"
                       "[Folder.exists(dir + '\\\\with space.txt'), File.exists(dir + '\\\\caf\xe9.txt'),"
                       " Folder.exists(dir + '\\\\missing'), Folder.exists(long), Folder.exists(),"
                       " Folder.exists(3), new Folder(long) === null, Folder() === null,"
                       " File(dir + '\\\\no\\\\such\\\\deep') === null,"
                       " File('a' + String.fromCharCode(0) + 'b') === null, Folder.path === undefined,"
                       " new File(dir + '\\\\caf\xe9.txt').size].join()";
  EXPECT_EQ(run(script), "true,true,false,false,false,false,true,true,true,true,true,1");
  EXPECT_FALSE(exists("a"));
  // a name of 200 characters fits; the path grows past the limit only beyond it
  std::string name(200, 'L');
  writeFile(name, "xyz");
  EXPECT_EQ(run("var f = new File(dir + '\\\\" + name + "'); f.size + ',' + f.copy(f.path + '" +
                std::string(80, 'c') + "')"),
            "3,false");
}

TEST_F(HostTest, AttributesSizesAndTimes)
{
  writeFile("t.txt", "hello");
  ASSERT_TRUE(CreateDirectoryA(path("tree").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(path("tree\\sub").c_str(), nullptr));
  writeFile("tree\\a.bin", std::string(100, 'a'));
  writeFile("tree\\sub\\b.bin", std::string(23, 'b'));
  EXPECT_EQ(run("var t = new File(dir + '\\\\tree'); t.size + ',' + (t.attributes & 16)"), "123,16");
  // 2001-09-09 01:46:40 UTC
  EXPECT_EQ(run("var f = new File(dir + '\\\\t.txt'); f.attributes = 1; var r = f.attributes & 1;"
                "f.attributes = 'x'; r += ',' + (f.attributes & 1); f.attributes = 0.0; "
                "r += ',' + (f.attributes & 1);"
                "var t = 1000000000000; f.dateLastModified = t; r += ',' + (f.dateLastModified - t);"
                "f.dateLastAccessed = new Date(t); r += ',' + (f.dateLastAccessed - t);"
                "f.dateCreated = t + 0.9; r += ',' + (f.dateCreated - t);"
                "f.dateCreated = 'x'; r += ',' + (f.dateCreated - t); f.size = 9; r + ',' + f.size"),
            "1,1,0,0,0,0,0,5");
  HANDLE file = CreateFileA(path("t.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME created, accessed, written;
  GetFileTime(file, &created, &accessed, &written);
  CloseHandle(file);
  uint64_t ticks = ((uint64_t)written.dwHighDateTime << 32) | written.dwLowDateTime;
  EXPECT_EQ(ticks, (1000000000000ull + 11644473600000ull) * 10000);
  // a vanished entry gives the failure values
  DeleteFileA(path("t.txt").c_str());
  EXPECT_EQ(run("[f.attributes, f.dateCreated, f.dateLastAccessed, f.dateLastModified, f.size].join()"),
            "-1,NaN,false,false,0");
}

TEST_F(HostTest, ListsFilesAndSubFolders)
{
  ASSERT_TRUE(CreateDirectoryA(path("d1").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(path("d2").c_str(), nullptr));
  writeFile("f1", "");
  writeFile("f2", "");
  EXPECT_EQ(run("var f = new Folder(dir); var s = f.subFolders; s.sort(); var l = f.files; l.sort();"
                "s.join('|') + '#' + l.join('|')"),
            path("d1") + "|" + path("d2") + "#" + path("f1") + "|" + path("f2"));
  EXPECT_EQ(run("var e = new Folder(dir + '\\\\d1'); e.files.length + ',' + e.subFolders.length"),
            "0,0");
}

TEST_F(HostTest, CopyMoveRenameAndRemove)
{
  writeFile("src.txt", "data");
  EXPECT_EQ(run("var f = new File(dir + '\\\\src.txt'); var r = f.copy(dir + '\\\\dup.txt');"
                "r += ',' + f.copy(); r += ',' + f.copy(dir + '\\\\none\\\\x.txt');"
                "r += ',' + f.copy(f.path); r += ',' + f.move(dir + '\\\\moved.txt');"
                "r + ',' + (f.path == dir + '\\\\src.txt')"),
            "true,false,false,false,true,true");
  EXPECT_EQ(readFile("dup.txt"), "data");
  EXPECT_EQ(readFile("moved.txt"), "data");
  EXPECT_FALSE(exists("src.txt"));
  // a failed move keeps the source
  EXPECT_EQ(run("var m = new File(dir + '\\\\moved.txt');"
                "m.move(dir + '\\\\none\\\\y.txt') + ',' + m.move()"),
            "false,false");
  EXPECT_EQ(readFile("moved.txt"), "data");
  EXPECT_EQ(run("m.name = 'renamed.txt'; m.path == dir + '\\\\renamed.txt'"), "true");
  EXPECT_EQ(readFile("renamed.txt"), "data");
  // renaming onto an existing file fails and changes nothing
  EXPECT_EQ(run("m.name = 'dup.txt'; m.name = 5; m.name"), "renamed.txt");
  EXPECT_EQ(readFile("dup.txt"), "data");
  ASSERT_TRUE(CreateDirectoryA(path("full").c_str(), nullptr));
  writeFile("full\\x", "");
  EXPECT_EQ(run("r = m.remove(); r += ',' + m.remove();"
                "r + ',' + new Folder(dir + '\\\\full').remove()"),
            "true,false,false");
  EXPECT_FALSE(exists("renamed.txt"));
  EXPECT_TRUE(exists("full\\x"));
  EXPECT_EQ(run("new Folder(dir + '\\\\full\\\\empty').remove()"), "true");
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
  // the destination already holds the sub-folder: the copy stops there
  EXPECT_EQ(run("s.copy(dir + '\\\\dst')"), "false");
  // into itself or its own subtree: refused before anything is made
  EXPECT_EQ(run("[s.copy(s.path), s.copy(s.path + '\\\\inner\\\\again'), s.copy(dir + '/SRC/x'),"
                " s.move(s.path + '\\\\inner\\\\moved')].join()"),
            "false,false,false,false");
  EXPECT_FALSE(exists("src\\inner\\again"));
  EXPECT_FALSE(exists("src\\x"));
  EXPECT_EQ(readFile("src\\inner\\b.txt"), "B");
  // a sibling whose name starts with the source's is not inside it
  EXPECT_EQ(run("s.copy(dir + '\\\\src2')"), "true");
  EXPECT_EQ(readFile("src2\\inner\\b.txt"), "B");
  // the short alias of the source is the source too
  EXPECT_EQ(run("var alias = new Folder(dir + '\\\\a long source name'); new File(alias.path + '\\\\f');"
                "(alias.shortPath != alias.path) + ',' + alias.copy(alias.shortPath + '\\\\f\\\\deeper')"),
            "true,false");
  EXPECT_FALSE(exists("a long source name\\f\\deeper"));
}

TEST_F(HostTest, ShortNames)
{
  writeFile("a long file name.text", "");
  EXPECT_EQ(run("var f = new File(dir + '\\\\a long file name.text');"
                "var p = f.shortPath; (p.length > 0) + ',' + (f.shortName.length <= 12) + ',' +"
                " File.exists(p) + ',' + (p.substring(p.length - f.shortName.length) == f.shortName)"),
            "true,true,true,true");
}

// ---- Drive --------------------------------------------------------------

TEST_F(HostTest, DriveConstructionAndNames)
{
  std::string letter = dir_.substr(0, 1);
  char absent = 0;
  DWORD mask = GetLogicalDrives();
  for (int bit = 25; bit >= 0 && !absent; --bit)
    if (!(mask & (1u << bit)))
      absent = (char)('A' + bit);
  ASSERT_NE(absent, 0);
  std::string script = std::string("var d = new Drive(dir.substring(0, 2).toLowerCase()); var e = Drive(dir);") +
                       "[d.path, d.rootFolder, d.driveLetter, e.path, d, Drive, Drive('" + letter +
                       "') === null, Drive('" + absent + ":') === null, Drive() === null,"
                       " Drive(3) === null, Drive.path === undefined, Drive.driveLetter === undefined].join('|')";
  EXPECT_EQ(run(script), letter + ":\\|" + letter + ":\\|" + letter + "|" + letter +
                             ":\\|[Object Drive]|[Object Drive]|true|true|true|true|true|true");
  std::string drives;
  for (int bit = 0; bit < 26; ++bit)
    if (mask & (1u << bit))
      drives += std::string(drives.empty() ? "" : ",") + (char)('A' + bit) + ":\\";
  EXPECT_EQ(run("Drive.drives.join()"), drives);
  EXPECT_EQ(run("new Drive(dir).drives.join()"), drives);
}

TEST_F(HostTest, DriveVolumeQueries)
{
  EXPECT_EQ(run("var d = new Drive(dir); [d.isReady, d.totalSize > 0, d.freeSpace > 0,"
                " d.availableSpace > 0, d.availableSpace <= d.totalSize, typeof d.fileSystem,"
                " /^[0-9]+$/.test(d.serialNumber), typeof d.volumeName, d.driveType,"
                " Drive.totalSize > 0].join()"),
            "true,true,true,true,true,string,true,string,fixed,true");
  EXPECT_EQ(run("d.totalSize = 5; d.driveType = 1; d.driveType"), "fixed");
  EXPECT_EQ(run("var root = new Folder(d.path); var used = root.size;"
                " used >= 0 && used <= d.totalSize"),
            "true");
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
