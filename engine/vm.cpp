#include "engine/vm.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/access.h"
#include "engine/code.h"
#include "engine/convert.h"
#include "engine/machine.h"
#include "engine/symbols.h"
#include "engine/table.h"

JsVM *js_vm_create(uint32_t stack_values)
{
  if (!stack_values)
    stack_values = JS_DEFAULT_STACK_VALUES;
  if (stack_values < 2 * JS_FRAME_RESERVE || stack_values > 0x1000000)
    return nullptr;
  JsVM *vm = (JsVM *)calloc(1, sizeof(JsVM));
  if (!vm)
    return nullptr;
  vm->stack_base = (JsValue *)calloc(stack_values, sizeof(JsValue));
  if (!vm->stack_base) {
    free(vm);
    return nullptr;
  }
  vm->stack_size = stack_values;
  vm->sp = vm->stack_base + stack_values - 1;
  vm->heap.threshold = JS_HEAP_THRESHOLD;
  /* interning raises on failure: a host-entry handler catches it here */
  struct WellKnown {
    static void intern(JsVM *vm, void *)
    {
      vm->sym_proto = js_intern_cstring(vm, "__proto__");
      vm->sym_prototype = js_intern_cstring(vm, "prototype");
      vm->sym_to_source = js_intern_cstring(vm, "toSource");
      vm->sym_to_string = js_intern_cstring(vm, "toString");
      vm->sym_value_of = js_intern_cstring(vm, "valueOf");
    }
  };
  if (!js_vm_protect(vm, WellKnown::intern, nullptr)) {
    js_vm_destroy(vm);
    return nullptr;
  }
  return vm;
}

void js_vm_destroy(JsVM *vm)
{
  if (!vm)
    return;
  /* constant strings own their bytes; free them while the records are
   * still intact, then let every finalizer run */
  for (uint32_t i = 0; i < vm->constant_count; ++i) {
    JsValue *constant = &vm->constants[i];
    if (constant->tag == VT_STRING && (constant->u.string->flags & JS_STRING_STATIC))
      js_sys_free(constant->u.string->bytes);
  }
  js_heap_release_all(vm);
  js_sys_free(vm->constants);
  for (JsSymbolNode *chain : vm->symbols)
    while (chain) {
      JsSymbolNode *next = chain->next;
      js_sys_free(chain->name);
      js_sys_free(chain);
      chain = next;
    }
  js_sys_free(vm->globals);
  free(vm->stack_base);
  js_heap_destroy(vm);
  while (vm->spare_handlers) {
    JsHandler *next = vm->spare_handlers->next;
    js_sys_free(vm->spare_handlers);
    vm->spare_handlers = next;
  }
  /* try records left by a run that failed are returned by js_vm_protect,
   * so only host-entry records (on C stacks) could remain: none here */
  if (vm->keyword_table && vm->keyword_table_free)
    vm->keyword_table_free(vm->keyword_table);
  js_sys_free(vm->long_message);
  free(vm);
}

void js_vm_release_handler(JsVM *vm, JsHandler *handler)
{
  handler->next = vm->spare_handlers;
  vm->spare_handlers = handler;
}

int js_vm_protect(JsVM *vm, void (*body)(JsVM *vm, void *data), void *data)
{
  jmp_buf jump;
  JsHandler entry;
  memset(&entry, 0, sizeof entry);
  entry.jump = &jump;
  entry.next = vm->handlers;
  JsValue *saved_top = vm->sp;
  JsValue *saved_frame = vm->fp;
  const uint32_t *saved_pc = vm->pc;
  vm->handlers = &entry;
  int failed = setjmp(jump);
  if (!failed)
    body(vm, data);
  /* try records that the run left behind die with it */
  while (vm->handlers != &entry) {
    JsHandler *inner = vm->handlers;
    vm->handlers = inner->next;
    js_vm_release_handler(vm, inner);
  }
  vm->handlers = entry.next;
  vm->sp = saved_top;
  vm->fp = saved_frame;
  vm->pc = saved_pc;
  /* a halt ends at the outermost host entry */
  if (!vm->handlers)
    vm->halting = 0;
  return !failed;
}

/* Room for `slots` more values below the top. */
static void need_stack(JsVM *vm, uint64_t slots)
{
  if ((uint64_t)(vm->sp - vm->stack_base) < slots)
    js_vm_raise_error(vm, "stack overflow");
}

void js_vm_run_function(JsVM *vm, const JsValue *this_value, const JsValue *function,
                        uint32_t argc, const JsValue *argv)
{
  need_stack(vm, (uint64_t)argc + 3 + JS_FRAME_RESERVE);
  JsValue *sp = vm->sp;
  /* the function value stays on the stack for the run: it keeps the code
   * alive and lets an error find its source file and line */
  JsCode *code = function->u.function->code;
  *sp-- = *function;
  for (uint32_t i = argc; i-- > 0;)
    *sp-- = argv[i];
  *sp-- = js_integer((int32_t)argc);
  *sp-- = this_value ? *this_value : js_null();
  vm->sp = sp;
  js_vm_execute(vm, code->words);
}

struct HostCall {
  const char *name;
  const JsValue *function;
  const JsValue *target;
  uint32_t argc;
  const JsValue *args;
};

/* Number of arguments in a host argument vector (element 0 not counted). */
static uint32_t vector_arguments(const HostCall *call)
{
  return call->argc ? call->argc - 1 : 0;
}

void js_vm_call_value(JsVM *vm, const JsValue *function, uint32_t argc, const JsValue *args)
{
  JsValue *saved_top = vm->sp;
  JsValue *saved_frame = vm->fp;
  const uint32_t *saved_pc = vm->pc;
  vm->result = js_undefined();
  uint32_t n = argc ? argc - 1 : 0;
  if (function->tag == VT_FUNCTION) {
    js_vm_run_function(vm, nullptr, function, n, args + 1);
  } else if (function->tag == VT_BUILTIN && function->u.instance->info &&
             function->u.instance->info->call) {
    JsInstance *instance = function->u.instance;
    JsValue count = js_integer((int32_t)n);
    JsValue *vector = js_vm_push_vector(vm, &count, args + 1, n);
    JsValue result = js_undefined();
    instance->info->call(vm, instance->info, instance->data, &result, vector);
    vm->result = result;
  } else {
    js_vm_raise_error(vm, "Warning: call a undefined function");
  }
  vm->sp = saved_top;
  vm->fp = saved_frame;
  vm->pc = saved_pc;
}

static void call_function_body(JsVM *vm, void *data)
{
  HostCall *call = (HostCall *)data;
  JsValue function = call->name ? *js_global(vm, js_intern_cstring(vm, call->name)) : *call->function;
  js_vm_call_value(vm, &function, call->argc, call->args);
}

int js_vm_call_function(JsVM *vm, const char *name, const JsValue *function, uint32_t argc,
                        const JsValue *args)
{
  vm->error[0] = 0;
  vm->result = js_undefined();
  HostCall call = {name, function, nullptr, argc, args};
  return js_vm_protect(vm, call_function_body, &call);
}

static void call_method_body(JsVM *vm, void *data)
{
  HostCall *call = (HostCall *)data;
  JsSymbol method = js_intern_cstring(vm, call->name);
  JsValue target = *call->target;
  uint32_t n = vector_arguments(call);
  /* the target and the arguments go on the stack first: they stay
   * reachable while the routine or the function runs */
  *vm->sp-- = target;
  JsValue count = js_integer((int32_t)n);
  JsValue *args = js_vm_push_vector(vm, &count, call->args + 1, n);
  JsValue result, function;
  switch (js_find_method(vm, &args[n + 1], method, args, &result, &function,
                         JS_METHOD_MISS_RAISES)) {
  case JS_METHOD_ANSWERED:
    vm->result = result;
    break;
  case JS_METHOD_FUNCTION:
    js_vm_run_function(vm, &target, &function, n, args + 1);
    break;
  default:
    break;
  }
}

int js_vm_call_method(JsVM *vm, const JsValue *target, const char *name, uint32_t argc,
                      const JsValue *args)
{
  vm->error[0] = 0;
  vm->result = js_undefined();
  HostCall call = {name, nullptr, target, argc, args};
  return js_vm_protect(vm, call_method_body, &call);
}

JsValue *js_vm_push_vector(JsVM *vm, const JsValue *count, const JsValue *argv, uint32_t n)
{
  need_stack(vm, (uint64_t)n + 2 + JS_FRAME_RESERVE);
  JsValue *sp = vm->sp;
  for (uint32_t i = n; i-- > 0;)
    *sp-- = argv[i];
  *sp-- = *count;
  vm->sp = sp;
  return sp + 1;
}

/* The code containing a word address: searched among the function values
 * of the globals and of the stack. */
static JsCode *code_at(JsVM *vm, const uint32_t *pc)
{
  if (!pc)
    return nullptr;
  const JsValue *ranges[2][2] = {
    {vm->globals, vm->globals + vm->global_count},
    {vm->sp + 1, vm->stack_base + vm->stack_size},
  };
  for (auto &range : ranges)
    for (const JsValue *v = range[0]; v < range[1]; ++v) {
      if (v->tag != VT_FUNCTION)
        continue;
      JsCode *code = v->u.function->code;
      if (code && pc > code->words && pc <= code->words + code->word_count)
        return code;
    }
  return nullptr;
}

/* Copies at most JS_ERROR_TEXT_SIZE - 1 bytes into the error text. */
static void set_error_text(JsVM *vm, const char *text, size_t length)
{
  if (length >= JS_ERROR_TEXT_SIZE)
    length = JS_ERROR_TEXT_SIZE - 1;
  memmove(vm->error, text, length);
  vm->error[length] = 0;
}

static void add_source_prefix(JsVM *vm)
{
  JsCode *code = code_at(vm, vm->pc);
  if (!code || !code->file_name)
    return;
  uint32_t line = js_code_line(code, (uint32_t)(vm->pc - code->words));
  /* built in a buffer of its own: the message is one of the arguments */
  char text[JS_ERROR_TEXT_SIZE];
  int length = snprintf(text, sizeof text, "%s(%u) : %s", code->file_name, line, vm->error);
  if (length > 0)
    set_error_text(vm, text, strlen(text));
}

[[noreturn]] static void jump_to(JsHandler *handler)
{
  longjmp(*handler->jump, 1);
}

[[noreturn]] static void no_handler(JsVM *vm)
{
  fprintf(stderr, "vosca: error outside any host entry: %s\n", vm->error);
  abort();
}

static void make_message(JsVM *vm, void *data)
{
  js_make_string(vm, (JsValue *)data, vm->error, (uint32_t)strlen(vm->error));
}

/* The innermost host-entry handler: a halt passes every script handler. */
[[noreturn]] static void unwind_to_host(JsVM *vm)
{
  JsHandler *handler = vm->handlers;
  while (handler && handler->saved_top)
    handler = handler->next;
  if (!handler)
    no_handler(vm);
  jump_to(handler);
}

void js_vm_raise(JsVM *vm)
{
  /* a halt that came back through a host call (a class routine that ran
   * script code) keeps unwinding with its own text */
  if (vm->halting)
    unwind_to_host(vm);
  JsHandler *handler = vm->handlers;
  if (!handler)
    no_handler(vm);
  add_source_prefix(vm);
  if (handler->saved_top) {
    /* a script catch receives the message; should even that string fail,
     * it receives undefined and the error text says why */
    JsValue message = js_undefined();
    if (!js_vm_protect(vm, make_message, &message))
      message = js_undefined();
    handler->exception = message;
  }
  jump_to(handler);
}

void js_vm_raise_error(JsVM *vm, const char *format, ...)
{
  char text[JS_ERROR_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  set_error_text(vm, text, length > 0 ? strlen(text) : 0);
  js_vm_raise(vm);
}

void js_vm_throw(JsVM *vm, const JsValue *value)
{
  JsHandler *handler = vm->handlers;
  if (!handler)
    no_handler(vm);
  if (handler->saved_top) {
    handler->exception = *value;
  } else {
    JsValue text;
    js_to_string(vm, value, &text);
    set_error_text(vm, text.u.string->bytes, text.u.string->length);
  }
  jump_to(handler);
}

void js_vm_halt(JsVM *vm)
{
  set_error_text(vm, "Script halted", 13);
  add_source_prefix(vm);
  vm->halting = 1;
  unwind_to_host(vm);
}

void js_vm_warn(JsVM *vm, const char *format, ...)
{
  JsTraceRoutine output = vm->warning ? vm->warning : vm->trace;
  if (!output)
    return;
  char text[JS_WARNING_SIZE];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  JsValue vector[2];
  vector[0] = js_integer(1);
  js_make_string(vm, &vector[1], text, length > 0 ? (uint32_t)strlen(text) : 0);
  if (vm->sp - vm->stack_base < 2 + JS_FRAME_RESERVE) {
    /* no room to root it: a full stack must not turn a warning into an
     * error */
    output(vm, vector);
    return;
  }
  /* on the machine stack the text stays reachable while the output runs */
  JsValue *rooted = js_vm_push_vector(vm, &vector[0], &vector[1], 1);
  output(vm, rooted);
  vm->sp += 2;
}

void js_vm_check_collect(JsVM *vm)
{
  if (vm->heap.in_use < vm->heap.threshold)
    return;
  /* When the live data alone reach the fixed threshold, the count restarts
   * from zero: otherwise every later check point would collect again and a
   * script holding more than the threshold would slow to a standstill. */
  if (js_collect(vm) >= vm->heap.threshold)
    vm->heap.in_use = 0;
  if (vm->hook) {
    int stop = vm->hook(JS_HOOK_COLLECTED, vm->hook_data);
    if (stop)
      js_vm_raise_error(vm, "hook break %d", stop);
  }
}
