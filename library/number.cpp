#include "library/number.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/builtin.h"

/* Texts of numbers are at most this long. */
enum { NUMBER_TEXT = 256 };

/* Class context: the symbol ids of these names, in this order. */
enum NumberName { MAX_VALUE, MIN_VALUE, NAN_NAME, NEGATIVE_INFINITY, POSITIVE_INFINITY, FORMAT,
                  NUMBER_NAMES };
static const char *const NUMBER_NAME_TEXTS[NUMBER_NAMES] = {
  "MAX_VALUE", "MIN_VALUE", "NaN", "NEGATIVE_INFINITY", "POSITIVE_INFINITY", "format",
};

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
    return snprintf(text, NUMBER_TEXT, "%d", value);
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

static void to_string(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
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

static void format(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  JsValue *argument = js_argument(args, 1);
  if (self->tag == VT_NAN) {
    js_make_cstring(vm, result, "NaN");
    return;
  }
  if (argument && argument->tag == VT_STRING) {
    char *format_text = js_string_to_cstring(vm, argument);
    TemplateKind kind = template_kind(format_text);
    char text[NUMBER_TEXT];
    int length = kind == TEMPLATE_REFUSED ? -1 : apply_template(format_text, kind, self, text);
    js_sys_free(format_text);
    if (length >= 0) {
      set_text(vm, result, text, length);
      return;
    }
  }
  /* no template, or one that was refused: the value as a string */
  js_to_string(vm, self, result);
}

static int method(JsVM *vm, JsBuiltinInfo *info, void *data, JsSymbol name, JsValue *result,
                  JsValue *args)
{
  const JsSymbol *names = (const JsSymbol *)info->context;
  const JsValue *self = (const JsValue *)data;
  if (name == vm->sym_to_string) {
    if (js_is_class_object(data))
      js_class_object_text(vm, result);
    else
      to_string(vm, self, args, result);
    return 1;
  }
  if (name == vm->sym_value_of) {
    if (js_is_class_object(data))
      js_get_global(vm, "Number", result);
    else
      *result = *self;
    return 1;
  }
  if (name == names[FORMAT] && !js_is_class_object(data)) {
    format(vm, self, args, result);
    return 1;
  }
  return 0;
}

/* The constants answer on the class object and on every number alike;
 * writes to them are accepted and ignored. */
static int property(JsVM *, JsBuiltinInfo *info, void *, JsSymbol name, int set, JsValue *value)
{
  const JsSymbol *names = (const JsSymbol *)info->context;
  JsValue constant;
  if (name == names[MAX_VALUE])
    constant = js_float(1.7976931348623157e308);
  else if (name == names[MIN_VALUE])
    constant = js_float(2.2250738585072014e-308);
  else if (name == names[NAN_NAME])
    constant = js_nan();
  else if (name == names[NEGATIVE_INFINITY])
    constant = js_float(-INFINITY);
  else if (name == names[POSITIVE_INFINITY])
    constant = js_float(INFINITY);
  else
    return 0;
  if (!set)
    *value = constant;
  return 1;
}

void js_register_number(JsVM *vm)
{
  JsBuiltinInfo *info = js_new_builtin_info(vm);
  info->context = js_intern_names(vm, NUMBER_NAME_TEXTS, NUMBER_NAMES);
  info->context_free = js_sys_free;
  info->call = call;
  info->constructor = construct;
  info->method = method;
  info->property = property;
  vm->classes[VT_INTEGER] = info;
  vm->classes[VT_FLOAT] = info;
  vm->classes[VT_NAN] = info;
  js_register_class(vm, "Number", info);
}
