/*
 * Checks the lexer through the harness, which turns a source into a list of token strings ending
 * in "end", with any diagnostics appended as one more string. Each test runs a table of source and
 * expected-list pairs in a loop, so a failing source is reported with its text and the later cases
 * still run. The tests cover every token form, error and warning messages, zero-based line
 * numbers, very long names and literals, and a NUL byte ending the source.
 */
#include <gtest/gtest.h>

#include "compiler/driver.h"
#include "tests/compiler/compiler_harness.h"

namespace {

// One source text and the exact strings expected from it. In the diagnostic tables the list ends
// with the message string and has no "end".
struct LexCase {
  const char *source;
  std::vector<std::string> tokens;
};

class LexerTest : public ::testing::Test {
protected:
  CompilerHarness harness;
};

TEST_F(LexerTest, TokensOfEveryForm)
{
  // Worked cases: "0xFFFFFFFF" wraps to i:-1, while "2147483648" no longer fits and becomes a
  // float. "08" splits into i:0 and i:8, so the octal run stops before the 8. ".5." gives f:0.5
  // and then a lone ".". The number after a regex's closing slash fits the flags g=1, i=2 and m=4,
  // and "gg" still gives 1.
  const LexCase cases[] = {
    {"", {"end"}},
    {"a b_1 $x _", {"n:a", "n:b_1", "n:$x", "n:_", "end"}},
    {"if If while whilex", {"k:if", "n:If", "k:while", "n:whilex", "end"}},
    {"break continue delete else for function in new return this typeof var void with",
     {"k:break", "k:continue", "k:delete", "k:else", "k:for", "k:function", "k:in", "k:new",
      "k:return", "k:this", "k:typeof", "k:var", "k:void", "k:with", "end"}},
    {"case catch class const debugger default do enum export extends finally import super",
     {"k:case", "k:catch", "k:class", "k:const", "k:debugger", "k:default", "k:do", "k:enum",
      "k:export", "k:extends", "k:finally", "k:import", "k:super", "end"}},
    {"switch throw try null true false",
     {"k:switch", "k:throw", "k:try", "k:null", "k:true", "k:false", "end"}},
    {"== != <= >= && || ++ -- *= /= %= += -= &= ^= |=",
     {"o:==", "o:!=", "o:<=", "o:>=", "o:&&", "o:||", "o:++", "o:--", "o:*=", "o:/=", "o:%=",
      "o:+=", "o:-=", "o:&=", "o:^=", "o:|=", "end"}},
    {"<<= << >> >>> >>= >>>= === !== = < > ! ( ) # \\",
     {"o:<<=", "o:<<", "o:>>", "o:>>>", "o:>>=", "o:>>>=", "o:===", "o:!==", "c:=", "c:<",
      "c:>", "c:!", "c:(", "c:)", "c:#", "c:\\", "end"}},
    {"a>>>=b", {"n:a", "o:>>>=", "n:b", "end"}},
    {"0x7FFFFFFF 0xFFFFFFFF 0x 2147483647 2147483648",
     {"i:2147483647", "i:-1", "i:0", "i:2147483647", "f:2.14748e+09", "end"}},
    {"017 08 0 00", {"i:15", "i:0", "i:8", "i:0", "i:0", "end"}},
    {"1.e2 .5. 1. 1e3 2E-2 0.25 0e1", {"f:100", "f:0.5", "c:.", "f:1", "f:1000", "f:0.02",
                                       "f:0.25", "f:0", "end"}},
    {"#'a' #'\\n' #'\\xff' #'\\''", {"i:97", "i:10", "i:-1", "i:39", "end"}},
    {"'ab' \"c'd\" '' \"\\u0041\\uFF41\\x41\\101\\0101\"",
     {"s:ab", "s:c'd", "s:", "s:AAAAA", "end"}},
    {"'\\n\\t\\v\\b\\r\\f\\a\\\\\\?\\'\\\"'", {"s:\n\t\v\b\r\f\a\\?'\"", "end"}},
    {"'a\\\nb'", {"s:ab", "end"}},
    {"a /* x \n y */ b // c\n d #! e\n f", {"n:a", "n:b", "n:d", "n:f", "end"}},
    {"/* never closed", {"end"}},
    {"x\x80y", {"n:x", "c:\x80", "n:y", "end"}},
    {"=/a\\d+/gi", {"c:=", "r:a\\d+/3", "end"}},
    {"=/x/gg", {"c:=", "r:x/1", "end"}},
    {"=/a\\/b/m", {"c:=", "r:a\\/b/4", "end"}},
    {"=/\\t\\x41\\u0042\\cA/", {"c:=", "r:\tAB\\cA/0", "end"}},
  };
  for (const LexCase &c : cases)
    EXPECT_EQ(harness.tokens(c.source), c.tokens) << "source: " << c.source;
}

TEST_F(LexerTest, NegativeCharacterTokens)
{
  // A byte above 0x7F is a single-character token whose kind is negative.
  std::vector<std::string> tokens = harness.tokens("\xff");
  // The two entries are the byte's own token and "end".
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0], "c:\xff");
}

TEST_F(LexerTest, Diagnostics)
{
  const LexCase cases[] = {
    {"1e", {"error: line 0: invalid exponent part in a decimal literal\r\n"}},
    {"\n1e+", {"error: line 1: invalid exponent part in a decimal literal\r\n"}},
    {"#'ab'", {"error: line 0: illegal character\r\n"}},
    {"#'", {"error: line 0: unterminated character constant\r\n"}},
    {"'abc", {"error: line 0: unterminated string constant\r\n"}},
    {"\n'a\nb", {"error: line 1: unterminated string constant\r\n"}},
    {"'\\x4g'", {"error: line 0: illegal character '\\x4g'\r\n"}},
    {"'\\u00G1'", {"error: line 0: illegal unicode character '\\u00G1'\r\n"}},
    {"'\\x4", {"error: line 0: unterminated string constant\r\n"}},
    {"'\\", {"error: line 0: unterminated string constant\r\n"}},
    {"=/abc", {"c:=", "c:/", "error: line 0: unterminated regular expression constant\r\n"}},
    {"=/a\\", {"c:=", "c:/", "error: line 0: unterminated regular expression constant\r\n"}},
  };
  for (const LexCase &c : cases) {
    std::vector<std::string> tokens = harness.tokens(c.source);
    EXPECT_EQ(tokens, c.tokens) << "source: " << c.source;
  }
}

TEST_F(LexerTest, Warnings)
{
  // An unknown escape keeps the escaped character, so "\q" gives "q", and adds a warning after
  // "end". Unlike an error, a warning does not cut the list short.
  std::vector<std::string> tokens = harness.tokens("'\\q'");
  EXPECT_EQ(tokens, (std::vector<std::string>{"s:q", "end",
                                              "warning: line 0: unknown escape sequence '\\q'\r\n"}));
  // A backslash before CR LF keeps the carriage return and the line feed.
  tokens = harness.tokens("'a\\\r\nb'");
  EXPECT_EQ(tokens, (std::vector<std::string>{
                      "s:a\r\nb", "end", "warning: line 0: unknown escape sequence '\\\r'\r\n"}));
  // The line-terminator warning comes once per literal, only when asked for.
  tokens = harness.tokens("'a\nb\nc' 'd\ne'", COMPILE_WARN_LINE_TERMINATOR);
  EXPECT_EQ(tokens.back(),
            "warning: line 0: ECMAScript don't allow line terminators in string constants\r\n"
            "warning: line 2: ECMAScript don't allow line terminators in string constants\r\n");
  // Without the flag the same kind of literal gives only its token and "end".
  EXPECT_EQ(harness.tokens("'a\nb'").size(), 2u);
}

TEST_F(LexerTest, LinesAreCountedFromZero)
{
  ASSERT_FALSE(harness.compile("a // c\nb +"));
  EXPECT_EQ(harness.messages(), "error: line 1: syntax error: invalid expression\r\n");
  ASSERT_FALSE(harness.compile("/* \n\n */ +"));
  EXPECT_EQ(harness.messages(), "error: line 2: syntax error: invalid expression\r\n");
  ASSERT_FALSE(harness.compile("'a\\\nb' +"));
  EXPECT_EQ(harness.messages(), "error: line 1: syntax error: invalid expression\r\n");
}

TEST_F(LexerTest, HugeLiteralsAndNames)
{
  // A 259-character name passes. The 300000-byte string stays whole, and the 5000 digits overflow
  // to a float, so the list has four entries counting "end".
  std::string name(259, 'x');
  std::string text(300000, 'y');
  std::vector<std::string> tokens = harness.tokens(name + " '" + text + "' " +
                                                   std::string(5000, '7'));
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0], "n:" + name);
  EXPECT_EQ(tokens[1], "s:" + text);
  EXPECT_EQ(tokens[2].substr(0, 2), "f:");
  // Longer names could not be read back from an image.
  tokens = harness.tokens("a\n" + std::string(200000, 'x'));
  EXPECT_EQ(tokens, (std::vector<std::string>{"n:a", "error: line 1: identifier too long\r\n"}));
}

TEST_F(LexerTest, SourceEndsAtNulByte)
{
  // The explicit length keeps the NUL inside the std::string, so it is the lexer that stops at the
  // NUL and drops "b".
  std::string source("a\0b", 3);
  EXPECT_EQ(harness.tokens(source), (std::vector<std::string>{"n:a", "end"}));
}

}  // namespace
