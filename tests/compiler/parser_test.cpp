/*
 * Checks the parser's diagnostics and limits by compiling sources through the harness and
 * comparing both the success flag and the full message text. A shared check helper walks tables of
 * source, message and outcome cases under the given compile flags, and the E macro builds the
 * standard syntax-error message for a line. The tables cover syntax errors, accepted forms,
 * optional semicolon warnings, rejected assignment and delete targets, bounded nesting, long flat
 * chains and unterminated input. A second group compiles random mixes of language fragments and
 * every byte value, and requires either an image or an "error: line" message.
 */
#include <gtest/gtest.h>

#include "compiler/driver.h"
#include "tests/compiler/compiler_harness.h"

namespace {

// One compile to check: its source, the exact message text, and whether compile must return true.
// A case may have a message and still compile, as warnings do.
struct DiagnosticCase {
  const char *source;
  const char *messages;   /* "" for a clean compilation */
  bool compiles;
};

class ParserTest : public ::testing::Test {
protected:
  CompilerHarness harness;

  // Both checks use EXPECT, so a failing case lets the later ones run. The tables rely on
  // messages() holding only the latest compile's text, since clean cases expect "".
  void check(const DiagnosticCase *cases, size_t count, uint32_t flags)
  {
    for (size_t i = 0; i < count; i++) {
      const DiagnosticCase &c = cases[i];
      EXPECT_EQ(harness.compile(c.source, flags), c.compiles) << "source: " << c.source;
      EXPECT_EQ(harness.messages(), c.messages) << "source: " << c.source;
    }
  }
};

#define E(line, text) "error: line " #line ": syntax error: " text "\r\n"

TEST_F(ParserTest, SyntaxErrors)
{
  // A newline can stand in for a semicolon but a space cannot, as "a = 1 b = 2" shows. "in" and
  // "instanceof" cannot continue an expression statement, so those cases fail as a missing ";". A
  // function expression is refused as a var initializer and as an argument.
  const DiagnosticCase cases[] = {
    {"a = ;", E(0, "invalid expression"), false},
    {"a = 1 b = 2", "error: line 0: missing ;\r\n", false},
    {"a = 1\nb = 2", "", true},
    {"{ return }", E(0, "invalid return"), false},
    {"var x = function () {}", E(0, "invalid variable initialization"), false},
    {"for (a.b in o) ;", E(0, "illegal identifier"), false},
    {"for (var i, j in o) ;", E(0, "more than one variable declaration"), false},
    {"L\n: x", E(0, "invalid statement"), false},
    {"switch (x) { default: default: }", "error: line 0: more than one switch default\r\n", false},
    {"x in o", "error: line 0: missing ;\r\n", false},
    {"x instanceof C", "error: line 0: missing ;\r\n", false},
    {"f(function () {})", E(0, "invalid expression"), false},
    {"function (a b) {}", E(0, "missing ) after formal parameters"), false},
    {"function f(a,) {}", E(0, "illegal identifier"), false},
    {"function f a", E(0, "missing ( before formal parameters"), false},
    {"function f() x", E(0, "invalid function body"), false},
    {"{ a;", E(0, "missing } after block"), false},
    {"switch (x) { x }", E(0, "missing } after switch block"), false},
    {"switch x", E(0, "missing ( before switch expression"), false},
    {"switch (x", E(0, "missing ) after switch expression"), false},
    {"switch ()", E(0, "invalid switch expression"), false},
    {"switch (x) case", E(0, "missing { before switch body"), false},
    {"switch (x) { case : }", E(0, "invalid case expression"), false},
    {"switch (x) { case 1\n; }", E(1, "missing : after case label"), false},
    {"L: }", E(0, "invalid label"), false},
    {"throw ;", E(0, "invalid throw"), false},
    {"with x", E(0, "missing ( before with-statement object"), false},
    {"with (x", E(0, "missing ) after with-statement object"), false},
    {"with ()", E(0, "invalid with-statement object"), false},
    {"with (x) }", E(0, "invalid with block"), false},
    {"if (x) }", E(0, "invalid statement"), false},
    {"try x(); y();", E(0, "missing catch or finally after try"), false},
    {"try x(); catch e", E(0, "missing ( before catch"), false},
    {"try x(); catch (1)", E(0, "missing identifier in catch"), false},
    {"try x(); catch (e", E(0, "missing ) after catch"), false},
    {"var ;", E(0, "missing variable name"), false},
    {"var a, ;", E(0, "illegal identifier"), false},
    {"if x", E(0, "missing ( before condition"), false},
    {"if (x", E(0, "missing ) after condition"), false},
    {"if ()", E(0, "invalid condition expression"), false},
    {"do x(); until (y)", E(0, "missing while after do-loop body"), false},
    {"for x", E(0, "missing ( after for"), false},
    {"for (a b", E(0, "missing ; after for-loop initializer"), false},
    {"for (];;) ;", E(0, "invalid for-loop initializer or for-in expression"), false},
    {"for (;; x", E(0, "missing ) after for-loop control"), false},
    {"for (; x", E(0, "missing ; after for-loop condition"), false},
    {"for (; ];) ;", E(0, "invalid for-loop condition expression"), false},
    {"for (;; ]) ;", E(0, "invalid for-loop control expression"), false},
    {"a ? b c", E(0, "missing : in conditional expression"), false},
    {"a = [1 2]", E(0, "missing ] after element list"), false},
    {"a[1", E(0, "missing ] in index expression"), false},
    {"o = {a 1}", E(0, "missing : after property id"), false},
    {"o = {1.5: 1}", E(0, "invalid property id"), false},
    {"o = {a: 1 b}", E(0, "missing } after property list"), false},
    {"f(a b)", E(0, "missing ) after argument list"), false},
    {"a.+", E(0, "illegal identifier"), false},
    {"(a", E(0, "invalid expression"), false},
    {"class", E(0, "invalid statement"), false},
    {"}", E(0, "invalid statement"), false},
  };
  check(cases, sizeof cases / sizeof cases[0], 0);
}

TEST_F(ParserTest, AcceptedForms)
{
  // A line break lets a statement end without ";": "return\nx" compiles, and so does "do x();
  // while (y)\nz()", while the same do-loop on one line fails. A leading "#!" line is skipped,
  // catch clauses may carry an "if" guard, and object and array literals may end with a comma.
  const DiagnosticCase cases[] = {
    {"", "", true},
    {"return\nx", "", true},
    {"x\n++y", "", true},
    {"try x(); catch (e if e == 1) y(); catch (e) z();", "", true},
    {"try { } finally { }", "", true},
    {"x = function () { return 1; }", "", true},
    {"o = {a: 1, 'b': 2, 3: 4,}", "", true},
    {"a = [1,,2,]", "", true},
    {"new F; new F(1)(2).x", "", true},
    {"L: for (;;) { continue L; }", "", true},
    {"function f(a, b) { function g() {} return a; }", "", true},
    {"for (var k in o) ; for (k in o) ; for (var i = 0, j; i < 3; i++) ;", "", true},
    {"do x(); while (y) z()", "error: line 0: missing ;\r\n", false},
    {"do x(); while (y)\nz()", "", true},
    {"#!/usr/bin/vosca\nx = 1", "", true},
    {"var a = 1\nf(a)", "", true},
    {"var a, b = 2\nc = a", "", true},
    {"var a = 1 b = 2", "error: line 0: missing ;\r\n", false},
  };
  check(cases, sizeof cases / sizeof cases[0], 0);
}

TEST_F(ParserTest, SemicolonWarnings)
{
  // With COMPILE_WARN_SEMICOLON, a statement ended by a newline, "}" or the end of input gets a
  // warning. For "x\n++y;" the line-1 warning comes before the line-0 one, and warnings still
  // appear ahead of a later error.
  const DiagnosticCase cases[] = {
    {"a = 1", "warning: line 0: missing ;\r\n", true},
    {"a = 1;", "", true},
    {"{ a = 1 }", "warning: line 0: missing ;\r\n", true},
    {"function f() {\nreturn\n1; }", "warning: line 1: missing ;\r\n", true},
    {"x\n++y;", "warning: line 1: missing ;\r\nwarning: line 0: missing ;\r\n", true},
    {"a = 1\nb = ;", "warning: line 0: missing ;\r\n" E(1, "invalid expression"), false},
  };
  check(cases, sizeof cases / sizeof cases[0], COMPILE_WARN_SEMICOLON);
}

TEST_F(ParserTest, NonReferenceTargetsAreRejected)
{
  // Only names, member accesses and index expressions are accepted as targets of assignment, ++,
  // -- and delete. Calls, literals, this and array literals are refused, and the last case puts
  // every accepted form into one clean compile.
  const DiagnosticCase cases[] = {
    {"f() = 1", E(0, "invalid assignment target"), false},
    {"5 = 3", E(0, "invalid assignment target"), false},
    {"this += 1", E(0, "invalid assignment target"), false},
    {"[a] = 1", E(0, "invalid assignment target"), false},
    {"f()++", E(0, "invalid assignment target"), false},
    {"--3", E(0, "invalid assignment target"), false},
    {"delete 3", E(0, "invalid delete operand"), false},
    {"delete f()", E(0, "invalid delete operand"), false},
    {"a.b = c[d] = e = 1; delete a.b; delete c[1]; delete e; ++a.b; c[0]--", "", true},
  };
  check(cases, sizeof cases / sizeof cases[0], 0);
}

TEST_F(ParserTest, NestingIsBoundedWithAMessage)
{
  std::string deep(100000, '(');
  ASSERT_FALSE(harness.compile("x = " + deep));
  EXPECT_EQ(harness.messages(), E(0, "nesting too deep"));
  ASSERT_FALSE(harness.compile(std::string(100000, '{')));
  EXPECT_EQ(harness.messages(), E(0, "nesting too deep"));
  ASSERT_FALSE(harness.compile("x = " + std::string(100000, '!') + "y"));
  EXPECT_EQ(harness.messages(), E(0, "nesting too deep"));
  ASSERT_FALSE(harness.compile("x = " + std::string(100000, '[')));
  EXPECT_EQ(harness.messages(), E(0, "nesting too deep"));
  std::string chain = "x = 1";
  for (int i = 0; i < 100000; i++)
    chain += " = 1";
  // For the 100000-long assignment chain only the refusal is checked, not which message comes with
  // it.
  ASSERT_FALSE(harness.compile(chain));
  // Nesting that stays below the bound compiles.
  std::string fine = "x = " + std::string(150, '(') + "1" + std::string(150, ')');
  EXPECT_TRUE(harness.compile(fine)) << harness.messages();
}

TEST_F(ParserTest, LongChainsCompile)
{
  // Flat chains of 50000 binary, logical and comma operators, and 10000 statements, must all
  // compile, so they do not count as nesting. A 50000-long member chain is refused instead, with
  // "expression too complex".
  std::string sum = "x = 1";
  for (int i = 0; i < 50000; i++)
    sum += " + 1";
  EXPECT_TRUE(harness.compile(sum)) << harness.messages();
  std::string logical = "x = a";
  for (int i = 0; i < 50000; i++)
    logical += i % 2 ? " && b" : " || c";
  EXPECT_TRUE(harness.compile(logical)) << harness.messages();
  std::string members = "x = a";
  for (int i = 0; i < 50000; i++)
    members += ".b";
  EXPECT_FALSE(harness.compile(members));
  EXPECT_EQ(harness.messages(), "error: line 0: expression too complex\r\n");
  std::string commas = "x = (1";
  for (int i = 0; i < 50000; i++)
    commas += ", 2";
  EXPECT_TRUE(harness.compile(commas + ")")) << harness.messages();
  std::string statements;
  for (int i = 0; i < 10000; i++)
    statements += "if (a) b(); else { c = [1, 'x', 2.5]; }\n";
  EXPECT_TRUE(harness.compile(statements)) << harness.messages();
}

TEST_F(ParserTest, UnterminatedConstructsGiveMessages)
{
  const char *sources[] = {"function f() {", "if (", "x = {a:", "switch (x) {", "try {",
                           "a = [1,", "f(1,", "while (1) {", "x = 'abc", "do"};
  for (const char *source : sources) {
    harness.compile(source);
    std::string messages = harness.messages();
    // rfind with position 0 can only match at the start, so this requires the messages to begin
    // with a line-0 error.
    EXPECT_EQ(messages.rfind("error: line 0: ", 0), 0u) << source << ": " << messages;
  }
}

}  // namespace

namespace {

/* Texts glued from fragments of the language: whatever comes out, the
 * compiler answers with an image or a message, never with a crash. */
TEST(CompilerRobustness, FragmentSoupNeverCrashes)
{
  static const char *const fragments[] = {
    "function", "f", "(", ")", "{", "}", "[", "]", "var", "x", "=", "+=", ";", ",", "\n",
    "if", "else", "while", "do", "for", "in", "switch", "case", "default", ":", "try",
    "catch", "finally", "throw", "return", "break", "continue", "with", "new", "delete",
    "typeof", "void", "this", "null", "true", "false", "1", "2.5", "'s'", "/r/g", "#'c'",
    "++", "--", "&&", "||", "?", "!", "~", "-", "*", ".", "arguments", "L", "0x1F", "\\",
    "\"u\\x41\"", "/*c*/", "//c\n", "e", "if (e)", "(e)", "{ }", "o.p", "a[i]", "f()",
  };
  const size_t count = sizeof fragments / sizeof fragments[0];
  CompilerHarness harness;
  // The seed update is a fixed 32-bit multiply-add, so every run builds the same 3000 texts. The
  // bits above 16 choose each fragment, and text lengths cycle from 1 to 40 fragments.
  uint32_t seed = 12345;
  for (int round = 0; round < 3000; round++) {
    std::string source;
    int length = 1 + round % 40;
    for (int i = 0; i < length; i++) {
      seed = seed * 1103515245u + 12345u;
      source += fragments[(seed >> 16) % count];
      source += " ";
    }
    // Both optional flags are passed. A successful compile is not checked further, and a failed
    // one must include an error line.
    bool compiled = harness.compile(source, COMPILE_WARN_SEMICOLON | COMPILE_DEBUG_INFO);
    std::string messages = harness.messages();
    if (!compiled) {
      EXPECT_NE(messages.find("error: line "), std::string::npos) << source;
    }
  }
}

// Whatever the byte, the compiler either makes an image or refuses the text
// with a diagnostic "error: line ..." and no image; that nothing crashes is
// the compile fuzz target's part.
TEST(CompilerRobustness, EveryByteValueIsHandled)
{
  CompilerHarness harness;
  // Byte 0 is left out because a NUL ends the source. Each other byte is tried after a statement,
  // on its own, and inside an unterminated string.
  for (int byte = 1; byte < 256; byte++) {
    std::string sources[] = {"x = 1;" + std::string(1, (char)byte) + " y",
                             std::string(1, (char)byte), "'" + std::string(1, (char)byte)};
    for (const std::string &source : sources) {
      if (harness.compile(source)) {
        EXPECT_FALSE(harness.image().empty()) << "byte " << byte;
      } else {
        EXPECT_NE(harness.messages().find("error: line "), std::string::npos)
            << "byte " << byte << ": " << harness.messages();
        EXPECT_TRUE(harness.image().empty()) << "byte " << byte;
      }
    }
  }
  // an unterminated string is always refused
  EXPECT_FALSE(harness.compile("'x"));
}

}  // namespace
