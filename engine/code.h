#ifndef VOSCA_ENGINE_CODE_H
#define VOSCA_ENGINE_CODE_H

#include "engine/value.h"

/* Translation of one function's byte-code into the word code the machine
 * runs: one word per instruction (opcode in the low byte), one operand word
 * after it when it has an operand, and a final `done`. Operands are
 * resolved: constant indexes are absolute in the machine's pool, symbol
 * operands are symbol ids, jumps are distances in words from the word after
 * the operand word. Bytes outside 33..109 are skipped. Small constants are
 * written as const_i, and common groups are fused (engine/fusion.h).
 *
 * Translation verifies as it goes: an instruction cut short by the end of
 * the code, a jump that does not land on an instruction start (or the end),
 * a constant index outside the pool or a symbol operand that does not name a
 * symbol constant raises "Unimplemented Vosca Script bytecode". */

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
