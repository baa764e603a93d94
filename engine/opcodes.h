#ifndef VOSCA_ENGINE_OPCODES_H
#define VOSCA_ENGINE_OPCODES_H

#include <stdint.h>

/* Instruction set of the byte-code, expanded from opcodes.def. */

enum JsOperandKind {
  JS_OPERAND_NONE,   /* no operand */
  JS_OPERAND_BYTE,   /* signed 8-bit count or slot number */
  JS_OPERAND_SHORT,  /* signed 16-bit slot number or count */
  JS_OPERAND_INT,    /* signed 32-bit integer literal */
  JS_OPERAND_JUMP,   /* signed 32-bit offset from the end of the instruction */
  JS_OPERAND_CONST,  /* index into the image's constants */
  JS_OPERAND_SYMBOL  /* index of a symbol constant; the high 4 bits are ignored */
};

enum JsOpcode {
#define JS_OPCODE(number, name, mnemonic, operand, effect, per_n) JSOP_##name = number,
#include "engine/opcodes.def"
  JSOP_FIRST = JSOP_JSR_W,
  JSOP_LAST = JSOP_DELETE_PROPERTY_W
};

enum { JS_OPCODE_COUNT = JSOP_LAST - JSOP_FIRST + 1 };
static_assert(JS_OPCODE_COUNT == 77, "the instruction set has 77 opcodes");

struct JsOpcodeInfo {
  uint8_t number;
  uint8_t operand;        /* JsOperandKind */
  int8_t stack_effect;    /* as the compiler counts it */
  int8_t effect_per_n;    /* times the operand, added to stack_effect */
  const char *mnemonic;
};

/* The table entry of an opcode byte, or null outside 33..109. */
const JsOpcodeInfo *js_opcode_info(uint32_t opcode);

/* Bytes an operand of this kind takes in the byte-code (0, 1, 2 or 4). */
uint32_t js_operand_width(uint32_t kind);

/* The opcode whose mnemonic is `text` (length bytes), or 0. */
uint32_t js_opcode_by_mnemonic(const char *text, uint32_t length);

#endif
