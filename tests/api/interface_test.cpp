// The js_* interface: options, evaluation of texts and files, compiling,
// variables, values and the global eval.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api_test_support.h"
#include "compiler/driver.h"
#include "engine/symbols.h"
#include "engine/vm.h"
#include "tests/support/test_support.h"

using namespace api_test;

namespace {

// writeScratch writes the text to a scratch path and returns that path for the test to run and
// later remove.
class InterfaceTest : public InterpTest {
 protected:
  JsValue result()
  {
    JsValue value;
    js_result(interp_, &value);
    return value;
  }
  std::string writeScratch(const std::string &name, const std::string &text)
  {
    std::string path = scratchPath(name);
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
  }
};

// Defined in a source compiled as C; it runs scripts through the C header and returns the result
// and an error text.
extern "C" int c_host_evaluates(int *result, char *error, size_t error_size);

// Passes when the C host gets 42 from a script and the compiler's text for an expression that does
// not compile, ending in CR LF.
TEST(CHost, HeaderCompilesAsCAndRunsScripts)
{
  int result = 0;
  char error[256] = {};
  EXPECT_EQ(c_host_evaluates(&result, error, sizeof error), 1);
  EXPECT_EQ(result, 42);
  EXPECT_STREQ(error, "error: line 0: syntax error: invalid expression\r\n");
}

// The options are first filled with 0xAB, so a field left unset by js_init_default_options would
// show. Creating with null options and with these defaults must give byte-identical options;
// warn_undefined is on because the default flags include 0x200.
TEST(Options, DefaultsAndNullOptionsAgree)
{
  JsInterpOptions defaults;
  memset(&defaults, 0xAB, sizeof defaults);
  js_init_default_options(&defaults);
  EXPECT_EQ(defaults.stack_size, 2048u);
  EXPECT_EQ(defaults.reserved_4, 2u);
  EXPECT_EQ(defaults.compiler_pointer, nullptr);
  EXPECT_EQ(defaults.flags, 0x58200u);
  EXPECT_EQ(defaults.hook, nullptr);
  EXPECT_EQ(defaults.hook_data, 0u);
  EXPECT_EQ(defaults.reserved_40, 0u);
  EXPECT_EQ(defaults.reserved_44, 0xFFFFFFFFu);
  for (uint8_t byte : defaults.reserved_16)
    EXPECT_EQ(byte, 0);

  JsInterp *from_null = js_create_interp(nullptr);
  JsInterp *from_defaults = js_create_interp(&defaults);
  ASSERT_NE(from_null, nullptr);
  ASSERT_NE(from_defaults, nullptr);
  JsInterpOptions a, b;
  js_get_options(from_null, &a);
  js_get_options(from_defaults, &b);
  EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(from_null->vm->warn_undefined, 1);
  EXPECT_EQ(from_null->vm->stack_size, 2048u);
  js_destroy_interp(from_null);
  js_destroy_interp(from_defaults);
}

// Setting flags replaces the defaults, so 0x200 is cleared and warn_undefined becomes 0; the stack
// size passes through to the machine as given.
TEST(Options, FlagsReachTheCompilerAndTheMachine)
{
  JsInterpOptions options;
  js_init_default_options(&options);
  options.flags = JS_OPTION_DEBUG_INFO | JS_OPTION_WARN_SEMICOLON;
  options.stack_size = 300;
  JsInterp *interp = js_create_interp(&options);
  ASSERT_NE(interp, nullptr);
  EXPECT_EQ(interp->vm->warn_undefined, 0);
  EXPECT_EQ(interp->vm->stack_size, 300u);
  uint32_t compiler = js_compile_flags_from_options(interp->vm->compiler_flags, interp->vm->options_field);
  EXPECT_EQ(compiler & (COMPILE_DEBUG_INFO | COMPILE_WARN_SEMICOLON),
            (uint32_t)(COMPILE_DEBUG_INFO | COMPILE_WARN_SEMICOLON));

  // a semicolon warning shows in the error text of a compilation
  EXPECT_EQ(js_compile_data_to_byte_code(interp, "a = 1", 5, nullptr, nullptr), 1);
  EXPECT_NE(std::string(js_error_message(interp)).find("missing ;"), std::string::npos)
      << js_error_message(interp);

  // Options changed after creation through js_set_options reach the machine: the hook and its data
  // are copied in.
  auto hook = [](int32_t, uint32_t) { return 0; };
  options.hook = hook;
  options.hook_data = 9;
  js_set_options(interp, &options);
  EXPECT_EQ(interp->vm->hook, (JsHookRoutine)hook);
  EXPECT_EQ(interp->vm->hook_data, 9u);
  js_destroy_interp(interp);
}

// The hook gets an event and hook_data; for event 2 it returns 3, and a nonzero return stops the
// script with "hook break 3". The loop makes many strings so that the event occurs during the run.
TEST(Options, HookStopsTheScriptAfterACollection)
{
  JsInterpOptions options;
  js_init_default_options(&options);
  options.hook = [](int32_t event, uint32_t data) { return event == 2 ? (int)data : 0; };
  options.hook_data = 3;
  JsInterp *interp = js_create_interp(&options);
  ASSERT_NE(interp, nullptr);
  EXPECT_EQ(js_eval(interp, "for (i = 0; i < 1000000; i++) s = 'text ' + i;"), 0);
  // compiled without line information: the text has no file and line
  EXPECT_EQ(std::string(js_error_message(interp)), "hook break 3");
  js_destroy_interp(interp);
}

TEST(Options, UndefinedVariableWarningFollowsFlag0x200)
{
  // Static so the trace lambda captures nothing; the warning for an undefined variable goes
  // through trace.
  static int warnings;
  for (uint32_t flags : {0x58200u, 0x58000u}) {
    JsInterpOptions options;
    js_init_default_options(&options);
    options.flags = flags;
    JsInterp *interp = js_create_interp(&options);
    ASSERT_NE(interp, nullptr);
    warnings = 0;
    interp->vm->trace = [](JsVM *, JsValue *) { ++warnings; };
    EXPECT_EQ(js_eval(interp, "y = neverDefined;"), 1);
    // Flag 0x200 gives one warning for neverDefined, no flag gives none; the script succeeds
    // either way.
    EXPECT_EQ(warnings, flags & 0x200 ? 1 : 0) << std::hex << flags;
    js_destroy_interp(interp);
  }
}

TEST(Options, LineInformationNamesSourceAndLineOfRunTimeErrors)
{
  // f calls itself with no end, so the run fails with a stack overflow.
  const char source[] = "function f(n) {\n  return f(n + 1);\n}\nf(0);";
  struct Case {
    uint32_t flags;
    const char *text;
  };
  // without line information the image's debug section is empty, which
  // counts as none: the text has no file and line
  for (const Case &c : {Case{0x58200u | JS_OPTION_DEBUG_INFO, "string(1) : stack overflow"},
                        Case{0x58200u, "stack overflow"}}) {
    JsInterpOptions options;
    js_init_default_options(&options);
    options.flags = c.flags;
    JsInterp *interp = js_create_interp(&options);
    ASSERT_NE(interp, nullptr);
    EXPECT_EQ(js_eval(interp, source), 0);
    EXPECT_STREQ(js_error_message(interp), c.text);
    js_destroy_interp(interp);
  }
}

// Stack size 1 makes creation answer null rather than an interpreter.
TEST(Options, UnusableStackSizeFailsCleanly)
{
  JsInterpOptions options;
  js_init_default_options(&options);
  options.stack_size = 1;
  EXPECT_EQ(js_create_interp(&options), nullptr);
}

// js_eval_data compiles only the length given: the first 6 bytes, "1 + 2;", so the garbage after
// them is never read.
TEST_F(InterfaceTest, EvalYieldsTheUnitsValue)
{
  ASSERT_EQ(js_eval(interp_, "6 * 7;"), 1) << error();
  EXPECT_EQ(result().tag, VT_INTEGER);
  EXPECT_EQ(result().u.integer, 42);
  EXPECT_STREQ(js_error_message(interp_), "");
  const char data[] = "1 + 2;garbage";
  ASSERT_EQ(js_eval_data(interp_, data, 6), 1) << error();
  EXPECT_EQ(result().u.integer, 3);
}

// A compile failure answers 0 and keeps the result of the last successful run, 5.
TEST_F(InterfaceTest, TextThatDoesNotCompileLeavesTheResultAndTheMessage)
{
  ASSERT_EQ(js_eval(interp_, "5;"), 1);
  EXPECT_EQ(js_eval(interp_, "a = ;"), 0);
  EXPECT_EQ(error(), "error: line 0: syntax error: invalid expression\r\n");
  EXPECT_EQ(result().u.integer, 5);
}

// The thrown string becomes the error text, and the next evaluation works as usual.
TEST_F(InterfaceTest, RunTimeErrorFailsAndTheInterpreterStaysUsable)
{
  EXPECT_EQ(js_eval(interp_, "throw 'broken';"), 0);
  EXPECT_EQ(error(), "broken");
  EXPECT_EQ(evalText("'still ' + 'here'"), "still here");
}

// Each of the 100 lines lacks a semicolon and warns, so the compiler messages exceed 1024 bytes,
// and the error text keeps their first 1023 bytes.
TEST_F(InterfaceTest, LongCompilerMessagesShowTheirFirst1023Bytes)
{
  JsInterpOptions options;
  js_get_options(interp_, &options);
  options.flags |= JS_OPTION_WARN_SEMICOLON;
  js_set_options(interp_, &options);
  std::string source;
  for (int i = 0; i < 100; ++i)
    source += "a = " + std::to_string(i) + "\n";
  ASSERT_EQ(js_compile_data_to_byte_code(interp_, source.data(), (uint32_t)source.size(), nullptr, nullptr), 1);
  std::string whole = js_compile_messages(interp_->vm);
  ASSERT_GE(whole.size(), 1024u);
  EXPECT_EQ(error(), whole.substr(0, 1023));
  EXPECT_EQ(error().rfind("warning: line 0: missing ;\r\n", 0), 0u);

  // a source that cannot be opened is reported even after a full text
  EXPECT_EQ(js_eval_javascript_file(interp_, "no/such/source.vcs"), -1);
  EXPECT_NE(error().find("can't open the script file: no/such/source.vcs\n"), std::string::npos)
      << error();

  // a run clears the text when it starts; a short failure replaces it
  ASSERT_EQ(js_eval(interp_, source.c_str()), 1);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(js_eval(interp_, "a = ;"), 0);
  EXPECT_EQ(error().rfind("error: line 0:", 0), 0u) << error();
}

TEST_F(InterfaceTest, EvalFileChoosesByExtensionThenByContent)
{
  std::vector<uint8_t> image = readFile(vosca_test::fixturePath("api/empty_program.vcb"));
  ASSERT_EQ(image.size(), 72u);

  // ".VCB" in capitals is an image whatever it holds
  std::string fake_image = writeScratch("source.VCB", "1 + 1;");
  EXPECT_EQ(js_eval_file(interp_, fake_image.c_str()), 0);
  EXPECT_NE(error().find("Invalid Vosca Script image"), std::string::npos) << error();

  // another extension with the magic is run as an image
  std::string real_image = scratchPath("image.dat");
  writeFile(real_image, image);
  EXPECT_EQ(js_eval_file(interp_, real_image.c_str()), 1) << error();
  EXPECT_EQ(result().tag, VT_BOOLEAN);

  // so is a file that starts with a "#" line before the magic
  std::string with_line = scratchPath("with_line.run");
  writeFile(with_line, readFile(vosca_test::fixturePath("api/interpreter_line.vcb")));
  EXPECT_EQ(js_eval_file(interp_, with_line.c_str()), 1) << error();
  EXPECT_EQ(result().tag, VT_BOOLEAN);
  remove(with_line.c_str());

  // source text is compiled
  std::string source = writeScratch("script.txt", "20 + 2;");
  EXPECT_EQ(js_eval_file(interp_, source.c_str()), 1) << error();
  EXPECT_EQ(result().u.integer, 22);

  // ".vcs" is source even when it starts like an image: the text up to the
  // first NUL byte is the name VS1b
  std::string source_named = scratchPath("image.vcs");
  writeFile(source_named, image);
  EXPECT_EQ(js_eval_file(interp_, source_named.c_str()), 1) << error();
  EXPECT_EQ(result().tag, VT_UNDEFINED);

  for (const std::string &path : {fake_image, real_image, source, source_named})
    remove(path.c_str());
}

// The return codes differ: the source-file calls and js_eval_file answer -1 for a missing file,
// while the image-file and compile calls answer 0.
TEST_F(InterfaceTest, MissingFilesFailWithTheirTexts)
{
  EXPECT_EQ(js_eval_javascript_file(interp_, "no/such/file.vcs"), -1);
  EXPECT_NE(error().find("can't open the script file: no/such/file.vcs"), std::string::npos);
  EXPECT_EQ(js_execute_byte_code_file(interp_, "no/such/file.vcb"), 0);
  EXPECT_NE(error().find("no/such/file.vcb"), std::string::npos);
  EXPECT_EQ(js_eval_file(interp_, "no/such/file"), -1);
  EXPECT_EQ(js_compile(interp_, "no/such/file.vcs", nullptr, nullptr), 0);
  uint8_t *bytes = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(js_compile_to_byte_code(interp_, "no/such/file.vcs", &bytes, &length), 0);
}

// The image written by js_compile runs with the source's result, and compiling the same source in
// memory yields the same bytes as that file.
TEST_F(InterfaceTest, CompileWritesAnImageThatRunsLikeTheSource)
{
  std::string source = writeScratch("twice.vcs", "function twice(x) { return 2 * x; } twice(21);");
  std::string image = scratchPath("twice.vcb");
  std::string listing = scratchPath("twice.lst");
  ASSERT_EQ(js_compile(interp_, source.c_str(), listing.c_str(), image.c_str()), 1) << error();
  EXPECT_FALSE(readFile(listing).empty());
  ASSERT_EQ(js_execute_byte_code_file(interp_, image.c_str()), 1) << error();
  EXPECT_EQ(result().u.integer, 42);

  uint8_t *bytes = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(js_compile_to_byte_code(interp_, source.c_str(), &bytes, &length), 1);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), readFile(image));
  for (const std::string &path : {source, image, listing})
    remove(path.c_str());
}

// An image that cannot be written fails the compile; a listing that cannot be written fails it
// too, but the image has already been written.
TEST_F(InterfaceTest, CompileFailsWhenAnOutputFileCannotBeWritten)
{
  std::string source = writeScratch("ok.vcs", "1;");
  EXPECT_EQ(js_compile(interp_, source.c_str(), nullptr, "no/such/folder/out.vcb"), 0);
  EXPECT_NE(error().find("can't write the image file: no/such/folder/out.vcb"), std::string::npos)
      << error();

  // the image is still written beside a listing that cannot be
  std::string image = scratchPath("ok.vcb");
  EXPECT_EQ(js_compile(interp_, source.c_str(), "no/such/folder/out.lst", image.c_str()), 0);
  EXPECT_NE(error().find("can't write the listing file: no/such/folder/out.lst"),
            std::string::npos)
      << error();
  EXPECT_FALSE(readFile(image).empty());
  for (const std::string &path : {source, image})
    remove(path.c_str());
}

TEST_F(InterfaceTest, AFolderIsNoScriptFile)
{
  // the current folder opens for reading on some systems; it must not run
  // as an empty script
  EXPECT_EQ(js_eval_javascript_file(interp_, "."), -1);
  EXPECT_NE(error().find("can't open the script file: ."), std::string::npos) << error();
}

// The image is copied before the second compilation, and the copy is what runs. The failed
// compilation at the end answers 0.
TEST_F(InterfaceTest, CompiledDataRunsAsAnImage)
{
  const char text[] = "'com' + 'piled';";
  uint8_t *image = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(js_compile_data_to_byte_code(interp_, text, (uint32_t)strlen(text), &image, &length), 1);
  std::vector<uint8_t> copy(image, image + length);
  EXPECT_EQ(js_compile_data_to_byte_code(interp_, text, (uint32_t)strlen(text), nullptr, nullptr), 1);
  ASSERT_EQ(js_execute_byte_code(interp_, copy.data(), (uint32_t)copy.size()), 1) << error();
  EXPECT_EQ(valueText(interp_, result()), "compiled");
  EXPECT_EQ(js_compile_data_to_byte_code(interp_, "a = ;", 5, &image, &length), 0);
}

// js_set_var and js_get_var share the globals with scripts in both directions.
TEST_F(InterfaceTest, VariablesValuesAndNames)
{
  JsValue value = js_integer(12);
  js_set_var(interp_, "twelve", &value);
  EXPECT_EQ(evalText("twelve + 1"), "13");
  eval("made = 'by script';");
  JsValue made;
  js_get_var(interp_, "made", &made);
  EXPECT_EQ(valueText(interp_, made), "by script");

  JsValue never;
  js_get_var(interp_, "neverAssigned", &never);
  EXPECT_EQ(never.tag, VT_UNDEFINED);
  // Reading a name that was never assigned still enters it in the symbol table; 13 is the length
  // of "neverAssigned".
  EXPECT_GE(js_find_symbol(interp_->vm, "neverAssigned", 13), 0) << "the name is interned";

  JsValue text;
  // The length 7 counts the NUL in the middle, which stays part of the string.
  js_type_make_string(interp_, &text, "abc\0def", 7);
  ASSERT_EQ(text.tag, VT_STRING);
  EXPECT_EQ(text.u.string->length, 7u);
  js_set_var(interp_, "text", &text);
  EXPECT_EQ(evalText("typeof text"), "string");

  JsValue array;
  js_type_make_array(interp_, &array, 4);
  ASSERT_EQ(array.tag, VT_ARRAY);
  EXPECT_EQ(array.u.array->length, 4u);
  js_set_var(interp_, "array", &array);
  EXPECT_EQ(evalText("array[3] = 1; typeof array"), "object");
}

// A string whose block a longer string continued in place is handed to the
// host with a NUL at its end, as hosts read texts up to it.
TEST_F(InterfaceTest, StringsHandedToTheHostEndAtTheirLength)
{
  // s is extended in place by "5e1". If prefix were not cut at its own length, its bytes would
  // read "12345e1", and strtod would give 123450 instead of 1234.
  ASSERT_EQ(js_eval(interp_, "var s = ['1234'].join(''); prefix = s; s += '5e1'; prefix;"), 1)
      << error();
  JsValue value = result();
  ASSERT_EQ(value.tag, VT_STRING);
  EXPECT_STREQ(value.u.string->bytes, "1234");
  EXPECT_EQ(std::strtod(value.u.string->bytes, nullptr), 1234.0);

  // Two appends to the joined block; kept must still measure 3 bytes with strlen while s holds all
  // nine.
  ASSERT_EQ(js_eval(interp_, "s = ['abc'].join(''); kept = s; s += 'def'; s += 'ghi';"), 1)
      << error();
  JsValue kept, longer;
  js_get_var(interp_, "kept", &kept);
  js_get_var(interp_, "s", &longer);
  ASSERT_EQ(kept.tag, VT_STRING);
  EXPECT_EQ(std::strlen(kept.u.string->bytes), 3u);
  EXPECT_STREQ(kept.u.string->bytes, "abc");
  EXPECT_STREQ(longer.u.string->bytes, "abcdefghi");
  EXPECT_EQ(evalText("kept + '|' + s"), "abc|abcdefghi");
}

// eval returns a value that is not a string as it is, and undefined with no argument; a function
// defined in the evaluated text stays defined afterwards, as sq(5) shows.
TEST_F(InterfaceTest, GlobalEval)
{
  EXPECT_EQ(evalText("eval(5)"), "5");
  EXPECT_EQ(evalText("typeof eval()"), "undefined");
  EXPECT_EQ(evalText("eval('3 * 4;')"), "12");
  EXPECT_EQ(evalText("eval('function sq(x) { return x * x; }'); sq(5)"), "25");
  // an error inside stays inside: the caller's try does not see it
  EXPECT_EQ(evalText("r = 'none'; try { eval('throw 1;'); } catch (e) { r = 'caught'; } r"), "none");
  // An eval whose text throws yields undefined to its caller.
  EXPECT_EQ(evalText("typeof eval('throw 1;')"), "undefined");
}

}  // namespace
