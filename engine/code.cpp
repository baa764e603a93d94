#include "engine/code.h"

#include <string.h>

#include "engine/fusion.h"
#include "engine/heap.h"
#include "engine/opcodes.h"
#include "engine/vm.h"

enum : uint32_t { NOT_AN_INSTRUCTION = 0xFFFFFFFFu };

static void free_code(void *block)
{
  JsCode *code = (JsCode *)block;
  js_sys_free(code->name);
  js_sys_free(code->words);
  js_sys_free(code->file_name);
  js_sys_free(code->lines);
}

[[noreturn]] static void bad_code(JsVM *vm, uint32_t *map, uint32_t *words)
{
  js_sys_free(map);
  js_sys_free(words);
  js_vm_raise_error(vm, "Unimplemented Vosca Script bytecode");
}

static uint32_t read_operand(const uint8_t *p, uint32_t kind)
{
  switch (kind) {
  case JS_OPERAND_BYTE: return (uint32_t)(int32_t)(int8_t)p[0];
  case JS_OPERAND_SHORT: return (uint32_t)(int32_t)(int16_t)(uint16_t)((p[0] << 8) | p[1]);
  default: return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
  }
}

/* const_i0 to const_i3 become const_i with an operand word, so that every
 * integer constant fuses alike; -1 for other instructions. */
static int32_t small_constant(uint32_t opcode)
{
  return opcode >= JSOP_CONST_I3 && opcode <= JSOP_CONST_I0 ? (int32_t)(JSOP_CONST_I0 - opcode) : -1;
}

/* Word index of every byte position: for an instruction start its word, for
 * other positions NOT_AN_INSTRUCTION; position `length` maps to the final
 * `done`. Returns the word count (the final `done` included), or 0 when an
 * instruction is cut short. */
static uint32_t map_words(const uint8_t *bytes, uint32_t length, uint32_t *map)
{
  uint32_t words = 0;
  uint32_t pos = 0;
  while (pos < length) {
    const JsOpcodeInfo *info = js_opcode_info(bytes[pos]);
    if (!info) {
      map[pos++] = NOT_AN_INSTRUCTION;
      continue;
    }
    uint32_t width = js_operand_width(info->operand);
    if (width > length - pos - 1)
      return 0;
    map[pos] = words;
    for (uint32_t i = 1; i <= width; ++i)
      map[pos + i] = NOT_AN_INSTRUCTION;
    words += width || small_constant(bytes[pos]) >= 0 ? 2 : 1;
    pos += 1 + width;
  }
  map[length] = words;
  return words + 1;
}

JsCode *js_code_translate(JsVM *vm, const uint8_t *bytes, uint32_t length, uint32_t const_base,
                          const char *name)
{
  uint32_t *map = (uint32_t *)js_sys_alloc(vm, ((size_t)length + 1) * sizeof(uint32_t));
  uint32_t count = map_words(bytes, length, map);
  if (!count)
    bad_code(vm, map, nullptr);
  uint32_t *words = (uint32_t *)js_sys_alloc(vm, (size_t)count * sizeof(uint32_t));
  uint32_t w = 0;
  for (uint32_t pos = 0; pos < length;) {
    const JsOpcodeInfo *info = js_opcode_info(bytes[pos]);
    if (!info) {
      ++pos;
      continue;
    }
    uint32_t width = js_operand_width(info->operand);
    int32_t small = small_constant(info->number);
    if (small >= 0) {
      words[w++] = JSOP_CONST_I;
      words[w++] = (uint32_t)small;
      ++pos;
      continue;
    }
    words[w++] = info->number;
    if (width) {
      uint32_t operand = read_operand(bytes + pos + 1, info->operand);
      uint32_t next = pos + 1 + width;
      switch (info->operand) {
      case JS_OPERAND_JUMP: {
        int64_t target = (int64_t)next + (int32_t)operand;
        if (target < 0 || target > (int64_t)length || map[target] == NOT_AN_INSTRUCTION)
          bad_code(vm, map, words);
        operand = map[target] - (w + 1);
        break;
      }
      case JS_OPERAND_CONST: {
        uint64_t index = (uint64_t)const_base + operand;
        if (index >= vm->constant_count)
          bad_code(vm, map, words);
        operand = (uint32_t)index;
        break;
      }
      case JS_OPERAND_SYMBOL: {
        uint64_t index = (uint64_t)const_base + (operand & 0x0FFFFFFFu);
        if (index >= vm->constant_count || vm->constants[index].tag != VT_SYMBOL)
          bad_code(vm, map, words);
        operand = vm->constants[index].u.symbol;
        break;
      }
      default:
        break;
      }
      words[w++] = operand;
    }
    pos += 1 + width;
  }
  words[w] = JSOP_DONE;
  js_sys_free(map);
  js_code_fuse(words, count);

  JsCode *code = (JsCode *)js_alloc_finalized(vm, sizeof(JsCode));
  code->finalizer = free_code;
  code->words = words;
  code->word_count = count;
  code->name = js_sys_strdup(vm, name);
  return code;
}

void js_code_set_lines(JsVM *vm, JsCode *code, const uint8_t *bytes, uint32_t length,
                       const char *file_name, const JsLineRecord *byte_lines, uint32_t count)
{
  js_sys_free(code->file_name);
  code->file_name = file_name ? js_sys_strdup(vm, file_name) : nullptr;
  js_sys_free(code->lines);
  code->lines = nullptr;
  code->line_count = 0;
  if (!count)
    return;
  uint32_t *map = (uint32_t *)js_sys_alloc(vm, ((size_t)length + 1) * sizeof(uint32_t));
  if (!map_words(bytes, length, map)) {
    js_sys_free(map);
    return;
  }
  /* a record at a position inside an operand or a skipped byte belongs to
   * the next instruction start */
  uint32_t next_word = map[length];
  for (uint32_t pos = length; pos-- > 0;) {
    if (map[pos] == NOT_AN_INSTRUCTION)
      map[pos] = next_word;
    else
      next_word = map[pos];
  }
  code->lines = (JsLineRecord *)js_sys_alloc(vm, count * sizeof(JsLineRecord));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = byte_lines[i].address < length ? byte_lines[i].address : length;
    code->lines[i].address = map[offset];
    code->lines[i].line = byte_lines[i].line;
  }
  code->line_count = count;
  js_sys_free(map);
}

JsFunction *js_new_function(JsVM *vm, JsValue *target, JsCode *code)
{
  JsFunction *function = (JsFunction *)js_alloc(vm, sizeof(JsFunction));
  function->code = code;
  *target = js_function_value(function);
  return function;
}

uint32_t js_code_line(const JsCode *code, uint32_t address)
{
  uint32_t line = 0;
  for (uint32_t i = 0; i < code->line_count && code->lines[i].address <= address; ++i)
    line = code->lines[i].line;
  return line;
}
