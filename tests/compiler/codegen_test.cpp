/*
 * Pins the compiler's output for small scripts by comparing harness listings against expected
 * text, and checks the errors the code generator reports. The expected text is flattened into
 * "|"-joined instruction lines. Each fixture owns a fresh CompilerHarness. Table tests pass
 * CodeCase arrays to check, which compares every row. Across the tables, a function's prologue
 * ends in min_args with its parameter count plus 2. A call pushes its arguments last to first,
 * then their count; after it comes apop with the count plus 2, or pop_n with the count plus 3 for
 * a statement call.
 */
#include <gtest/gtest.h>

#include "tests/compiler/compiler_harness.h"

namespace {

struct CodeCase {
  const char *source;
  // Written in the form CompilerHarness::code returns: header line gone, tabs as spaces (so
  // "min_args  3" has two), and no "|" after the last line.
  const char *code;   /* listing lines after the header, joined by "|" */
};

class CodegenTest : public ::testing::Test {
protected:
  CompilerHarness harness;

  // EXPECT_EQ lets later rows run after a mismatch. The message names the failing source and adds
  // the compiler's messages.
  void check(const CodeCase *cases, size_t count)
  {
    for (size_t i = 0; i < count; i++)
      EXPECT_EQ(harness.code(cases[i].source), cases[i].code) << "source: " << cases[i].source
                                                              << "\n" << harness.messages();
  }
};

TEST_F(CodegenTest, ListingFormat)
{
  std::string listing = harness.listing("function f(a) { return a; }\nx = f(1);");
  // Every line ends in CR LF. Each label follows a blank line, and .main comes after all
  // functions. Operands follow a tab, and min_args and apop put two tabs before theirs.
  EXPECT_EQ(listing,
            "; -*- asm -*-\r\n"
            "\r\nf:\r\n"
            "\tload_arg\t1\r\n"
            "\tadd_2_i\r\n"
            "\tmin_args\t\t3\r\n"
            "\tload_arg\t2\r\n"
            "\treturn\r\n"
            "\r\n.main:\r\n"
            "\tconst_i1\r\n"
            "\tconst_i1\r\n"
            "\tload_global\tf\r\n"
            "\tjsr\r\n"
            "\tapop\t\t3\r\n"
            "\tdup\r\n"
            "\tstore_global\tx\r\n");
  // swap alone ends in a bare line feed.
  listing = harness.listing("x = new F;");
  EXPECT_NE(listing.find("\tnew\r\n\tswap\n\tapop\t\t2\r\n"), std::string::npos) << listing;
}

// A store followed by its load is dropped when the local is dead after it;
// a local that a later function reads before storing it counts as live at
// the end of the functions before, through those that never store it.
TEST_F(CodegenTest, DeadStoresSeeTheFunctionsAfter)
{
  // Function a with its store to local slot 0 kept. dropped lacks store_local 0 and load_local 0,
  // so g()'s result goes straight to return. A trailing "|" lets the next function's text be
  // appended.
  const char *kept = "a:|load_arg 1|add_2_i|min_args  2|locals  1|const_i0|load_global g|jsr|"
                     "apop  2|store_local 0|load_local 0|return|";
  const char *dropped = "a:|load_arg 1|add_2_i|min_args  2|locals  1|const_i0|load_global g|jsr|"
                        "apop  2|return|";
  // b reads y before assigning it, so load_local 0 stays. When b stores first, the store and load
  // fold away, leaving const_i1.
  const char *read_first = "b:|load_arg 1|add_2_i|min_args  2|locals  1|load_local 0|return";
  const char *stored_first = "b:|load_arg 1|add_2_i|min_args  2|locals  1|const_i1|return";
  // c touches no local, so slot 0's liveness passes through it. a's store is kept when b reads
  // first and dropped when b stores first.
  const char *no_locals = "c:|load_arg 1|add_2_i|min_args  2|const_i2|return|";
  const std::string a = "function a() { var x = g(); return x; }\n";
  const std::string b_reads = "function b() { var y; return y; }\n";
  const std::string b_stores = "function b() { var y = 1; return y; }\n";
  const std::string c = "function c() { return 2; }\n";
  EXPECT_EQ(harness.code(a + b_reads), std::string(kept) + read_first);
  EXPECT_EQ(harness.code(a + b_stores), std::string(dropped) + stored_first);
  EXPECT_EQ(harness.code(a + c + b_reads), std::string(kept) + no_locals + read_first);
  EXPECT_EQ(harness.code(a + c + b_stores), std::string(dropped) + no_locals + stored_first);
  // the main program follows the functions the same way
  EXPECT_EQ(harness.code(a + "var z; z;"),
            std::string(dropped) + ".main:|load_global z");
}

TEST_F(CodegenTest, ConstantsInTheListing)
{
  // Only the main program's last statement keeps its value, shown by the dup before its store; in
  // the third row only z = 3 gets one. Small integers use one-byte forms like const_i3, and larger
  // ones use const_i with an operand. -4 is built with neg, and ~y becomes xor with -1. Floats
  // print six decimals, so 1.5 appears as 1.500000.
  const CodeCase cases[] = {
    {"x = \"a\\\"b\\\\c\\t\\n\\f\\r'\";", ".main:|const  \"a\\\"b\\\\c\\t\\n\\f\\r'\"|dup|store_global x"},
    {"x = /a\\/b\\t/gim;", ".main:|const  /a\\\\\\/b\\t/gim|dup|store_global x"},
    {"x = 1.5;", ".main:|const  1.500000|dup|store_global x"},
    {"x = 100000; y = -4; z = 3;", ".main:|const_i  100000|store_global x|const_i  4|neg|store_global y|const_i3|dup|store_global z"},
    {"x = ~y;", ".main:|load_global y|const  -1|xor|dup|store_global x"},
    {"x = this; y = null; z = true; w = false;", ".main:|load_arg 0|store_global x|const_null|store_global y|const_true|store_global z|const_fasle|dup|store_global w"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(CodegenTest, StatementsAndExpressions)
{
  // Several rows are worth noting. "var x;" leaves const_undefined as the program value. A
  // constant false condition emits only the else branch, and while (true) emits no test. && and ||
  // keep the left value with dup and pop it only before evaluating the right side. Array literals
  // push elements last to first, then the negated count (const -3). Object literals store
  // properties in reverse source order: plain names through store_property, other keys through
  // store_array. Inside with, globals use the _w forms.
  const CodeCase cases[] = {
    {"function f(a, b) { return a; }", "f:|load_arg 1|add_2_i|min_args  4|load_arg 2|return"},
    {"function f() { x = y; }", "f:|load_arg 1|add_2_i|min_args  2|load_global y|store_global x|const_undefined|return"},
    {"x = y", ".main:|load_global y|dup|store_global x"},
    {"1 + 2;", ".main:|const_i1|const_i2|add"},
    {"var x = 1;", ".main:|const_i1|store_global x|const_undefined"},
    {"var x;", ".main:|const_undefined"},
    {"{ var y = 2; }", ".main:|locals  1|const_i2|store_local 0|const_undefined"},
    {"while (true) f();", ".main:|.L1:|const_i0|load_global f|jsr|pop_n  3|jmp  .L1"},
    {"if (false) a(); else b();", ".main:|const_i0|load_global b|jsr|pop_n  3|const_undefined"},
    {"return true;", ".main:|const_true|return"},
    {"f(a(), b())", ".main:|const_i0|load_global b|jsr|apop  2|const_i0|load_global a|jsr|apop  2|const_i2|load_global f|jsr|apop  4"},
    {"o.m(1)", ".main:|const_i1|const_i1|load_global o|call_method  m|apop  3"},
    {"x = o.p += 1", ".main:|load_global o|load_property p|const_i1|add|dup|load_global o|store_property p|dup|store_global x"},
    {"a[i++] += 1;", ".main:|load_global a|load_global i|dup|const_i1|add|store_global i|load_array|const_i1|add|dup|load_global a|load_global i|dup|const_i1|add|store_global i|store_array"},
    {"x++", ".main:|load_global x|dup|const_i1|add|store_global x"},
    {"--x", ".main:|load_global x|const_i1|sub|dup|store_global x"},
    {"x = a && b", ".main:|load_global a|dup|iffalse  .L1|pop|load_global b|.L1:|dup|store_global x"},
    {"x = a < b || c", ".main:|load_global a|load_global b|cmp_lt|dup|iftrue_b  .L1|pop|load_global c|.L1:|dup|store_global x"},
    {"x = a ? 1 : 2", ".main:|load_global a|iffalse  .L1|const_i1|jmp  .L2|.L1:|const_i2|.L2:|dup|store_global x"},
    {"x = typeof y; z = void 0; delete o.p; delete o[1]; delete v;", ".main:|load_global y|typeof|store_global x|const_i0|pop|const_undefined|store_global z|load_global o|delete_property p|pop|load_global o|const_i1|delete_array|pop|const_null|delete_property_w v"},
    {"x = [1, , 2];", ".main:|const_i2|const_undefined|const_i1|const  -3|load_global Array|new|swap|apop  5|dup|store_global x"},
    {"o = {a: 1, 'b': 2, 3: 4};", ".main:|const_i0|load_global Object|new|swap|apop  2|dup|const_i  4|swap|const_i3|store_array|dup|const_i2|swap|const  \"b\"|store_array|dup|const_i1|swap|store_property a|dup|store_global o"},
    {"x = new F(1, 2);", ".main:|const_i2|const_i1|const_i2|load_global F|new|swap|apop  4|dup|store_global x"},
    {"with (o) { x = 1; f(); }", ".main:|load_global o|with_push|const_i1|store_global_w x|const_i0|load_global_w f|jsr_w  f|pop_n  3|with_pop  1|const_undefined"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(CodegenTest, ScopesAndLocals)
{
  // Parameters start at argument 2, and argument 0 is this. locals 1 is still reserved when b's
  // store and load fold away. Using arguments builds an Object in local 0 by looping over
  // load_nth_arg, then sets length and callee. A nested function is emitted first as @F_0, and the
  // outer function stores it as property g of f.
  const CodeCase cases[] = {
    {"function f() { if (c) { var t = 1; } return t; }", "f:|load_arg 1|add_2_i|min_args  2|locals  1|load_global c|iffalse  .L1|const_i1|store_local 0|jmp  .L2|.L1:|.L2:|load_global t|return"},
    {"function f(a) { var b = a; return b; }", "f:|load_arg 1|add_2_i|min_args  3|locals  1|load_arg 2|return"},
    {"function f(a) { a = 2; var k = a; g(k); }", "f:|load_arg 1|add_2_i|min_args  3|locals  1|const_i2|store_arg 2|load_arg 2|const_i1|load_global g|jsr|pop_n  4|const_undefined|return"},
    {"function f() { return arguments.length; }", "f:|load_arg 1|add_2_i|min_args  2|locals  1|const_i0|load_global Object|new|swap|apop  2|store_local 0|const_i0|.L1:|dup|load_arg 1|cmp_ge|iftrue_b  .L2|dup|dup|add_2_i|load_nth_arg|swap|load_local 0|swap|store_array|add_1_i|jmp  .L1|.L2:|load_local 0|store_property length|load_global f|load_local 0|store_property callee|load_local 0|load_property length|return"},
    {"function f() { function g() {} }", "@F_0:|load_arg 1|add_2_i|min_args  2|const_undefined|return|f:|load_arg 1|add_2_i|min_args  2|load_global @F_0|load_global f|store_property g|const_undefined|return"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(CodegenTest, LoopsAndJumps)
{
  // Loop variable i lives in local slot 0. In the third row, continue goes straight to the loop
  // head (iffalse .L1) and break falls to .L2. for-in fetches each key with nth until the result
  // tests false. switch compares a dup of the value with cmp_seq.
  const CodeCase cases[] = {
    {"for (var i = 0; i < 3; i++) f(i);", ".main:|locals  1|const_i0|store_local 0|.L1:|load_local 0|const_i3|cmp_lt|iffalse_b  .L2|load_local 0|const_i1|load_global f|jsr|pop_n  4|load_local 0|const_i1|add|store_local 0|jmp  .L1|.L2:|const_undefined"},
    {"do x(); while (y);", ".main:|.L1:|const_i0|load_global x|jsr|pop_n  3|load_global y|iftrue  .L1|const_undefined"},
    {"while (a) { if (b) break; continue; }", ".main:|.L1:|load_global a|iffalse  .L2|load_global b|iffalse  .L1|.L2:|const_undefined"},
    {"for (k in o) f(k);", ".main:|load_global o|dup|const_i0|swap|const_i0|.L1:|nth|iffalse_b  .L2|store_global k|load_global k|const_i1|load_global f|jsr|pop_n  4|const_i1|add|dup|roll  -3|dup|roll  4|swap|jmp  .L1|.L2:|pop|pop_n  2|const_undefined"},
    {"switch (x) { case 1: a(); break; default: b(); }", ".main:|load_global x|dup|const_i1|cmp_seq|iffalse_b  .L2|const_i0|load_global a|jsr|pop_n  3|jmp  .L1|.L2:|const_i0|load_global b|jsr|pop_n  3|.L1:"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(CodegenTest, TryAndSwitchLayout)
{
  // A flag pushed with const_true or const_fasle tells the finally code at .L1 whether to throw
  // again. The guard "e if e == 1" runs under its own try_push .L9 and falls to the next catch at
  // .L7 when false. In the switch row, default's body comes first, but dispatch jumps over it to
  // the tests; the last failing test jumps back to .L2.
  const CodeCase cases[] = {
    {"try { a(); } catch (e if e == 1) { b(e); } catch (e) { c(); } finally { d(); }",
     ".main:|locals  1|try_push  .L2|const_i0|load_global a|jsr|pop_n  3|try_pop  1|"
     "const_fasle|jmp  .L1|.L2:|const_fasle|swap|try_push  .L3|dup|store_local 0|"
     "try_push  .L9|load_local 0|const_i1|cmp_eq|try_pop  1|iffalse_b  .L7|jmp  .L8|.L9:|pop|"
     "jmp  .L7|.L8:|swap|pop|const_true|swap|load_local 0|const_i1|load_global b|jsr|pop_n  4|"
     "jmp  .L4|.L7:|dup|store_local 0|swap|pop|const_true|swap|const_i0|load_global c|jsr|"
     "pop_n  3|.L4:|try_pop  1|swap|iftrue_b  .L5|const_true|jmp  .L1|.L5:|pop|const_fasle|"
     "jmp  .L1|.L3:|apop  2|const_true|.L1:|const_i0|load_global d|jsr|pop_n  3|"
     "iffalse_b  .L11|throw|.L11:|const_undefined"},
    {"switch (x) { default: y(); case 1: z(); case 2: w(); }",
     ".main:|load_global x|jmp  .L3|.L2:|const_i0|load_global y|jsr|pop_n  3|jmp  .L4|.L3:|"
     "dup|const_i1|cmp_seq|iffalse_b  .L5|.L4:|const_i0|load_global z|jsr|pop_n  3|jmp  .L6|"
     ".L5:|dup|const_i2|cmp_seq|iffalse_b  .L2|.L6:|const_i0|load_global w|jsr|pop_n  3|.L1:"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(CodegenTest, GeneratorErrors)
{
  // Each compile replaces the earlier messages, so each comparison sees only the script just
  // compiled.
  EXPECT_FALSE(harness.compile("break;"));
  EXPECT_EQ(harness.messages(), "error: line 0: invalid break\r\n");
  EXPECT_FALSE(harness.compile("x = 1;\nwhile (1) { continue L; }\ny = 2;"));
  EXPECT_EQ(harness.messages(), "error: line 2: invalid continue\r\n");
  // continue inside a switch with no loop has no target, though break is accepted there.
  EXPECT_FALSE(harness.compile("switch (x) { case 1: continue; }"));
  EXPECT_EQ(harness.messages(), "error: line 0: invalid continue\r\n");
  EXPECT_FALSE(harness.compile("while (1) { try { } finally { break; } }"));
  EXPECT_EQ(harness.messages(), "error: line 0: break and continue can't leave a finally statement\r\n");
  // A loop wholly inside finally may break out of itself.
  EXPECT_TRUE(harness.compile("try { } finally { while (1) break; }")) << harness.messages();
}

TEST_F(CodegenTest, ByteOperandsNeverWrap)
{
  // 300 arguments make an apop total of 302 (300 + 2), split into steps of at most 127: 127 + 127
  // + 48.
  std::string arguments;
  for (int i = 0; i < 300; i++)
    arguments += (i ? ", " : "") + std::to_string(i);
  std::string code = harness.code("x = f(" + arguments + ");");
  EXPECT_NE(code.find("|jsr|apop  127|apop  127|apop  48|dup|store_global x"), std::string::npos) << code;
  // const -300 is the negated element count, and apop again totals 302.
  code = harness.code("x = [" + arguments + "];");
  EXPECT_NE(code.find("|const  -300|load_global Array|new|swap|apop  127|apop  127|apop  48|"),
            std::string::npos);
  // As a statement, only the last step absorbs the pop.
  code = harness.code("f(" + arguments + "); y = 1;");
  // As a statement the total is 303 (300 + 3), and only the last step becomes pop_n: 127 + 127 +
  // 49.
  EXPECT_NE(code.find("|jsr|apop  127|apop  127|pop_n  49|const_i1|dup|store_global y"),
            std::string::npos) << code;

  std::string parameters;
  for (int i = 0; i < 126; i++)
    parameters += (i ? ", p" : "p") + std::to_string(i);
  EXPECT_FALSE(harness.compile("function f(" + parameters + ") {}"));
  EXPECT_EQ(harness.messages(), "error: line 0: too many formal parameters\r\n");
  // Cutting at the last comma drops p125, leaving 125 parameters, which give min_args 127. return
  // p124 checks that the last one is still reachable.
  parameters = parameters.substr(0, parameters.rfind(','));
  EXPECT_TRUE(harness.compile("function f(" + parameters + ") { return p124; }"));

  // Local slots are 16-bit operands.
  std::string locals = "var v0";
  // The 32,800 names v0 to v32799 are more locals than one function may have, so compile reports
  // an error instead of an image.
  for (int i = 1; i < 32800; i++)
    locals += ", v" + std::to_string(i);
  EXPECT_FALSE(harness.compile("function f() { " + locals + "; }"));
  EXPECT_EQ(harness.messages(), "error: line 0: too many local variables\r\n");
}

}  // namespace
