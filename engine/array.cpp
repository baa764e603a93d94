#include "engine/array.h"

#include "engine/heap.h"

JsArray *js_make_array(JsVM *vm, JsValue *target, uint32_t length)
{
  JsArray *array = (JsArray *)js_alloc(vm, sizeof(JsArray));
  *target = js_undefined();
  target->tag = VT_ARRAY;
  target->u.array = array;
  array->length = length;
  array->elements = (JsArrayEntry **)js_alloc(vm, JS_ARRAY_CHAINS * sizeof(JsArrayEntry *));
  return array;
}

JsValue *js_array_get(JsVM *vm, const JsValue *array_value, uint32_t index)
{
  (void)vm;
  const JsArray *array = array_value->u.array;
  if (!array->elements)
    return nullptr;
  for (JsArrayEntry *entry = array->elements[index % JS_ARRAY_CHAINS]; entry; entry = entry->next)
    if (entry->index == index)
      return entry->value;
  return nullptr;
}

void js_array_put(JsVM *vm, const JsValue *array_value, const JsValue *value, uint32_t index)
{
  JsArray *array = array_value->u.array;
  JsValue copy = *value;
  /* every entry lies below the length, so appends need no search */
  JsValue *slot = index < array->length ? js_array_get(vm, array_value, index) : nullptr;
  if (!slot) {
    if (!array->elements)
      array->elements = (JsArrayEntry **)js_alloc(vm, JS_ARRAY_CHAINS * sizeof(JsArrayEntry *));
    JsArrayEntry *entry = (JsArrayEntry *)js_alloc(vm, sizeof(JsArrayEntry));
    entry->index = index;
    entry->value = (JsValue *)js_alloc(vm, sizeof(JsValue));
    JsArrayEntry **head = &array->elements[index % JS_ARRAY_CHAINS];
    entry->next = *head;
    *head = entry;
    slot = entry->value;
  }
  *slot = copy;
  if (index >= array->length)
    array->length = index + 1;
}

void js_array_renumber(JsArray *array, JsArrayRenumberRule rule, const void *context)
{
  if (!array->elements)
    return;
  /* collect every surviving entry into one list, then rechain them by
   * their new index */
  JsArrayEntry *all = nullptr;
  for (uint32_t chain = 0; chain < JS_ARRAY_CHAINS; ++chain) {
    JsArrayEntry *entry = array->elements[chain];
    array->elements[chain] = nullptr;
    while (entry) {
      JsArrayEntry *next = entry->next;
      if (rule(&entry->index, context)) {
        entry->next = all;
        all = entry;
      }
      entry = next;
    }
  }
  while (all) {
    JsArrayEntry *next = all->next;
    JsArrayEntry **head = &array->elements[all->index % JS_ARRAY_CHAINS];
    all->next = *head;
    *head = all;
    all = next;
  }
}

/* Drops the deleted element and moves the later ones down one place. */
static int close_gap(uint32_t *index, const void *context)
{
  uint32_t deleted = *(const uint32_t *)context;
  if (*index == deleted)
    return 0;
  if (*index > deleted)
    --*index;
  return 1;
}

void js_array_delete(JsVM *vm, const JsValue *array_value, uint32_t index)
{
  (void)vm;
  JsArray *array = array_value->u.array;
  if (index >= array->length)
    return;
  js_array_renumber(array, close_gap, &index);
  --array->length;
}
