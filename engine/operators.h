#ifndef VOSCA_ENGINE_OPERATORS_H
#define VOSCA_ENGINE_OPERATORS_H

#include "engine/value.h"

/* Operators on machine stack slots. A binary operator takes the left
 * operand in `left` and the right one in `right` and leaves its result in
 * `left`; conversions write back into the slots, so both stay reachable
 * while script code (valueOf, toString) runs. The machine tests for two
 * integers itself and calls these for every other combination. */

void js_op_add(JsVM *vm, JsValue *left, JsValue *right);
void js_op_sub(JsVM *vm, JsValue *left, JsValue *right);
void js_op_mul(JsVM *vm, JsValue *left, JsValue *right);
void js_op_div(JsVM *vm, JsValue *left, JsValue *right);
void js_op_mod(JsVM *vm, JsValue *left, JsValue *right);
void js_op_neg(JsVM *vm, JsValue *value);
/* opcode: JSOP_AND, JSOP_OR, JSOP_XOR, JSOP_TSHIFT_LEFT, JSOP_TSHIFT_RIGHT
 * or JSOP_TSHIFT_RRIGHT */
void js_op_bitwise(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);
/* opcode: JSOP_CMP_LT, JSOP_CMP_LE, JSOP_CMP_GT or JSOP_CMP_GE; boolean, or
 * undefined when either side is VT_NAN */
void js_op_compare(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);
int js_strict_equals(const JsValue *left, const JsValue *right);
int js_loose_equals(JsVM *vm, JsValue *left, JsValue *right);
void js_op_typeof(JsVM *vm, JsValue *value);

/* Integer operations that wrap or would trap in C. */
inline int32_t js_wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t js_wrap_sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t js_wrap_mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
/* C remainder; -2147483648 % -1 is 0 (the C operation traps). b != 0. */
inline int32_t js_int_mod(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

#endif
