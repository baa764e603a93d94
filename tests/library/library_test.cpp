// The core classes String, RegExp, Array, Math and Date as scripts see
// them, with local time pinned to UTC+1, and the time-value helpers other
// classes use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/vm.h"
#include "engine/vosca.h"
#include "library/date.h"
#include "library/math.h"

namespace {

// Fixture giving each test a fresh interpreter, with helpers that turn script results into C++
// strings for comparison.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
#if !defined(_WIN32)
    // POSIX zone strings count westward, so "UTC-1" puts local time one hour ahead of UTC; tzset
    // makes the C library take the new value before the interpreter is created. On Windows the
    // block is skipped and the machine's own zone stays in force.
    setenv("TZ", "UTC-1", 1);
    tzset();
#endif
    // A null from creation ends the test here, before any helper can use it.
    interp_ = js_create_interp(nullptr);
    ASSERT_NE(interp_, nullptr);
  }
  void TearDown() override { js_destroy_interp(interp_); }

  // The value of an expression as text (through String()).
  std::string text(const std::string &expression)
  {
    // Wrapping the expression in String() makes every result a string, so numbers, booleans, null
    // and objects all compare as the text a script would see.
    std::string source = "String(" + expression + ")";
    // EXPECT rather than ASSERT: a failed evaluation is reported with the interpreter's message,
    // and the helper still reads the result that is left, so later cases are still checked.
    EXPECT_EQ(js_eval(interp_, source.c_str()), 1) << expression << ": " << js_error_message(interp_);
    JsValue value;
    js_result(interp_, &value);
    // Only a string result has a string member to read; anything else yields this marker, which no
    // expected text equals.
    if (value.tag != VT_STRING)
      return "<not a string>";
    // Built from pointer and length, so bytes after an embedded NUL are kept and can be compared.
    return std::string(value.u.string->bytes, value.u.string->length);
  }

  // Evaluates for side effects, such as declarations that later expressions use, and returns the
  // raw result without conversion.
  JsValue value(const std::string &source)
  {
    EXPECT_EQ(js_eval(interp_, source.c_str()), 1) << source << ": " << js_error_message(interp_);
    JsValue v;
    js_result(interp_, &v);
    return v;
  }

  // One expression and the exact text String() must give for it.
  struct Case {
    const char *expression;
    const char *text;
  };
  // Checks each case on its own; a failure names its expression, and the cases after it still run.
  void expectTexts(std::initializer_list<Case> cases)
  {
    for (const Case &c : cases)
      EXPECT_EQ(text(c.expression), c.text) << c.expression;
  }

  JsInterp *interp_ = nullptr;
};

TEST_F(LibraryTest, StringBytesAndCaseTables)
{
  // Character codes are converted and then taken modulo 256: ' -190' becomes -190, and -190 + 256
  // = 66; 67.9 truncates to 67, and true counts as 1. The case tables map single-byte Latin-1
  // letters both ways (198 to 230, 200 to 232, 233 to 201) and leave 215, 223, 247 and 255 as they
  // are under toUpperCase.
  expectTexts({
    {"String.fromCharCode(65, ' -190', 67.9, true, null).charCodeAt(1)", "66"},
    {"String.fromCharCode(65, '66', 67.9, true).charCodeAt(3)", "1"},
    {"String.fromCharCode(200, 201, 198, 223, 247, 255).toLowerCase().charCodeAt(2)", "230"},
    {"String.fromCharCode(200).toLowerCase().charCodeAt(0)", "232"},
    {"String.fromCharCode(223, 247, 255, 215).toUpperCase() == String.fromCharCode(223, 247, 255, 215)",
     "true"},
    {"String.fromCharCode(233).toUpperCase().charCodeAt(0)", "201"},
    {"'abc'.length", "3"},
    {"String.toString()", "[Object String]"},
    {"new String(12) + 'x'", "12x"},
  });
}

TEST_F(LibraryTest, HtmlWrappersGrowPastAnyFixedArea)
{
  // two kilobytes of text and attribute: nothing is cut, nothing overruns
  value("var long = ''; for (var i = 0; i < 2048; i++) long += 'x';");
  // The anchor adds 15 bytes around text and attribute: 9 for the opening tag up to its quote, 2
  // for the closing quote and bracket, 4 for the end tag, giving 2048 + 2048 + 15. The last case
  // shows that the wrapped text is taken up to its first NUL byte.
  expectTexts({
    {"long.anchor(long).length", std::to_string(2 * 2048 + 15).c_str()},
    {"'a'.fontColor('red')", "<FONT COLOR=\"red\">a</FONT>"},
    {"'a'.sub() + 'b'.sup() + 'c'.big()", "<SUB>a</SUB><SUP>b</SUP><BIG>c</BIG>"},
    {"('a' + String.fromCharCode(0) + 'b').bold()", "<B>a</B>"},
  });
}

TEST_F(LibraryTest, NumberTemplatesTakeOneConversionWithinTheirBuffer)
{
  // Only the first conversion of a template is used, so '%d %d' gives '3' alone, and '%s' still
  // formats the number. A result that would run past the buffer is cut: 1e300 under %f has over
  // 300 digits but yields 255 characters.
  expectTexts({
    {"(n = 3, n.format('%d %d'))", "3"},
    {"(n = 3, n.format('%s'))", "3"},
    {"(n = 3, n.format('[%05.1f]'))", "[003.0]"},
    {"(n = 1e300, n.format('%f').length)", "255"},
  });
}

TEST_F(LibraryTest, RegExpEmptyMatchesEnd)
{
  // a global match or replace with an empty match at the end stops
  expectTexts({
    {"'abc'.match(/$/g).length", "1"},
    {"'abc'.match(/x*/g).length", "4"},
    {"''.match(/x*/g).length", "1"},
    {"'abc'.replace(/$/g, '!')", "abc"},
    {"'abc'.split(/x*/)", ",a,b,c,"},
  });
}

TEST_F(LibraryTest, RegExpBadPatternsAndRunawayMatches)
{
  // An unparsable pattern or an out-of-range count makes the constructor give null and makes
  // compile give false, rather than throwing.
  expectTexts({
    {"new RegExp('(') == null", "true"},
    {"new RegExp('a{99999999}') == null", "true"},
    {"/a/.compile('[')", "false"},
    {"/(a|aa)+$/.test('b')", "false"},
  });
  // exponential backtracking ends at the match limit as no match
  std::string many(40, 'a');
  // Forty 'a' bytes with no 'b' can never match, but the nested stars would try an exponential
  // number of ways. The match limit turns the search into a plain failure, and a global replace
  // then returns the text unchanged.
  EXPECT_EQ(text("/(a*)*b/.test('" + many + "')"), "false");
  EXPECT_EQ(text("/(a|a)*b/.test('" + many + "')"), "false");
  EXPECT_EQ(text("'" + many + "'.replace(/(a*)*b/g, 'x')"), many);
}

// Matching runs in the string's own bytes from each start position: "^"
// holds at the start, a NUL byte ends what can be matched from before it,
// and positions count from the text's start, also deep into a long text.
TEST_F(LibraryTest, RegExpMatchesFromEachOffsetInPlace)
{
  // nul is 'ab', a NUL byte and 'ab'. longText is 4096 copies of fifteen 'x' and one 'a', 65536
  // bytes with an 'a' at every sixteenth position. atThree makes a search start at offset 3.
  value("var nul = 'ab' + String.fromCharCode(0) + 'ab';"
        "var longText = ''; for (var i = 0; i < 4096; i++) longText += 'xxxxxxxxxxxxxxxa';"
        "function atThree(re) { re.lastIndex = 3; return re; }");
  // ^ holds at the starting offset and at no later one: from offset 3, 'abbb' has 'b' there and
  // 'abcab' has 'a'. In nul, only the first 'b' is seen from offset 0, and $ matches just before
  // the NUL, yet a search begun at 3 finds the 'b' at 4. In longText, the last 'a' sits at 4096 ×
  // 16 − 1 = 65535, and splitting at 4096 'a's gives 4097 pieces, the last one empty.
  expectTexts({
    {"atThree(/^b/g).test('abcab')", "false"},
    {"atThree(/^b/g).test('abbb')", "true"},
    {"atThree(/b/g).exec('abcb').index", "3"},
    {"'abcb'.search(atThree(/b/g))", "3"},
    {"'xaxa'.replace(atThree(/a/), '!')", "xax!"},
    {"nul.match(/b/g).length + ' ' + nul.search(/b$/)", "1 1"},
    {"escape(nul.replace(/b/g, 'X'))", "aX%00ab"},
    {"escape(nul.split(/b/))", "a%2C%00ab"},
    {"atThree(/b/g).test(nul) + ' ' + atThree(/b/g).exec(nul).index", "true 4"},
    {"escape(nul.replace(atThree(/b/), '!'))", "ab%00a%21"},
    {"longText.match(/a/g).length + ' ' + longText.match(/x+a$/g)", "4096 xxxxxxxxxxxxxxxa"},
    {"longText.replace(/a/g, '!').lastIndexOf('!') + ' ' + longText.replace(/x+a/g, '').length", "65535 0"},
    {"longText.split(/a/).length + ' ' + longText.split(/a/, 4097)[4095]", "4097 xxxxxxxxxxxxxxx"},
    {"longText.search(/a$/) + ' ' + /xa$/.exec(longText).index", "65535 65534"},
  });
}

TEST_F(LibraryTest, RegExpStaticStateAndFlags)
{
  // In 'xACy' the match is 'AC' with group 2 unset, so rightContext 'y', leftContext 'x' and $3
  // 'C' join to 'yxC'. An unset group and one beyond the pattern both read as null. In the
  // replacement, $2 gives 'b', $$ gives a dollar, $1 gives 'a', $+ gives the last group 'b', $9
  // gives empty text, and a final lone $ stays literal: 'b$ab$'.
  expectTexts({
    {"/(a)(b)?(c)/i.exec('xACy') && RegExp.lastParen", "A"},
    {"RegExp.rightContext + RegExp.leftContext + RegExp.$3", "yxC"},
    {"RegExp.$2 === null && RegExp.$4 === null", "true"},
    {"/^b/m.test('a\\nb')", "true"},
    {"/^b/.test('a\\nb')", "false"},
    {"/x/gim", "/x/gim"},
    {"'a-b'.replace(/(\\w)-(\\w)/, '$2$$$1$+$9$')", "b$ab$"},
  });
}

TEST_F(LibraryTest, ArraySortIsStableAndKeepsHoles)
{
  // byTens compares only the tens digit, so 31, 35 and 33 tie, as do 12, 11 and 14; a stable sort
  // keeps each group in input order, giving 12,11,14,31,35,33.
  value("function byTens(a, b) { return Math.floor(a / 10) - Math.floor(b / 10); }"
        "var a = [31, 12, 35, 11, 33, 14]; a.sort(byTens);");
  expectTexts({
    {"a", "12,11,14,31,35,33"},
    {"[undefined, 'b', 'a'].sort()", "undefined"},
    {"(function_holes = [1, , 0]).length", "3"},
  });
  // Sorting a 200-slot array with two defined elements moves 'a' and 'z' to the front in order and
  // keeps the length at 200.
  value("var b = new Array(200); b[150] = 'z'; b[3] = 'a'; b.sort();");
  expectTexts({{"b[0] + b[1] + b.length", "az200"}});
}

TEST_F(LibraryTest, SortComparisonErrorsTravelOn)
{
  // The throwing comparison must leave s in its original order 3,1,2 and hand the thrown value to
  // the script's catch.
  value("function bad(a, b) { throw 'stop'; }"
        "function shrink(a, b) { s.length = 0; return a - b; }"
        "var caught = ''; var s = [3, 1, 2];"
        "try { s.sort(bad); } catch (e) { caught = e; }");
  expectTexts({{"(caught.indexOf('stop') >= 0) + ' ' + s", "true 3,1,2"}});
  // a comparison that empties the array leaves it empty, and sorts nothing
  value("s.sort(shrink);");
  expectTexts({{"s.length", "0"}});
  // A comparison named by an undeclared identifier still lets the evaluation succeed.
  EXPECT_EQ(js_eval(interp_, "[2, 1].sort(undefinedFunction)"), 1);
}

// Script code that runs inside a routine (a comparison, a conversion) may
// collect: what the routine holds must survive.
TEST_F(LibraryTest, RoutinesSurviveCollections)
{
  // Each comparison and each toString call runs garbage, which builds 300 fresh strings so that a
  // collection can happen in the middle of a routine. Since 7919 and 300 share no factor, (i ×
  // 7919) % 300 visits each of 0 to 299 once, so words holds w1000 to w1299 in scrambled order.
  value("function garbage() { var g = []; for (var i = 0; i < 300; i++) g[i] = 'x' + i + 'y'; }"
        "function slow(a, b) { garbage(); return a < b ? -1 : a > b ? 1 : 0; }"
        "var words = []; for (var i = 0; i < 300; i++) words[i] = 'w' + ((i * 7919) % 300 + 1000);"
        "words.sort(slow);"
        "var o = {}; o.toString = function_text; function function_text() { garbage(); return 'o'; }"
        "var joined = [o, 'k', o, o].join('+' + 'sep');"
        "'abcdef'.search(/cd/); for (var i = 0; i < 100; i++) garbage();");
  // The sorted ends, the joined text, and the regexp input and last match must all be intact after
  // the collections.
  expectTexts({
    {"words[0] + words[299] + words.length", "w1000w1299300"},
    {"joined", "o+sepk+sepo+sepo"},
    {"RegExp.input + RegExp.lastMatch", "abcdefcd"},
  });
}

TEST_F(LibraryTest, ArrayLengthRules)
{
  // Setting length to 1.9 truncates it to 1, and setting it to a non-number leaves it as it was.
  // concat spreads one array level, so 2 + 1 + 3 = 6. Holes join as empty text, so a
  // 4294967295-slot array with one element joins to the single character '7'.
  expectTexts({
    {"new Array(-1).length", "-1"},
    {"(x = [1, 2, 3], x.length = 1.9, x.length)", "1"},
    {"(x = [1, 2, 3], x.length = 'a', x.length)", "3"},
    {"[1, 2].concat(3, [4, , 6]).length", "6"},
    {"[1, 2].splice(5, 0, 'x')", ""},
    {"new Array(-1).join('')", ""},
    {"(x = new Array(5), x[3] = 'd', x[1] = 'b', x.join('-'))", "-b--d-"},
    {"(x = new Array(4294967295), x[7] = 7, x.join('').length)", "1"},
  });
  // a join whose separators alone pass the longest text is refused at once
  EXPECT_EQ(js_eval(interp_, "new Array(-1).join()"), 0);
  // The refusal surfaces as a script error whose message names the memory limit.
  EXPECT_NE(std::string(js_error_message(interp_)).find("Out of memory"), std::string::npos);
}

TEST_F(LibraryTest, MathRandomFollowsDrand48)
{
  // Seeding fixes the sequence, so the first value is compared exactly, not within a tolerance.
  js_math_seed(0);
  // drand48 after srand48(0)
  EXPECT_EQ(js_math_random(), 0.17082803610628972);
  // Any later value must still lie in [0, 1).
  double value = js_math_random();
  EXPECT_GE(value, 0.0);
  EXPECT_LT(value, 1.0);
}

TEST_F(LibraryTest, LocalTimeIsTheStandardOffset)
{
  // With local time one hour ahead, the zone offset is −3600000 ms, or −60 minutes. '10:20:30 PM'
  // reads as local 22:20:30, which is UTC hour 21. Year 0 prints as 0001 B.C. and year −1 as 0002
  // B.C. Numbers turned to text keep six significant digits, as 1.00984e+12 shows.
  EXPECT_EQ(js_date_zone_offset(), -3600000.0);
  expectTexts({
    {"new Date(0)", "Thu Jan 01 01:00:00 GMT+100 1970"},
    {"new Date(0).getTimezoneOffset()", "-60"},
    {"new Date(2002, 0).getTime()", "1.00984e+12"},
    {"new Date(2002, 0).getHours()", "0"},
    {"new Date(Date.parse('1/5/2002')).getDate()", "5"},
    {"new Date(Date.parse('Jan 5, 2002 10:20:30 PM')).getUTCHours()", "21"},
    {"new Date(Date.UTC(0, 0, 1))", "Sat Jan 01 01:00:00 GMT+100 0001 B.C."},
    {"new Date(Date.UTC(-1, 0, 1)).toGMTString()", "Fri, 01 Jan 0002 00:00:00 GMT B.C."},
  });
}

// Each date printed by toString or toGMTString must parse back to the same time value. The dates
// are year 100, the last second before 1970 (a negative value), a leap day of 2400, and year
// 99999.
TEST_F(LibraryTest, DateTextsParseBack)
{
  for (const char *date : {"Date.UTC(100, 5, 7, 8, 9, 10)", "Date.UTC(1969, 11, 31, 23, 59, 59)",
                           "Date.UTC(2400, 1, 29, 12)", "Date.UTC(99999, 0, 1)"}) {
    std::string d = std::string("new Date(") + date + ")";
    EXPECT_EQ(text("Date.parse(" + d + ".toString()) == " + d + ".getTime()"), "true") << date;
    EXPECT_EQ(text("Date.parse(" + d + ".toGMTString()) == " + d + ".getTime()"), "true") << date;
  }
}

// Infinity − Infinity yields NaN. A NaN time prints as 'Invalid Date' and gives NaN from getters
// and setters, and setTime with a number makes the date valid again.
TEST_F(LibraryTest, NanTimeValueIsDefined)
{
  expectTexts({
    {"new Date(Infinity - Infinity)", "Invalid Date"},
    {"new Date(Infinity - Infinity).toGMTString()", "Invalid Date"},
    {"new Date(Infinity - Infinity).getFullYear()", "NaN"},
    {"new Date(Infinity - Infinity).setHours(1)", "NaN"},
    {"(d = new Date(Infinity - Infinity), d.setTime(0), d.getUTCFullYear())", "1970"},
    {"new Date(Infinity).getTime()", "0"},
    {"Date.parse(Infinity - Infinity)", "NaN"},
    {"Date.UTC(2000, Infinity - Infinity)", "NaN"},
    {"new Date(2000, Infinity - Infinity)", "Invalid Date"},
    {"Date.UTC(2000, -Infinity)", "0"},
    {"Date.UTC(1e300, 1e300, 1e300)", "0"},
  });
}

// File times count 100-ns ticks from the start of 1601, and 116444736000000000 of them pass before
// 1970, the same span as the −11644473600000 ms that js_make_date gives for 1601. One second is
// 10000000 ticks, and 50000 registry ticks are 5 ms. OLE dates count days, with day 2 falling on
// the first day of 1900 and day 25569 on the first of 1970.
TEST(TimeValueHelpers, FileAndOleDates)
{
  EXPECT_EQ(js_time_from_file_time(116444736000000000ull), 0.0);
  EXPECT_EQ(js_file_time_from_time(1000.0), 116444736010000000ull);
  EXPECT_EQ(js_time_from_file_time(js_file_time_from_time(-12345678.0)), -12345678.0);
  EXPECT_EQ(js_time_from_registry_time(116444736000000000ull + 50000), 5.0);
  EXPECT_EQ(js_make_date(1601, 0, 1, 0, 0, 0, 0), -11644473600000.0);
  EXPECT_EQ(js_time_from_ole_date(2.0), js_make_date(1900, 0, 1, 0, 0, 0, 0));
  EXPECT_EQ(js_ole_date_from_time(0.0), 25569.0);
  // Out-of-range fields roll over: month 12 of 2002 is January 2003, day 0 is the last day before
  // it, and hour 25 runs one hour into the next day, which lands on January 1, 2003 at 01:00.
  EXPECT_EQ(js_make_date(2002, 12, 0, 25, 0, 0, 0), js_make_date(2003, 0, 1, 1, 0, 0, 0));
}

}  // namespace
