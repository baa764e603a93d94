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

/* Value shapes in the order of the enumeration; the jump shapes of a
 * comparison follow them, SSB first, then each value shape's B form. */
enum Shape { SHAPE_K, SHAPE_LK, SHAPE_AK, SHAPE_GK, SHAPE_LL, VALUE_SHAPES };

static uint32_t word_length(uint32_t opcode)
{
  const JsOpcodeInfo *info = js_opcode_info(opcode);
  return info ? js_word_length(info) : 1;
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
      op[seen] = words[p] & 0xFF;
      p += word_length(op[seen]);
    }
    uint32_t first = op[0];
    uint32_t fused = 0, length = 0;
    int sense = -1;

    int shape = -1;
    uint32_t tail = 0; /* index of the instruction that fusion ends with */
    if (seen >= 3 && op[1] == JSOP_CONST_I) {
      if (first == JSOP_LOAD_LOCAL) shape = SHAPE_LK;
      else if (first == JSOP_LOAD_ARG) shape = SHAPE_AK;
      else if (first == JSOP_LOAD_GLOBAL) shape = SHAPE_GK;
      tail = 2;
    }
    if (shape < 0 && seen >= 3 && first == JSOP_LOAD_LOCAL && op[1] == JSOP_LOAD_LOCAL) {
      shape = SHAPE_LL;
      tail = 2;
    }
    if (shape >= 0 && !first_fused(op[2]))
      shape = -1;
    if (shape < 0 && seen >= 2 && first == JSOP_CONST_I && first_fused(op[1])) {
      shape = SHAPE_K;
      tail = 1;
    }

    if (shape >= 0) {
      uint32_t base = first_fused(op[tail]);
      if (is_compare(op[tail]) && tail + 1 < seen && (sense = jump_sense(op[tail + 1])) >= 0) {
        fused = base + VALUE_SHAPES + 1 + (uint32_t)shape;
        ++tail;
      } else {
        sense = -1;
        fused = base + (uint32_t)shape;
      }
      length = at[tail] + word_length(op[tail]) - w;
    } else if (seen >= 2 && is_compare(first) && (sense = jump_sense(op[1])) >= 0) {
      fused = first_fused(first) + VALUE_SHAPES;
      length = at[1] + 2 - w;
    } else if (seen >= 3 && first == JSOP_LOAD_ARG && words[w + 1] == 1 && op[1] == JSOP_ADD_2_I &&
               op[2] == JSOP_MIN_ARGS) {
      fused = JSOP_ENTER;
      length = at[2] + 2 - w;
    }

    if (fused) {
      words[w] = fused | (first << 8) | (sense > 0 ? 1u << 16 : 0);
      w += length;
    } else {
      w += word_length(first);
    }
  }
}
