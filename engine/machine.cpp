#include "engine/machine.h"

#include <math.h>
#include <string.h>

#include "engine/access.h"
#include "engine/array.h"
#include "engine/convert.h"
#include "engine/fusion.h"
#include "engine/opcodes.h"
#include "engine/operators.h"
#include "engine/symbols.h"
#include "engine/table.h"

/* The machine loop.
 *
 * Registers: pc (next code word), sp (next free stack slot; the topmost
 * value is sp[1]) and fp (the frame pointer slot). They live in locals and
 * are stored into the machine record (SAVE) before anything that may raise,
 * run script code or collect.
 *
 * Frame, from fp downward: fp[0] VT_FRAME caller's fp (null for the
 * outermost frame of a run), fp[-1] VT_ARGINFO (argument slots including
 * padding, padding slots), fp[-2] VT_FRAME `with` list, fp[-3] VT_FRAME
 * return address, fp[-4] the running function (undefined for the outermost
 * frame, whose caller holds it); local slot k is fp[-5-k]. Argument slot k
 * is fp[1+k]. The function slot keeps the code a frame executes alive
 * across collections, whatever happens to the variable it was called
 * through.
 *
 * Word code comes from js_code_translate, which guarantees valid opcodes,
 * operands, jump targets, constant indexes and symbol ids. What depends on
 * the run is checked here: every push has room (or "stack overflow"), no
 * instruction takes values from above its frame's expression area, and
 * slot numbers stay within the frame, so bad code cannot touch memory
 * outside the stack or corrupt a frame's bookkeeping. */

#if defined(__GNUC__)
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define LIKELY(x) (x)
#define UNLIKELY(x) (x)
#endif

/* SAVE stores sp and fp into adjacent fields of the machine record; GCC
 * vectorizes that pair of stores and then keeps both registers packed in
 * one vector register across the whole loop, which halves its speed. */
#if defined(__GNUC__) && !defined(__clang__)
#define JS_LOOP_ATTRIBUTES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define JS_LOOP_ATTRIBUTES
#endif

enum { FRAME_SLOTS = 5 };

static inline JsValue frame_value(const void *pointer)
{
  JsValue v = {};
  v.tag = VT_FRAME;
  v.u.pointer = (void *)pointer;
  return v;
}

static inline JsValue arginfo_value(uint32_t slots, uint32_t padding)
{
  JsValue v = {};
  v.tag = VT_ARGINFO;
  v.u.words.first = slots;
  v.u.words.second = padding;
  return v;
}

/* Values a call's count stands for: n, or for a count -n (array literals)
 * also n. */
static inline int32_t argument_count(int32_t count)
{
  return count < 0 ? -count : count;
}

/* The hot instructions move values as two 8-byte words and write integer
 * results as whole 8-byte payloads. A 16-byte load of a value whose parts
 * were stored separately a moment earlier (a tag here, a 4-byte integer
 * there) cannot be served from the store buffer and stalls the processor
 * for many cycles; loads no wider than the stores they read do not. */
static inline void move_value(JsValue *to, const JsValue *from)
{
  uint64_t head, payload;
  memcpy(&head, from, 8);
  memcpy(&payload, &from->u, 8);
  memcpy(to, &head, 8);
  memcpy(&to->u, &payload, 8);
}

/* Sets the payload of a value that already holds an integer tag. */
static inline void set_integer_payload(JsValue *value, int32_t integer)
{
  uint64_t payload = (uint32_t)integer; /* the upper bytes stay zero, as js_integer leaves them */
  memcpy(&value->u, &payload, 8);
}

/* Writes a whole integer or boolean value as two 8-byte words. */
static inline void put_small(JsValue *value, int32_t tag, int32_t payload32)
{
  uint64_t head = (uint32_t)tag, payload = (uint32_t)payload32;
  memcpy(value, &head, 8);
  memcpy(&value->u, &payload, 8);
}

static inline int holds_pointer(int32_t tag)
{
  return tag == VT_STRING || tag == VT_ARRAY || tag == VT_OBJECT || tag == VT_BUILTIN ||
         tag == VT_FUNCTION || tag == VT_FRAME || tag == VT_ARGINFO;
}

/* Writes a whole float value as two 8-byte words. */
static inline void put_float(JsValue *value, double number)
{
  uint64_t head = VT_FLOAT, payload;
  memcpy(&payload, &number, 8);
  memcpy(value, &head, 8);
  memcpy(&value->u, &payload, 8);
}

/* The value as a number when it is an integer or a float. */
static inline bool number_of(const JsValue *value, double *number)
{
  if (value->tag == VT_INTEGER)
    *number = value->u.integer;
  else if (value->tag == VT_FLOAT)
    *number = value->u.number;
  else
    return false;
  return true;
}

static inline bool numbers(const JsValue *left, const JsValue *right, double *x, double *y)
{
  return number_of(left, x) && number_of(right, y);
}

/* The result of a row of engine/operators.def taken as numbers: a float,
 * or a boolean for a comparison. */
static inline void put_number_result(JsValue *value, int32_t tag, double number)
{
  if (tag == VT_BOOLEAN)
    put_small(value, VT_BOOLEAN, number != 0);
  else
    put_float(value, number);
}

/* Operands of the fused instructions (engine/fusion.h). Each reader checks
 * what the group's unfused instructions would check and locates the two
 * values (a constant right operand in `constant`, see TWO_VALUES); when it
 * answers false, or the values take neither fast path, the group runs
 * unfused, so any other case behaves exactly as before fusion. The readers
 * take the loop's registers one by one (pc points after the fused word): a
 * record of them made GCC store part of it to memory in every fused
 * instruction. */
struct JsFusedOperands {
  const JsValue *left, *right;
  int32_t constant;
};

#define FUSED_READER_PARAMETERS \
  const JsValue *sp, const JsValue *fp, const JsValue *base, const uint32_t *pc, const JsValue *globals, \
    JsFusedOperands *o
#define FUSED_READER_ARGUMENTS sp, fp, base, pc, vm->globals, &o

/* Fusion leaves groups with negative slot numbers unfused, so a slot of a
 * fused group lies at or below the frame's locals, and only the end of the
 * stack bounds it. */
static inline JsValue *fused_slot(const JsValue *fp, uint32_t word)
{
  return const_cast<JsValue *>(fp) - FRAME_SLOTS - word;
}

static inline bool with_constant(JsFusedOperands *o, const JsValue *left, uint32_t constant)
{
  o->left = left;
  o->constant = (int32_t)constant;
  return true;
}

/* `two_values` is the shape's TWO_VALUES: the right operand is a value
 * rather than the constant */
static inline bool fused_integers(const JsFusedOperands &o, bool two_values, int32_t *a, int32_t *b)
{
  if (o.left->tag != VT_INTEGER || (two_values && o.right->tag != VT_INTEGER))
    return false;
  *a = o.left->u.integer;
  *b = two_values ? o.right->u.integer : o.constant;
  return true;
}

static inline bool fused_numbers(const JsFusedOperands &o, bool two_values, double *x, double *y)
{
  if (two_values)
    return numbers(o.left, o.right, x, y);
  *y = o.constant;
  return number_of(o.left, x);
}

/* the top value and the constant: const_i needs room for one push */
static inline bool operands_K(FUSED_READER_PARAMETERS)
{
  (void)globals;
  return sp >= base && sp + 1 <= fp - FRAME_SLOTS && with_constant(o, &sp[1], pc[0]);
}

/* the two pushes of the unfused group need room for two values */
static inline bool operands_LK(FUSED_READER_PARAMETERS)
{
  (void)globals;
  const JsValue *slot = fused_slot(fp, pc[0]);
  return sp > base && slot >= base && with_constant(o, slot, pc[2]);
}

static inline bool operands_AK(FUSED_READER_PARAMETERS)
{
  (void)globals;
  return sp > base && pc[0] < fp[-1].u.words.first && with_constant(o, &fp[1 + pc[0]], pc[2]);
}

static inline bool operands_GK(FUSED_READER_PARAMETERS)
{
  (void)fp;
  return sp > base && with_constant(o, &globals[pc[0]], pc[2]);
}

static inline bool operands_LL(FUSED_READER_PARAMETERS)
{
  (void)globals;
  o->left = fused_slot(fp, pc[0]);
  o->right = fused_slot(fp, pc[2]);
  return sp > base && o->left >= base && o->right >= base;
}

static inline bool operands_SS(FUSED_READER_PARAMETERS)
{
  (void)base, (void)pc, (void)globals;
  o->left = &sp[2];
  o->right = &sp[1];
  return sp + 2 <= fp - FRAME_SLOTS;
}

/* Words after the fused word up to the operation, values the group pushes
 * up to it (K replaces the top) and values it pops when it ends in a jump or
 * a store. */
enum {
  LENGTH_K = 2, LENGTH_LK = 4, LENGTH_AK = 4, LENGTH_GK = 4, LENGTH_LL = 4, LENGTH_SS = 0,
  PUSHES_K = 0, PUSHES_LK = 1, PUSHES_AK = 1, PUSHES_GK = 1, PUSHES_LL = 1,
  POPS_SS = 2, POPS_K = 1, POPS_LK = 0, POPS_AK = 0, POPS_GK = 0, POPS_LL = 0,
  TWO_VALUES_SS = 1, TWO_VALUES_K = 0, TWO_VALUES_LK = 0, TWO_VALUES_AK = 0, TWO_VALUES_GK = 0,
  TWO_VALUES_LL = 1,
};

static JsHandler *new_handler(JsVM *vm)
{
  JsHandler *handler = vm->spare_handlers;
  if (handler) {
    vm->spare_handlers = handler->next;
    return handler;
  }
  return (JsHandler *)js_sys_zalloc(vm, sizeof(JsHandler));
}

/* The own table of a constructor function, made on first need with the
 * Object class's prototype table as its __proto__. */
static JsPropertyTable *constructor_table(JsVM *vm, JsFunction *function)
{
  if (!function->properties) {
    JsPropertyTable *table = js_new_table(vm);
    JsBuiltinInfo *object_class = vm->classes[VT_OBJECT];
    JsValue proto = object_class && object_class->prototype ? js_object(object_class->prototype)
                                                            : js_null();
    js_table_set(vm, table, vm->sym_proto, &proto);
    function->properties = table;
  }
  return function->properties;
}

/* The entry at position i of the frame's `with` list, oldest first, copied
 * out (a routine's data pointer must not point into the list block, which
 * code run meanwhile may move); false past the last. */
static inline bool with_entry(const JsValue *fp, uint32_t i, JsValue *entry)
{
  JsWithList *list = (JsWithList *)fp[-2].u.pointer;
  if (!list || i >= list->count)
    return false;
  *entry = js_with_entries(list)[i];
  return true;
}

static bool run_loop(JsVM *vm, jmp_buf *catch_point);

#ifdef VOSCA_FUZZING
/* Fuzz builds bound every run, since scripts may loop for ever by design.
 * Once spent the budget stays spent, so a script `try` cannot swallow it:
 * the next instruction raises again until the run has unwound. */
static uint64_t fuzz_budget = UINT64_MAX;
void js_vm_set_fuzz_budget(uint64_t instructions) { fuzz_budget = instructions; }
#define FUZZ_BUDGET() \
  do { \
    if (UNLIKELY(fuzz_budget == 0)) { SAVE(); js_vm_raise_error(vm, "instruction budget spent"); } \
    --fuzz_budget; \
  } while (0)
#else
#define FUZZ_BUDGET() ((void)0)
#endif

/* Continues the run from vm->pc with a catch point for its try handlers. */
static void run_catching(JsVM *vm)
{
  jmp_buf catch_point;
  if (setjmp(catch_point)) {
    /* something was thrown to a try handler of this run */
    JsHandler *handler = vm->handlers;
    vm->handlers = handler->next;
    vm->sp = handler->saved_top;
    vm->fp = handler->saved_frame;
    vm->pc = handler->resume + handler->distance;
    *vm->sp-- = handler->exception;
    handler->exception = js_undefined();
    js_vm_release_handler(vm, handler);
  }
  run_loop(vm, &catch_point);
}

void js_vm_execute(JsVM *vm, const uint32_t *start)
{
  JsValue *sp = vm->sp;
  const JsValue *end = vm->stack_base + vm->stack_size;
  if (sp - vm->stack_base + 1 < JS_FRAME_RESERVE || sp + 2 >= end)
    js_vm_raise_error(vm, "stack overflow");
  int32_t count = sp[2].tag == VT_INTEGER && sp[2].u.integer != INT32_MIN
                    ? argument_count(sp[2].u.integer) : 0;
  if (count > end - sp - 3)
    count = 0;
  sp[0] = frame_value(nullptr);
  sp[-1] = arginfo_value((uint32_t)count + 2, 0);
  sp[-2] = frame_value(nullptr);
  sp[-3] = frame_value(nullptr);
  sp[-4] = js_undefined();
  vm->fp = sp;
  vm->sp = sp - FRAME_SLOTS;
  vm->pc = start;

  JsHandler *const outer_handlers = vm->handlers;
  /* most runs (a comparison function, a getter) set no try handler: the
   * catch point is made only when the first one is */
  if (run_loop(vm, nullptr))
    run_catching(vm);
  /* try records this run left behind would resume a finished loop */
  while (vm->handlers != outer_handlers) {
    JsHandler *inner = vm->handlers;
    vm->handlers = inner->next;
    js_vm_release_handler(vm, inner);
  }
}

/* Runs from vm->pc until the outermost frame returns or ends (false), or,
 * without a catch point, until a try handler is to be set up: then the
 * state is saved with pc at that instruction (true). */
JS_LOOP_ATTRIBUTES static bool run_loop(JsVM *vm, jmp_buf *catch_point)
{
  const uint32_t *pc = vm->pc;
  JsValue *sp = vm->sp;
  JsValue *fp = vm->fp;
  JsValue *const base = vm->stack_base;
  uint32_t word;
  int32_t operand;
  JsValue value;
  JsValue result;

#define SAVE() (vm->sp = sp, vm->fp = fp, vm->pc = pc)
#define OPERAND() ((int32_t)*pc++)
/* n values are available above the frame's bookkeeping */
#define NEED(n) \
  do { if (UNLIKELY(sp + (n) > fp - FRAME_SLOTS)) goto bad_code; } while (0)
/* room to push n values */
#define ROOM(n) \
  do { if (UNLIKELY(sp - base < (ptrdiff_t)(n) - 1)) goto stack_overflow; } while (0)
#define PUSH(v) (*sp-- = (v))
#define COLLECT_POINT() \
  do { \
    if (UNLIKELY(vm->heap.in_use >= vm->heap.threshold)) { SAVE(); js_vm_check_collect(vm); } \
  } while (0)
/* args, count and callee are on the stack and the arguments lie within the
 * frame's expression area (a count -n, as array literals pass it, also
 * stands for n arguments) */
#define CHECK_CALL() \
  do { \
    NEED(2); \
    if (UNLIKELY(sp[2].tag != VT_INTEGER || sp[2].u.integer == INT32_MIN || \
                 argument_count(sp[2].u.integer) > (fp - FRAME_SLOTS) - (sp + 2))) \
      goto bad_code; \
  } while (0)

#if defined(__GNUC__)
#define INVALID1 &&op_invalid
#define INVALID4 INVALID1, INVALID1, INVALID1, INVALID1
#define INVALID8 INVALID4, INVALID4
#define INVALID16 INVALID8, INVALID8
#define INVALID64 INVALID16, INVALID16, INVALID16, INVALID16
  static const void *const dispatch[] = {
    INVALID8, INVALID8, INVALID8, INVALID8, INVALID1,  /* 0..32 */
#define JS_OPCODE(number, name, mnemonic, operand, effect, per_n, listing, branch) &&op_##name,
#include "engine/opcodes.def"
    &&op_ENTER,
#define FUSED_LABEL(shape, name) &&op_##shape##_##name,
#define JS_BINARY_OP(name, tag, result, test, fresult, ftest, routine) JS_FUSED_SHAPES_##tag(FUSED_LABEL, name)
#include "engine/operators.def"
#undef FUSED_LABEL
    INVALID64, INVALID64, INVALID16, INVALID4, /* 364..511 */
  };
  static_assert(JSOP_FUSED_END == 364, "the padding above fills the table");
  static_assert(sizeof dispatch / sizeof dispatch[0] == JS_WORD_OPCODE_MASK + 1, "one entry per opcode");
#define CASE(name) op_##name:
#define NEXT() do { FUZZ_BUDGET(); word = *pc++; goto *dispatch[word & JS_WORD_OPCODE_MASK]; } while (0)
/* a fused group that cannot take its fast path runs its first instruction */
#define UNFUSED() goto *dispatch[(word >> JS_FUSED_FIRST_SHIFT) & 0xFF]
#define DEFAULT() op_invalid:
  NEXT();
#else
#define CASE(name) case JSOP_##name:
#define NEXT() goto next
#define UNFUSED() do { word = (word >> JS_FUSED_FIRST_SHIFT) & 0xFF; goto dispatch_word; } while (0)
#define DEFAULT() default:
next:
  FUZZ_BUDGET();
  word = *pc++;
dispatch_word:
  switch (word & JS_WORD_OPCODE_MASK)
#endif
  {
    CASE(JSR_W) {
      operand = OPERAND();
      CHECK_CALL();
      JsValue entry;
      for (uint32_t i = 0; with_entry(fp, i, &entry); ++i) {
        SAVE();
        COLLECT_POINT();
        switch (js_find_method(vm, &entry, (JsSymbol)operand, sp + 2, &result, &value,
                               JS_METHOD_MISS_PASSES)) {
        case JS_METHOD_ANSWERED:
          goto push_routine_result;
        case JS_METHOD_FUNCTION:
          sp[1] = entry;
          goto call_function;
        default:
          break;
        }
      }
      value = sp[1];
      goto call_value;
    }
    CASE(LOAD_GLOBAL_W) {
      operand = OPERAND();
      ROOM(1);
      JsValue entry;
      for (uint32_t i = 0; with_entry(fp, i, &entry); ++i) {
        SAVE();
        if (js_get_property(vm, &entry, (JsSymbol)operand, &result)) {
          PUSH(result);
          NEXT();
        }
      }
      goto load_global;
    }
    CASE(ADD_2_I) {
      NEED(1);
      if (UNLIKELY(holds_pointer(sp[1].tag)))
        goto bad_code;
      set_integer_payload(&sp[1], js_wrap_add(sp[1].u.integer, 2));
      NEXT();
    }
    CASE(ADD_1_I) {
      NEED(1);
      if (UNLIKELY(holds_pointer(sp[1].tag)))
        goto bad_code;
      set_integer_payload(&sp[1], js_wrap_add(sp[1].u.integer, 1));
      NEXT();
    }
    CASE(IFTRUE_B) {
      operand = OPERAND();
      NEED(1);
      if ((++sp)->u.integer)
        pc += operand;
      NEXT();
    }
    CASE(IFFALSE_B) {
      operand = OPERAND();
      NEED(1);
      if (!(++sp)->u.integer)
        pc += operand;
      NEXT();
    }
    CASE(THROW) {
      NEED(1);
      value = sp[1];
      SAVE();
      js_vm_throw(vm, &value);
    }
    CASE(TRY_POP) {
      operand = OPERAND();
      for (int32_t i = 0; i < operand; ++i) {
        JsHandler *handler = vm->handlers;
        if (!handler || !handler->saved_top)
          break; /* never past the entry of this run */
        vm->handlers = handler->next;
        js_vm_release_handler(vm, handler);
      }
      NEXT();
    }
    CASE(TRY_PUSH) {
      if (UNLIKELY(!catch_point)) {
        --pc;
        SAVE();
        return true;
      }
      operand = OPERAND();
      SAVE();
      JsHandler *handler = new_handler(vm);
      handler->jump = catch_point;
      handler->exception = js_undefined();
      handler->saved_top = sp;
      handler->saved_frame = fp;
      handler->resume = pc;
      handler->distance = operand;
      handler->next = vm->handlers;
      vm->handlers = handler;
      NEXT();
    }
    CASE(WITH_POP) {
      operand = OPERAND();
      JsWithList *with_list = (JsWithList *)fp[-2].u.pointer;
      if (with_list && operand >= 0 && with_list->count >= (uint32_t)operand)
        with_list->count -= (uint32_t)operand;
      NEXT();
    }
    CASE(WITH_PUSH) {
      NEED(1);
      SAVE();
      JsWithList *with_list = (JsWithList *)fp[-2].u.pointer;
      uint32_t count = with_list ? with_list->count : 0;
      with_list = (JsWithList *)js_realloc(vm, with_list,
                                           sizeof(JsWithList) + (size_t)(count + 1) * sizeof(JsValue));
      js_with_entries(with_list)[count] = *++sp;
      with_list->count = count + 1;
      fp[-2].u.pointer = with_list;
      NEXT();
    }
    CASE(LOAD_NTH_ARG) {
      NEED(1);
      uint32_t slots = fp[-1].u.words.first;
      if (sp[1].tag == VT_INTEGER && sp[1].u.integer >= 0 && (uint32_t)sp[1].u.integer < slots)
        sp[1] = fp[1 + sp[1].u.integer];
      else
        sp[1] = js_undefined();
      NEXT();
    }
    CASE(MIN_ARGS) {
      operand = OPERAND();
      NEED(1);
      if (UNLIKELY(sp[1].tag != VT_INTEGER))
        goto bad_code;
      ++sp;
      uint32_t slots = fp[-1].u.words.first;
      if (operand > 0 && (uint32_t)operand > slots) {
        uint32_t padding = (uint32_t)operand - slots;
        ROOM(padding);
        /* the bookkeeping, the argument slots and everything below them
         * move down; the slots that open above the last argument become
         * undefined */
        memmove(sp + 1 - padding, sp + 1, (size_t)(fp + slots - sp) * sizeof(JsValue));
        fp -= padding;
        sp -= padding;
        for (uint32_t i = 0; i < padding; ++i)
          fp[slots + 1 + i] = js_undefined();
        fp[-1] = arginfo_value((uint32_t)operand, fp[-1].u.words.second + padding);
      }
      NEXT();
    }
    CASE(LOCALS) {
      operand = OPERAND();
      if (UNLIKELY(operand < 0))
        goto bad_code;
      if (UNLIKELY(sp - base + 1 < (ptrdiff_t)operand + JS_FRAME_RESERVE))
        goto stack_overflow;
      for (int32_t i = 0; i < operand; ++i)
        PUSH(js_undefined());
      NEXT();
    }
    CASE(DELETE_ARRAY) {
      NEED(2);
      SAVE();
      js_delete_element(vm, &sp[2], &sp[1]);
      ++sp;
      sp[1] = js_undefined();
      NEXT();
    }
    CASE(DELETE_PROPERTY) {
      operand = OPERAND();
      NEED(1);
      if (sp[1].tag == VT_OBJECT)
        js_table_delete(vm, sp[1].u.object, (JsSymbol)operand);
      sp[1] = js_undefined();
      NEXT();
    }
    CASE(NEW) {
      CHECK_CALL();
      value = sp[1];
      JsBuiltinInfo *info = js_class_of(vm, &value);
      if (value.tag == VT_FUNCTION) {
        SAVE();
        JsFunction *function = value.u.function;
        JsPropertyTable *prototype = constructor_table(vm, function);
        JsPropertyTable *object = js_new_table(vm);
        JsValue proto = js_object(prototype);
        js_table_set(vm, object, vm->sym_proto, &proto);
        sp[1] = js_object(object);
        COLLECT_POINT();
        goto call_function;
      }
      if (info && info->constructor) {
        ROOM(1);
        SAVE();
        info->constructor(vm, info, sp + 2, &sp[1]);
        PUSH(js_undefined());
        COLLECT_POINT();
        NEXT();
      }
      ROOM(1);
      PUSH(js_null());
      SAVE();
      js_vm_warn(vm, "Warning: invalid constructor");
      NEXT();
    }
    CASE(TYPEOF) {
      NEED(1);
      SAVE();
      js_op_typeof(vm, &sp[1]);
      COLLECT_POINT();
      NEXT();
    }
    CASE(RETURN) {
      NEED(1);
      move_value(&value, &sp[1]);
      JsValue *caller = (JsValue *)fp[0].u.pointer;
      if (!caller) {
        vm->result = value;
        SAVE();
        return false;
      }
      /* try records of the returning frame (code may return without
       * try_pop) must not outlive it: a later throw would resume in it */
      while (vm->handlers && vm->handlers->saved_top && vm->handlers->saved_frame <= fp) {
        JsHandler *stale = vm->handlers;
        vm->handlers = stale->next;
        js_vm_release_handler(vm, stale);
      }
      uint32_t padding = fp[-1].u.words.second;
      uint32_t slots = fp[-1].u.words.first - padding;
      const uint32_t *return_address = (const uint32_t *)fp[-3].u.pointer;
      if (padding) {
        memmove(fp + 1 + padding, fp + 1, (size_t)slots * sizeof(JsValue));
        fp += padding;
      }
      move_value(&fp[0], &value);
      sp = fp - 1;
      pc = return_address;
      fp = caller;
      NEXT();
    }
    CASE(JSR) {
      CHECK_CALL();
      move_value(&value, &sp[1]);
      goto call_value;
    }
    CASE(JMP) {
      operand = OPERAND();
      pc += operand;
      NEXT();
    }
    CASE(CALL_METHOD) {
      operand = OPERAND();
      CHECK_CALL();
      JsValue self = sp[1];
      SAVE();
      switch (js_find_method(vm, &self, (JsSymbol)operand, sp + 2, &result, &value,
                             JS_METHOD_MISS_WARNS)) {
      case JS_METHOD_ANSWERED:
        goto push_routine_result;
      case JS_METHOD_FUNCTION:
        goto call_function;
      default:
        ROOM(1);
        PUSH(js_undefined());
        NEXT();
      }
    }
    CASE(IFTRUE) {
      operand = OPERAND();
      NEED(1);
      ++sp;
      if (js_to_boolean(sp))
        pc += operand;
      NEXT();
    }
    CASE(IFFALSE) {
      operand = OPERAND();
      NEED(1);
      ++sp;
      /* the reserved tags and symbols count as true here */
      if (!js_to_boolean(sp) && !(sp->tag >= 8 && sp->tag <= VT_SYMBOL))
        pc += operand;
      NEXT();
    }
    /* The binary operators of engine/operators.def: two integers that pass
     * the row's test compute in place, anything else takes its routine. A
     * string result (a concatenation) is a collection point. */
#define BINARY_CASE(name, result_tag, result, test, fresult, ftest, routine) \
    CASE(name) { \
      NEED(2); \
      if (LIKELY(sp[1].tag == VT_INTEGER && sp[2].tag == VT_INTEGER)) { \
        int32_t a = sp[2].u.integer, b = sp[1].u.integer; \
        (void)a, (void)b; \
        if (LIKELY(test)) { \
          if (VT_##result_tag == VT_INTEGER) \
            set_integer_payload(&sp[2], result); \
          else \
            put_small(&sp[2], VT_##result_tag, result); \
          ++sp; \
          NEXT(); \
        } \
      } \
      double x, y; \
      if (numbers(&sp[2], &sp[1], &x, &y) && (ftest)) { \
        put_number_result(&sp[2], VT_##result_tag, (double)(fresult)); \
        ++sp; \
        NEXT(); \
      } \
      SAVE(); \
      routine(vm, JSOP_##name, &sp[2], &sp[1]); \
      ++sp; \
      if (sp[1].tag == VT_STRING) \
        COLLECT_POINT(); \
      NEXT(); \
    }
#define JS_BINARY_OP(name, tag, result, test, fresult, ftest, routine) \
    BINARY_CASE(name, tag, result, test, fresult, ftest, routine)
#include "engine/operators.def"
#undef BINARY_CASE
    CASE(NOT) {
      NEED(1);
      sp[1] = js_boolean(!js_to_boolean(&sp[1]));
      NEXT();
    }
    CASE(NEG) {
      NEED(1);
      if (LIKELY(sp[1].tag == VT_INTEGER)) {
        set_integer_payload(&sp[1], js_wrap_sub(0, sp[1].u.integer));
        NEXT();
      }
      SAVE();
      js_op_neg(vm, &sp[1]);
      NEXT();
    }
    CASE(CMP_SNE) {
      NEED(2);
      sp[2] = js_boolean(!js_strict_equals(&sp[2], &sp[1]));
      ++sp;
      NEXT();
    }
    CASE(CMP_SEQ) {
      NEED(2);
      sp[2] = js_boolean(js_strict_equals(&sp[2], &sp[1]));
      ++sp;
      NEXT();
    }
    CASE(NTH) {
      NEED(2);
      SAVE();
      js_nth_item(vm, &sp[2], &sp[1]);
      NEXT();
    }
    CASE(STORE_ARRAY) {
      NEED(3);
      SAVE();
      js_store_element(vm, &sp[3], &sp[2], &sp[1]);
      sp += 3;
      COLLECT_POINT();
      NEXT();
    }
    CASE(LOAD_ARRAY) {
      NEED(2);
      if (LIKELY(sp[2].tag == VT_ARRAY && sp[1].tag == VT_INTEGER && sp[1].u.integer >= 0)) {
        JsValue *element = js_array_get(vm, &sp[2], (uint32_t)sp[1].u.integer);
        sp[2] = element && (uint32_t)sp[1].u.integer < sp[2].u.array->length ? *element
                                                                              : js_undefined();
        ++sp;
        NEXT();
      }
      SAVE();
      js_load_element(vm, &sp[2], &sp[1]);
      ++sp;
      NEXT();
    }
    CASE(STORE_PROPERTY) {
      operand = OPERAND();
      NEED(2);
      SAVE();
      if (LIKELY(sp[1].tag == VT_OBJECT))
        js_table_set(vm, sp[1].u.object, (JsSymbol)operand, &sp[2]);
      else
        js_store_property(vm, &sp[1], (JsSymbol)operand, &sp[2]);
      sp += 2;
      COLLECT_POINT();
      NEXT();
    }
    CASE(LOAD_PROPERTY) {
      operand = OPERAND();
      NEED(1);
      if (LIKELY(sp[1].tag == VT_OBJECT)) {
        JsValue *found = js_table_find(sp[1].u.object, (JsSymbol)operand);
        if (LIKELY(found != nullptr)) {
          sp[1] = *found;
          NEXT();
        }
        sp[1] = js_undefined();
      } else {
        SAVE();
        /* the target stays on the stack while a class routine runs */
        int found = js_get_property(vm, &sp[1], (JsSymbol)operand, &result);
        sp[1] = result;
        if (found)
          NEXT();
      }
      SAVE();
      js_vm_warn(vm, "Warning: using undefined property \"%s\"",
                 js_symbol_name(vm, (JsSymbol)operand));
      NEXT();
    }
    CASE(STORE_LOCAL) {
      operand = OPERAND();
      NEED(1);
      JsValue *slot = fp - FRAME_SLOTS - operand;
      if (UNLIKELY(slot < base || slot > fp - FRAME_SLOTS))
        goto bad_code;
      move_value(slot, ++sp);
      NEXT();
    }
    CASE(LOAD_LOCAL) {
      operand = OPERAND();
      ROOM(1);
      const JsValue *slot = fp - FRAME_SLOTS - operand;
      if (UNLIKELY(slot < base || slot > fp - FRAME_SLOTS))
        goto bad_code;
      move_value(sp--, slot);
      NEXT();
    }
    CASE(STORE_ARG) {
      operand = OPERAND();
      NEED(1);
      ++sp;
      if (LIKELY((uint32_t)operand < fp[-1].u.words.first))
        move_value(&fp[1 + operand], sp);
      NEXT();
    }
    CASE(LOAD_ARG) {
      operand = OPERAND();
      ROOM(1);
      if (LIKELY((uint32_t)operand < fp[-1].u.words.first))
        move_value(sp--, &fp[1 + operand]);
      else
        PUSH(js_undefined());
      NEXT();
    }
    CASE(STORE_GLOBAL) {
      operand = OPERAND();
      NEED(1);
      ++sp;
      if (sp->tag == VT_UNDEFINED)
        sp->u.pointer = nullptr;
      move_value(&vm->globals[operand], sp);
      NEXT();
    }
    CASE(LOAD_GLOBAL) {
      operand = OPERAND();
      ROOM(1);
      goto load_global;
    }
    CASE(CONST_I) {
      operand = OPERAND();
      ROOM(1);
      put_small(sp--, VT_INTEGER, operand);
      NEXT();
    }
    CASE(CONST_UNDEFINED) {
      ROOM(1);
      PUSH(js_undefined());
      NEXT();
    }
    CASE(CONST_FASLE) {
      ROOM(1);
      PUSH(js_boolean(0));
      NEXT();
    }
    CASE(CONST_TRUE) {
      ROOM(1);
      PUSH(js_boolean(1));
      NEXT();
    }
    CASE(CONST_NULL) {
      ROOM(1);
      PUSH(js_null());
      NEXT();
    }
    CASE(CONST) {
      operand = OPERAND();
      ROOM(1);
      PUSH(vm->constants[(uint32_t)operand]);
      NEXT();
    }
    CASE(ROLL) {
      operand = OPERAND();
      if (operand >= 2) {
        NEED(operand);
        value = sp[1];
        memmove(sp + 1, sp + 2, (size_t)(operand - 1) * sizeof(JsValue));
        sp[operand] = value;
      } else if (operand <= -2) {
        int32_t depth = -operand;
        NEED(depth);
        value = sp[depth];
        memmove(sp + 2, sp + 1, (size_t)(depth - 1) * sizeof(JsValue));
        sp[1] = value;
      }
      NEXT();
    }
    CASE(SWAP) {
      NEED(2);
      JsValue top = sp[1];
      sp[1] = sp[2];
      sp[2] = top;
      NEXT();
    }
    CASE(APOP) {
      operand = OPERAND();
      if (UNLIKELY(operand < 0))
        goto bad_code;
      NEED(operand + 1);
      move_value(&sp[1 + operand], &sp[1]);
      sp += operand;
      NEXT();
    }
    CASE(POP_N) {
      operand = OPERAND();
      if (UNLIKELY(operand < 0))
        goto bad_code;
      NEED(operand);
      sp += operand;
      NEXT();
    }
    CASE(POP) {
      NEED(1);
      ++sp;
      NEXT();
    }
    CASE(DUP) {
      NEED(1);
      ROOM(1);
      sp[0] = sp[1];
      --sp;
      NEXT();
    }
    CASE(NOP) {
      NEXT();
    }
    CASE(DONE) {
      /* code that falls off its end may have nothing left to give */
      vm->result = sp < fp - FRAME_SLOTS ? sp[1] : js_undefined();
      SAVE();
      return false;
    }
    CASE(HALT) {
      SAVE();
      js_vm_halt(vm);
    }
    CASE(STORE_GLOBAL_W) {
      operand = OPERAND();
      NEED(1);
      if (sp[1].tag == VT_UNDEFINED)
        sp[1].u.pointer = nullptr;
      JsValue entry;
      for (uint32_t i = 0; with_entry(fp, i, &entry); ++i) {
        SAVE();
        COLLECT_POINT();
        if (js_set_existing_property(vm, &entry, (JsSymbol)operand, &sp[1])) {
          ++sp;
          NEXT();
        }
      }
      vm->globals[operand] = *++sp;
      NEXT();
    }
    CASE(DELETE_PROPERTY_W) {
      operand = OPERAND();
      NEED(1);
      JsValue entry;
      for (uint32_t i = 0; with_entry(fp, i, &entry); ++i) {
        if (entry.tag == VT_OBJECT && js_table_find(entry.u.object, (JsSymbol)operand)) {
          js_table_delete(vm, entry.u.object, (JsSymbol)operand);
          break;
        }
      }
      sp[1] = js_undefined();
      NEXT();
    }
    /* Fused groups (engine/fusion.h). */
#define FUSED_VALUE(shape, name, result_tag, result, test, fresult, ftest) \
    CASE(shape##_##name) { \
      JsFusedOperands o; \
      if (LIKELY(operands_##shape(FUSED_READER_ARGUMENTS))) { \
        int32_t a, b; \
        if (LIKELY(fused_integers(o, TWO_VALUES_##shape, &a, &b))) { \
          if (LIKELY(test)) { \
            sp -= PUSHES_##shape; \
            put_small(&sp[1], result_tag, result); \
            pc += LENGTH_##shape; \
            NEXT(); \
          } \
        } \
        double x, y; \
        if (fused_numbers(o, TWO_VALUES_##shape, &x, &y) && (ftest)) { \
          sp -= PUSHES_##shape; \
          put_number_result(&sp[1], result_tag, (double)(fresult)); \
          pc += LENGTH_##shape; \
          NEXT(); \
        } \
      } \
      UNFUSED(); \
    }
    /* the jump distance is the group's last word */
#define FUSED_JUMP(shape, name, result, fresult) \
    CASE(shape##B_##name) { \
      JsFusedOperands o; \
      if (LIKELY(operands_##shape(FUSED_READER_ARGUMENTS))) { \
        int holds; \
        int32_t a, b; \
        double x, y; \
        if (LIKELY(fused_integers(o, TWO_VALUES_##shape, &a, &b))) { \
          holds = (int)(result); \
        } else if (fused_numbers(o, TWO_VALUES_##shape, &x, &y)) { \
          holds = (int)(fresult); \
        } else { \
          UNFUSED(); \
        } \
        sp += POPS_##shape; \
        pc += LENGTH_##shape + 2; \
        if (holds == (int)((word & JS_FUSED_SENSE_BIT) != 0)) \
          pc += (int32_t)pc[-1]; \
        NEXT(); \
      } \
      UNFUSED(); \
    }
    /* the store's operand is the group's last word; `target` gives the
     * value it stores to, `stored` whether the unfused store would take it */
#define FUSED_STORE(shape, family, target, stored, name, result_tag, result, test, fresult, ftest) \
    CASE(shape##family##_##name) { \
      JsFusedOperands o; \
      JsValue *destination = target(pc[LENGTH_##shape + 1]); \
      if (LIKELY(stored(destination) && operands_##shape(FUSED_READER_ARGUMENTS))) { \
        int32_t a, b; \
        if (LIKELY(fused_integers(o, TWO_VALUES_##shape, &a, &b))) { \
          if (LIKELY(test)) { \
            put_small(destination, result_tag, result); \
            sp += POPS_##shape; \
            pc += LENGTH_##shape + 2; \
            NEXT(); \
          } \
        } \
        double x, y; \
        if (fused_numbers(o, TWO_VALUES_##shape, &x, &y) && (ftest)) { \
          put_number_result(destination, result_tag, (double)(fresult)); \
          sp += POPS_##shape; \
          pc += LENGTH_##shape + 2; \
          NEXT(); \
        } \
      } \
      UNFUSED(); \
    }
#define L_TARGET(word) fused_slot(fp, word)
#define L_STORED(slot) (slot >= base)
#define G_TARGET(word) (&vm->globals[word])
#define G_STORED(global) true
#define FUSED_STORES(family, name, tag, result, test, fresult, ftest) \
    FUSED_STORE(SS, family, family##_TARGET, family##_STORED, name, VT_##tag, result, test, fresult, ftest) \
    FUSED_STORE(K, family, family##_TARGET, family##_STORED, name, VT_##tag, result, test, fresult, ftest) \
    FUSED_STORE(LK, family, family##_TARGET, family##_STORED, name, VT_##tag, result, test, fresult, ftest) \
    FUSED_STORE(AK, family, family##_TARGET, family##_STORED, name, VT_##tag, result, test, fresult, ftest) \
    FUSED_STORE(GK, family, family##_TARGET, family##_STORED, name, VT_##tag, result, test, fresult, ftest) \
    FUSED_STORE(LL, family, family##_TARGET, family##_STORED, name, VT_##tag, result, test, fresult, ftest)
#define FUSED_GROUPS_INTEGER(name, result, test, fresult, ftest) \
    FUSED_STORES(L, name, INTEGER, result, test, fresult, ftest) \
    FUSED_STORES(G, name, INTEGER, result, test, fresult, ftest)
#define FUSED_GROUPS_BOOLEAN(name, result, test, fresult, ftest) \
    FUSED_JUMP(SS, name, result, fresult) FUSED_JUMP(K, name, result, fresult) \
    FUSED_JUMP(LK, name, result, fresult) FUSED_JUMP(AK, name, result, fresult) \
    FUSED_JUMP(GK, name, result, fresult) FUSED_JUMP(LL, name, result, fresult)
#define JS_BINARY_OP(name, tag, result, test, fresult, ftest, routine) \
    FUSED_VALUE(K, name, VT_##tag, result, test, fresult, ftest) \
    FUSED_VALUE(LK, name, VT_##tag, result, test, fresult, ftest) \
    FUSED_VALUE(AK, name, VT_##tag, result, test, fresult, ftest) \
    FUSED_VALUE(GK, name, VT_##tag, result, test, fresult, ftest) \
    FUSED_VALUE(LL, name, VT_##tag, result, test, fresult, ftest) \
    FUSED_GROUPS_##tag(name, result, test, fresult, ftest)
#include "engine/operators.def"
#undef FUSED_GROUPS_INTEGER
#undef FUSED_GROUPS_BOOLEAN
#undef FUSED_STORES
#undef L_TARGET
#undef L_STORED
#undef G_TARGET
#undef G_STORED
#undef FUSED_VALUE
#undef FUSED_JUMP
#undef FUSED_STORE
    /* load_arg 1; add_2_i; min_args n with the arguments already covering n */
    CASE(ENTER) {
      uint32_t slots = fp[-1].u.words.first;
      int32_t wanted = (int32_t)pc[3];
      if (LIKELY(sp >= base && slots > 1 && fp[2].tag == VT_INTEGER &&
                 (wanted <= 0 || (uint32_t)wanted <= slots))) {
        pc += 4;
        NEXT();
      }
      UNFUSED();
    }
    /* translation writes these as const_i */
    CASE(CONST_I3)
    CASE(CONST_I2)
    CASE(CONST_I1)
    CASE(CONST_I0)
    DEFAULT() {
      SAVE();
      js_vm_raise_error(vm, "Unimplemented Vosca Script bytecode");
    }
  }

  /* Shared tails of several instructions. */
load_global:
  move_value(sp--, &vm->globals[operand]);
  if (UNLIKELY(sp[1].tag == VT_UNDEFINED && vm->warn_undefined)) {
    SAVE();
    js_vm_warn(vm, "Warning: using undefined variable \"%s\"", js_symbol_name(vm, (JsSymbol)operand));
  }
  NEXT();

  /* value: the callee, still in the callee slot, which becomes a null
   * `this`; a class's call routine runs before that, so the callee stays
   * reachable while it runs */
call_value:
  if (value.tag == VT_FUNCTION) {
    sp[1] = js_null();
    goto call_function;
  }
  if (value.tag == VT_BUILTIN && value.u.instance->info && value.u.instance->info->call) {
    JsInstance *instance = value.u.instance;
    ROOM(1);
    SAVE();
    result = js_undefined();
    instance->info->call(vm, instance->info, instance->data, &result, sp + 2);
    sp[1] = js_null();
    PUSH(result);
    NEXT();
  }
  sp[1] = js_null();
  ROOM(1);
  PUSH(js_undefined());
  SAVE();
  js_vm_warn(vm, "Warning: call a undefined function");
  NEXT();

  /* value: a VT_FUNCTION; the stack holds [args, count, this] */
call_function:
  if (UNLIKELY(sp - base + 1 < JS_FRAME_RESERVE))
    goto stack_overflow;
  {
    uint32_t slots = (uint32_t)argument_count(sp[2].u.integer) + 2;
    sp[0] = frame_value(fp);
    sp[-1] = arginfo_value(slots, 0);
    sp[-2] = frame_value(nullptr);
    sp[-3] = frame_value(pc);
    move_value(&sp[-4], &value);
    fp = sp;
    sp -= FRAME_SLOTS;
    pc = value.u.function->code->words;
  }
  NEXT();

push_routine_result:
  ROOM(1);
  PUSH(result);
  COLLECT_POINT();
  NEXT();

stack_overflow:
  SAVE();
  js_vm_raise_error(vm, "stack overflow");

bad_code:
  SAVE();
  js_vm_raise_error(vm, "Unimplemented Vosca Script bytecode");

#undef SAVE
#undef OPERAND
#undef NEED
#undef ROOM
#undef PUSH
#undef COLLECT_POINT
#undef CHECK_CALL
#undef CASE
#undef NEXT
#undef UNFUSED
#undef DEFAULT
}
