/*
 * Runs compiled programs end to end. Each source is compiled by the harness, its image is read
 * back with js_image_read and run on the harness's machine, and the machine's result value is
 * turned into a short string. A table-driven check helper compares those strings and treats an
 * expected "error: " as any runtime failure. Cases cover expressions, functions, loops, labels,
 * switch, try/catch/finally and a call with far more arguments than parameters.
 */
#include <gtest/gtest.h>

#include <string>

#include "compiler/driver.h"
#include "compiler/stream.h"
#include "engine/image.h"
#include "engine/vm.h"
#include "tests/compiler/compiler_harness.h"

namespace {

/* Compiles a text, runs its image on the harness machine and describes the
 * result ("i:3", "b:1", "f:2.5", "u", "n") or the failure ("error: ..."). */
std::string run(CompilerHarness &harness, const std::string &source)
{
  // Each stage labels its own failure ("compile: ", "read: " or "error: "), so a mismatch shows
  // which stage stopped.
  if (!harness.compile(source))
    return "compile: " + harness.messages();
  const char *reason = nullptr;
  JsImage *image = js_image_read(harness.image().data(), harness.image().size(), &reason);
  if (!image)
    return std::string("read: ") + (reason ? reason : "");
  int ok = js_image_run(harness.vm(), image);
  // The image is freed before the result is read; the result is taken from the machine, not from
  // the image.
  js_image_free(image);
  if (!ok)
    return std::string("error: ") + harness.vm()->error;
  const JsValue &result = harness.vm()->result;
  char text[64];
  switch (result.tag) {
  case VT_INTEGER: return "i:" + std::to_string(result.u.integer);
  case VT_BOOLEAN: return "b:" + std::to_string(result.u.boolean);
  case VT_FLOAT:
    // %g drops trailing zeros, so 2.5 prints as "f:2.5".
    snprintf(text, sizeof text, "f:%g", result.u.number);
    return text;
  case VT_UNDEFINED: return "u";
  case VT_NULL: return "n";
  default: return "tag:" + std::to_string(result.tag);
  }
}

struct RunCase {
  const char *source;
  const char *result;
};

class RunTest : public ::testing::Test {
protected:
  CompilerHarness harness;

  void check(const RunCase *cases, size_t count)
  {
    for (size_t i = 0; i < count; i++) {
      std::string result = run(harness, cases[i].source);
      // Only the first seven characters, "error: ", are kept, so any runtime error matches while a
      // compile or read failure does not.
      if (std::string(cases[i].result) == "error: ")
        result = result.substr(0, 7);
      EXPECT_EQ(result, cases[i].result) << "source: " << cases[i].source;
    }
  }
};

TEST_F(RunTest, ExpressionsAndFunctions)
{
  // The result is the value of the last expression statement. "x = 5; x++" gives the old value 5,
  // "var x = 1;" leaves it undefined, and a top-level return ends the program with its value, so
  // "x = 8" never runs.
  const RunCase cases[] = {
    {"1 + 2", "i:3"},
    {"function f(a, b) { return a - b; } f(10, 3)", "i:7"},
    {"function f(a, b) { return b; } f(1)", "u"},
    {"x = 5; x++", "i:5"},
    {"x = 5; x++; x", "i:6"},
    {"a = 1; a += 2; a <<= 2; a", "i:12"},
    {"0 || 5", "i:5"},
    {"1 && 0", "i:0"},
    {"x = 3 < 4; x", "b:1"},
    {"x = 2 > 3 ? 10 : 20; x", "i:20"},
    {"~5", "i:-6"},
    {"!0", "b:1"},
    {"void 1", "u"},
    {"var x = 1;", "u"},
    {"function f() { var t = 4; { var u = t * 2; } return u; } f()", "u"},
    {"function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } f(15)", "i:610"},
    {"function f(a) { a = a * 3; var k = a; return k + 1; } f(2)", "i:7"},
    {"return true;", "b:1"},
    {"x = 7; return x; x = 8;", "i:7"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(RunTest, LoopsLabelsAndSwitch)
{
  // In the while case n adds 1, 3, 4 and 5 for 13: 2 is skipped and 6 breaks. A default placed
  // before case 1 runs only when nothing matches and then falls into case 1, giving 2 and then 12.
  // The string '1' does not match case 1.
  const RunCase cases[] = {
    {"n = 0; for (var i = 0; i < 10; i++) n += i; n", "i:45"},
    {"n = 0; i = 0; while (true) { i++; if (i > 5) break; if (i == 2) continue; n += i; } n", "i:13"},
    {"n = 0; do n++; while (n < 7); n", "i:7"},
    {"n = 0; outer: for (i = 0; i < 3; i++) { for (j = 0; j < 3; j++) { if (j == 1) continue outer; n++; } } n", "i:3"},
    {"n = 0; outer: for (i = 0; i < 3; i++) { for (j = 0; j < 3; j++) { if (i == 1) break outer; n++; } } n", "i:3"},
    {"r = 0; x = 1; switch (x) { default: r = r * 10 + 1; case 1: r = r * 10 + 2; } r", "i:2"},
    {"r = 0; x = 2; switch (x) { default: r = r * 10 + 1; case 1: r = r * 10 + 2; } r", "i:12"},
    {"r = 0; x = 2; switch (x) { case 1: r = 1; break; case 2: r = 2; case 3: r = r + 30; break; case 4: r = 4; } r", "i:32"},
    {"r = 0; x = '1'; switch (x) { case 1: r = 1; break; default: r = 9; } r", "i:9"},
    {"n = 0; for (i = 0; i < 3000; i++) { switch (i) { case 1: continue; default: n++; } } n", "i:2999"},
    {"n = 0; L: { n = 1; break L; n = 2; } n", "i:1"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(RunTest, TryCatchFinally)
{
  // A guarded catch runs only when its "if" holds; otherwise the next clause gets the exception,
  // and a guard that throws also passes on to the next clause (r = 2). Finally runs before the
  // outer catch, giving 5 * 10 + 2 = 52 and 1 * 10 + 3 = 13. With no matching clause the program
  // fails.
  const RunCase cases[] = {
    {"r = 0; try { throw 1; } catch (e if e == 2) { r = 1; } catch (e) { r = r + 10; } r", "i:10"},
    {"r = 0; try { throw 2; } catch (e if e == 2) { r = 1; } catch (e) { r = r + 10; } r", "i:1"},
    {"function bad() { throw 5; } r = 0; try { throw 1; } catch (e if bad()) { r = 1; } catch (e) { r = 2; } r", "i:2"},
    {"r = 0; try { try { throw 1; } catch (e) { throw 2; } finally { r = 5; } } catch (e) { r = r * 10 + e; } r", "i:52"},
    {"r = 0; try { try { throw 3; } finally { r = 1; } } catch (e) { r = r * 10 + e; } r", "i:13"},
    {"r = 0; try { r = 1; } finally { r = r + 1; } r", "i:2"},
    {"r = 0; try { throw 1; } catch (e if e == 2) { r = 1; } r", "error: "},
    {"i = 0; while (1) { try { i++; if (i > 3) break; } finally { f = 1; } } i", "i:4"},
    {"function f() { try { return 1; } finally { g = 2; } } f()", "i:1"},
    // A handler sees what its try body stored in a local before the throw.
    {"function g(v) { throw v; } function f() { var u; try { u = 5; g(u); u = 6; }"
     " catch (e) { return u * 10 + e; } } f()", "i:55"},
    // Leaving a catch clause with break or continue keeps the operand stack balanced.
    {"n = 0; for (i = 0; i < 5000; i++) { try { throw i; } catch (e) { n++; continue; } } n", "i:5000"},
    {"n = 0; while (true) { try { throw 1; } catch (e) { n++; if (n == 4000) break; } } n", "i:4000"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(RunTest, WideCallsKeepTheStackBalanced)
{
  std::string arguments;
  for (int i = 0; i < 300; i++)
    arguments += (i ? ", " : "") + std::to_string(i + 1);
  // f drops 298 of its 300 arguments and returns the second one, 2, so 50 calls sum to 100.
  EXPECT_EQ(run(harness, "function f(a, b) { return b; } n = 0; for (i = 0; i < 50; i++) n += f(" +
                             arguments + "); n"),
            "i:100");
}

}  // namespace
