/*
 * Builds the opcode table from opcodes.def, one entry per row, with each length counted as one
 * opcode byte plus the operand's width. It also looks up opcodes by mnemonic and writes operands
 * in big-endian order.
 */
#include "engine/opcodes.h"

#include <string.h>

const JsOpcodeInfo js_opcode_table[JS_OPCODE_COUNT] = {
#define JS_OPCODE(number, name, mnemonic, operand, effect, per_n, listing, branch) \
  {number, JS_OPERAND_##operand, 1 + js_operand_width(JS_OPERAND_##operand), effect, per_n, \
   JS_LISTING_##listing, JS_BRANCH_##branch, mnemonic},
#include "engine/opcodes.def"
};

uint32_t js_opcode_by_mnemonic(const char *text, uint32_t length)
{
  for (const JsOpcodeInfo &info : js_opcode_table)
    if (strlen(info.mnemonic) == length && memcmp(info.mnemonic, text, length) == 0)
      return info.number;
  return 0;
}

uint32_t js_encode_operand(uint8_t *out, uint32_t kind, uint32_t operand)
{
  uint32_t width = js_operand_width(kind);
  // The most significant byte comes first, so a short operand 0x1234 is written as 0x12, 0x34.
  for (uint32_t i = 0; i < width; ++i)
    out[i] = (uint8_t)(operand >> (8 * (width - 1 - i)));
  return width;
}
