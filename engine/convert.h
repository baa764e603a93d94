#ifndef VOSCA_ENGINE_CONVERT_H
#define VOSCA_ENGINE_CONVERT_H

#include "engine/value.h"

/* Value conversions. `in` and `out` may be the same value. Conversions of
 * objects and instances may run script code (valueOf, toString), so `in`
 * must be reachable by the collector (on the machine stack, in a global or
 * in a constant) and vm->sp must be current. */

int js_to_boolean(const JsValue *value);
/* Result: VT_INTEGER, VT_FLOAT or VT_NAN. */
void js_to_number(JsVM *vm, const JsValue *in, JsValue *out);
/* The C long reader for a 32-bit long (as on Windows), made the same on
 * every build: white space, a sign, digits in `radix` (2 to 36;
 * 0 chooses by a "0x" prefix or a leading "0"; base 16 allows the prefix).
 * Out-of-range values clamp. Returns the end of what was read, `text` itself
 * when nothing was ("0x" alone reads as 0, as the C standard has it). */
const char *js_read_long(const char *text, int32_t radix, int32_t *out);
/* The number reader: C-string text to VT_INTEGER, VT_FLOAT or VT_NAN. */
void js_text_to_number(const char *text, JsValue *out);
int32_t js_to_int32(JsVM *vm, const JsValue *value);
/* Truncation of a double to the low 32 bits of a 64-bit integer (0 for
 * infinities, NaN and values beyond the 64-bit range). */
int32_t js_double_to_int32(double number);
/* Number preference; raises "Can't convert to primitive type". */
void js_to_primitive(JsVM *vm, const JsValue *in, JsValue *out);
/* Result is always a VT_STRING. */
void js_to_string(JsVM *vm, const JsValue *in, JsValue *out);
/* Raises "Can't convert to object". */
void js_to_object(JsVM *vm, const JsValue *in, JsValue *out);

/* Bytes as unsigned up to the shorter length, then the shorter is smaller:
 * <0, 0 or >0. */
int js_compare_strings(const JsString *a, const JsString *b);

/* Text of a number value as the engine writes it when no class answers:
 * "%d" for integers, "%g" for floats, "NaN". Returns the length. */
uint32_t js_number_text(const JsValue *number, char *buffer, uint32_t size);
/* "%d" of an integer without the C library's formatting machinery, into at
 * least JS_INTEGER_TEXT bytes (NUL-terminated); returns the length. */
enum { JS_INTEGER_TEXT = 12 };
uint32_t js_integer_text(int32_t value, char *buffer);

#endif
