#include "library/math.h"

#include <math.h>
#include <time.h>

#include "engine/builtin.h"

/* Class context: the symbol ids of these names, in this order. */
enum MathName {
  ABS, ACOS, ASIN, ATAN, ATAN2, CEIL, COS, EXP, FLOOR, LOG, MAX, MIN, POW, RANDOM, ROUND, SIN,
  SQRT, TAN, E, LN10, LN2, LOG10E, LOG2E, PI, SQRT1_2, SQRT2, MATH_NAMES
};
static const char *const MATH_NAME_TEXTS[MATH_NAMES] = {
  "abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "exp", "floor", "log", "max", "min",
  "pow", "random", "round", "sin", "sqrt", "tan", "E", "LN10", "LN2", "LOG10E", "LOG2E", "PI",
  "SQRT1_2", "SQRT2",
};

/* The constants, in the order of E to SQRT2 above. */
static const double CONSTANTS[] = {
  2.718281828459045, 2.302585092994046, 0.6931471805599453, 0.4342944819032518,
  1.4426950408889634, 3.141592653589793, 0.7071067811865476, 1.4142135623730951,
};

/* The generator state of the whole process (drand48's rule). */
static uint64_t random_state;
static const uint64_t STATE_MASK = (1ull << 48) - 1;

void js_math_seed(uint32_t seconds)
{
  random_state = (((uint64_t)seconds << 16) | 0x330E) & STATE_MASK;
}

double js_math_random(void)
{
  random_state = (0x5DEECE66Dull * random_state + 11) & STATE_MASK;
  return ldexp((double)(random_state & 0xFFFF), -48) +
         ldexp((double)((random_state >> 16) & 0xFFFF), -32) +
         ldexp((double)((random_state >> 32) & 0xFFFF), -16);
}

/* Argument i as a double; 0 when it is missing or converts to NaN. */
static int number_argument(JsVM *vm, JsValue *args, int32_t i, double *out)
{
  JsValue *argument = js_argument(args, i);
  if (!argument)
    return 0;
  JsValue number;
  js_to_number(vm, argument, &number);
  if (number.tag == VT_INTEGER)
    *out = number.u.integer;
  else if (number.tag == VT_FLOAT)
    *out = number.u.number;
  else
    return 0;
  return 1;
}

typedef double (*UnaryFunction)(double);

static UnaryFunction unary_function(int index)
{
  switch (index) {
  case ABS: return fabs;
  case ACOS: return acos;
  case ASIN: return asin;
  case ATAN: return atan;
  case CEIL: return ceil;
  case COS: return cos;
  case EXP: return exp;
  case FLOOR: return floor;
  case LOG: return log;
  case SIN: return sin;
  case SQRT: return sqrt;
  case TAN: return tan;
  default: return nullptr;
  }
}

/* max and min: every argument must be a number; equal values keep the
 * first. */
static void extreme(JsVM *vm, JsValue *args, int largest, JsValue *result)
{
  int32_t n = js_argument_count(args);
  double best = 0;
  for (int32_t i = 1; i <= n; ++i) {
    double value;
    if (!number_argument(vm, args, i, &value)) {
      *result = js_nan();
      return;
    }
    if (i == 1 || (largest ? value > best : value < best))
      best = value;
  }
  *result = n > 0 ? js_float(best) : js_nan();
}

static void round_number(double x, JsValue *result)
{
  if (isinf(x))
    *result = js_float(x);
  else
    *result = js_integer(js_double_to_int32(floor(x + 0.5)));
}

/* An IEEE NaN result is the NaN value of scripts. */
static JsValue float_result(double value)
{
  return isnan(value) ? js_nan() : js_float(value);
}

static int symbol_index(const JsSymbol *names, JsSymbol name)
{
  for (int i = 0; i < MATH_NAMES; ++i)
    if (names[i] == name)
      return i;
  return -1;
}

static int method(JsVM *vm, JsBuiltinInfo *info, void *, JsSymbol name, JsValue *result,
                  JsValue *args)
{
  if (name == vm->sym_to_string) {
    js_object_text(vm, result, "Math");
    return 1;
  }
  int index = symbol_index((const JsSymbol *)info->context, name);
  if (index < 0 || index >= E)
    return 0;
  if (index == RANDOM) {
    *result = js_float(js_math_random());
    return 1;
  }
  if (index == MAX || index == MIN) {
    extreme(vm, args, index == MAX, result);
    return 1;
  }
  double x, y;
  *result = js_nan();
  if (!number_argument(vm, args, 1, &x))
    return 1;
  if (index == ATAN2 || index == POW) {
    if (number_argument(vm, args, 2, &y))
      *result = float_result(index == ATAN2 ? atan2(x, y) : pow(x, y));
  } else if (index == ROUND) {
    round_number(x, result);
  } else {
    *result = float_result(unary_function(index)(x));
  }
  return 1;
}

/* The constants are read-only: writes are accepted and ignored. */
static int property(JsVM *, JsBuiltinInfo *info, void *, JsSymbol name, int set, JsValue *value)
{
  int index = symbol_index((const JsSymbol *)info->context, name);
  if (index < E)
    return 0;
  if (!set)
    *value = js_float(CONSTANTS[index - E]);
  return 1;
}

void js_register_math(JsVM *vm)
{
  JsBuiltinInfo *info = js_new_builtin_info(vm);
  info->context = js_intern_names(vm, MATH_NAME_TEXTS, MATH_NAMES);
  info->context_free = js_sys_free;
  info->method = method;
  info->property = property;
  js_register_class(vm, "Math", info);
  js_math_seed((uint32_t)time(nullptr));
}
