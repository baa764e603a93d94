#ifndef VOSCA_ENGINE_OPERATORS_H
#define VOSCA_ENGINE_OPERATORS_H

#include "engine/value.h"

/* Operators on machine stack slots. A binary operator takes the left
 * operand in `left` and the right one in `right` and leaves its result in
 * `left`; conversions write back into the slots, so both stay reachable
 * while script code (valueOf, toString) runs. The machine computes the
 * integer and float cases of engine/operators.def itself and calls these
 * for every other combination. */

/* The generic routine of a row of engine/operators.def; opcode is the
 * row's instruction. */
typedef void (*JsBinaryRoutine)(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);

void js_op_add(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);
void js_op_sub(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);
void js_op_mul(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);
void js_op_div(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);
void js_op_mod(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);
void js_op_bitwise(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);   /* and .. shifts */
/* cmp_lt, cmp_le, cmp_gt, cmp_ge: boolean, or undefined when either side is
 * VT_NAN */
void js_op_compare(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);
void js_op_equality(JsVM *vm, uint32_t opcode, JsValue *left, JsValue *right);  /* cmp_eq, cmp_ne */

void js_op_neg(JsVM *vm, JsValue *value);
int js_strict_equals(const JsValue *left, const JsValue *right);
void js_op_typeof(JsVM *vm, JsValue *value);

/* Integer operations that wrap or would trap in C. */
inline int32_t js_wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t js_wrap_sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t js_wrap_mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
/* C remainder; -2147483648 % -1 is 0 (the C operation traps). b != 0. */
inline int32_t js_int_mod(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

#endif
