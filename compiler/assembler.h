#ifndef VOSCA_COMPILER_ASSEMBLER_H
#define VOSCA_COMPILER_ASSEMBLER_H

#include <stdint.h>

#include "engine/opcodes.h"

struct JsCompiler;
struct JsStream;
struct JsRegExpLiteral;

/* Pseudo-instructions of the list: they take no bytes in the code. */
enum { JS_FUNCTION_START = 1000, JS_LABEL = 1001 };

/* Operand kinds of a list element (the numbers match the constant kinds). */
enum JsInstrOperandKind {
  OPERAND_NONE = 0,
  OPERAND_INTEGER = 3,
  OPERAND_TEXT = 4,
  OPERAND_FLOAT = 5,
  OPERAND_REGEXP = 11,
  OPERAND_LABEL = 255
};

struct JsInstr {
  int32_t opcode;          /* 33..109, JS_FUNCTION_START or JS_LABEL */
  int32_t line;
  int32_t size;            /* bytes in the code section */
  int32_t operand_kind;    /* JsInstrOperandKind */
  union {
    int32_t integer;       /* also the number of a label */
    const char *text;      /* name, string or function name */
    double number;
    JsRegExpLiteral *regexp;
    JsInstr *label;        /* target of a jump */
  } operand;
  int32_t stack_effect;    /* for a label: its referenced mark */
  int32_t changed;         /* liveness pass: the label is a jump target */
  uint32_t live_args;      /* liveness pass: slots 0..31 live before this element */
  uint32_t live_locals;
  uint32_t offset;         /* byte offset in the code section */
  JsInstr *next;
  JsInstr *previous;
};

struct JsInstrList {
  JsInstr *first;
  JsInstr *last;
  JsInstr *before_last;
};

/* Largest count a byte operand carries without wrapping (signed 8 bits). */
enum { JS_BYTE_OPERAND_MAX = 127, JS_SHORT_OPERAND_MAX = 32767 };

/* Appends an instruction without operand, or with an integer, text, float,
 * regular-expression or label operand. */
JsInstr *js_emit(JsCompiler *compiler, int32_t opcode, int32_t line);
JsInstr *js_emit_integer(JsCompiler *compiler, int32_t opcode, int32_t line, int32_t value);
JsInstr *js_emit_text(JsCompiler *compiler, int32_t opcode, int32_t line, const char *text);
JsInstr *js_emit_float(JsCompiler *compiler, int32_t line, double value);
JsInstr *js_emit_regexp(JsCompiler *compiler, int32_t line, JsRegExpLiteral *regexp);
JsInstr *js_emit_jump(JsCompiler *compiler, int32_t opcode, int32_t line, JsInstr *label);
/* A new label element with the next number; placed by js_place_label. */
JsInstr *js_new_label(JsCompiler *compiler);
void js_place_label(JsCompiler *compiler, JsInstr *label, int32_t line);
JsInstr *js_emit_function_start(JsCompiler *compiler, const char *name, int32_t line);
/* Unlinks the last element of the list. */
void js_remove_last(JsCompiler *compiler);
/* Unlinks the element that follows `before`. */
void js_unlink_after(JsCompiler *compiler, JsInstr *before);

/* Each function's code is written as soon as it is generated, and its
 * instructions are dropped: first the sections are opened (and the listing's
 * heading written when there is a listing); then after each function the
 * list is optimized, listed, and appended to the sections. The function
 * written last in the image is written without `another_follows`. */
enum { JS_IMAGE_SECTIONS = 4 };
void js_begin_code(JsCompiler *compiler, JsStream *listing);
void js_write_function(JsCompiler *compiler, bool another_follows);
/* The image bytes in a new memory stream. */
JsStream *js_write_image(JsCompiler *compiler);

#endif
