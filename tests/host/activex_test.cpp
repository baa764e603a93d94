// What the automation bridge leaves outside scripts: the system's text in
// the error text when COM fails, and which library register loads. What
// scripts see of ActiveXObject and Enumerator is tested by the script
// suites of tests/host/scripts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "engine/heap.h"
#include "engine/vosca.h"

namespace {

class ActiveXTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    interp_ = js_create_interp(nullptr);
    ASSERT_NE(interp_, nullptr);
  }
  void TearDown() override { js_destroy_interp(interp_); }

  // Runs a script and gives its value as a script converts it to a string.
  std::string run(const std::string &script)
  {
    EXPECT_EQ(js_eval(interp_, ("__shown = '' + (" + script + ");").c_str()), 1)
      << script << "\n" << js_error_message(interp_);
    JsValue text;
    js_get_var(interp_, "__shown", &text);
    return text.tag == VT_STRING ? std::string(text.u.string->bytes, text.u.string->length)
                                 : "<not a string>";
  }
  std::string errorText() { return js_error_message(interp_); }

  JsInterp *interp_ = nullptr;
};

// The automation error the scripting run-time reports for a missing file.
const HRESULT CONTROL_FILE_NOT_FOUND = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 53);

std::string systemText(HRESULT code)
{
  char text[1024];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, (DWORD)code, 0, text, sizeof text, nullptr);
  while (length && (text[length - 1] == '\n' || text[length - 1] == '\r'))
    --length;
  return std::string(text, length);
}

TEST_F(ActiveXTest, FailuresLeaveTheSystemsText)
{
  EXPECT_EQ(run("new ActiveXObject('No.Such.Object') === null"), "true");
  EXPECT_FALSE(errorText().empty());

  // a call that fails gives undefined, the text of its code, and the script goes on
  run("fso = new ActiveXObject('Scripting.FileSystemObject')");
  EXPECT_EQ(run("fso.GetFile('no-such-file.vosca') === undefined"), "true");
  std::string failed = errorText();
  EXPECT_FALSE(failed.empty());
  // the exception's own code, not "Exception occurred"; the text is the
  // code's when the system has none
  std::string own = systemText(CONTROL_FILE_NOT_FOUND);
  EXPECT_TRUE(own.empty() ? failed == "Error 0x800A0035" : failed == own)
    << failed;
}

// Without readable type information an object still wraps, answers no
// member and leaves the reason in the error text.
TEST_F(ActiveXTest, ObjectWithoutTypeInformationWrapsWithNoMembers)
{
  EXPECT_EQ(run("(c = new ActiveXObject('ADODB.Connection')) !== null"), "true");
  EXPECT_FALSE(errorText().empty());
  EXPECT_EQ(run("c.Open === undefined"), "true");
}

// register takes exactly the file named: a bare name is a file of the
// current folder, never one found through the library search order.
TEST_F(ActiveXTest, RegisterLoadsExactlyTheFileNamed)
{
  char system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(temp));

  EXPECT_EQ(run("ActiveXObject.register('scrrun.dll')"), "false");
  EXPECT_FALSE(errorText().empty());
  ASSERT_TRUE(SetCurrentDirectoryA(system));
  EXPECT_EQ(run("ActiveXObject.register('scrrun.dll')"), "true");
  std::string full = std::string(system) + "\\scrrun.dll";
  ASSERT_TRUE(SetCurrentDirectoryA(previous));
  JsValue path;
  js_type_make_string(interp_, &path, full.data(), (uint32_t)full.size());
  js_set_var(interp_, "full", &path);
  EXPECT_EQ(run("new ActiveXObject('Scripting.Dictionary').register(full)"), "true");
  // a library without the entry point
  std::string kernel = std::string(system) + "\\kernel32.dll";
  js_type_make_string(interp_, &path, kernel.data(), (uint32_t)kernel.size());
  js_set_var(interp_, "kernel", &path);
  EXPECT_EQ(run("ActiveXObject.unregister(kernel)"), "false");
  EXPECT_EQ(run("new ActiveXObject('Scripting.Dictionary').Count"), "0");
}

}  // namespace
