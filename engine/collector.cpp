#include <stdlib.h>

#include "engine/array.h"
#include "engine/heap.h"
#include "engine/vm.h"

/* Mark phase of the collector. Marking recurses through values, but never
 * deeper than MAX_MARK_DEPTH: deeper values wait on a pending list that is
 * drained after the roots, so long chains of arrays or objects cannot
 * exhaust the C stack. A block already marked stops the walk, so cycles
 * (a table whose __proto__ slot holds itself, for one) end. */

namespace {

enum { MAX_MARK_DEPTH = 1000 };

struct MarkState {
  JsValue *pending;
  size_t count;
  size_t capacity;
  unsigned depth;
};

/* Mark routines of built-in classes call js_mark_value without a machine;
 * one collection runs at a time on a thread. */
thread_local MarkState mark_state;

int defer(const JsValue *value)
{
  MarkState &state = mark_state;
  if (state.count == state.capacity) {
    size_t capacity = state.capacity ? state.capacity * 2 : 256;
    JsValue *grown = (JsValue *)realloc(state.pending, capacity * sizeof(JsValue));
    if (!grown)
      return 0; /* keep recursing rather than lose a live value */
    state.pending = grown;
    state.capacity = capacity;
  }
  state.pending[state.count++] = *value;
  return 1;
}

void mark_table_chain(JsPropertyTable *table);

void mark_now(const JsValue *value)
{
  switch (value->tag) {
  case VT_STRING: {
    JsString *string = value->u.string;
    if (!js_heap_test_and_mark(string))
      return;
    if (!(string->flags & JS_STRING_STATIC))
      js_mark_block(string->bytes);
    js_mark_table(string->properties);
    break;
  }
  case VT_ARRAY: {
    JsArray *array = value->u.array;
    if (!js_heap_test_and_mark(array))
      return;
    if (array->elements) {
      js_mark_block(array->elements);
      if (const void *direct = js_array_direct_block(array))
        js_mark_block(direct);
      for (uint32_t chain = 0, count = js_array_chain_count(array); chain < count; ++chain)
        for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next) {
          js_mark_block(entry);
          js_mark_block(entry->value);
          js_mark_value(entry->value);
        }
    }
    js_mark_table(array->properties);
    break;
  }
  case VT_OBJECT:
    mark_table_chain(value->u.object);
    break;
  case VT_BUILTIN: {
    JsInstance *instance = value->u.instance;
    if (!js_heap_test_and_mark(instance))
      return;
    JsBuiltinInfo *info = instance->info;
    if (info) {
      js_mark_block(info);
      js_mark_table(info->prototype);
    }
    js_mark_table(instance->properties);
    if (info && info->mark)
      info->mark(info, instance->data);
    break;
  }
  case VT_FUNCTION: {
    JsFunction *function = value->u.function;
    if (!js_heap_test_and_mark(function))
      return;
    js_mark_block(function->code);
    js_mark_table(function->properties);
    break;
  }
  default:
    break;
  }
}

/* Marks a table and its contents. Object slots come last; all but the last
 * unmarked one recurse, the walk then continues with that one in this loop,
 * so __proto__ chains and linked lists do not deepen the recursion. */
void mark_table_chain(JsPropertyTable *table)
{
  while (table && js_heap_test_and_mark(table)) {
    js_mark_block(table->slots);
    if (table->name_index) {
      js_mark_block(table->name_index);
      js_mark_block(table->chain_counts);
      for (uint32_t chain = 0; chain < JS_NAME_CHAINS; ++chain)
        for (JsNameNode *node = table->name_index[chain]; node; node = node->next) {
          js_mark_block(node);
          js_mark_block(node->name);
        }
    }
    JsPropertyTable *next = nullptr;
    for (uint32_t i = 0; i < table->slot_count; ++i) {
      const JsValue *slot_value = &table->slots[i].value;
      if (slot_value->tag != VT_OBJECT) {
        js_mark_value(slot_value);
        continue;
      }
      if (next)
        js_mark_table(next);
      next = slot_value->u.object;
    }
    table = next;
  }
}

} // namespace

void js_mark_value(const JsValue *value)
{
  if (!value || value->tag < VT_STRING || value->tag > VT_FUNCTION)
    return;
  MarkState &state = mark_state;
  if (state.depth >= MAX_MARK_DEPTH && defer(value))
    return;
  ++state.depth;
  mark_now(value);
  --state.depth;
}

void js_mark_table(JsPropertyTable *table)
{
  if (!table)
    return;
  JsValue value = js_object(table);
  js_mark_value(&value);
}

static void mark_stack(JsVM *vm)
{
  JsValue *end = vm->stack_base + vm->stack_size;
  for (JsValue *slot = vm->sp + 1; slot < end; ++slot) {
    if (slot->tag == VT_ARGINFO) {
      /* the slot below the argument bookkeeping holds the with list */
      JsWithList *with_list = (JsWithList *)slot[-1].u.pointer;
      if (with_list) {
        js_mark_block(with_list);
        JsValue *entries = js_with_entries(with_list);
        for (uint32_t i = 0; i < with_list->count; ++i)
          js_mark_value(&entries[i]);
      }
    } else if (slot->tag != VT_FRAME) {
      js_mark_value(slot);
    }
  }
}

size_t js_collect(JsVM *vm)
{
  ++vm->heap.collections;
  for (uint32_t i = 0; i < vm->constant_count; ++i)
    js_mark_value(&vm->constants[i]);
  for (uint32_t i = 0; i < vm->global_count; ++i)
    js_mark_value(&vm->globals[i]);
  for (JsBuiltinInfo *info : vm->classes)
    if (info) {
      js_mark_block(info);
      js_mark_table(info->prototype);
    }
  if (vm->stack_base)
    mark_stack(vm);
  js_mark_value(&vm->result);
  for (JsHandler *handler = vm->handlers; handler; handler = handler->next)
    js_mark_value(&handler->exception);

  MarkState &state = mark_state;
  while (state.count) {
    JsValue value = state.pending[--state.count];
    js_mark_value(&value);
  }
  free(state.pending);
  state = MarkState();
  return js_heap_sweep(&vm->heap);
}
