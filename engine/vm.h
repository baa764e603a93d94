#ifndef VOSCA_ENGINE_VM_H
#define VOSCA_ENGINE_VM_H

#include <setjmp.h>

#include "engine/heap.h"
#include "engine/value.h"

/* The virtual machine: one interpreter's heap, symbols and globals,
 * constants, stack, error handlers, error text and result. One thread uses
 * a machine at a time; runs nest (a class routine may start a run on top of
 * the same stack). */

enum {
  JS_SYMBOL_CHAINS = 256,
  JS_DEFAULT_STACK_VALUES = 2048,
  JS_ERROR_TEXT_SIZE = 1024,
  JS_WARNING_SIZE = 512,
  /* slots that must stay free below the top when a frame is pushed,
   * the five bookkeeping slots included */
  JS_FRAME_RESERVE = 10,
  JS_HOOK_COLLECTED = 2
};

#if defined(__GNUC__)
#define JS_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define JS_PRINTF(fmt, args)
#endif

/* An interned name: next in its chain, the name (system memory), its id. */
struct JsSymbolNode {
  JsSymbolNode *next;
  char *name;
  JsSymbol id;
};

/* One active `try` (pooled, machine-owned) or one entry from the host (on
 * the C stack of the entry, saved_top null). */
struct JsHandler {
  JsHandler *next;          /* the enclosing handler */
  jmp_buf *jump;            /* where control resumes */
  JsValue exception;        /* filled when something is thrown here */
  JsValue *saved_top;       /* null marks a host-entry handler */
  JsValue *saved_frame;
  const uint32_t *resume;   /* code address after try_push */
  int32_t distance;         /* try_push operand, in words */
};

/* A frame's `with` list: a heap block holding the entry count and then the
 * entries, oldest first. */
struct JsWithList {
  uint32_t count;
  uint32_t unused;
};
inline JsValue *js_with_entries(JsWithList *list) { return (JsValue *)(list + 1); }

/* Trace output: receives an argument vector (element 0 the count). */
typedef void (*JsTraceRoutine)(JsVM *vm, JsValue *args);

struct JsVM {
  int warn_undefined;            /* "using undefined variable" warnings on */
  uint32_t compiler_flags;       /* option bits kept for the compiler */
  void *options_field;           /* the options' third field, for the compiler */

  JsValue *constants;
  uint32_t constant_count;
  uint32_t constant_capacity;

  JsSymbolNode *symbols[JS_SYMBOL_CHAINS];
  JsValue *globals;              /* one entry per symbol id */
  uint32_t global_count;
  uint32_t global_capacity;

  /* owned by the compiler, released with the machine */
  void *keyword_table;
  JsContextFreeRoutine keyword_table_free;
  char *long_message;

  uint32_t anonymous_count;      /* base for renumbering "@F_" names */

  /* The stack grows downward from its last slot; sp designates the next free
   * slot, so the topmost value is sp[1]. sp, fp and pc are stored here
   * before every call out of the loop and before raising. */
  JsValue *stack_base;
  uint32_t stack_size;
  JsValue *sp;
  JsValue *fp;
  const uint32_t *pc;

  JsBuiltinInfo *classes[JS_CLASS_TAGS];
  JsSymbol sym_proto;            /* "__proto__", always id 0 */
  JsSymbol sym_prototype;
  JsSymbol sym_to_source;
  JsSymbol sym_to_string;
  JsSymbol sym_value_of;

  JsHeap heap;

  JsHandler *handlers;           /* innermost first */
  JsHandler *spare_handlers;     /* released try records kept for reuse */

  int halting;                   /* a halt is unwinding to the outermost host entry */
  char error[JS_ERROR_TEXT_SIZE];
  JsValue result;

  JsHookRoutine hook;
  uint32_t hook_data;
  JsTraceRoutine trace;          /* null discards warnings */
  JsTraceRoutine warning;        /* when set, warnings go here instead of trace */
  void *trace_context;           /* the host's record behind both routines */
};

/* A machine with a stack of `stack_values` values (0 means 2048) and the
 * five well-known symbols interned; null when memory fails. */
JsVM *js_vm_create(uint32_t stack_values);
/* Runs every finalizer, then frees everything the machine owns. */
void js_vm_destroy(JsVM *vm);

/* Host entry: runs body under a host-entry handler. Returns 1 when body
 * returned, 0 when an error or an uncaught throw ended it (text in
 * vm->error). The stack top and the handler chain are restored either way. */
int js_vm_protect(JsVM *vm, void (*body)(JsVM *vm, void *data), void *data);

/* Runs a function value (VT_FUNCTION) with `this` (null when none) and argc
 * plain argument values; the run's value goes to vm->result. Raises on
 * error: call it inside js_vm_protect (the host calls below do). */
void js_vm_run_function(JsVM *vm, const JsValue *this_value, const JsValue *function,
                        uint32_t argc, const JsValue *argv);

/* Host calls. `args` is an argument vector (element 0 the count as an
 * integer, then the arguments); argc counts element 0 too. Both return 1 on
 * success with the value in vm->result, 0 on failure with vm->error set. */
int js_vm_call_function(JsVM *vm, const char *name, const JsValue *function, uint32_t argc,
                        const JsValue *args);
int js_vm_call_method(JsVM *vm, const JsValue *target, const char *name, uint32_t argc,
                      const JsValue *args);
/* The call of js_vm_call_function for a routine already running inside a
 * host entry (a sort's comparisons): an error raises to that entry. The
 * value goes to vm->result; the stack top is restored. */
void js_vm_call_value(JsVM *vm, const JsValue *function, uint32_t argc, const JsValue *args);

/* Raises the message already in vm->error to the innermost handler. */
[[noreturn]] void js_vm_raise(JsVM *vm);
/* Formats the message (cut to the error text) and raises it. */
[[noreturn]] void js_vm_raise_error(JsVM *vm, const char *format, ...) JS_PRINTF(2, 3);
/* Formats a warning (cut to 512 bytes) to the trace output. */
void js_vm_warn(JsVM *vm, const char *format, ...) JS_PRINTF(2, 3);

#ifdef VOSCA_FUZZING
/* Fuzz builds only: every run ends with an error after this many more
 * instructions. */
void js_vm_set_fuzz_budget(uint64_t instructions);
#endif

/* A collection point: collects when the bytes in use have reached the
 * threshold, then calls the hook; a non-zero hook result raises
 * "hook break %d". */
void js_vm_check_collect(JsVM *vm);

#endif
