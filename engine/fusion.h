#ifndef VOSCA_ENGINE_FUSION_H
#define VOSCA_ENGINE_FUSION_H

#include <stdint.h>

#include "engine/opcodes.h"

/* Fused instructions of the word code.
 *
 * Translation rewrites the first word of some common instruction groups
 * into one fused instruction that does the work of the whole group when its
 * operands take a fast path of engine/operators.def (integers, or numbers
 * where the row has a float path), and otherwise runs the group's first
 * instruction as translated. Only the first word changes: its low
 * JS_FUSED_OPCODE_BITS bits are the fused opcode, the next eight the
 * group's first opcode, and for a group that ends in a conditional jump the
 * bit above them is set when the jump is taken on true. Every other word of
 * the group stays as translated, so a jump into the group simply runs the
 * rest of it unfused, and the group keeps its length, so jump distances and
 * line addresses do not change.
 *
 * Shapes (after the fused word, the group's words as translated):
 *   K    const_i n; OP                          top OP n
 *   LK   load_local s; const_i n; OP            local OP n
 *   AK   load_arg s; const_i n; OP              argument OP n
 *   GK   load_global g; const_i n; OP           global OP n
 *   LL   load_local s; load_local t; OP         local OP local
 *   SS   OP                                     the two values on the stack (alone,
 *                                               the instruction itself; in the forms below)
 *   SSB, KB, LKB, AKB, GKB, LLB                 a compare, then a jump
 *   SSL, KL, LKL, AKL, GKL, LLL                 an operation, then store_local
 *   SSG, KG, LKG, AKG, GKG, LLG                 an operation, then store_global
 *   ENTER  load_arg 1; add_2_i; min_args n      the function prologue when no padding is needed
 * OP is an instruction of engine/operators.def, CMP one of its comparisons
 * (the BOOLEAN rows), IF one of iftrue, iffalse, iftrue_b, iffalse_b. Small
 * constants are translated to const_i with an operand word, so every group
 * with a constant has one. Groups whose local slot numbers are negative
 * (which the machine refuses) stay unfused, so a fused instruction only
 * checks that its slots lie on the stack. */

/* The fused shapes of a row of engine/operators.def by its result tag:
 * every row has the value shapes, comparisons the jump shapes, the other
 * rows the store shapes. X(shape, NAME) is expanded once per shape, in the
 * order of the opcodes: the value shapes, then each family of groups that
 * end in one more instruction, SS first, then the value shapes' forms. */
#define JS_VALUE_SHAPES(X, name) X(K, name) X(LK, name) X(AK, name) X(GK, name) X(LL, name)
#define JS_FUSED_SHAPES_INTEGER(X, name)                                                      \
  JS_VALUE_SHAPES(X, name)                                                                    \
  X(SSL, name) X(KL, name) X(LKL, name) X(AKL, name) X(GKL, name) X(LLL, name)                \
  X(SSG, name) X(KG, name) X(LKG, name) X(AKG, name) X(GKG, name) X(LLG, name)
#define JS_FUSED_SHAPES_BOOLEAN(X, name) \
  JS_VALUE_SHAPES(X, name) X(SSB, name) X(KB, name) X(LKB, name) X(AKB, name) X(GKB, name) X(LLB, name)

enum JsFusedOpcode {
  JSOP_ENTER = JSOP_LAST + 1,
#define JS_FUSED_OPCODE(shape, name) JSOP_##shape##_##name,
#define JS_BINARY_OP(name, tag, result, test, fresult, ftest, routine) JS_FUSED_SHAPES_##tag(JS_FUSED_OPCODE, name)
#include "engine/operators.def"
#undef JS_FUSED_OPCODE
  JSOP_FUSED_END
};

/* The layout of a fused word. */
enum : uint32_t {
  JS_FUSED_OPCODE_BITS = 9,
  JS_WORD_OPCODE_MASK = (1u << JS_FUSED_OPCODE_BITS) - 1,
  JS_FUSED_FIRST_SHIFT = JS_FUSED_OPCODE_BITS,
  JS_FUSED_SENSE_BIT = 1u << (JS_FUSED_FIRST_SHIFT + 8),
};
static_assert(JSOP_FUSED_END <= JS_WORD_OPCODE_MASK + 1, "word-code opcodes fit their bits");

/* Rewrites the fusable groups of translated word code in place; `count`
 * words, the last a `done`. */
void js_code_fuse(uint32_t *words, uint32_t count);

#endif
