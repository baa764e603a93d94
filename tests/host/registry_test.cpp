// What RegKey, RegValue and Ini leave in the registry and in profile files,
// and what they read from values and files the Win32 API made: bytes and
// types of values, keys made and removed, the system's message texts, the
// bytes of INI files. What scripts see of the classes is tested by
// tests/host/scripts/regkey.vcs, regvalue.vcs and ini.vcs. Every test works
// in a key of its own under HKCU\Software\Vosca Tests and a folder of its
// own, both removed afterwards.
#include <windows.h>

#include <string>

#include "engine/heap.h"
#include "tests/host/host_test.h"

namespace {

class RegistryTest : public HostTest {
 protected:
  void SetUp() override
  {
    HostTest::SetUp();
    keyPath_ = "Software\\Vosca Tests\\" + uniqueName("registry");
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    std::string script = "var base = 'HKCU\\\\" + escaped(keyPath_) + "';";
    run(script + "var k = RegKey(base);");
  }
  void TearDown() override
  {
    HostTest::TearDown();  // the interpreter first: its keys close
    RegCloseKey(key_);
    RegDeleteTreeA(HKEY_CURRENT_USER, keyPath_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, keyPath_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Vosca Tests");
  }

  static std::string escaped(const std::string &text)
  {
    std::string out;
    for (char c : text)
      out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
  }

  void setValue(const char *name, DWORD type, const std::string &bytes)
  {
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, (const BYTE *)bytes.data(), (DWORD)bytes.size()),
              ERROR_SUCCESS);
  }

  // The type and bytes of a value, type -1 when it is missing.
  std::pair<long, std::string> value(const char *name)
  {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return {-1, ""};
    std::string bytes(size, '\0');
    RegQueryValueExA(key_, name, nullptr, &type, (BYTE *)&bytes[0], &size);
    bytes.resize(size);
    return {(long)type, bytes};
  }

  bool subkeyExists(const std::string &name)
  {
    HKEY sub;
    if (RegOpenKeyExA(key_, name.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS)
      return false;
    RegCloseKey(sub);
    return true;
  }

  // The error text a script left (run() evaluates a second text).
  std::string errorAfter(const std::string &script)
  {
    EXPECT_EQ(js_eval(interp_, script.c_str()), 1) << js_error_message(interp_);
    return js_error_message(interp_);
  }

  static std::string systemText(DWORD code)
  {
    char text[1024];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                                  sizeof text, nullptr);
    return std::string(text, length);
  }

  std::string keyPath_;
  HKEY key_ = nullptr;
};

const std::string B(const char *bytes, size_t length) { return std::string(bytes, length); }

// The data encoding as the registry receives it, and the multi-string
// terminator, which also becomes part of the script's own value.
TEST_F(RegistryTest, WrittenValuesReachTheRegistry)
{
  struct Case {
    const char *setup;
    DWORD type;
    std::string bytes;
  } cases[] = {
    {"v.type = 4; v.data = 1;", REG_DWORD, B("\x01\0\0\0", 4)},
    {"v.type = 4; v.data = -2;", REG_DWORD, B("\xfe\xff\xff\xff", 4)},
    {"v.type = 3; v.data = 1.5;", REG_BINARY, B("\0\0\0\0\0\0\xf8\x3f", 8)},
    {"v.data = 'ab';", REG_SZ, B("ab\0", 3)},
    {"v.type = 2; v.data = '%PATH%';", REG_EXPAND_SZ, B("%PATH%\0", 7)},
    {"v.type = 3; v.data = [1, 'a', null, true, [3], 2.5];", REG_BINARY,
     B("\x01\0\0\0a\0\0\0\0\0\0\0\x04\x40", 14)},
    {"v.type = 3; v.data = 'x'; v.data = null; v.data = true;", REG_BINARY, B("x\0", 2)},
    // fewer than two bytes: two zero bytes more
    {"v.type = 7; v.data = '';", REG_MULTI_SZ, B("\0\0\0", 3)},
    // two non-zero bytes at the end: two more
    {"v.type = 7; v.data = 0x44434241;", REG_MULTI_SZ, B("ABCD\0\0", 6)},
    // one string ended by one zero: one more
    {"v.type = 7; v.data = ['a', 'b'];", REG_MULTI_SZ, B("a\0b\0\0", 5)},
    // otherwise nothing
    {"v.type = 7; v.data = ['a', ''];", REG_MULTI_SZ, B("a\0\0", 3)},
    {"v.type = 7; v.data = 0x41000000;", REG_MULTI_SZ, B("\0\0\0A", 4)},
  };
  for (const Case &c : cases) {
    RegDeleteValueA(key_, "v");
    EXPECT_EQ(run(std::string("var v = new RegValue(); v.name = 'v';") + c.setup + "k.write(v)"),
              "true")
        << c.setup;
    // the registry holds what it holds for these bytes given by the API
    setValue("reference", c.type, c.bytes);
    EXPECT_EQ(value("v"), value("reference")) << c.setup;
    EXPECT_EQ(run("v.type = 3; v.data"), c.bytes) << c.setup;
  }
  // the default value, from a value without a name
  EXPECT_EQ(run("v = new RegValue(); v.data = 'dflt'; k.write(v)"), "true");
  EXPECT_EQ(value(nullptr).second, B("dflt\0", 5));
}

// Values the system holds, read by their type; every scan ends at the end
// of the data.
TEST_F(RegistryTest, ValuesReadByType)
{
  run("function show(x) {"
      "  if (x === undefined) return 'undefined';"
      "  if (typeof x == 'object') return '[' + x.join('|') + ']';"
      "  return typeof x + ':' + x; }");
  struct Case {
    DWORD type;
    std::string bytes;
    std::string shown;
  } cases[] = {
    {REG_NONE, "", "undefined"},
    {REG_NONE, B("a\0b", 3), B("string:a\0b", 10)},
    {REG_BINARY, "xyz", "string:xyz"},
    {REG_LINK, "", "undefined"},
    {REG_SZ, "", "undefined"},
    {REG_SZ, B("ab\0cd", 5), "string:ab"},
    {REG_SZ, "abc", "string:abc"},
    {REG_EXPAND_SZ, B("%X%\0", 4), "string:%X%"},
    {REG_RESOURCE_LIST, B("r\0", 2), "string:r"},
    {REG_DWORD, "", "undefined"},
    {REG_DWORD, "\x01\x02\x03", "undefined"},
    {REG_DWORD, "\x01\x02\x03\x04", "number:67305985"},
    {REG_DWORD, "\xff\xff\xff\xff\x05", "number:-1"},
    {REG_DWORD_BIG_ENDIAN, "\x01\x02\x03\x04", "number:67305985"},
    {REG_MULTI_SZ, "", "undefined"},
    {REG_MULTI_SZ, B("\0\0", 2), "undefined"},
    {REG_MULTI_SZ, B("a\0b\0\0", 5), "[a|b]"},
    {REG_MULTI_SZ, B("a\0bc", 4), "[a|bc]"},
    {REG_MULTI_SZ, B("a\0\0b\0\0", 6), "[a]"},
    {REG_FULL_RESOURCE_DESCRIPTOR, "x", "undefined"},
    {REG_QWORD, B("\x01\0\0\0\0\0\0\0", 8), "undefined"},
  };
  for (const Case &c : cases) {
    setValue("v", c.type, c.bytes);
    std::string label = std::to_string(c.type) + " " + std::to_string(c.bytes.size());
    EXPECT_EQ(run("var g = k.getValue('v'); g.name + ',' + g.type + ',' + show(g.data)"),
              "v," + std::to_string(c.type) + "," + c.shown)
        << label;
    EXPECT_EQ(run("var a = k.getValues(); a.length + ',' + a[0].name + ',' + a[0].type + ',' +"
                  "show(a[0].data)"),
              "1,v," + std::to_string(c.type) + "," + c.shown)
        << label;
    RegDeleteValueA(key_, "v");
  }
}

// Megabytes both ways; a value of no bytes reads as undefined and cannot
// be written.
TEST_F(RegistryTest, LargeAndEmptyValues)
{
  std::string big(4 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = (char)('a' + i % 26);
  setValue("big", REG_BINARY, big);
  EXPECT_EQ(run("var d = k.getValue('big').data; d.length + ',' + d.charAt(4194303)"),
            "4194304," + std::string(1, big.back()));
  EXPECT_EQ(run("k.getValues()[0].data.length"), "4194304");
  run("var v = new RegValue(); v.name = 'made'; var s = 'xyzw';"
      "while (s.length < 4194304) s += s; v.data = s; k.write(v);");
  auto made = value("made");
  EXPECT_EQ(made.first, REG_SZ);
  EXPECT_EQ(made.second.size(), 4194305u);
  EXPECT_EQ(made.second.substr(made.second.size() - 5), B("xyzw\0", 5));

  // the listing's name buffer comes from the longest name the key holds
  std::string longName(1000, 'L');
  setValue(longName.c_str(), REG_SZ, B("long\0", 5));
  EXPECT_EQ(run("var a = k.getValues(), found = '';"
                "for (var i = 0; i < a.length; i++) if (a[i].name.length == 1000) found = a[i].data;"
                "var ln = ''; while (ln.length < 1000) ln += 'L';"
                "a.length + ',' + found + ',' + k.getValue(ln).data"),
            "3,long,long");
  RegDeleteValueA(key_, longName.c_str());

  setValue("empty", REG_BINARY, "");
  EXPECT_EQ(run("var e = k.getValue('empty'); e.type + ',' + e.data"), "3,undefined");
  EXPECT_EQ(run("v = new RegValue(); v.name = 'none'; k.write(v) + ',' + (v.data = [], k.write(v))"),
            "false,false");
  EXPECT_EQ(value("none").first, -1);
}

// A failed call leaves the system's own message text for its code.
TEST_F(RegistryTest, FailuresLeaveTheSystemsMessage)
{
  EXPECT_FALSE(systemText(ERROR_FILE_NOT_FOUND).empty());
  EXPECT_EQ(errorAfter("var r = RegKey(base + '\\\\no such key');"),
            systemText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(run("r === null"), "true");
  EXPECT_EQ(errorAfter("r = k.getValue('none');"), systemText(ERROR_FILE_NOT_FOUND));
  run("k.create('x'); k.create('x\\\\y');");
  // a key with sub-keys stays
  EXPECT_EQ(errorAfter("r = k.deleteKey('x');"), systemText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(run("r"), "false");
  EXPECT_TRUE(subkeyExists("x"));
}

// The seven roots in any case, each alone with a backslash opening the root
// itself as the system does; a root name without a backslash is relative.
TEST_F(RegistryTest, RootNames)
{
  struct Root {
    const char *name;
    HKEY key;
  } roots[] = {
    {"HKCR", HKEY_CLASSES_ROOT}, {"HKCU", HKEY_CURRENT_USER},      {"HKLM", HKEY_LOCAL_MACHINE},
    {"HKU", HKEY_USERS},         {"HKPD", HKEY_PERFORMANCE_DATA}, {"HKCC", HKEY_CURRENT_CONFIG},
    {"HKDD", HKEY_DYN_DATA},
  };
  for (const Root &root : roots) {
    HKEY opened;
    bool opens = RegOpenKeyExA(root.key, "", 0, KEY_READ, &opened) == ERROR_SUCCESS;
    if (opens)
      RegCloseKey(opened);
    std::string upper = root.name, lower, mixed;
    for (size_t i = 0; i < upper.size(); ++i) {
      lower += (char)tolower(upper[i]);
      mixed += i % 2 ? (char)tolower(upper[i]) : upper[i];
    }
    for (const std::string &name : {upper, lower, mixed}) {
      EXPECT_EQ(run("RegKey.open('" + name + "\\\\', 0x20019) !== null"), opens ? "true" : "false")
          << name;
      EXPECT_EQ(run("(RegKey('" + name + "') === null) + ',' + (RegKey.open('" + name +
                    "') === null) + ',' + (RegKey.create('" + name + "') === null) + ',' +"
                    "RegKey.deleteKey('" + name + "')"),
                "true,true,true,false")
          << name;
    }
  }
  EXPECT_EQ(run("RegKey('HKCU\\\\Software') !== null"), "true");
}

// Keys made and removed as the system sees them, with their class.
TEST_F(RegistryTest, KeysMadeAndRemoved)
{
  EXPECT_EQ(run("var c = RegKey.create(base + '\\\\made', 'MyClass'); c.newCreated"), "true");
  HKEY made;
  ASSERT_EQ(RegOpenKeyExA(key_, "made", 0, KEY_READ, &made), ERROR_SUCCESS);
  char text[64];
  DWORD length = sizeof text;
  ASSERT_EQ(RegQueryInfoKeyA(made, text, &length, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(made);
  EXPECT_EQ(std::string(text, length), "MyClass");
  EXPECT_EQ(run("RegKey.create(base + '\\\\made').newCreated + ',' + k.create('plain').className"),
            "false,REG_SZ");
  // names of 255 characters and longer go to the system as they are
  std::string longest(255, 'n'), longer(300, 'm');
  EXPECT_EQ(run("var n = '" + longest + "'; k.create(n) !== null"), "true");
  EXPECT_TRUE(subkeyExists(longest));
  EXPECT_EQ(run("k.create('" + longer + "') !== null"), subkeyExists(longer) ? "true" : "false");
  EXPECT_EQ(run("var names = k.getSubkeyNames(), shown = '';"
                "for (var i = 0; i < names.length; i++) shown += names[i].length + ' '; shown"),
            subkeyExists(longer) ? "4 255 300 5 " : "4 255 5 ");
  EXPECT_EQ(run("k.deleteKey(n) + ',' + RegKey.deleteKey(base + '\\\\made') + ',' + k.deleteKey('made')"),
            "true,true,false");
  EXPECT_FALSE(subkeyExists("made"));
  EXPECT_FALSE(subkeyExists(longest));
  // a zero byte would name another key: nothing is made or removed
  run("k.create('a' + String.fromCharCode(0) + 'b'); k.deleteKey('plain' + String.fromCharCode(0));");
  EXPECT_FALSE(subkeyExists("a"));
  EXPECT_TRUE(subkeyExists("plain"));
}

// The last-write time is the system's, in the time values of Date.
TEST_F(RegistryTest, LastWriteTimeIsTheSystems)
{
  setValue("v", REG_SZ, "x");
  FILETIME written;
  ASSERT_EQ(RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, &written),
            ERROR_SUCCESS);
  uint64_t ticks = (uint64_t)written.dwHighDateTime << 32 | written.dwLowDateTime;
  char expected[64];
  snprintf(expected, sizeof expected, "%.17g", (double)ticks / 10000 - 11644473600000.0);
  EXPECT_EQ(run(std::string("Math.abs(k.lastWriteTime - ") + expected + ") < 0.001"), "true");
}

// A key a script dropped gives its handle back to the system when it is
// collected, and every other when the interpreter goes: the system hands out
// the lowest free handle slot, so a probe lands where the first dropped
// handle was once they are all closed.
TEST_F(RegistryTest, DroppedKeysCloseTheirHandles)
{
  auto probe = [this] {
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key_, "", 0, KEY_READ, &opened), ERROR_SUCCESS);
    RegCloseKey(opened);
    return (uintptr_t)opened;
  };
  uintptr_t free_slot = probe();
  run("var kept = []; for (var i = 0; i < 100; i++) kept[i] = k.clone();");
  js_collect(interp_->vm);
  EXPECT_NE(probe(), free_slot);
  run("kept = null;");
  js_collect(interp_->vm);
  EXPECT_EQ(probe(), free_slot);
  run("kept = []; for (i = 0; i < 100; i++) kept[i] = k.open('');");
  js_destroy_interp(interp_);
  interp_ = nullptr;
  EXPECT_LE(probe(), free_slot);
}

// ---- Ini ------------------------------------------------------------------

TEST_F(RegistryTest, IniWritesTheFile)
{
  run("var ini = new Ini(dir + '\\\\t.ini'); ini.writeString('s', 'k', 'v');"
      "ini.writeString('s', 'n', '42'); ini.writeString('other', 'x', 'y');");
  EXPECT_EQ(readFile("t.ini"), "[s]\r\nk=v\r\nn=42\r\n[other]\r\nx=y\r\n");
  run("ini.writeSection('s', ['a=1', 'b=2']); ini.deleteKey('other', 'x');");
  EXPECT_EQ(readFile("t.ini"), "[s]\r\na=1\r\nb=2\r\n[other]\r\n");
  run("ini.deleteSection('other', 1); ini.deleteSection('s');");
  EXPECT_EQ(readFile("t.ini"), "[other]\r\n");
}

// A line break in a section, key, value or entry would add lines or
// sections: nothing is written.
TEST_F(RegistryTest, IniRefusesLineBreaks)
{
  writeFile("t.ini", "[s]\r\nk=v\r\n");
  run("var ini = new Ini(dir + '\\\\t.ini');"
      "ini.writeString('s', 'k', 'w\\r\\n[evil]');"
      "ini.writeString('s\\n', 'k', 'w'); ini.writeString('s', 'k\\r', 'w');"
      "ini.writeSection('s', ['k=1', 'j=2\\nx']); ini.writeSection('s\\r', ['k=1']);"
      "ini.writeSection('s', [10]); ini.deleteKey('s', 'k\\n'); ini.deleteSection('s\\n');");
  EXPECT_EQ(readFile("t.ini"), "[s]\r\nk=v\r\n");
  EXPECT_EQ(run("ini.getSectionNames().join()"), "s");
}

// Texts around the buffer steps of 1,024 bytes come back whole.
TEST_F(RegistryTest, IniReadsAcrossBufferSteps)
{
  for (size_t length : {1021u, 1022u, 1023u, 1024u, 1025u, 2045u, 2046u, 2047u, 2048u, 3000u}) {
    std::string value(length, 'v'), key(length > 4 ? length - 4 : 1, 'k');
    value.back() = 'Z';
    // a value of `length` bytes; a section of one entry of `length` bytes;
    // section names of `length` bytes in all
    writeFile("t.ini", "[s]\r\nk=" + value + "\r\n[" + key + "]\r\nab\r\n");
    EXPECT_EQ(run("var ini = new Ini(dir + '\\\\t.ini'); ini.getString('s', 'k')"), value) << length;
    EXPECT_EQ(run("var e = ini.getSection('s'); e.length + ',' + e[0]"), "1,k=" + value) << length;
    EXPECT_EQ(run("ini.getSectionNames().join()"), "s," + key) << length;
    run("ini = null;");
  }
}

// A bare name is the file of that name in the Windows directory.
TEST_F(RegistryTest, IniBareNameIsInTheWindowsDirectory)
{
  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  std::string name = uniqueName("vosca-ini") + ".ini";
  std::string full = std::string(windows) + "\\" + name;
  run("new Ini('" + name + "').writeString('s', 'k', 'v');");
  HANDLE file = CreateFileA(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[64];
  DWORD got = 0;
  ReadFile(file, bytes, sizeof bytes, &got, nullptr);
  CloseHandle(file);
  DeleteFileA(full.c_str());
  EXPECT_EQ(std::string(bytes, got), "[s]\r\nk=v\r\n");
}

}  // namespace
