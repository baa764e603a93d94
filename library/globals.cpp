/*
 * Converts script values for the global functions registered at the end and computes their
 * results, each function reading its arguments from args starting at 1. Every function first sets
 * a default result (NaN or undefined) and returns it unchanged when the first argument is missing.
 * Text arguments are converted to string values first and then read byte by byte. escape and
 * unescape build their output in a string made at the largest possible length and then shorten its
 * length to the bytes written.
 */
#include "library/globals.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/builtin.h"

/* The argument as a string value (converted when it is not one). */
static void string_argument(JsVM *vm, JsValue *argument, JsValue *out)
{
  if (argument->tag == VT_STRING)
    *out = *argument;
  else
    js_to_string(vm, argument, out);
}

/* parseInt reads a C long of the 32-bit target, alike on every build (the
 * C libraries differ on "0x" alone and on the range of long). */
static void parse_int(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  *result = js_nan();
  JsValue *argument = js_argument(args, 1);
  if (!argument)
    return;
  int32_t radix = 0;
  if (JsValue *radix_argument = js_argument(args, 2))
    radix = js_to_int32(vm, radix_argument);
  JsValue text;
  string_argument(vm, argument, &text);
  // The text is converted before the radix is checked, so a bad radix still converts the argument
  // and then answers NaN; radix 0 is passed on as it is.
  if (radix != 0 && (radix < 2 || radix > 36))
    return;
  char *copy = js_string_to_cstring(vm, &text);
  int32_t value = 0;
  // A returned end pointer equal to the start means no digit was read, and the NaN result stays.
  int read = js_read_long(copy, radix, &value) != copy;
  js_sys_free(copy);
  if (read)
    *result = js_integer(value);
}

static void parse_float(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  *result = js_nan();
  JsValue *argument = js_argument(args, 1);
  if (!argument)
    return;
  js_to_number(vm, argument, result);
  // An integer result is turned into a float, so parseFloat always answers a float or NaN.
  if (result->tag == VT_INTEGER)
    *result = js_float(result->u.integer);
}

static const char UNESCAPED[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@*_+-./";

static void escape(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  *result = js_undefined();
  JsValue *argument = js_argument(args, 1);
  if (!argument)
    return;
  JsValue text;
  string_argument(vm, argument, &text);
  const JsString *source = text.u.string;
  /* every byte takes at most three; the string is cut to what was written */
  if (source->length > UINT32_MAX / 3)
    js_vm_raise_error(vm, "Out of memory");
  JsString *out = js_make_string(vm, result, nullptr, source->length * 3);
  static const char hex[] = "0123456789ABCDEF";
  uint32_t n = 0;
  for (uint32_t i = 0; i < source->length; ++i) {
    uint8_t byte = (uint8_t)source->bytes[i];
    // The byte must be non-zero because strchr would find a zero byte at the table's terminator; a
    // zero byte is written as "%00".
    if (byte && strchr(UNESCAPED, byte)) {
      out->bytes[n++] = (char)byte;
    } else {
      out->bytes[n++] = '%';
      // The high and low nibbles become two upper-case digits, so a space (0x20) becomes "%20".
      out->bytes[n++] = hex[byte >> 4];
      out->bytes[n++] = hex[byte & 15];
    }
  }
  out->bytes[n] = 0;
  out->length = n;
}

static int hex_value(char c)
{
  static const char digits[] = "0123456789abcdefABCDEF";
  const char *found = c ? strchr(digits, c) : nullptr;
  if (!found)
    return -1;
  int index = (int)(found - digits);
  // Lower-case digits sit at 0 to 15 and upper-case ones at 16 to 21, so 'A' at index 16 gives 10.
  return index < 16 ? index : index - 6;
}

/* The value of `count` hexadecimal digits, or -1. */
static int32_t hex_run(const char *p, uint32_t count)
{
  int32_t value = 0;
  for (uint32_t i = 0; i < count; ++i) {
    int digit = hex_value(p[i]);
    if (digit < 0)
      return -1;
    // Digits accumulate most significant first: "4A" gives 4 * 16 + 10 = 74.
    value = value * 16 + digit;
  }
  return value;
}

static void unescape(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  *result = js_undefined();
  JsValue *argument = js_argument(args, 1);
  if (!argument)
    return;
  JsValue text;
  string_argument(vm, argument, &text);
  const JsString *source = text.u.string;
  const char *s = source->bytes;
  uint32_t length = source->length;
  /* decoding never lengthens; the string is cut to what was written */
  JsString *out = js_make_string(vm, result, nullptr, length);
  uint32_t n = 0;
  for (uint32_t i = 0; i < length;) {
    int32_t value;
    // The remaining-length check keeps hex_run inside the string; a "%u" form keeps only the low
    // byte of its four-digit value.
    if (s[i] == '%' && length - i >= 6 && s[i + 1] == 'u' && (value = hex_run(s + i + 2, 4)) >= 0) {
      out->bytes[n++] = (char)(value & 0xFF);
      i += 6;
    } else if (s[i] == '%' && length - i >= 3 && (value = hex_run(s + i + 1, 2)) >= 0) {
      out->bytes[n++] = (char)value;
      i += 3;
    } else {
      // A '%' that starts no valid form is copied as it is, as is every other byte.
      out->bytes[n++] = s[i++];
    }
  }
  out->bytes[n] = 0;
  out->length = n;
}

static void is_nan(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  *result = js_undefined();
  JsValue *argument = js_argument(args, 1);
  if (!argument)
    return;
  switch (argument->tag) {
  case VT_INTEGER:
  case VT_FLOAT:
    *result = js_boolean(0);
    return;
  case VT_NAN:
    *result = js_boolean(1);
    return;
  default: {
    JsValue number;
    js_to_number(vm, argument, &number);
    *result = js_boolean(number.tag == VT_NAN);
  }
  }
}

static void is_finite(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  *result = js_undefined();
  JsValue *argument = js_argument(args, 1);
  if (!argument)
    return;
  JsValue number = *argument;
  // Any other tag is converted first, so a string such as "12" counts as finite.
  if (number.tag != VT_INTEGER && number.tag != VT_FLOAT && number.tag != VT_NAN)
    js_to_number(vm, argument, &number);
  if (number.tag == VT_INTEGER)
    *result = js_boolean(1);
  else if (number.tag == VT_FLOAT)
    *result = js_boolean(isfinite(number.u.number));
  else
    *result = js_boolean(0);
}

static void trace(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  // The hook is optional; without one trace does nothing and still answers undefined.
  if (vm->trace)
    vm->trace(vm, args);
  *result = js_undefined();
}

static const JsGlobalFunction GLOBAL_FUNCTIONS[] = {
  {"parseInt", parse_int}, {"parseFloat", parse_float}, {"escape", escape},
  {"unescape", unescape}, {"isNaN", is_nan}, {"isFinite", is_finite}, {"trace", trace},
};

void js_register_globals(JsVM *vm)
{
  // NaN and Infinity are written straight into their global slots rather than defined as members.
  JsValue value = js_nan();
  JsSymbol symbol = js_intern_cstring(vm, "NaN");
  *js_global(vm, symbol) = value;
  value = js_float(INFINITY);
  symbol = js_intern_cstring(vm, "Infinity");
  *js_global(vm, symbol) = value;
  js_define_functions(vm, JS_MEMBERS(GLOBAL_FUNCTIONS));
}
