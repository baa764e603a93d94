#include "engine/fusion.h"

#include "engine/value.h"

/* The first fused opcode of an instruction of engine/operators.def (its K
 * form; the other shapes follow in the order of the enumeration), or 0. */
static uint32_t first_fused(uint32_t opcode)
{
  switch (opcode) {
#define JS_BINARY_OP(name, tag, result, test, fresult, ftest, routine) case JSOP_##name: return JSOP_K_##name;
#include "engine/operators.def"
  default: return 0;
  }
}

static bool is_compare(uint32_t opcode)
{
  switch (opcode) {
#define JS_BINARY_OP(name, tag, result, test, fresult, ftest, routine) case JSOP_##name: return VT_##tag == VT_BOOLEAN;
#include "engine/operators.def"
  default: return false;
  }
}

/* Conditional jumps: 1 when taken on true, 0 when taken on false, -1 for
 * anything else. */
static int jump_sense(uint32_t opcode)
{
  const JsOpcodeInfo *info = js_opcode_info(opcode);
  if (!info || info->branch == JS_BRANCH_NONE)
    return -1;
  return info->branch == JS_BRANCH_IF_TRUE;
}

/* Value shapes in the order of the enumeration. Each family of groups that
 * end in one more instruction (a jump for comparisons; store_local, then
 * store_global for the others) follows them: SS first, then each value
 * shape's form. */
enum Shape { SHAPE_K, SHAPE_LK, SHAPE_AK, SHAPE_GK, SHAPE_LL, VALUE_SHAPES };
enum { FAMILY = VALUE_SHAPES + 1, SHAPE_SS = -1, NO_SHAPE = -2 };

static uint32_t word_length(uint32_t opcode)
{
  const JsOpcodeInfo *info = js_opcode_info(opcode);
  return info ? js_word_length(info) : 1;
}

/* The machine refuses negative slot numbers; such a group stays unfused so
 * that the fused instructions need not check for them. */
static bool fusable_slot(uint32_t word)
{
  return (int32_t)word >= 0;
}

/* The family of groups an operation forms with the instruction after it
 * (at `at`): 0 a jump, 1 a store to a local, 2 a store to a global; -1 for
 * none. `sense` is set for a jump. */
static int ending(const uint32_t *words, uint32_t operation, uint32_t next, uint32_t at, int *sense)
{
  if (is_compare(operation))
    return (*sense = jump_sense(next)) >= 0 ? 0 : -1;
  if (next == JSOP_STORE_LOCAL && fusable_slot(words[at + 1]))
    return 1;
  return next == JSOP_STORE_GLOBAL ? 2 : -1;
}

void js_code_fuse(uint32_t *words, uint32_t count)
{
  enum { LOOKAHEAD = 4 };
  uint32_t w = 0;
  while (w + 1 < count) {
    /* opcodes and positions of the next instructions; the final `done`
     * never starts or ends a group */
    uint32_t op[LOOKAHEAD] = {}, at[LOOKAHEAD] = {};
    uint32_t seen = 0;
    for (uint32_t p = w; seen < LOOKAHEAD && p + 1 < count; ++seen) {
      at[seen] = p;
      op[seen] = words[p] & JS_WORD_OPCODE_MASK;
      p += word_length(op[seen]);
    }
    uint32_t first = op[0];
    uint32_t fused = 0, length = 0;
    int sense = -1;

    int shape = NO_SHAPE;
    uint32_t tail = 0; /* index of the operation */
    if (seen >= 3 && op[1] == JSOP_CONST_I) {
      if (first == JSOP_LOAD_LOCAL && fusable_slot(words[w + 1])) shape = SHAPE_LK;
      else if (first == JSOP_LOAD_ARG) shape = SHAPE_AK;
      else if (first == JSOP_LOAD_GLOBAL) shape = SHAPE_GK;
      tail = 2;
    }
    if (shape == NO_SHAPE && seen >= 3 && first == JSOP_LOAD_LOCAL && op[1] == JSOP_LOAD_LOCAL &&
        fusable_slot(words[w + 1]) && fusable_slot(words[at[1] + 1])) {
      shape = SHAPE_LL;
      tail = 2;
    }
    if (shape != NO_SHAPE && !first_fused(op[2]))
      shape = NO_SHAPE;
    if (shape == NO_SHAPE && seen >= 2 && first == JSOP_CONST_I && first_fused(op[1])) {
      shape = SHAPE_K;
      tail = 1;
    }
    if (shape == NO_SHAPE && first_fused(first)) {
      shape = SHAPE_SS;
      tail = 0;
    }

    if (shape != NO_SHAPE) {
      uint32_t base = first_fused(op[tail]);
      int family = tail + 1 < seen ? ending(words, op[tail], op[tail + 1], at[tail + 1], &sense) : -1;
      if (family >= 0) {
        fused = base + VALUE_SHAPES + (uint32_t)(family ? family - 1 : 0) * FAMILY + (uint32_t)(1 + shape);
        ++tail;
      } else if (shape != SHAPE_SS) {
        fused = base + (uint32_t)shape;
      }
      if (family != 0)
        sense = -1;
      length = at[tail] + word_length(op[tail]) - w;
    } else if (seen >= 3 && first == JSOP_LOAD_ARG && words[w + 1] == 1 && op[1] == JSOP_ADD_2_I &&
               op[2] == JSOP_MIN_ARGS) {
      fused = JSOP_ENTER;
      length = at[2] + 2 - w;
    }

    if (fused) {
      words[w] = fused | (first << JS_FUSED_FIRST_SHIFT) | (sense > 0 ? (uint32_t)JS_FUSED_SENSE_BIT : 0u);
      w += length;
    } else {
      w += word_length(first);
    }
  }
}
