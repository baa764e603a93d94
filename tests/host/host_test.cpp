/*
 * Implements the host test fixture. SetUp makes a uniquely named folder under the temporary
 * directory, keeps its long path in dir_ and creates an interpreter whose global `dir` holds that
 * path. TearDown destroys the interpreter before deleting the folder tree. run evaluates a script
 * and converts its result to text with a second script. The file helpers resolve names against
 * dir_ and call the Win32 API directly.
 */
#include "tests/host/host_test.h"

#include <stdio.h>
#include <windows.h>

#include "engine/value.h"

namespace {

// Deletes depth-first, because RemoveDirectoryA removes only an empty folder; failures are
// ignored.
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
      // Clearing the attributes first lets read-only entries be deleted too.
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

}  // namespace

std::string uniqueName(const char *prefix)
{
  char unique[96];
  // For example, prefix vosca-host in process 1234 at tick 5678 gives vosca-host-1234-5678.
  snprintf(unique, sizeof unique, "%s-%lu-%lu", prefix, (unsigned long)GetCurrentProcessId(),
           (unsigned long)GetTickCount());
  return unique;
}

void HostTest::SetUp()
{
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  // the long form, as the classes report paths
  std::string made = std::string(temp) + uniqueName("vosca-host");
  ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
  char full[MAX_PATH];
  // GetLongPathNameA needs the folder to exist, so it comes after CreateDirectoryA.
  ASSERT_GT(GetLongPathNameA(made.c_str(), full, MAX_PATH), 0u);
  dir_ = full;
  newInterp();
}

void HostTest::TearDown()
{
  // Destroying the interpreter first releases the file handles it still holds, so removeTree can
  // delete those files.
  if (interp_)
    js_destroy_interp(interp_);
  interp_ = nullptr;
  removeTree(dir_);
}

void HostTest::newInterp()
{
  if (interp_)
    js_destroy_interp(interp_);
  interp_ = js_create_interp(nullptr);
  ASSERT_NE(interp_, nullptr);
  JsValue text;
  js_type_make_string(interp_, &text, dir_.data(), (uint32_t)dir_.size());
  js_set_var(interp_, "dir", &text);
}

std::string HostTest::run(const std::string &script)
{
  // A failed evaluation is reported without stopping the test; the result is still read.
  EXPECT_EQ(js_eval(interp_, script.c_str()), 1) << script << "\n" << js_error_message(interp_);
  JsValue value;
  js_result(interp_, &value);
  js_set_var(interp_, "__shown", &value);
  // The concatenation in script gives exactly the text a script would see.
  EXPECT_EQ(js_eval(interp_, "__shown = '' + __shown;"), 1) << js_error_message(interp_);
  JsValue text;
  js_get_var(interp_, "__shown", &text);
  return text.tag == VT_STRING ? std::string(text.u.string->bytes, text.u.string->length)
                               : "<not a string>";
}

void HostTest::writeFile(const std::string &name, const std::string &bytes)
{
  HANDLE file = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  DWORD written = 0;
  WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(file);
}

std::string HostTest::readFile(const std::string &name)
{
  // Sharing read and write lets this read a file a script stream still holds open.
  HANDLE file = CreateFileA(path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return "<missing>";
  // One ReadFile of up to 65536 bytes; the string is then shrunk to the count actually read.
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ReadFile(file, &bytes[0], (DWORD)bytes.size(), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

bool HostTest::exists(const std::string &name) const
{
  return GetFileAttributesA(path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool HostTest::isDirectory(const std::string &name) const
{
  DWORD attributes = GetFileAttributesA(path(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
