#ifndef VOSCA_ENGINE_CODE_H
#define VOSCA_ENGINE_CODE_H

#include "engine/opcodes.h"
#include "engine/value.h"

/* Translation of one function's byte-code into the word code the machine
 * runs: one word per instruction (its opcode; a fused word holds more, see
 * engine/fusion.h), one operand word after it when it has an operand, and a
 * final `done`. Operands are resolved: constant indexes are absolute in the
 * machine's pool, symbol operands are symbol ids, jumps are distances in
 * words from the word after the operand word. Bytes outside 33..109 are
 * skipped. Small constants are written as const_i, and common groups are
 * fused (engine/fusion.h).
 *
 * Translation verifies as it goes: an instruction cut short by the end of
 * the code, a jump that does not land on an instruction start (or the end),
 * a constant index outside the pool or a symbol operand that does not name a
 * symbol constant raises "Unimplemented Vosca Script bytecode". */

enum : uint32_t { JS_NOT_AN_INSTRUCTION = 0xFFFFFFFFu };

/* The word index of every byte position of a function's byte-code in its
 * translation: for an instruction start its first word, for other positions
 * JS_NOT_AN_INSTRUCTION; position `length` maps to the final `done`, so map
 * holds length + 1 entries. Returns the word count (the final `done`
 * included), or 0 when an instruction is cut short. */
uint32_t js_code_map(const uint8_t *bytes, uint32_t length, uint32_t *map);

/* The constants operands may name: `count` of them, constant i having the
 * tag tag(constants, i) (the image's constant kinds are value tags). */
struct JsOperandConstants {
  uint32_t count;
  int32_t (*tag)(const void *constants, uint32_t index);
  const void *constants;
};

/* Why the operand of the instruction at `pos` cannot run, or null: a jump
 * must land on an instruction start of its function (map of js_code_map)
 * or its end, a constant index must lie within the constants and a symbol
 * operand must name a symbol constant. */
const char *js_operand_fault(const JsInstruction *instruction, uint32_t pos, uint32_t length,
                             const uint32_t *map, const JsOperandConstants *constants);

JsCode *js_code_translate(JsVM *vm, const uint8_t *bytes, uint32_t length, uint32_t const_base,
                          const char *name);

/* Attaches the source file name (copied; null for none) and line records
 * whose addresses are byte offsets from the start of the function's
 * byte-code (the first byte after an instruction). They are converted to
 * word addresses. */
void js_code_set_lines(JsVM *vm, JsCode *code, const uint8_t *bytes, uint32_t length,
                       const char *file_name, const JsLineRecord *byte_lines, uint32_t count);

/* New function value over a code block (no property table). */
JsFunction *js_new_function(JsVM *vm, JsValue *target, JsCode *code);

/* Source line of the last line record at or before a word address; 0 when
 * none. */
uint32_t js_code_line(const JsCode *code, uint32_t address);

#endif
