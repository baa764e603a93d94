// The global values and functions and the classes Boolean, Function,
// Number and Object, as scripts see them.
#include <gtest/gtest.h>

#include <cmath>

#include "api_test_support.h"
#include "engine/vm.h"

using namespace api_test;

namespace {

// Fixture that adds nothing to InterpTest; each test below works on the interpreter interp_ that
// InterpTest provides.
class GlobalsTest : public InterpTest {};

// One case: a script and the text its result must print as through valueText.
struct TextCase {
  const char *source;
  const char *text;
};

// Runs the cases in order on one interpreter, so a global changed by one case is still changed in
// every later case of the same call. An ASSERT failure returns only from this function, so the
// remaining cases are skipped but the test goes on.
void expectTexts(GlobalsTest *, JsInterp *interp, std::initializer_list<TextCase> cases)
{
  for (const TextCase &c : cases) {
    JsValue value;
    // js_eval answers 1 on success; a failure shows the script and the interpreter's error text.
    ASSERT_EQ(js_eval(interp, c.source), 1) << c.source << ": " << js_error_message(interp);
    js_result(interp, &value);
    EXPECT_EQ(valueText(interp, value), c.text) << c.source;
  }
}

// One case that checks only the type tag, for results whose text would not tell them apart, such
// as NaN and undefined.
struct TagCase {
  const char *source;
  int32_t tag;
};

void expectTags(JsInterp *interp, std::initializer_list<TagCase> cases)
{
  for (const TagCase &c : cases) {
    JsValue value;
    ASSERT_EQ(js_eval(interp, c.source), 1) << c.source << ": " << js_error_message(interp);
    js_result(interp, &value);
    EXPECT_EQ(value.tag, c.tag) << c.source;
  }
}

// parseInt reads a leading 0x as hex but a leading 0 as decimal ('012' gives 10), and clamps to
// the 32-bit signed range ('99999999999' gives 2147483647). Radix 0 means no radix given, so
// '0X1A' still reads as hex, 26.
TEST_F(GlobalsTest, ParseIntAndParseFloat)
{
  expectTexts(this, interp_, {
    {"parseInt('0x1F')", "31"},
    {"parseInt('012')", "10"},
    {"parseInt('12', 8)", "10"},
    {"parseInt('  -42abc')", "-42"},
    {"parseInt('ff', 16)", "255"},
    {"parseInt(3.9)", "3"},
    {"parseInt('99999999999')", "2147483647"},
    {"parseInt('-99999999999')", "-2147483648"},
    // the same on every build, whatever the C library makes of these
    {"parseInt('0x', 16)", "0"},
    {"parseInt('0x1g', 16)", "1"},
    {"parseInt('0X1A', 0)", "26"},
    {"parseInt('-0x10')", "-16"},
    {"parseInt('z', 36)", "35"},
    {"parseFloat('1e3x')", "1000"},
    {"parseFloat(2.5)", "2.5"},
  });
  // A missing or empty argument and a radix outside 2 to 36 (1 and 37 here) give the NaN tag, not
  // 0; parseFloat('3') keeps the float tag even though its value is whole.
  expectTags(interp_, {
    {"parseInt('zz')", VT_NAN},
    {"parseInt()", VT_NAN},
    {"parseInt('7', 1)", VT_NAN},
    {"parseInt('7', 37)", VT_NAN},
    {"parseInt('')", VT_NAN},
    {"parseFloat('3')", VT_FLOAT},
    {"parseFloat()", VT_NAN},
    {"parseFloat('x')", VT_NAN},
  });
}

// escape leaves letters, digits and @*_+-./ as they are and writes any other byte as %XX in
// capitals. unescape takes %uXXXX and %XX and copies any malformed sequence as plain text.
// '%u0141' and '%u0041' both give 'A', so only the low byte of a %u code is kept.
TEST_F(GlobalsTest, EscapeAndUnescape)
{
  expectTexts(this, interp_, {
    {"escape('a b')", "a%20b"},
    {"escape('AZaz09@*_+-./')", "AZaz09@*_+-./"},
    {"escape('\\xe9&=')", "%E9%26%3D"},
    {"unescape('%u0041%41%')", "AA%"},
    {"unescape('%u00')", "%u00"},
    {"unescape('%4')", "%4"},
    {"unescape('%zz%2a')", "%zz*"},
    {"unescape('%u0141')", "A"},
    {"unescape(escape('round trip \\x01'))", "round trip \x01"},
  });
  // With no argument both functions answer undefined rather than an empty string.
  expectTags(interp_, {{"escape()", VT_UNDEFINED}, {"unescape()", VT_UNDEFINED}});
  // a NUL byte is escaped, not copied
  JsValue with_nul;
  // The length is passed explicitly, so the NUL is the middle byte of a 3-byte string; a script
  // literal could not carry it.
  js_type_make_string(interp_, &with_nul, "a\0b", 3);
  js_set_var(interp_, "withNul", &with_nul);
  EXPECT_EQ(evalText("escape(withNul)"), "a%00b");
}

// isNaN and isFinite convert strings first ('12' and '8' count as numbers). NaN is an ordinary
// writable global; that case is last in the list, so every earlier case still sees the real NaN.
TEST_F(GlobalsTest, IsNaNIsFiniteAndTheGlobalValues)
{
  expectTexts(this, interp_, {
    {"isNaN('abc')", "true"},
    {"isNaN(5.5)", "false"},
    {"isNaN(NaN)", "true"},
    {"isNaN('12')", "false"},
    {"isFinite(Infinity)", "false"},
    {"isFinite(-Infinity)", "false"},
    {"isFinite(7)", "true"},
    {"isFinite(1.5)", "true"},
    {"isFinite(NaN)", "false"},
    {"isFinite('8')", "true"},
    {"isFinite('x')", "false"},
    {"typeof NaN", "number"},
    {"NaN = 3; NaN", "3"},
  });
  // With no argument both tests answer undefined; Infinity carries the float tag, and its sign is
  // checked next.
  expectTags(interp_, {{"isNaN()", VT_UNDEFINED}, {"isFinite()", VT_UNDEFINED}, {"Infinity", VT_FLOAT}});
  JsValue infinity = eval("Infinity;");
  EXPECT_TRUE(std::isinf(infinity.u.number) && infinity.u.number > 0);
}

// The trace hook gets an array whose first element is an integer count and whose next count
// elements are the arguments, so trace(1, 'a') is recorded as the count 2 followed by the tags of
// 1 and 'a'.
TEST_F(GlobalsTest, TraceHandsItsArgumentsToTheTraceOutput)
{
  // Static so that the lambda captures nothing; it is cleared because a static keeps its value
  // across repeated runs of the test.
  static std::string traced;
  traced.clear();
  interp_->vm->trace = [](JsVM *, JsValue *args) {
    traced = std::to_string(args[0].u.integer);
    for (int32_t i = 1; i <= args[0].u.integer; ++i)
      traced += "," + std::to_string(args[i].tag);
  };
  expectTags(interp_, {{"trace(1, 'a')", VT_UNDEFINED}});
  EXPECT_EQ(traced, "2,3,4");
  // With no hook, trace still answers undefined and its arguments are dropped.
  interp_->vm->trace = nullptr;
  expectTags(interp_, {{"trace('discarded')", VT_UNDEFINED}});
}

// Calling Boolean without new still converts ('x' gives true, nothing gives false), and valueOf on
// the class object answers the class object itself.
TEST_F(GlobalsTest, Boolean)
{
  expectTexts(this, interp_, {
    {"Boolean.toString()", "[type Function]"},
    {"true.toString()", "true"},
    {"(1 == 2).toString()", "false"},
    {"new Boolean(0)", "false"},
    {"Boolean('x')", "true"},
    {"Boolean()", "false"},
    {"typeof new Boolean(1)", "object"},  // booleans have no type name of their own
    {"Boolean.valueOf() == Boolean", "true"},
    {"true.valueOf()", "true"},
  });
}

// In radix 16 a negative number prints as its unsigned 32-bit form (-1 gives ffffffff), while
// radix 10 keeps the sign. A radix out of range (99) or given as a string ('16') falls back to
// decimal. Fractions print with six significant digits: 1/3 gives 0.333333.
TEST_F(GlobalsTest, NumberConversionAndText)
{
  expectTexts(this, interp_, {
    {"typeof new Number(5)", "number"},
    {"Number('12')", "12"},
    {"Number()", "0"},
    {"(255).toString(16)", "ff"},
    {"(255).toString(2)", "11111111"},
    {"(-255).toString(10)", "-255"},
    {"(-1).toString(16)", "ffffffff"},
    {"(35).toString(36)", "z"},
    {"(255).toString(99)", "255"},
    {"(255).toString('16')", "255"},
    {"(0.1).toString()", "0.1"},
    {"(1e20).toString()", "1e+20"},
    {"(1/3).toString()", "0.333333"},
    {"(1/0).toString()", "Infinity"},
    {"(-1/0).toString()", "-Infinity"},
    {"NaN.toString()", "NaN"},
    {"Number.toString()", "[type Function]"},
    {"Number.valueOf() == Number", "true"},
    {"(7).valueOf()", "7"},
  });
}

// The constants can be read both on the class and on any number value ((5).MAX_VALUE, (1.5).NaN).
// MIN_VALUE is the smallest normal double, DBL_MIN, not the smallest subnormal.
TEST_F(GlobalsTest, NumberConstants)
{
  JsValue min = eval("Number.MIN_VALUE;");
  ASSERT_EQ(min.tag, VT_FLOAT);
  EXPECT_EQ(min.u.number, 2.2250738585072014e-308);
  JsValue max = eval("(5).MAX_VALUE;");
  ASSERT_EQ(max.tag, VT_FLOAT);
  EXPECT_EQ(max.u.number, 1.7976931348623157e308);
  expectTags(interp_, {{"Number.NaN", VT_NAN}, {"(1.5).NaN", VT_NAN}});
  JsValue negative = eval("Number.NEGATIVE_INFINITY;");
  EXPECT_TRUE(std::isinf(negative.u.number) && negative.u.number < 0);
  JsValue positive = eval("Number.POSITIVE_INFINITY;");
  EXPECT_TRUE(std::isinf(positive.u.number) && positive.u.number > 0);
  // writes are accepted and ignored
  EXPECT_EQ(evalText("Number.MAX_VALUE = 1; Number.MAX_VALUE == 1"), "false");
}

// format takes one printf-style template holding exactly one conversion and fills it with the
// number. An integer conversion truncates (2.75 with %d gives 2), NaN prints as NaN whatever the
// template says, and %c turns 65 into 'A'. Any template the checks refuse, or a template that is
// not a string, gives the plain number text instead.
TEST_F(GlobalsTest, NumberFormat)
{
  expectTexts(this, interp_, {
    {"(3.14159).format('%.2f')", "3.14"},
    {"(42).format('%05d')", "00042"},
    {"(42).format('[%x]')", "[2a]"},
    {"(255).format('%X%%')", "FF%"},
    {"(2.75).format('%d')", "2"},
    {"(3).format('%.1f')", "3.0"},
    {"NaN.format('%d')", "NaN"},
    {"(1.5).format()", "1.5"},
    {"(1.5).format(3)", "1.5"},
    // templates that would read other arguments are refused
    {"(42).format('%s')", "42"},
    {"(42).format('%d %d')", "42"},
    {"(42).format('%n')", "42"},
    {"(42).format('%*d')", "42"},
    {"(42).format('%ld')", "42"},
    {"(42).format('no conversion')", "42"},
    {"(42).format('%9999d')", "42"},
    {"(42).format('%#d')", "42"},
    {"(65).format('%05c')", "65"},
    {"(65).format('%c')", "A"},
    {"(255).format('%#x')", "0xff"},
  });
  // output is cut to 255 bytes
  JsValue wide = eval("(1).format('%999d');");
  // A width of 999 is accepted, whereas 9999 was refused above; the 999-byte result comes back as
  // a string.
  ASSERT_EQ(wide.tag, VT_STRING);
  EXPECT_EQ(wide.u.string->length, 255u);
  // format answers values only, not the class object
  EXPECT_NE(eval("Number.format('%d');").tag, VT_STRING);
}

// The last argument of new Function is the body and the ones before it name the parameters. Both a
// made function and the class object print as "[object Function]", unlike Boolean and Number,
// which print as "[type Function]".
TEST_F(GlobalsTest, Function)
{
  expectTexts(this, interp_, {
    {"add = new Function('a', 'b', 'return a + b;'); add(2, 3)", "5"},
    {"(new Function('return 7;'))()", "7"},
    {"(new Function())()", "undefined"},
    {"f = new Function('x', 'return x;'); f.toString()", "[object Function]"},
    {"Function.toString()", "[object Function]"},
    {"Function.valueOf() == Function", "true"},
    {"typeof new Function('return 1;')", "function"},
  });
  // A body that does not compile makes new Function yield null rather than throw.
  expectTags(interp_, {{"new Function('a', 'b', 'return a +;')", VT_NULL}});
  // non-string parameters are left out
  EXPECT_EQ(evalText("(new Function('a', 5, 'b', 'return b;'))(1, 2)"), "2");
}

// Object with null, undefined or nothing makes a new object. With a string it answers the string
// itself (typeof gives string), with an object that same object (p == o), and with 5 the number 5.
// toSource gives text on the class object but undefined on an instance.
TEST_F(GlobalsTest, Object)
{
  expectTexts(this, interp_, {
    {"o = Object(null); o.x = 1; typeof o", "object"},
    {"typeof Object()", "object"},
    {"typeof new Object(undefined)", "object"},
    {"Object('str')", "str"},
    {"typeof Object('str')", "string"},
    {"o = new Object(); p = new Object(o); p == o", "true"},
    {"Object.toSource()", "new Object()"},
    {"typeof (new Object()).toSource()", "undefined"},
    {"(new Object()).toString()", "[object Object]"},
    {"Object.toString()", "[type Function]"},
    {"Object.valueOf() == Object", "true"},
    {"o = new Object(); o.valueOf() == o", "true"},
    {"new Object(5)", "5"},
  });
}

}  // namespace
