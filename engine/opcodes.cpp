#include "engine/opcodes.h"

#include <string.h>

static const JsOpcodeInfo opcode_table[JS_OPCODE_COUNT] = {
#define JS_OPCODE(number, name, mnemonic, operand, effect, per_n) \
  {number, JS_OPERAND_##operand, effect, per_n, mnemonic},
#include "engine/opcodes.def"
};

const JsOpcodeInfo *js_opcode_info(uint32_t opcode)
{
  if (opcode < JSOP_FIRST || opcode > JSOP_LAST)
    return nullptr;
  return &opcode_table[opcode - JSOP_FIRST];
}

uint32_t js_operand_width(uint32_t kind)
{
  switch (kind) {
  case JS_OPERAND_BYTE: return 1;
  case JS_OPERAND_SHORT: return 2;
  case JS_OPERAND_INT:
  case JS_OPERAND_JUMP:
  case JS_OPERAND_CONST:
  case JS_OPERAND_SYMBOL: return 4;
  default: return 0;
  }
}

uint32_t js_opcode_by_mnemonic(const char *text, uint32_t length)
{
  for (const JsOpcodeInfo &info : opcode_table)
    if (strlen(info.mnemonic) == length && memcmp(info.mnemonic, text, length) == 0)
      return info.number;
  return 0;
}
