// Shell, Shortcut, URLShortcut and SysInfo against wine's own components:
// verbs of a file type registered here starting a recording program, links
// and Internet shortcuts as bytes on disk, started processes and their
// windows, the hot-key and version texts. What scripts see otherwise is in
// tests/host/scripts/shell.vcs, shortcut.vcs, urlshortcut.vcs and
// sysinfo.vcs.
#include <windows.h>
#include <shellapi.h>

#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/vosca.h"
#include "host/shortcut.h"
#include "host/sysinfo.h"
#include "tests/host/host_test.h"
#include "tests/support/test_support.h"

namespace {

const std::string &recorder()
{
  static const std::string path = vosca_test::windowsPath(VOSCA_RECORD_COMMAND);
  return path;
}

std::string lower(std::string text)
{
  for (char &c : text)
    c = (char)tolower((unsigned char)c);
  return text;
}

// A script string literal of a text.
std::string literal(const std::string &text)
{
  std::string out = "\"";
  for (char c : text)
    out += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

struct HotKeyCase {
  const char *text;
  uint16_t hotKey;
};

TEST(HotKeyText, TextsGiveTheKeyAndModifiersOrNothing)
{
  const uint16_t ctrl = 2 << 8, shift = 1 << 8, alt = 4 << 8, extended = 8 << 8;
  const std::string longName = "ctrl+" + std::string(10000, 'z');
  const HotKeyCase cases[] = {
    {"ctrl+alt+f5", ctrl | alt | VK_F5},
    {"CTRL+SHIFT+home", ctrl | shift | extended | VK_HOME},
    {"alt+ins", alt | extended | VK_INSERT},
    {"Shift+End", shift | extended | VK_END},
    {"alt+num 7", alt | VK_NUMPAD7},
    {"ctrl+F12", ctrl | VK_F12},
    {"shift+x", shift | 'X'},
    {"ctrl+7", ctrl | '7'},
    {"ctrl+unknown name", ctrl | 'U'},    // any other text: its first character
    {"ctrl+home+b", ctrl | 'B'},          // a later key replaces the earlier, flag and all
    {"ctrl+a+f2", ctrl | VK_F2},
    {longName.c_str(), ctrl | 'Z'},
    {"f5", 0},                            // no modifier: nothing stored
    {"CTRL+SHIFT+ALT", 0},                // no key
    {"", 0},
    {"+", 0},
    {"CTRL++", 0},
    {"++ctrl+", 0},
  };
  for (const HotKeyCase &c : cases)
    EXPECT_EQ(js_hot_key_from_text(c.text), c.hotKey) << c.text;
}

TEST(HotKeyText, ModifiersInOrderThenTheSystemsKeyName)
{
  char text[160];
  js_hot_key_text(0, text, sizeof text);
  EXPECT_STREQ(text, "None");
  js_hot_key_text((uint16_t)(7 << 8), text, sizeof text);
  EXPECT_STREQ(text, "CTRL+SHIFT+ALT");

  char f5[129] = "";
  ASSERT_GT(GetKeyNameTextA((LONG)(MapVirtualKeyA(VK_F5, MAPVK_VK_TO_VSC) << 16), f5, 128), 0);
  js_hot_key_text((uint16_t)((6 << 8) | VK_F5), text, sizeof text);
  EXPECT_EQ(std::string(text), std::string("CTRL+ALT+") + f5);
  // the extended flag names the key of the extended scan code
  char home[129] = "";
  GetKeyNameTextA((LONG)((MapVirtualKeyA(VK_HOME, MAPVK_VK_TO_VSC) << 16) | (1L << 24)), home, 128);
  js_hot_key_text((uint16_t)((0x0B << 8) | VK_HOME), text, sizeof text);
  EXPECT_EQ(std::string(text), std::string("CTRL+SHIFT+") + home);
  // a tiny buffer is cut, never overrun
  char small[6];
  js_hot_key_text((uint16_t)((7 << 8) | VK_F5), small, sizeof small);
  EXPECT_STREQ(small, "CTRL+");
}

struct VersionCase {
  uint32_t platform, major, minor, build;
  const char *servicePack;
  const char *text;
};

TEST(VersionText, FamilyNumbersAndServicePack)
{
  const VersionCase cases[] = {
    {0, 3, 10, 0, "", "Windows 32s 3.10.0000 "},
    {1, 4, 0, 0x040003B6, "", "Windows 95 4.00.0950 "},
    {1, 4, 10, 0x040A08AE, " A ", "Windows 98 4.10.2222  A "},
    {1, 4, 90, 0x045A0BB8, "", "Windows ME 4.90.3000 "},
    {2, 4, 0, 1381, "Service Pack 6", "Windows NT 4.00.1381 Service Pack 6"},
    {2, 3, 51, 1057, "", "Windows NT 3.51.1057 "},
    {2, 5, 0, 2195, "Service Pack 4", "Windows 2000 5.00.2195 Service Pack 4"},
    {2, 5, 1, 2600, "Service Pack 1", "Windows XP 5.01.2600 Service Pack 1"},
    {2, 5, 2, 3790, "", " 5.02.3790 "},
    {2, 6, 1, 7601, "Service Pack 1", " 6.01.7601 Service Pack 1"},
    {2, 10, 0, 0x00014A61, "", " 10.00.19041 "},
  };
  for (const VersionCase &c : cases) {
    char text[200];
    js_windows_version_text(c.platform, c.major, c.minor, c.build, c.servicePack, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

class ShellTest : public HostTest {
 protected:
  void SetUp() override
  {
    HostTest::SetUp();
    extension_ = "." + uniqueName("voscatest");
    type_ = "VoscaTest.Document." + uniqueName("t");
  }
  void TearDown() override
  {
    HostTest::TearDown();
    RegDeleteTreeA(HKEY_CLASSES_ROOT, extension_.c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, extension_.c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, type_.c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, type_.c_str());
  }

  void setClassesValue(const std::string &key, const std::string &value)
  {
    HKEY made;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &made, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(made, nullptr, 0, REG_SZ, (const BYTE *)value.c_str(),
                   (DWORD)value.size() + 1);
    RegCloseKey(made);
  }

  // A file type whose verbs start the recorder with the verb and document.
  void registerType(const char *const *verbs, int count)
  {
    setClassesValue(extension_, type_);
    for (int i = 0; i < count; ++i)
      setClassesValue(type_ + "\\shell\\" + verbs[i] + "\\command",
                      "\"" + recorder() + "\" " + verbs[i] + " \"%1\"");
  }

  // What the recorder wrote for a verb, waiting up to 15 s for it.
  std::string recorded(const std::string &document, const char *verb)
  {
    std::string name = document + "." + verb;
    for (int i = 0; i < 300 && !exists(name); ++i)
      Sleep(50);
    Sleep(100);  // the recorder may still be writing
    return readFile(name);
  }

  std::string extension_, type_;
};

TEST_F(ShellTest, VerbsStartTheProgramTheFileTypeNames)
{
  const char *const verbs[] = {"open", "print", "explore"};
  registerType(verbs, 3);
  std::string document = "doc" + extension_;
  writeFile(document, "text");
  for (const char *verb : verbs) {
    run("Shell." + std::string(verb) + "(" + literal(path(document)) + ")");
    std::string line = recorded(document, verb);
    EXPECT_NE(lower(line).find(lower(recorder())), std::string::npos) << verb << ": " << line;
    EXPECT_NE(line.find(std::string(verb) + " \"" + path(document) + "\""), std::string::npos)
        << line;
  }
  // arguments of other kinds start nothing
  EXPECT_EQ(run("Shell.open(42)"), "undefined");
}

TEST_F(ShellTest, FindExecutableGivesTheAssociatedProgramOrFalse)
{
  const char *const verbs[] = {"open"};
  registerType(verbs, 1);
  writeFile("doc" + extension_, "text");
  std::string found = run("Shell.findExecutable(" + literal(path("doc" + extension_)) + ")");
  char longForm[MAX_PATH] = "";
  GetLongPathNameA(found.c_str(), longForm, MAX_PATH);
  EXPECT_EQ(lower(longForm), lower(recorder()));
  writeFile("other.voscaunknown", "text");
  EXPECT_EQ(run("Shell.findExecutable(" + literal(path("other.voscaunknown")) + ")"), "false");
  EXPECT_EQ(run("Shell.findExecutable(1)"), "undefined");
}

TEST_F(ShellTest, RunGivesNullForAProgramWithoutWindowAndTheSystemTextOnFailure)
{
  EXPECT_EQ(run("Shell.run('cmd.exe /c exit') === null"), "true");
  EXPECT_EQ(run("Shell.run('no-such-program-vosca.exe') === null"), "true");
  char expected[512];
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), expected,
                 sizeof expected, nullptr);
  // the failed call leaves its text for the host to read
  ASSERT_EQ(js_eval(interp_, "Shell.run('no-such-program-vosca.exe');"), 1);
  EXPECT_STREQ(js_error_message(interp_), expected);
  EXPECT_EQ(run("Shell.run() === null"), "true");
  EXPECT_EQ(run("Shell.runAndWait(3)"), "undefined");
}

int answered;

LRESULT CALLBACK answering_procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
  if (message == WM_APP + 7) {
    ++answered;
    return 42;
  }
  return DefWindowProcA(window, message, w, l);
}

// The window of a started program, another process closed by the test:
// wine's notepad, and a program of the test placed and sized where the
// script asked.
TEST_F(ShellTest, RunGivesTheFirstWindowOfTheStartedProgram)
{
  auto started = [&](const std::string &call) {
    std::string handle = run("var w = " + call + "; w === null ? 'none' : w.handle");
    return handle == "none" ? nullptr : (HWND)(INT_PTR)atoi(handle.c_str());
  };
  auto close = [](HWND window) {
    PostMessageA(window, WM_CLOSE, 0, 0);
    for (int i = 0; i < 200 && IsWindow(window); ++i)
      Sleep(50);
    return !IsWindow(window);
  };
  HWND notepad = started("Shell.run('notepad.exe')");
  ASSERT_TRUE(notepad && IsWindow(notepad));
  char name[64] = "";
  GetClassNameA(notepad, name, sizeof name);
  EXPECT_STREQ(name, "Notepad");
  EXPECT_EQ(run("w.className"), "Notepad");
  DWORD process = 0;
  GetWindowThreadProcessId(notepad, &process);
  EXPECT_NE(process, GetCurrentProcessId());
  EXPECT_TRUE(close(notepad));

  HWND placed = started("Shell.run(" + literal("\"" + recorder() + "\" window") + ", 1, 50, 60, 300, 200)");
  ASSERT_TRUE(placed && IsWindow(placed));
  RECT rect;
  GetWindowRect(placed, &rect);
  EXPECT_EQ(rect.left, 50);
  EXPECT_EQ(rect.top, 60);
  EXPECT_EQ(rect.right - rect.left, 300);
  EXPECT_EQ(rect.bottom - rect.top, 200);
  EXPECT_TRUE(close(placed));
}

// The thread running runAndWait keeps answering its windows: the started
// program sends a message to a window of that thread and ends only when it
// is answered.
TEST_F(ShellTest, RunAndWaitAnswersTheThreadsWindowsWhileItWaits)
{
  answered = 0;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = answering_procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "VoscaRunAndWaitTest";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("VoscaRunAndWaitTest", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  std::string command = "\"" + recorder() + "\" send " + std::to_string((INT_PTR)window);
  DWORD started = GetTickCount();
  EXPECT_EQ(run("Shell.runAndWait(" + literal(command) + ")"), "undefined");
  EXPECT_EQ(answered, 1);
  EXPECT_LT(GetTickCount() - started, 9000u) << "the program waited for its answer";
  DestroyWindow(window);
}

TEST_F(ShellTest, LinkFilesHoldWhatTheScriptSet)
{
  std::string link = path("written.lnk");
  run("var l = new Shortcut(" + literal(link) + "); l.targetPath = 'C:\\\\windows\\\\notepad.exe';"
      "l.arguments = 'first second'; l.description = 'made by a test'; l.windowStyle = 3;"
      "l.save();");
  std::string bytes = readFile("written.lnk");
  ASSERT_GE(bytes.size(), 76u);
  // header size 0x4C and the shell link class id 00021401-0000-0000-C000-000000000046
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\0\0\0", 4));
  EXPECT_EQ(bytes.substr(4, 16),
            std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
  EXPECT_EQ(bytes[0x3C], 3) << "the show command";
  // texts are kept in either encoding a link may use
  auto holds = [&](const std::string &text) {
    std::string wide;
    for (char c : text)
      wide += std::string(1, c) + '\0';
    return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
  };
  EXPECT_TRUE(holds("first second"));
  EXPECT_TRUE(holds("made by a test"));
  // a file that is no link leaves the link empty
  writeFile("broken.lnk", std::string(300, '\x4C'));
  EXPECT_EQ(run("var b = new Shortcut(" + literal(path("broken.lnk")) + "); b.arguments + ',' + "
                "b.hotKey"),
            ",None");
}

TEST_F(ShellTest, InternetShortcutFilesHoldTheUrl)
{
  run("var u = new URLShortcut(" + literal(path("site.url")) + ");"
      "u.url = 'http://127.0.0.1/page'; u.save();");
  std::string bytes = readFile("site.url");
  EXPECT_NE(bytes.find("[InternetShortcut]"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("URL=http://127.0.0.1/page"), std::string::npos) << bytes;
}

TEST_F(ShellTest, SysInfoAnswersAsTheSystemDoes)
{
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_TRUE(GetVersionExA(&info));
#pragma GCC diagnostic pop
  char version[200];
  js_windows_version_text(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                          info.dwBuildNumber, info.szCSDVersion, version, sizeof version);
  EXPECT_EQ(run("SysInfo.version"), version);

  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(run("SysInfo.computerName"), name);
  RECT area;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
  EXPECT_EQ(run("[SysInfo.workareaLeft, SysInfo.workareaTop, SysInfo.workareaRight, "
                "SysInfo.workareaBottom].join()"),
            std::to_string(area.left) + "," + std::to_string(area.top) + "," +
                std::to_string(area.right) + "," + std::to_string(area.bottom));
  MEMORYSTATUS memory = {};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);
  SIZE_T total = memory.dwTotalPhys > 0xFFFFFFFFu ? 0xFFFFFFFFu : memory.dwTotalPhys;
  EXPECT_EQ(run("SysInfo.totalPhysMemory"), std::to_string((int32_t)(uint32_t)total));
  // the clock takes about half a second at the process's own priority
  DWORD priority = GetPriorityClass(GetCurrentProcess());
  double mhz = atof(run("SysInfo.cpuSpeed").c_str());
  EXPECT_GT(mhz, 100.0);
  EXPECT_LT(mhz, 20000.0);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), priority);
}

}  // namespace

namespace {

// Presses Yes on the first dialog of this process that appears within 15 s;
// what it found is in `seen`.
struct DialogAnswerer {
  std::thread thread;
  std::atomic<bool> seen{false}, stop{false};

  void start()
  {
    thread = std::thread([this] {
      for (int i = 0; i < 300 && !seen && !stop; ++i) {
        Sleep(50);
        EnumWindows(answer, (LPARAM)this);
      }
    });
  }
  static BOOL CALLBACK answer(HWND window, LPARAM self)
  {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    if (process != GetCurrentProcessId() || strcmp(name, "#32770") != 0 || !IsWindowVisible(window))
      return TRUE;
    reinterpret_cast<DialogAnswerer *>(self)->seen = true;
    PostMessageA(window, WM_COMMAND, IDYES, 0);
    return FALSE;
  }
  ~DialogAnswerer()
  {
    stop = true;
    if (thread.joinable())
      thread.join();
  }
};

// Under wine the recycle bin is the Unix user's trash: this test runs only
// from the ctest entry that points HOME and XDG_DATA_HOME into a folder of
// its own, never at the trash of the user running the tests.
TEST_F(ShellTest, EmptyRecycleBinAsksThenEmptiesTheBin)
{
  char trash[MAX_PATH] = "";
  ASSERT_GT(GetEnvironmentVariableA("VOSCA_TEST_TRASH", trash, MAX_PATH), 0u)
      << "run from the recycle-bin ctest entry";
  // wine keeps the bin in the freedesktop.org trash folders, made here
  std::string bin = std::string("Z:") + trash;
  for (char &c : bin)
    if (c == '/')
      c = '\\';
  for (const char *folder : {"", "\\Trash", "\\Trash\\files", "\\Trash\\info"})
    CreateDirectoryA((bin + folder).c_str(), nullptr);
  writeFile("thrown away.txt", "bytes");
  std::string from = path("thrown away.txt") + std::string(1, '\0');
  SHFILEOPSTRUCTA operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  ASSERT_EQ(SHFileOperationA(&operation), 0);
  std::string binned = bin + "\\Trash\\files\\thrown away.txt";
  ASSERT_NE(GetFileAttributesA(binned.c_str()), INVALID_FILE_ATTRIBUTES) << binned;

  DialogAnswerer answerer;
  answerer.start();
  EXPECT_EQ(run("Shell.emptyRecycleBin()"), "undefined");
  EXPECT_TRUE(answerer.seen) << "the shell asked before emptying the bin";
  EXPECT_EQ(GetFileAttributesA(binned.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ShellTest, WallpaperIsStoredOnlyWhenAsked)
{
  // a 1x1 24-bit bitmap
  std::string bitmap("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0"
                     "\x04\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\xff\0\0\0",
                     58);
  writeFile("paper.bmp", bitmap);
  auto stored = [] {
    char value[MAX_PATH] = "";
    DWORD size = sizeof value;
    RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper", RRF_RT_REG_SZ, nullptr,
                 value, &size);
    return std::string(value);
  };
  std::string before = stored();
  EXPECT_EQ(run("Shell.setDesktopWallpaper(" + literal(path("paper.bmp")) + ", false, false)"),
            "true");
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(run("Shell.setDesktopWallpaper(" + literal(path("paper.bmp")) + ")"), "true");
  EXPECT_EQ(lower(stored()), lower(path("paper.bmp")));
  EXPECT_EQ(run("Shell.setDesktopWallpaper(7)"), "undefined");
  run("Shell.setDesktopWallpaper(" + literal(before) + ")");
}

TEST_F(ShellTest, RecentDocumentsListGainsALink)
{
  writeFile("recent document.txt", "x");
  std::string recent = run("Shell.getSpecialFolder('recent')");
  std::string link = recent + "\\recent document.txt.lnk";
  run("Shell.addToRecentDocs(" + literal(path("recent document.txt")) + ")");
  EXPECT_NE(GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES) << link;
  // wine does not clear the list; the call must still come back
  EXPECT_EQ(run("Shell.clearRecentDocs()"), "undefined");
}

}  // namespace
