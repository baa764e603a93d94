/*
 * Serves the Math class object: method dispatches each function row by its enum index, and
 * constant reads the named values from a table. Arguments become doubles through number_argument,
 * and a missing or NaN argument makes the result NaN. js_math_random runs one 48-bit linear
 * congruential generator whose state belongs to the whole process and is reset by js_math_seed at
 * each registration.
 */
#include "library/math.h"

#include <math.h>
#include <time.h>

#include "engine/builtin.h"

/* Row magic of the functions and constants. */
enum MathName {
  // Rows are told apart by these indices; E to SQRT2 must stay contiguous and in the order of
  // CONSTANTS, since constant reads CONSTANTS[index - E].
  ABS, ACOS, ASIN, ATAN, ATAN2, CEIL, COS, EXP, FLOOR, LOG, MAX, MIN, POW, RANDOM, ROUND, SIN,
  SQRT, TAN, E, LN10, LN2, LOG10E, LOG2E, PI, SQRT1_2, SQRT2, MATH_NAMES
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
  // The seconds fill the upper 32 of the 48 state bits and a fixed value fills the low 16.
  random_state = (((uint64_t)seconds << 16) | 0x330E) & STATE_MASK;
}

double js_math_random(void)
{
  // One generator step; the mask keeps the product within 48 bits.
  random_state = (0x5DEECE66Dull * random_state + 11) & STATE_MASK;
  // The three 16-bit pieces scaled by 2^-48, 2^-32 and 2^-16 add up to state / 2^48, which is
  // always below 1.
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
  // Only the unary rows reach this; every other index is handled in method before it is called.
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
    // The first argument seeds best, and strict comparisons keep the earlier of equal values.
    if (i == 1 || (largest ? value > best : value < best))
      best = value;
  }
  *result = n > 0 ? js_float(best) : js_nan();
}

static void round_number(double x, JsValue *result)
{
  // Infinities stay floats; finite values round half up: 2.5 gives 3 and -2.5 gives -2.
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

static int method(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args,
                  int32_t index)
{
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
  // NaN stays the result when the first argument is missing or not a number; atan2 and pow also
  // need the second.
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
static int constant(JsVM *, JsBuiltinInfo *, void *, JsValue *value, int32_t index)
{
  *value = js_float(CONSTANTS[index - E]);
  return 1;
}

static const JsMember MATH_MEMBERS[] = {
  JS_METHOD("abs", method, ABS),       JS_METHOD("acos", method, ACOS),
  JS_METHOD("asin", method, ASIN),     JS_METHOD("atan", method, ATAN),
  JS_METHOD("atan2", method, ATAN2),   JS_METHOD("ceil", method, CEIL),
  JS_METHOD("cos", method, COS),       JS_METHOD("exp", method, EXP),
  JS_METHOD("floor", method, FLOOR),   JS_METHOD("log", method, LOG),
  JS_METHOD("max", method, MAX),       JS_METHOD("min", method, MIN),
  JS_METHOD("pow", method, POW),       JS_METHOD("random", method, RANDOM),
  JS_METHOD("round", method, ROUND),   JS_METHOD("sin", method, SIN),
  JS_METHOD("sqrt", method, SQRT),     JS_METHOD("tan", method, TAN),
  JS_CONSTANT("E", constant, E),       JS_CONSTANT("LN10", constant, LN10),
  JS_CONSTANT("LN2", constant, LN2),   JS_CONSTANT("LOG10E", constant, LOG10E),
  JS_CONSTANT("LOG2E", constant, LOG2E), JS_CONSTANT("PI", constant, PI),
  JS_CONSTANT("SQRT1_2", constant, SQRT1_2), JS_CONSTANT("SQRT2", constant, SQRT2),
};

/* Only the class object exists: its toString is "[object Math]". */
static const JsClassDefinition MATH_CLASS = {
  "Math", JS_CLASS_NAME_TEXT, 0, JS_MEMBERS(MATH_MEMBERS), nullptr, nullptr, nullptr, nullptr,
  nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_math(JsVM *vm)
{
  js_define_class(vm, &MATH_CLASS);
  // Each registration reseeds from the current time, resetting the state that every interpreter
  // shares.
  js_math_seed((uint32_t)time(nullptr));
}
