/*
 * Implements the machine's arithmetic, bitwise, comparison, equality and typeof operators on value
 * slots, and writes each result into the left slot. Operands are converted in place, and binary
 * results come from the rows of operators.def, which are expanded twice: once as an integer path
 * with each row's test and once as a float path. NaN, infinity and zero cases are settled before
 * the float path runs. Equality comes in a strict form and a loose form that converts operands
 * until a rule decides.
 */
#include "engine/operators.h"

#include <math.h>
#include <string.h>

#include "engine/convert.h"
#include "engine/heap.h"
#include "engine/opcodes.h"
#include "engine/vm.h"

// VT_NAN counts as a number here, so the converters leave a NaN as it is.
static int is_number(const JsValue *v)
{
  return v->tag == VT_INTEGER || v->tag == VT_FLOAT || v->tag == VT_NAN;
}

/* Converts both slots to number operands, left first. */
static void number_operands(JsVM *vm, JsValue *left, JsValue *right)
{
  // Each conversion overwrites its own slot, so after the call both slots hold numbers that
  // callers read directly.
  if (!is_number(left))
    js_to_number(vm, left, left);
  if (!is_number(right))
    js_to_number(vm, right, right);
}

static double as_double(const JsValue *v)
{
  return v->tag == VT_INTEGER ? (double)v->u.integer : v->u.number;
}

static int is_zero(const JsValue *v)
{
  return v->tag == VT_INTEGER ? v->u.integer == 0 : v->u.number == 0.0;
}

static int is_infinite(const JsValue *v)
{
  return v->tag == VT_FLOAT && isinf(v->u.number);
}

/* A binary operator of engine/operators.def on two integers: 1 with its
 * result in *out, or 0 when the row's integer test fails. */
static int integer_result(uint32_t opcode, int32_t a, int32_t b, JsValue *out)
{
  // Each row of operators.def adds one case, and boolean-tagged rows wrap their result as a
  // boolean. An opcode with no row returns 0 and leaves *out untouched.
  switch (opcode) {
#define JS_BINARY_OP(name, tag, result, test, fresult, ftest, routine) \
  case JSOP_##name: \
    if (!(test)) \
      return 0; \
    *out = VT_##tag == VT_BOOLEAN ? js_boolean(result) : js_integer(result); \
    return 1;
#include "engine/operators.def"
  default:
    return 0;
  }
}

/* A binary operator of engine/operators.def with a float path, on two
 * numbers. */
static void float_result(uint32_t opcode, double x, double y, JsValue *out)
{
  // No row test applies here; every row's float expression is used as it is.
  switch (opcode) {
#define JS_BINARY_OP(name, tag, result, test, fresult, ftest, routine) \
  case JSOP_##name: \
    *out = VT_##tag == VT_BOOLEAN ? js_boolean((int)(fresult)) : js_float((double)(fresult)); \
    return;
#include "engine/operators.def"
  default:
    return;
  }
}

static void concatenate(JsVM *vm, JsValue *left, JsValue *right)
{
  // Both slots are converted in place, so the right slot keeps its string form and only the left
  // slot receives the joined string.
  js_to_string(vm, left, left);
  js_to_string(vm, right, right);
  JsValue joined;
  js_concat_strings(vm, &joined, left->u.string, right->u.string);
  *left = joined;
}

/* Inlined into one routine per instruction, so each tests only its own
 * cases. */
static inline void arithmetic(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right)
{
  // Addition with a string on either side concatenates, so 1 + "2" gives "12" rather than a
  // number.
  if (opcode == JSOP_ADD && (left->tag == VT_STRING || right->tag == VT_STRING)) {
    concatenate(vm, left, right);
    return;
  }
  number_operands(vm, left, right);
  /* an infinity times a zero is VT_NAN, not a float NaN */
  int infinity_by_zero = opcode == JSOP_MUL &&
                         ((is_infinite(left) && is_zero(right)) ||
                          (left->tag == VT_INTEGER && left->u.integer == 0 && is_infinite(right)));
  // The product check covers an infinity on the left times any zero, and an integer zero on the
  // left times an infinity.
  if (left->tag == VT_NAN || right->tag == VT_NAN || infinity_by_zero) {
    *left = js_nan();
    return;
  }
  // Two integers take the integer path; an integer mixed with a float goes through doubles, so 2 *
  // 1.5 yields the float 3.
  if (left->tag == VT_INTEGER && right->tag == VT_INTEGER) {
    integer_result(opcode, left->u.integer, right->u.integer, left);
    return;
  }
  float_result(opcode, as_double(left), as_double(right), left);
}

void js_op_add(JsVM *vm, uint32_t, JsValue *left, JsValue *right)
{
  arithmetic(vm, JSOP_ADD, left, right);
}

void js_op_sub(JsVM *vm, uint32_t, JsValue *left, JsValue *right)
{
  arithmetic(vm, JSOP_SUB, left, right);
}

void js_op_mul(JsVM *vm, uint32_t, JsValue *left, JsValue *right)
{
  arithmetic(vm, JSOP_MUL, left, right);
}

void js_op_div(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right)
{
  number_operands(vm, left, right);
  // Division never takes the integer path, so 6 / 3 yields the float 2.0. Infinity over infinity
  // and zero over zero give VT_NAN, and infinity over zero keeps the infinite dividend.
  if (left->tag == VT_NAN || right->tag == VT_NAN ||
      (is_infinite(left) && is_infinite(right)) || (is_zero(left) && is_zero(right)))
    *left = js_nan();
  else if (is_infinite(left) && is_zero(right))
    return; /* the dividend itself */
  else
    float_result(opcode, as_double(left), as_double(right), left);
}

void js_op_mod(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right)
{
  /* the integer test fails for a zero divisor */
  if (left->tag == VT_INTEGER && right->tag == VT_INTEGER) {
    if (!integer_result(opcode, left->u.integer, right->u.integer, left))
      *left = js_nan();
    return;
  }
  number_operands(vm, left, right);
  // After conversion, an infinite dividend or a zero divisor gives VT_NAN, while an infinite
  // divisor or a zero dividend returns the dividend unchanged.
  if (left->tag == VT_NAN || right->tag == VT_NAN || is_infinite(left) || is_zero(right)) {
    *left = js_nan();
    return;
  }
  if (is_infinite(right) || is_zero(left))
    return; /* the dividend itself */
  if (left->tag == VT_INTEGER && right->tag == VT_INTEGER) {
    integer_result(opcode, left->u.integer, right->u.integer, left);
    return;
  }
  // The remainder comes from the truncated quotient: 7.5 % 2 gives q = 3.75, truncated to 3, so
  // 7.5 - 2 * 3 = 1.5, and the result keeps the dividend's sign.
  double a = as_double(left);
  double b = as_double(right);
  double q = a / b;
  /* q truncated to a 64-bit integer while it fits; beyond that range the
   * truncation would overflow, and fmod gives the true remainder */
  if (q > -9223372036854775808.0 && q < 9223372036854775808.0)
    *left = js_float(a - b * (double)(int64_t)q);
  else
    *left = js_float(fmod(a, b));
}

void js_op_neg(JsVM *vm, JsValue *value)
{
  if (!is_number(value))
    js_to_number(vm, value, value);
  // An integer is negated through js_wrap_sub from 0; a VT_NAN value passes through unchanged
  // because neither branch touches it.
  if (value->tag == VT_INTEGER)
    value->u.integer = js_wrap_sub(0, value->u.integer);
  else if (value->tag == VT_FLOAT)
    value->u.number = -value->u.number;
}

void js_op_bitwise(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right)
{
  // Both operands go through js_to_int32 first, so every bitwise operator runs only on the integer
  // path.
  int32_t a = js_to_int32(vm, left);
  int32_t b = js_to_int32(vm, right);
  integer_result(opcode, a, b, left);
}

/* Strings compare by their order, an integer compared with 0 by the
 * instruction's integer rule. */
void js_op_compare(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right)
{
  if (left->tag == VT_STRING && right->tag == VT_STRING) {
    integer_result(opcode, js_compare_strings(left->u.string, right->u.string), 0, left);
    return;
  }
  if (left->tag == VT_INTEGER && right->tag == VT_INTEGER) {
    integer_result(opcode, left->u.integer, right->u.integer, left);
    return;
  }
  number_operands(vm, left, right);
  // When either side is NaN after conversion, the result is undefined rather than a boolean.
  if (left->tag == VT_NAN || right->tag == VT_NAN)
    *left = js_undefined();
  else
    float_result(opcode, as_double(left), as_double(right), left);
}

static int same_bytes(const JsString *a, const JsString *b)
{
  return a->length == b->length && (a->length == 0 || memcmp(a->bytes, b->bytes, a->length) == 0);
}

static int numbers_equal(const JsValue *a, const JsValue *b)
{
  return as_double(a) == as_double(b);
}

/* Equality of two values with the same tag, by the strict rule. */
static int same_tag_equals(const JsValue *a, const JsValue *b)
{
  // VT_NAN and any tag not listed fall to the default, so a NaN never equals itself.
  switch (a->tag) {
  case VT_UNDEFINED:
  case VT_NULL: return 1;
  case VT_BOOLEAN:
  case VT_INTEGER: return a->u.integer == b->u.integer;
  case VT_ARRAY:
  case VT_OBJECT:
  case VT_FUNCTION: return a->u.pointer == b->u.pointer;
  case VT_STRING: return same_bytes(a->u.string, b->u.string);
  case VT_FLOAT: return a->u.number == b->u.number;
  case VT_BUILTIN:
    return a->u.instance->info == b->u.instance->info && a->u.instance->data == b->u.instance->data;
  default: return 0;
  }
}

int js_strict_equals(const JsValue *left, const JsValue *right)
{
  // With different tags, only an integer and a float can match, by numeric value; for example,
  // integer 2 equals float 2.0.
  if (left->tag == right->tag)
    return same_tag_equals(left, right);
  int a_number = left->tag == VT_INTEGER || left->tag == VT_FLOAT;
  int b_number = right->tag == VT_INTEGER || right->tag == VT_FLOAT;
  return a_number && b_number && numbers_equal(left, right);
}

static int is_scalar(const JsValue *v)
{
  return v->tag == VT_STRING || v->tag == VT_BOOLEAN || is_number(v);
}

static int loose_equals(JsVM *vm, JsValue *left, JsValue *right)
{
  // Each pass either decides or converts one operand and tries again, so for "3" == 3 both scalars
  // become numbers and 3 is compared with 3.
  for (;;) {
    if (left->tag == right->tag) {
      if (left->tag == VT_ARRAY || left->tag == 8 || left->tag == 9)
        return 1;
      return same_tag_equals(left, right);
    }
    if ((left->tag == VT_UNDEFINED && right->tag == VT_NULL) ||
        (left->tag == VT_NULL && right->tag == VT_UNDEFINED))
      return 1;
    if (!is_number(left) || !is_number(right)) {
      if (is_scalar(left) && is_scalar(right)) {
        js_to_number(vm, left, left);
        js_to_number(vm, right, right);
        if (left->tag == VT_NAN || right->tag == VT_NAN)
          return 0;
        return numbers_equal(left, right);
      }
      // When an object meets a scalar, the object is converted to a primitive and the loop
      // compares again. Any other mixed pair, such as null with a number, is unequal.
      if (left->tag == VT_OBJECT && is_scalar(right))
        js_to_primitive(vm, left, left);
      else if (right->tag == VT_OBJECT && is_scalar(left))
        js_to_primitive(vm, right, right);
      else
        return 0;
      continue;
    }
    if (left->tag == VT_NAN || right->tag == VT_NAN)
      return 0;
    return numbers_equal(left, right);
  }
}

void js_op_equality(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right)
{
  int equal = loose_equals(vm, left, right);
  *left = js_boolean(opcode == JSOP_CMP_EQ ? equal : !equal);
}

void js_op_typeof(JsVM *vm, JsValue *value)
{
  const char *name;
  // The type name is written back into the same slot as a string, replacing the operand.
  switch (value->tag) {
  case VT_UNDEFINED: name = "undefined"; break;
  case VT_NULL:
  case VT_BOOLEAN:
  case VT_ARRAY:
  case VT_OBJECT:
  case VT_BUILTIN: name = "object"; break;
  case VT_INTEGER:
  case VT_FLOAT:
  case VT_NAN: name = "number"; break;
  case VT_STRING: name = "string"; break;
  case VT_FUNCTION: name = "function"; break;
  default: name = ""; break;
  }
  js_wrap_string(vm, value, name, (uint32_t)strlen(name));
}
