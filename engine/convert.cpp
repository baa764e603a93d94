/*
 * Converts values between the engine's tags: to boolean, number, 32-bit integer, primitive, string
 * and object, and reads numbers from text. Text becomes a number through js_text_to_number, which
 * tries the integer reader js_read_long first and falls back to read_double or the word
 * "Infinity". Objects and instances reach numbers and strings through js_to_primitive and
 * js_to_string. Those ask the script's valueOf or toString, or the class routine's method
 * callback, and fall back to fixed text when nothing answers.
 */
#include "engine/convert.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/class.h"
#include "engine/heap.h"
#include "engine/symbols.h"
#include "engine/vm.h"

int js_to_boolean(const JsValue *value)
{
  switch (value->tag) {
  case VT_BOOLEAN:
  case VT_INTEGER: return value->u.integer != 0;
  case VT_STRING: return value->u.string->length != 0;
  // A NaN stored as a float is false, like VT_NAN.
  case VT_FLOAT: return value->u.number != 0.0 && !isnan(value->u.number);
  case VT_ARRAY:
  case VT_OBJECT:
  case VT_BUILTIN:
  case VT_FUNCTION: return 1;
  // Undefined, null, NaN and any other tag are false.
  default: return 0;
  }
}

static int is_space(char c)
{
  return c == ' ' || (c >= '\t' && c <= '\r');
}

static int digit_value(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 exceeds every radix, so any non-digit, NUL included, ends the digit loop.
  return 99;
}

const char *js_read_long(const char *text, int32_t radix, int32_t *out)
{
  const char *p = text;
  while (is_space(*p))
    ++p;
  int negative = 0;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  int32_t base = radix;
  // The prefix is taken only when a hex digit follows, so "0x" alone reads the "0" and stops at
  // 'x'.
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      digit_value(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (base == 0) {
    // A leading zero picks octal: "017" reads 15, and "09" reads 0 and stops at '9'.
    base = p[0] == '0' ? 8 : 10;
  }
  const char *digits = p;
  int64_t magnitude = 0;
  // Accumulation stops once the magnitude passes 2^31, while the remaining digits are still
  // consumed; this keeps the 64-bit product from overflowing.
  for (; digit_value(*p) < base; ++p)
    if (magnitude <= 0x80000000LL)
      magnitude = magnitude * base + digit_value(*p);
  // With no digits `*out` is left untouched.
  if (p == digits)
    return text;
  // "-2147483649" clamps to INT32_MIN and "2147483648" clamps to INT32_MAX.
  if (negative)
    *out = magnitude >= 0x80000000LL ? INT32_MIN : (int32_t)-magnitude;
  else
    *out = magnitude > INT32_MAX ? INT32_MAX : (int32_t)magnitude;
  return p;
}

/* The double reader: white space, sign, digits with an optional point and
 * fraction, optional exponent. No words, no hexadecimal. */
static const char *read_double(const char *text, double *out)
{
  const char *p = text;
  while (is_space(*p))
    ++p;
  const char *start = p;
  if (*p == '+' || *p == '-')
    ++p;
  // Digits on either side of the point count, so ".5" and "5." read but "." alone does not.
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    ++digits;
  if (*p == '.')
    for (++p; *p >= '0' && *p <= '9'; ++p)
      ++digits;
  if (!digits)
    return text;
  // The exponent is taken only when digits follow, so "1e" ends before the 'e'.
  if (*p == 'e' || *p == 'E') {
    const char *e = p + 1;
    if (*e == '+' || *e == '-')
      ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9')
        ++e;
      p = e;
    }
  }
  // strtod sees only the scanned text, so it cannot accept forms this reader rejects: "0x1p3"
  // reads as 0, not 8.
  char buffer[128];
  size_t length = (size_t)(p - start);
  if (length < sizeof buffer) {
    memcpy(buffer, start, length);
    buffer[length] = 0;
    *out = strtod(buffer, nullptr);
  } else {
    char *copy = js_sys_strndup(nullptr, start, length);
    *out = copy ? strtod(copy, nullptr) : 0.0;
    js_sys_free(copy);
  }
  return p;
}

void js_text_to_number(const char *text, JsValue *out)
{
  // The empty text is the integer 0.
  if (!*text) {
    *out = js_integer(0);
    return;
  }
  int32_t integer = 0;
  double number = 0;
  const char *end = js_read_long(text, 0, &integer);
  // "12" stays an integer and "12abc" reads 12, but "12.5" stops the integer reader at '.', so the
  // whole text is reread as a double.
  if (end != text) {
    if (*end == '.' || *end == 'e' || *end == 'E')
      *out = read_double(text, &number) != text ? js_float(number) : js_nan();
    else
      *out = js_integer(integer);
    return;
  }
  // Reached for text the integer reader rejects but the double reader accepts, such as ".5".
  if (read_double(text, &number) != text) {
    *out = js_float(number);
    return;
  }
  const char *p = text;
  while (is_space(*p))
    ++p;
  int negative = 0;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  // Only a signed or unsigned "Infinity" prefix escapes NaN; text after it is not checked.
  if (strncmp(p, "Infinity", 8) == 0)
    *out = js_float(negative ? -HUGE_VAL : HUGE_VAL);
  else
    *out = js_nan();
}

void js_to_number(JsVM *vm, const JsValue *in, JsValue *out)
{
  switch (in->tag) {
  case VT_UNDEFINED: *out = js_nan(); return;
  // Null becomes 0 while undefined becomes NaN.
  case VT_NULL: *out = js_integer(0); return;
  case VT_BOOLEAN: *out = js_integer(in->u.boolean != 0); return;
  case VT_INTEGER:
  case VT_FLOAT:
  case VT_NAN: *out = *in; return;
  case VT_STRING: {
    const JsString *string = in->u.string;
    char buffer[64];
    // Short strings are copied with a terminator onto the stack; longer ones get a heap copy.
    if (string->length < sizeof buffer) {
      memcpy(buffer, string->bytes, string->length);
      buffer[string->length] = 0;
      js_text_to_number(buffer, out);
    } else {
      char *text = js_string_to_cstring(vm, in);
      js_text_to_number(text, out);
      js_sys_free(text);
    }
    return;
  }
  case VT_ARRAY:
  case VT_OBJECT:
  case VT_BUILTIN:
  case VT_FUNCTION: {
    JsValue primitive;
    // The primitive result is converted by recursion, so it ends in one of the cases above.
    js_to_primitive(vm, in, &primitive);
    js_to_number(vm, &primitive, out);
    return;
  }
  default: *out = js_nan(); return;
  }
}

int32_t js_double_to_int32(double number)
{
  /* beyond the 64-bit range the conversion yields the integer indefinite
   * value 0x8000000000000000, whose low 32 bits are 0 */
  if (!(number > -9223372036854775808.0 && number < 9223372036854775808.0))
    return 0;
  // The value is truncated to 64 bits and the low 32 are kept: 4294967297.0 gives 1 and
  // 2147483648.0 gives INT32_MIN.
  return (int32_t)(uint32_t)(uint64_t)(int64_t)number;
}

int32_t js_to_int32(JsVM *vm, const JsValue *value)
{
  if (value->tag == VT_INTEGER)
    return value->u.integer;
  JsValue number;
  js_to_number(vm, value, &number);
  if (number.tag == VT_INTEGER)
    return number.u.integer;
  if (number.tag == VT_FLOAT)
    return js_double_to_int32(number.u.number);
  // NaN gives 0.
  return 0;
}

static int is_primitive(const JsValue *value)
{
  return (value->tag >= VT_UNDEFINED && value->tag <= VT_FLOAT) || value->tag == VT_NAN;
}

// A one-value argument vector holding only the integer count; callers pass a count of 0 and a
// vector length of 1.
static JsValue count_vector(int32_t count)
{
  return js_integer(count);
}

void js_to_primitive(JsVM *vm, const JsValue *in, JsValue *out)
{
  if (is_primitive(in)) {
    *out = *in;
    return;
  }
  switch (in->tag) {
  case VT_OBJECT: {
    JsValue args = count_vector(0);
    // valueOf wins only when the call succeeds with a primitive; otherwise the string conversion
    // decides.
    if (js_vm_call_method(vm, in, "valueOf", 1, &args) && is_primitive(&vm->result)) {
      *out = vm->result;
      return;
    }
    js_to_string(vm, in, out);
    return;
  }
  case VT_ARRAY:
  case VT_FUNCTION:
    js_to_string(vm, in, out);
    return;
  case VT_BUILTIN: {
    JsInstance *instance = in->u.instance;
    JsBuiltinInfo *info = instance->info;
    // An instance without a method routine falls through to the error below.
    if (!info || !info->method)
      break;
    JsValue args = count_vector(0);
    JsValue result = js_undefined();
    /* a class object's valueOf answers the class object itself */
    if (info->method(vm, info, instance->data, vm->sym_value_of, &result, &args) &&
        is_primitive(&result)) {
      *out = result;
      return;
    }
    js_to_string(vm, in, out);
    return;
  }
  default:
    break;
  }
  js_vm_raise_error(vm, "Can't convert to primitive type");
}

uint32_t js_integer_text(int32_t value, char *buffer)
{
  char reversed[10];
  // The magnitude is taken in unsigned arithmetic, so INT32_MIN yields 2147483648 without
  // overflow; ten digits cover every magnitude.
  uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
  uint32_t digits = 0;
  do {
    reversed[digits++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  uint32_t length = 0;
  if (value < 0)
    buffer[length++] = '-';
  while (digits)
    buffer[length++] = reversed[--digits];
  buffer[length] = 0;
  return length;
}

uint32_t js_number_text(const JsValue *number, char *buffer, uint32_t size)
{
  int length;
  // The direct writer is used only when the buffer holds the longest text: a sign, ten digits and
  // NUL.
  if (number->tag == VT_INTEGER && size >= JS_INTEGER_TEXT)
    length = (int)js_integer_text(number->u.integer, buffer);
  else if (number->tag == VT_INTEGER)
    length = snprintf(buffer, size, "%d", number->u.integer);
  else if (number->tag == VT_FLOAT)
    length = snprintf(buffer, size, "%g", number->u.number);
  else
    length = snprintf(buffer, size, "NaN");
  if (length < 0)
    length = 0;
  // snprintf reports the untruncated length, so the result is clamped to what fits, size - 1.
  return (uint32_t)length < size ? (uint32_t)length : size - 1;
}

static void wrap_text(JsVM *vm, JsValue *out, const char *text)
{
  js_wrap_string(vm, out, text, (uint32_t)strlen(text));
}

/* Whether the class serving `tag` answers toString as JS_CLASS_PLAIN_TEXT
 * says, so that a conversion need not ask it. */
static int has_plain_text(JsVM *vm, int32_t tag)
{
  const JsBuiltinInfo *info = vm->classes[tag];
  const JsClassDefinition *definition = info ? js_class_definition(info) : nullptr;
  return definition && (definition->flags & JS_CLASS_PLAIN_TEXT);
}

/* Asks the class routine serving `in` for "toString"; 1 when it answered
 * with a string. */
static int class_to_string(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *out)
{
  if (!info || !info->method)
    return 0;
  JsValue args = count_vector(0);
  JsValue result = js_undefined();
  if (!info->method(vm, info, data, vm->sym_to_string, &result, &args) || result.tag != VT_STRING)
    return 0;
  *out = result;
  return 1;
}

void js_to_string(JsVM *vm, const JsValue *in, JsValue *out)
{
  JsValue value = *in;
  switch (value.tag) {
  case VT_UNDEFINED:
  case VT_NULL:
    // Null also converts to "undefined".
    wrap_text(vm, out, "undefined");
    return;
  case VT_STRING:
    // The string itself is kept when its class is marked plain text or does not answer.
    if (has_plain_text(vm, VT_STRING) || !class_to_string(vm, vm->classes[VT_STRING], &value, out))
      *out = value;
    return;
  case VT_BOOLEAN:
    if (!class_to_string(vm, vm->classes[VT_BOOLEAN], &value, out))
      wrap_text(vm, out, value.u.boolean ? "true" : "false");
    return;
  case VT_INTEGER:
    // A plain-text integer class is never asked; digits are written directly.
    if (has_plain_text(vm, VT_INTEGER)) {
      char buffer[JS_INTEGER_TEXT];
      js_make_string(vm, out, buffer, js_integer_text(value.u.integer, buffer));
      return;
    }
    [[fallthrough]];
  case VT_FLOAT:
  case VT_NAN:
    if (!class_to_string(vm, vm->classes[value.tag], &value, out)) {
      char buffer[64];
      uint32_t length = js_number_text(&value, buffer, sizeof buffer);
      js_make_string(vm, out, buffer, length);
    }
    return;
  case VT_ARRAY:
  case VT_FUNCTION:
    if (!class_to_string(vm, vm->classes[value.tag], &value, out))
      wrap_text(vm, out, "object");
    return;
  case VT_OBJECT: {
    JsValue args = count_vector(0);
    // A script toString that fails or returns a non-string gives "object".
    if (js_vm_call_method(vm, &value, "toString", 1, &args) && vm->result.tag == VT_STRING)
      *out = vm->result;
    else
      wrap_text(vm, out, "object");
    return;
  }
  case VT_BUILTIN: {
    JsInstance *instance = value.u.instance;
    if (!class_to_string(vm, instance->info, instance->data, out))
      wrap_text(vm, out, "object");
    return;
  }
  case VT_SYMBOL:
    wrap_text(vm, out, js_symbol_name(vm, value.u.symbol));
    return;
  default:
    wrap_text(vm, out, "unknown");
    return;
  }
}

void js_to_object(JsVM *vm, const JsValue *in, JsValue *out)
{
  switch (in->tag) {
  case VT_STRING: {
    JsValue source = *in;
    // A string is copied into a new string value; the other convertible tags pass through
    // unchanged.
    js_make_string(vm, out, source.u.string->bytes, source.u.string->length);
    return;
  }
  case VT_BOOLEAN:
  case VT_INTEGER:
  case VT_FLOAT:
  case VT_NAN:
  case VT_ARRAY:
  case VT_OBJECT:
  case VT_BUILTIN:
  case VT_FUNCTION:
    *out = *in;
    return;
  default:
    js_vm_raise_error(vm, "Can't convert to object");
  }
}

int js_compare_strings(const JsString *a, const JsString *b)
{
  uint32_t shorter = a->length < b->length ? a->length : b->length;
  // Equal prefixes leave the length to decide, so "ab" orders before "abc".
  int order = shorter ? memcmp(a->bytes, b->bytes, shorter) : 0;
  if (order)
    return order;
  return a->length < b->length ? -1 : a->length > b->length ? 1 : 0;
}
