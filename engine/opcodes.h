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

/* How the assembler listing prints an instruction. */
enum JsListingLayout {
  JS_LISTING_PLAIN,  /* tab, mnemonic, CR LF */
  JS_LISTING_LF,     /* tab, mnemonic, a bare LF */
  JS_LISTING_TAB,    /* tab, mnemonic, tab, operand, CR LF */
  JS_LISTING_TABS    /* tab, mnemonic, two tabs, operand, CR LF */
};

/* Conditional jumps and the truth they jump on. */
enum JsBranch { JS_BRANCH_NONE, JS_BRANCH_IF_TRUE, JS_BRANCH_IF_FALSE };

enum JsOpcode {
#define JS_OPCODE(number, name, mnemonic, operand, effect, per_n, listing, branch) \
  JSOP_##name = number,
#include "engine/opcodes.def"
  JSOP_FIRST = JSOP_JSR_W,
  JSOP_LAST = JSOP_DELETE_PROPERTY_W
};

enum { JS_OPCODE_COUNT = JSOP_LAST - JSOP_FIRST + 1 };
static_assert(JS_OPCODE_COUNT == 77, "the instruction set has 77 opcodes");

struct JsOpcodeInfo {
  uint8_t number;
  uint8_t operand;        /* JsOperandKind */
  uint8_t length;         /* bytes in the byte-code, opcode included */
  int8_t stack_effect;    /* as the compiler counts it */
  int8_t effect_per_n;    /* times the operand, added to stack_effect */
  uint8_t listing;        /* JsListingLayout */
  uint8_t branch;         /* JsBranch */
  const char *mnemonic;
};

extern const JsOpcodeInfo js_opcode_table[JS_OPCODE_COUNT];

/* The table entry of an opcode byte, or null outside 33..109. */
inline const JsOpcodeInfo *js_opcode_info(uint32_t opcode)
{
  return opcode >= JSOP_FIRST && opcode <= JSOP_LAST ? &js_opcode_table[opcode - JSOP_FIRST] : nullptr;
}

/* Bytes an operand of this kind takes in the byte-code (0, 1, 2 or 4). */
constexpr uint32_t js_operand_width(uint32_t kind)
{
  return kind == JS_OPERAND_NONE ? 0 : kind == JS_OPERAND_BYTE ? 1 : kind == JS_OPERAND_SHORT ? 2 : 4;
}

/* The opcode whose mnemonic is `text` (length bytes), or 0. */
uint32_t js_opcode_by_mnemonic(const char *text, uint32_t length);

/* Jumps of every kind carry a jump operand, and only they do. */
inline bool js_is_jump(const JsOpcodeInfo *info) { return info->operand == JS_OPERAND_JUMP; }

/* Words an instruction takes in the word code: its opcode word and an
 * operand word when it has an operand. */
inline uint32_t js_word_length(const JsOpcodeInfo *info)
{
  return info->operand == JS_OPERAND_NONE ? 1 : 2;
}

/* A 4-byte big-endian integer, as operands and the image's sections hold
 * them. */
inline uint32_t js_read_be32(const uint8_t *p)
{
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

/* One instruction of byte-code as read at a position of a function. */
struct JsInstruction {
  const JsOpcodeInfo *info;  /* null for a byte outside 33..109, which is skipped */
  uint32_t length;           /* bytes it takes; 1 for a skipped byte */
  uint32_t operand;          /* byte and short operands sign-extended */
};

/* Decodes the instruction at bytes[pos], pos < length, of a function's
 * `length` bytes of byte-code. 0 when its operand runs past the end. */
inline int js_decode(const uint8_t *bytes, uint32_t length, uint32_t pos, JsInstruction *out)
{
  const JsOpcodeInfo *info = js_opcode_info(bytes[pos]);
  out->info = info;
  out->length = info ? info->length : 1;
  out->operand = 0;
  if (!info)
    return 1;
  if (out->length > length - pos)
    return 0;
  const uint8_t *p = bytes + pos + 1;
  switch (info->operand) {
  case JS_OPERAND_NONE: break;
  case JS_OPERAND_BYTE: out->operand = (uint32_t)(int32_t)(int8_t)p[0]; break;
  case JS_OPERAND_SHORT: out->operand = (uint32_t)(int32_t)(int16_t)(uint16_t)((p[0] << 8) | p[1]); break;
  default: out->operand = js_read_be32(p);
  }
  return 1;
}

/* Writes an operand of the kind (its low bytes, big-endian); returns the
 * bytes written. */
uint32_t js_encode_operand(uint8_t *out, uint32_t kind, uint32_t operand);

#endif
