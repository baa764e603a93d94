// Operators and element access, run through the machine.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/array.h"
#include "engine/symbols.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

using OperatorsTest = EngineTest;

// A compact description of a value: "int:5", "float:3.5", "nan", "bool:1",
// "undefined", "null", "str:12", "float:inf".
std::string describe(const JsValue &v) {
  // Large enough for "float:" plus any %g output.
  char buffer[64];
  switch (v.tag) {
  case VT_UNDEFINED: return "undefined";
  case VT_NULL: return "null";
  case VT_NAN: return "nan";
  case VT_BOOLEAN: return "bool:" + std::to_string(v.u.boolean);
  case VT_INTEGER: return "int:" + std::to_string(v.u.integer);
  // %g prints infinities as "inf" and "-inf", which the cases below expect.
  case VT_FLOAT: std::snprintf(buffer, sizeof buffer, "float:%g", v.u.number); return buffer;
  case VT_STRING: return "str:" + std::string(v.u.string->bytes, v.u.string->length);
  default: return "tag:" + std::to_string(v.tag);
  }
}

// One binary operation: two pushes and an operator, plus the describe() text expected for the
// result.
struct Case {
  const char *left;   // instruction(s) pushing the left operand
  const char *right;  // the right operand
  const char *op;
  const char *expected;
};

TEST_F(OperatorsTest, BinaryOperatorsFollowTheEngineRules) {
  // Integer arithmetic wraps at 32 bits: 2147483647 + 1 gives -2147483648, and 65536 * 65536 =
  // 2^32 gives int:0. div always gives a float (6 / 2 is float:3). mod keeps the dividend's sign
  // (-7 mod 2 is -1). Shift counts use their low 5 bits (33 acts as 1). A comparison involving nan
  // yields undefined.
  const Case cases[] = {
      {"const 2147483647", "const_i1", "add", "int:-2147483648"},
      {"const 7", "const 2", "div", "float:3.5"},
      {"const 6", "const 2", "div", "float:3"},
      {"const -7", "const 2", "mod", "int:-1"},
      {"const 5", "const_i0", "mod", "nan"},
      {"const 5.5", "const 1e999", "mod", "float:5.5"},
      {"const -2147483648", "const -1", "mod", "int:0"},
      {"const -2147483648.0", "const -1", "mod", "float:0"},
      {"const 1e20", "const 3", "mod", "float:1"},
      {"const 1e300", "const 7", "mod", "float:1"},
      {"const 7.5", "const 2", "mod", "float:1.5"},
      {"const 1e999", "const 2", "mod", "nan"},
      {"const 0.0", "const 5.5", "mod", "float:0"},
      {"const \"1\"", "const 2", "add", "str:12"},
      {"const true", "const_i1", "add", "int:2"},
      {"const_undefined", "const_i1", "add", "nan"},
      {"const null", "const 1.5", "add", "float:1.5"},
      {"const \"6\"", "const \"2\"", "sub", "int:4"},
      {"const 1e999", "const_i0", "mul", "nan"},
      {"const_i0", "const 1e999", "mul", "nan"},
      {"const 65536", "const 65536", "mul", "int:0"},
      {"const 1e999", "const 1e999", "div", "nan"},
      {"const_i0", "const 0.0", "div", "nan"},
      {"const 1e999", "const_i0", "div", "float:inf"},
      {"const -1", "const_i0", "div", "float:-inf"},
      {"const nan", "const_i1", "sub", "nan"},
      {"const -1", "const_i0", "tshift_rright", "int:-1"},
      {"const -16", "const 2", "tshift_right", "int:-4"},
      {"const 1", "const 33", "tshift_left", "int:2"},
      {"const 5.7", "const \"3\"", "and", "int:1"},
      {"const 12", "const 10", "xor", "int:6"},
      {"const true", "const 2", "or", "int:3"},
      {"const_i1", "const nan", "cmp_lt", "undefined"},
      {"const \"b\"", "const \"abc\"", "cmp_gt", "bool:1"},
      {"const \"10\"", "const 9", "cmp_gt", "bool:1"},
      {"const 2.5", "const 2", "cmp_ge", "bool:1"},
      {"const_i1", "const 1.0", "cmp_seq", "bool:1"},
      {"const \"1\"", "const_i1", "cmp_seq", "bool:0"},
      {"const \"1\"", "const_i1", "cmp_eq", "bool:1"},
      {"const null", "const_undefined", "cmp_eq", "bool:1"},
      {"const null", "const_undefined", "cmp_seq", "bool:0"},
      {"const nan", "const nan", "cmp_eq", "bool:0"},
      {"const nan", "const nan", "cmp_ne", "bool:1"},
      {"const true", "const_i1", "cmp_eq", "bool:1"},
      {"const \"abc\"", "const \"abc\"", "cmp_seq", "bool:1"},
      {"const null", "const_i0", "cmp_eq", "bool:0"},
      {"const 2", "const 3", "cmp_sne", "bool:1"},
  };
  // Each case runs as its own program "left, right, op, return".
  for (const Case &c : cases) {
    std::string program = std::string(c.left) + "\n" + c.right + "\n" + c.op + "\nreturn";
    ASSERT_TRUE(run(program)) << program << ": " << error();
    EXPECT_EQ(describe(vm->result), c.expected) << program;
  }
}

TEST_F(OperatorsTest, UnaryOperatorsTruthAndTypeNames) {
  // Negating -2147483648 wraps back to itself as an integer. typeof true is "object". The
  // undefined produced by comparing with nan has typeof "undefined". 4 + 2 + 1 gives int:7.
  const struct { const char *program; const char *expected; } cases[] = {
      {"const -2147483648\nneg", "int:-2147483648"},
      {"const \"5\"\nneg", "int:-5"},
      {"const nan\nneg", "nan"},
      {"const 2.5\nneg", "float:-2.5"},
      {"const \"\"\nnot", "bool:1"},
      {"const 0.0\nnot", "bool:1"},
      {"const nan\nnot", "bool:1"},
      {"const \"0\"\nnot", "bool:0"},
      {"const true\ntypeof", "str:object"},
      {"const nan\ntypeof", "str:number"},
      {"const null\ntypeof", "str:object"},
      {"const_undefined\ntypeof", "str:undefined"},
      {"const_i1\nconst nan\ncmp_lt\ntypeof", "str:undefined"},
      {"const \"s\"\ntypeof", "str:string"},
      {"load_global f\ntypeof", "str:function"},
      {"const 4\nadd_2_i\nadd_1_i", "int:7"},
  };
  // Defines f so that typeof can report "function".
  define("f", "const_i0\nreturn");
  for (const auto &c : cases) {
    std::string program = std::string(c.program) + "\nreturn";
    ASSERT_TRUE(run(program)) << program << ": " << error();
    EXPECT_EQ(describe(vm->result), c.expected) << program;
  }
}

TEST_F(OperatorsTest, ArraysAreLooselyEqualButNotStrictly) {
  // a has length 0 and b has length 3. They compare loosely equal, but they are not the same
  // array.
  JsValue a, b;
  js_make_array(vm, &a, 0);
  js_make_array(vm, &b, 3);
  global("a") = a;
  global("b") = b;
  // Only the top value is returned, so this run shows the `cmp_seq` result and the next one shows
  // `cmp_eq`.
  ASSERT_TRUE(run("load_global a\nload_global b\ncmp_eq\nload_global a\nload_global b\ncmp_seq\nreturn"));
  EXPECT_EQ(describe(vm->result), "bool:0");
  ASSERT_TRUE(run("load_global a\nload_global b\ncmp_eq\nreturn"));
  EXPECT_EQ(describe(vm->result), "bool:1");
}

// 9 goes to index 5 and 8 to index 2, so 8 + 9 = 17. Deleting index 0 moves the 9 from index 5 to
// index 4, giving 17 + 9 = 26. The length drops from 6 to 5.
TEST_F(OperatorsTest, ArrayElementsStoreLoadAndDelete) {
  JsValue array;
  js_make_array(vm, &array, 0);
  global("a") = array;
  ASSERT_TRUE(run(R"(
    const 9
    load_global a
    const 5
    store_array
    const 8
    load_global a
    const 2.7          ; truncated to 2
    store_array
    load_global a
    const_i2
    load_array
    load_global a
    const 5
    load_array
    add                 ; 8 + 9
    load_global a
    const "x"
    load_array          ; invalid index: undefined and a warning
    pop
    load_global a
    const_i0
    delete_array        ; element 0 removed, the rest move down
    pop
    load_global a
    const_i 4
    load_array
    add                 ; 17 + 9
    return
  )")) << error();
  EXPECT_EQ(describe(vm->result), "int:26");
  EXPECT_EQ(global("a").u.array->length, 5u);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Warning: invalid index for operator []"}));
}

// An object's element at slot 1000 grows it to 1001 slots. A store at 2000000000 must fail with
// "Out of memory" rather than grow.
TEST_F(OperatorsTest, HugeSlotNumbersFailInsteadOfGrowingForEver) {
  define("Obj", "load_arg 1\nadd_2_i\nmin_args 2\nconst_undefined\nreturn");
  const std::string store = "const_i0\nload_global Obj\nnew\nswap\napop 2\nstore_global o\n"
                            "const_i1\nload_global o\nconst_i ";
  ASSERT_TRUE(run(store + "1000\nstore_array\nload_global o\nconst_i 1000\nload_array\nreturn")) << error();
  EXPECT_EQ(describe(vm->result), "int:1");
  EXPECT_EQ(global("o").u.object->slot_count, 1001u);
  EXPECT_FALSE(run(store + "2000000000\nstore_array\nconst_i0\nreturn"));
  EXPECT_EQ(error(), "Out of memory");
}

// Storing 65 at index 5 of the three-byte heap string pads indexes 3 and 4 with spaces, giving
// "abc  A". Index 1 reads 98. Reading index 3 is then in range and warns nothing.
TEST_F(OperatorsTest, StringElementsReadBytesAndHeapStringsChangeInPlace) {
  ASSERT_TRUE(run(R"(
    const "ab"
    const "c"
    add                ; a heap string "abc"
    store_global s
    const 65
    load_global s
    const 5
    store_array        ; "abc  A"
    load_global s
    const_i1
    load_array         ; 98
    store_global b
    load_global s
    const_i 3
    load_array
    pop
    const 65
    const "static"
    const_i0
    store_array        ; a constant is never changed
    const_null
    load_global s
    const_i0
    store_array        ; not a character
    load_global s
    return
  )")) << error();
  EXPECT_EQ(describe(vm->result), "str:abc  A");
  EXPECT_EQ(describe(global("b")), "int:98");
  EXPECT_EQ(warnings, (std::vector<std::string>{"Warning: can't change a static string",
                                                "Warning: can't store a non-charactor value to string"}));
  warnings.clear();
  // On the three-byte constant "abc", index 3 is out of range: the read yields undefined with a
  // warning.
  ASSERT_TRUE(run("const \"abc\"\nconst_i 3\nload_array\nreturn"));
  EXPECT_EQ(describe(vm->result), "undefined");
  EXPECT_EQ(warnings, (std::vector<std::string>{"Warning: string index out of range"}));
}

TEST_F(OperatorsTest, NthStepsThroughStringsArraysAndObjects) {
  define("Obj", "load_arg 1\nadd_2_i\nmin_args 2\nconst_undefined\nreturn");
  // `nth` leaves the item below a found flag. On "hi", step 1 yields 105 with true, and step 2
  // yields false. On the object, step 0 yields a property name, whose order is not fixed.
  ASSERT_TRUE(run(R"(
    const "hi"
    const_i1
    nth
    store_global found
    store_global item
    const "hi"
    const_i2
    nth
    store_global found2
    pop
    const_i0
    load_global Obj
    new
    swap
    apop 2
    store_global o
    const_i1
    load_global o
    store_property a
    load_global o
    const_i0
    nth
    pop
    store_global name
    const_i0
    return
  )")) << error();
  EXPECT_EQ(describe(global("item")), "int:105");
  EXPECT_EQ(describe(global("found")), "bool:1");
  EXPECT_EQ(describe(global("found2")), "bool:0");
  // the object holds __proto__ (made by new) and a
  std::string name = describe(global("name"));
  EXPECT_TRUE(name == "str:a" || name == "str:__proto__") << name;
}

// valueOf is replaced by five, so o + 10 gives 15. o == "5" compares o's value 5 with the string
// "5" and is true.
TEST_F(OperatorsTest, ObjectsAreConvertedThroughValueOf) {
  define("Obj", "load_arg 1\nadd_2_i\nmin_args 2\nconst_undefined\nreturn");
  define("five", "const 5\nreturn");
  ASSERT_TRUE(run(R"(
    const_i0
    load_global Obj
    new
    swap
    apop 2
    store_global o
    load_global five
    load_global o
    store_property valueOf
    load_global o
    const 10
    add
    load_global o
    const "5"
    cmp_eq
    store_global equal
    return
  )")) << error();
  EXPECT_EQ(describe(vm->result), "int:15");
  EXPECT_EQ(describe(global("equal")), "bool:1");
}

}  // namespace
}  // namespace engine_test
