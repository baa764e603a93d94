#ifndef VOSCA_ENGINE_MACHINE_H
#define VOSCA_ENGINE_MACHINE_H

#include "engine/vm.h"

/* Internals shared by the machine loop and the host entry points. */

/* Runs word code from `start` in a new outermost frame built over the
 * values at the top of the stack ([args, count, this]) until it returns or
 * reaches `done`; the value goes to vm->result. Raises on error. */
void js_vm_execute(JsVM *vm, const uint32_t *start);

/* Pushes an argument vector (n plain values, then the count) and returns
 * its address (element 0 the count). Raises "stack overflow". */
JsValue *js_vm_push_vector(JsVM *vm, const JsValue *count, const JsValue *argv, uint32_t n);

/* Throws a value to the innermost handler (the machine's `throw`). */
[[noreturn]] void js_vm_throw(JsVM *vm, const JsValue *value);
/* Ends the current run for good: unwinds past every script handler to the
 * innermost host entry with the error text "Script halted". */
[[noreturn]] void js_vm_halt(JsVM *vm);

/* Returns a try record to the machine's pool. */
void js_vm_release_handler(JsVM *vm, JsHandler *handler);

#endif
