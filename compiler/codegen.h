#ifndef VOSCA_COMPILER_CODEGEN_H
#define VOSCA_COMPILER_CODEGEN_H

#include <stdint.h>

struct JsCompiler;
struct JsInstr;

enum JsScopeEntryKind { SCOPE_ARGUMENT = 1, SCOPE_LOCAL = 2 };

struct JsScopeEntry {
  char *name;
  int32_t kind;            /* JsScopeEntryKind */
  int32_t slot;
  int32_t line;
  int32_t uses;
  JsScopeEntry *next;
};

/* A compile-time scope: entries chained by name hash. The chains are made
 * on the first declaration (most blocks declare nothing), few at first, and
 * grow with the entries, so that large sources stay small and fast. */
struct JsScope {
  JsScopeEntry **chains;   /* null while empty */
  uint32_t chain_count;
  uint32_t entry_count;
  int32_t next_local;      /* copied from the parent when opened */
  JsScope *parent;
};

/* One entry of the control stack: a loop, switch, labeled statement, catch
 * clause, finally statement or the base entry. */
struct JsControl {
  JsInstr *break_label;
  JsInstr *continue_label;
  const char *label_name;
  int32_t held_values;     /* operand-stack values the construct keeps during its body */
  int32_t with_count;
  int32_t try_count;
  int32_t in_finally;      /* break and continue may not leave a finally statement */
  JsControl *outer;
};

/* Generates every function definition, then the main program. */
void js_generate_program(JsCompiler *compiler);

#endif
