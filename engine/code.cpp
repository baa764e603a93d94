/*
 * Translates one function's byte-code into the word code the machine runs, in two passes over the
 * same bytes. js_code_map walks the instructions, records each instruction start's first word
 * index and counts the words. js_code_translate sizes the word buffer from that count, then emits
 * opcodes and resolved operands, using the map to turn byte jumps into word distances. It fuses
 * the result and wraps it in a finalized JsCode. js_code_set_lines reuses the map to move line
 * records from byte offsets to word addresses, which js_code_line then searches.
 */
#include "engine/code.h"

#include <string.h>

#include "engine/fusion.h"
#include "engine/heap.h"
#include "engine/vm.h"

// Finalizer of a JsCode: frees the four buffers the block owns but not the block itself.
static void free_code(void *block)
{
  JsCode *code = (JsCode *)block;
  js_sys_free(code->name);
  js_sys_free(code->words);
  js_sys_free(code->file_name);
  js_sys_free(code->lines);
}

// Frees the buffers passed in before raising; js_code_translate passes nullptr for words when it
// fails before allocating them.
[[noreturn]] static void bad_code(JsVM *vm, uint32_t *map, uint32_t *words)
{
  js_sys_free(map);
  js_sys_free(words);
  js_vm_raise_error(vm, "Unimplemented Vosca Script bytecode");
}

/* const_i0 to const_i3 become const_i with an operand word, so that every
 * integer constant fuses alike; -1 for other instructions. */
static int32_t small_constant(uint32_t opcode)
{
  // The value is the distance below JSOP_CONST_I0, so the range test takes JSOP_CONST_I3 as the
  // lowest of the four opcodes.
  return opcode >= JSOP_CONST_I3 && opcode <= JSOP_CONST_I0 ? (int32_t)(JSOP_CONST_I0 - opcode) : -1;
}

uint32_t js_code_map(const uint8_t *bytes, uint32_t length, uint32_t *map)
{
  uint32_t words = 0;
  JsInstruction instruction;
  for (uint32_t pos = 0; pos < length; pos += instruction.length) {
    // A cut-short instruction ends the map with 0, leaving it partly filled.
    if (!js_decode(bytes, length, pos, &instruction))
      return 0;
    // Every byte of the instruction is marked first, so an operand byte can never pass as a jump
    // target; the start is overwritten just below.
    for (uint32_t i = 0; i < instruction.length; ++i)
      map[pos + i] = JS_NOT_AN_INSTRUCTION;
    if (!instruction.info)
      continue;
    map[pos] = words;
    // A small constant takes one extra word because it is written as const_i plus an operand word.
    words += js_word_length(instruction.info) + (small_constant(instruction.info->number) >= 0);
  }
  map[length] = words;
  // The extra word is the final `done`, whose index sits at map[length].
  return words + 1;
}

const char *js_operand_fault(const JsInstruction *instruction, uint32_t pos, uint32_t length,
                             const uint32_t *map, const JsOperandConstants *constants)
{
  uint32_t operand = instruction->operand;
  switch (instruction->info->operand) {
  case JS_OPERAND_JUMP: {
    // Computed in 64 bits from the byte after the instruction, so a negative offset or a large
    // position cannot wrap; target == length is allowed because map[length] holds the `done` word.
    int64_t target = (int64_t)pos + instruction->length + (int32_t)operand;
    if (target < 0 || target > (int64_t)length || map[target] == JS_NOT_AN_INSTRUCTION)
      return "a jump target is not an instruction start of its function";
    return nullptr;
  }
  case JS_OPERAND_CONST:
    return operand < constants->count ? nullptr : "a constant index lies outside the constants";
  case JS_OPERAND_SYMBOL: {
    // Only the low 28 bits index the constants; translation masks the same way.
    uint32_t index = operand & 0x0FFFFFFFu;
    if (index >= constants->count || constants->tag(constants->constants, index) != VT_SYMBOL)
      return "a symbol operand does not name a symbol constant";
    return nullptr;
  }
  default:
    return nullptr;
  }
}

static int32_t pool_tag(const void *constants, uint32_t index)
{
  return ((const JsValue *)constants)[index].tag;
}

JsCode *js_code_translate(JsVM *vm, const uint8_t *bytes, uint32_t length, uint32_t const_base,
                          const char *name)
{
  uint32_t *map = (uint32_t *)js_sys_alloc(vm, ((size_t)length + 1) * sizeof(uint32_t));
  uint32_t count = js_code_map(bytes, length, map);
  if (!count)
    bad_code(vm, map, nullptr);
  const JsValue *pool = vm->constants + const_base;
  JsOperandConstants constants = {
    vm->constant_count > const_base ? vm->constant_count - const_base : 0, pool_tag, pool};
  uint32_t *words = (uint32_t *)js_sys_alloc(vm, (size_t)count * sizeof(uint32_t));
  uint32_t w = 0;
  JsInstruction instruction;
  for (uint32_t pos = 0; pos < length; pos += instruction.length) {
    // The decode result is ignored because the map pass already decoded every instruction
    // successfully.
    js_decode(bytes, length, pos, &instruction);
    const JsOpcodeInfo *info = instruction.info;
    if (!info)
      continue;
    int32_t small = small_constant(info->number);
    if (small >= 0) {
      words[w++] = JSOP_CONST_I;
      words[w++] = (uint32_t)small;
      continue;
    }
    words[w++] = info->number;
    if (info->operand == JS_OPERAND_NONE)
      continue;
    // Checked before resolving, so the map lookup for a jump below stays in range.
    if (js_operand_fault(&instruction, pos, length, map, &constants))
      bad_code(vm, map, words);
    uint32_t operand = instruction.operand;
    switch (info->operand) {
    case JS_OPERAND_JUMP:
      // w indexes the operand word here, so the distance counts from w + 1: a target at word 10
      // with its operand at word 6 gives 3.
      operand = map[(int64_t)pos + instruction.length + (int32_t)operand] - (w + 1);
      break;
    case JS_OPERAND_CONST:
      operand += const_base;
      break;
    case JS_OPERAND_SYMBOL:
      operand = pool[operand & 0x0FFFFFFFu].u.symbol;
      break;
    default:
      break;
    }
    words[w++] = operand;
  }
  // w equals count - 1 here, the slot the map pass reserved.
  words[w] = JSOP_DONE;
  js_sys_free(map);
  // Fusion runs only once `done` is written, since it scans up to that word.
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
  // A second call discards the earlier file name and records.
  js_sys_free(code->file_name);
  code->file_name = file_name ? js_sys_strdup(vm, file_name) : nullptr;
  js_sys_free(code->lines);
  code->lines = nullptr;
  code->line_count = 0;
  if (!count)
    return;
  uint32_t *map = (uint32_t *)js_sys_alloc(vm, ((size_t)length + 1) * sizeof(uint32_t));
  // A cut-short byte-code leaves the code without lines instead of raising.
  if (!js_code_map(bytes, length, map)) {
    js_sys_free(map);
    return;
  }
  /* a record at a position inside an operand or a skipped byte belongs to
   * the next instruction start */
  uint32_t next_word = map[length];
  // Walking backwards gives each non-start position the word of the next start: with an
  // instruction at byte 0 mapped to word 0 and the next start at byte 3 mapped to word 2, bytes 1
  // and 2 map to word 2.
  for (uint32_t pos = length; pos-- > 0;) {
    if (map[pos] == JS_NOT_AN_INSTRUCTION)
      map[pos] = next_word;
    else
      next_word = map[pos];
  }
  code->lines = (JsLineRecord *)js_sys_alloc(vm, count * sizeof(JsLineRecord));
  for (uint32_t i = 0; i < count; ++i) {
    // Offsets past the end clamp to the `done` word.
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
  // The loop stops at the first record past `address`, so records must come in ascending address
  // order.
  for (uint32_t i = 0; i < code->line_count && code->lines[i].address <= address; ++i)
    line = code->lines[i].line;
  return line;
}
