#ifndef VOSCA_COMPILER_CODEGEN_H
#define VOSCA_COMPILER_CODEGEN_H

#include <stdint.h>

struct JsCompiler;
struct JsInstr;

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
