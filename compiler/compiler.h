#ifndef VOSCA_COMPILER_COMPILER_H
#define VOSCA_COMPILER_COMPILER_H

#include <setjmp.h>
#include <stdint.h>

#include "compiler/assembler.h"
#include "compiler/codegen.h"
#include "compiler/driver.h"
#include "compiler/lexer.h"
#include "compiler/parser.h"
#include "compiler/scopes.h"

struct JsVM;
struct JsStream;

struct JsNameStackEntry {
  const char *name;
  JsNameStackEntry *outer;
};

struct JsConstantEntry;

/* Constant pool of one image: entries keyed by (text, kind). The chains grow
 * with the pool so that a lookup stays short for large sources. */
struct JsConstantPool {
  JsConstantEntry **chains;
  uint32_t chain_count;
  uint32_t count;          /* next index, in order of first use */
};

/* Bump memory taken from the engine heap in blocks: a record costs a few
 * instructions and no header, and memory given back by a reset is used again
 * while it is still in the cache. Blocks are zero-filled, and a reset clears
 * what was used. */
struct JsArena {
  char *block;             /* being filled; its first word links the next block */
  char *first;             /* where a reset starts again */
  char *cursor;
  char *limit;
};

/* One compilation, allocated from the engine heap and left to the collector. */
struct JsCompiler {
  JsVM *vm;
  JsStream *source;
  JsStream *messages;
  uint32_t flags;
  int32_t warn_semicolon;
  int32_t warn_line_terminator;
  int32_t debug_info;
  int32_t rewind_source;
  int32_t boolean_branches;
  jmp_buf *failure;        /* where an error leaves the compilation */

  /* lexer: the text of the literal or name being read, reused */
  char *scratch;
  uint32_t scratch_capacity;

  /* parser */
  JsToken tokens[JS_TOKEN_RING];
  uint32_t token_count;    /* tokens read; the next goes to this ring slot */
  JsToken *lookahead;
  int32_t line;            /* line of the last token consumed */
  uint32_t arguments_seen;
  JsNode *functions;
  JsNode *functions_tail;
  int32_t function_count;
  JsNode *statements;
  JsNode *statements_tail;
  int32_t statement_count;
  JsNameStackEntry *nesting;
  int32_t generated_names;
  int32_t line_break_ends;
  int32_t parse_depth;

  /* code generator */
  JsScope *scope;
  JsControl *control;
  int32_t label_counter;
  int32_t locals_used;     /* local slots touched by the function being generated */
  int32_t generate_depth;

  /* assembler: the list holds the function being generated, whose code is
   * then appended to the sections */
  JsInstrList list;
  JsInstr *function_start; /* of the function being generated, until written */
  bool functions_waiting;  /* the list holds functions generated before it */
  JsConstantPool pool;
  JsStream *sections[JS_IMAGE_SECTIONS];
  JsStream *listing;       /* null without a listing */
  uint32_t code_offset;    /* bytes of code written */
  uint32_t function_count_written;
  int32_t debug_line;      /* line of the last debug record */

  JsArena lasting;         /* what the whole compilation reads: tree, texts, constants */
  JsArena function_arena;  /* instructions, scopes and control records of one function */
};

/* Messages go to the message stream as "warning: line N: text" or
 * "error: line N: text" with CR LF; an error then leaves the compilation. */
void js_compile_warning(JsCompiler *compiler, int32_t line, const char *format, ...);
[[noreturn]] void js_compile_error(JsCompiler *compiler, int32_t line, const char *format, ...);

/* Zero-filled memory for the records of the compilation. */
void *js_compiler_alloc(JsCompiler *compiler, uint32_t size);
char *js_compiler_strdup(JsCompiler *compiler, const char *text);
/* Zero-filled memory that lasts until the code of the function being
 * generated is written. */
void *js_function_alloc(JsCompiler *compiler, uint32_t size);
/* Empties the function arena for the next function. */
void js_function_memory_reset(JsCompiler *compiler);

#endif
