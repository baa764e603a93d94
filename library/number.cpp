#include "library/number.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/builtin.h"

/* Texts of numbers are at most this long. */
enum { NUMBER_TEXT = 256 };

static void make_number(JsVM *vm, JsValue *result, JsValue *args)
{
  JsValue *argument = js_argument(args, 1);
  if (!argument)
    *result = js_integer(0);
  else
    js_to_number(vm, argument, result);
}

static void call(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  make_number(vm, result, args);
}

static void construct(JsVM *vm, JsBuiltinInfo *, JsValue *args, JsValue *result)
{
  make_number(vm, result, args);
}

static void set_text(JsVM *vm, JsValue *result, const char *text, int length)
{
  if (length < 0)
    length = 0;
  if (length >= NUMBER_TEXT)
    length = NUMBER_TEXT - 1;
  js_make_string(vm, result, text, (uint32_t)length);
}

/* "%g", with the infinities and an IEEE NaN spelled the same on every
 * build. */
static int float_text(double number, char *text)
{
  if (isnan(number))
    return snprintf(text, NUMBER_TEXT, "NaN");
  if (isinf(number))
    return snprintf(text, NUMBER_TEXT, number < 0 ? "-Infinity" : "Infinity");
  return snprintf(text, NUMBER_TEXT, "%g", number);
}

/* Radix 10 is signed; other radices write the 32-bit two's-complement
 * pattern with lower-case digits. */
static int integer_text(int32_t value, int32_t radix, char *text)
{
  if (radix == 10)
    return (int)js_integer_text(value, text);
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char reversed[33];
  uint32_t pattern = (uint32_t)value;
  int n = 0;
  do {
    reversed[n++] = digits[pattern % (uint32_t)radix];
    pattern /= (uint32_t)radix;
  } while (pattern);
  for (int i = 0; i < n; ++i)
    text[i] = reversed[n - 1 - i];
  text[n] = 0;
  return n;
}

static int to_string(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args, int32_t)
{
  const JsValue *self = (const JsValue *)data;
  char text[NUMBER_TEXT];
  int length;
  if (self->tag == VT_INTEGER) {
    JsValue *radix_argument = js_argument(args, 1);
    int32_t radix = radix_argument && radix_argument->tag == VT_INTEGER
                        ? radix_argument->u.integer
                        : 10;
    /* a radix outside 2..36 writes decimal */
    if (radix < 2 || radix > 36)
      radix = 10;
    length = integer_text(self->u.integer, radix, text);
  } else if (self->tag == VT_FLOAT) {
    length = float_text(self->u.number, text);
  } else {
    length = snprintf(text, sizeof text, "NaN");
  }
  set_text(vm, result, text, length);
  return 1;
}

/* The kind of number a printf template consumes: exactly one conversion of
 * d i o u x X c (integer) or e E f F g G a A (double), with the flags
 * "-+ 0#", a width and a precision of at most three digits each, and "%%".
 * Anything else (no conversion, two, '*', length modifiers, %n, %s) is
 * refused: it would read arguments that are not there. So are the
 * combinations whose output C leaves undefined: '#' with d, i, u or c, and
 * '0' or a precision with c. */
enum TemplateKind { TEMPLATE_REFUSED, TEMPLATE_INTEGER, TEMPLATE_DOUBLE };

static int skip_digits(const char **p)
{
  int digits = 0;
  while (**p >= '0' && **p <= '9') {
    ++*p;
    ++digits;
  }
  return digits <= 3;
}

static TemplateKind template_kind(const char *p)
{
  TemplateKind kind = TEMPLATE_REFUSED;
  for (; *p; ++p) {
    if (*p != '%')
      continue;
    ++p;
    if (*p == '%')
      continue;
    int alternate = 0, zero = 0, precision = 0;
    for (; *p && strchr("-+ 0#", *p); ++p) {
      alternate |= *p == '#';
      zero |= *p == '0';
    }
    if (!skip_digits(&p))
      return TEMPLATE_REFUSED;
    if (*p == '.') {
      ++p;
      precision = 1;
      if (!skip_digits(&p))
        return TEMPLATE_REFUSED;
    }
    if (kind != TEMPLATE_REFUSED || !*p)
      return TEMPLATE_REFUSED;
    if ((alternate && strchr("diuc", *p)) || ((zero || precision) && *p == 'c'))
      return TEMPLATE_REFUSED;
    if (strchr("diouxXc", *p))
      kind = TEMPLATE_INTEGER;
    else if (strchr("eEfFgGaA", *p))
      kind = TEMPLATE_DOUBLE;
    else
      return TEMPLATE_REFUSED;
  }
  return kind;
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
/* The template was checked by template_kind: one conversion of `kind`. An
 * integer given to a double conversion (or a float to an integer one) is
 * converted to what the conversion reads. */
static int apply_template(const char *format, TemplateKind kind, const JsValue *self, char *text)
{
  if (kind == TEMPLATE_INTEGER) {
    int32_t value = self->tag == VT_INTEGER ? self->u.integer : js_double_to_int32(self->u.number);
    return snprintf(text, NUMBER_TEXT, format, value);
  }
  double value = self->tag == VT_INTEGER ? (double)self->u.integer : self->u.number;
  return snprintf(text, NUMBER_TEXT, format, value);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static int format(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args, int32_t)
{
  const JsValue *self = (const JsValue *)data;
  JsValue *argument = js_argument(args, 1);
  if (self->tag == VT_NAN) {
    js_make_cstring(vm, result, "NaN");
    return 1;
  }
  if (argument && argument->tag == VT_STRING) {
    char *format_text = js_string_to_cstring(vm, argument);
    TemplateKind kind = template_kind(format_text);
    char text[NUMBER_TEXT];
    int length = kind == TEMPLATE_REFUSED ? -1 : apply_template(format_text, kind, self, text);
    js_sys_free(format_text);
    if (length >= 0) {
      set_text(vm, result, text, length);
      return 1;
    }
  }
  /* no template, or one that was refused: the value as a string */
  js_to_string(vm, self, result);
  return 1;
}

/* The constants answer on the class object and on every number alike;
 * writes to them are accepted and ignored. */
static const double CONSTANTS[] = {1.7976931348623157e308, 2.2250738585072014e-308, NAN,
                                   -INFINITY, INFINITY};

static int constant(JsVM *, JsBuiltinInfo *, void *, JsValue *value, int32_t index)
{
  *value = isnan(CONSTANTS[index]) ? js_nan() : js_float(CONSTANTS[index]);
  return 1;
}

static const JsMember NUMBER_MEMBERS[] = {
  JS_CONSTANT("MAX_VALUE", constant, 0),
  JS_CONSTANT("MIN_VALUE", constant, 1),
  JS_CONSTANT("NaN", constant, 2),
  JS_CONSTANT("NEGATIVE_INFINITY", constant, 3),
  JS_CONSTANT("POSITIVE_INFINITY", constant, 4),
  JS_INSTANCE_METHOD("format", format, 0),
  JS_METHOD("toString", to_string, 0),
  JS_METHOD("valueOf", js_member_value, 0),
};

static const JsClassDefinition NUMBER_CLASS = {
  "Number", JS_CLASS_TYPE_TEXT | JS_CLASS_GLOBAL_VALUE | JS_CLASS_PLAIN_TEXT,
  JS_TAG(VT_INTEGER) | JS_TAG(VT_FLOAT) | JS_TAG(VT_NAN), JS_MEMBERS(NUMBER_MEMBERS), call,
  construct, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_number(JsVM *vm)
{
  js_define_class(vm, &NUMBER_CLASS);
}
