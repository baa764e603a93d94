#include "engine/array.h"

#include <stddef.h>
#include <string.h>

#include "engine/heap.h"

/* The direct index: the chains stay the array's element table, and the
 * slot JS_ARRAY_DIRECT_SLOT after the chain heads may hold a block that maps the indexes
 * 0..count-1 straight to their values (null for a hole), so that reading
 * an element of a dense array does not walk a chain of a hundred entries.
 * It always agrees with the chains below its count: a new entry below the
 * count fills its slot, one at the count extends it, renumbering refills or
 * drops it, and a read rebuilds a dropped one. A block with a count of 0
 * marks an array found too sparse to index. */
struct JsArrayDirect {
  uint32_t count;
  uint32_t capacity;
  JsValue *slots[1]; /* capacity of them */
};

static JsArrayDirect **direct_slot(const JsArray *array)
{
  return (JsArrayDirect **)(void *)(array->elements + JS_ARRAY_DIRECT_SLOT);
}

static JsArrayDirect *new_direct(JsVM *vm, uint32_t capacity)
{
  JsArrayDirect *direct = (JsArrayDirect *)js_alloc(
      vm, offsetof(JsArrayDirect, slots) + (size_t)(capacity ? capacity : 1) * sizeof(JsValue *));
  direct->capacity = capacity;
  return direct;
}

/* Indexing pays when the highest index is not far above the entry count. */
static bool worth_indexing(uint32_t entries, uint32_t highest)
{
  return entries && (uint64_t)highest + 1 <= 2 * (uint64_t)entries + 16;
}

static void fill_direct(const JsArray *array, JsArrayDirect *direct, uint32_t count)
{
  memset(direct->slots, 0, (size_t)count * sizeof(JsValue *));
  for (uint32_t chain = 0; chain < JS_ARRAY_CHAINS; ++chain)
    for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next)
      direct->slots[entry->index] = entry->value;
  direct->count = count;
}

static JsArrayDirect *build_direct(JsVM *vm, const JsArray *array)
{
  uint32_t entries = 0, highest = 0;
  for (uint32_t chain = 0; chain < JS_ARRAY_CHAINS; ++chain)
    for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next) {
      ++entries;
      if (entry->index > highest)
        highest = entry->index;
    }
  if (!worth_indexing(entries, highest))
    return *direct_slot(array) = new_direct(vm, 0);
  JsArrayDirect *direct = new_direct(vm, highest + 1);
  fill_direct(array, direct, highest + 1);
  return *direct_slot(array) = direct;
}

static JsArrayEntry **new_element_table(JsVM *vm)
{
  return (JsArrayEntry **)js_alloc(vm, JS_ARRAY_ELEMENT_SLOTS * sizeof(JsArrayEntry *));
}

JsArray *js_make_array(JsVM *vm, JsValue *target, uint32_t length)
{
  JsArray *array = (JsArray *)js_alloc(vm, sizeof(JsArray));
  *target = js_undefined();
  target->tag = VT_ARRAY;
  target->u.array = array;
  array->length = length;
  array->elements = new_element_table(vm);
  return array;
}

JsValue *js_array_get(JsVM *vm, const JsValue *array_value, uint32_t index)
{
  const JsArray *array = array_value->u.array;
  if (!array->elements)
    return nullptr;
  JsArrayDirect *direct = *direct_slot(array);
  if (!direct)
    direct = build_direct(vm, array);
  if (index < direct->count)
    return direct->slots[index];
  for (JsArrayEntry *entry = array->elements[index % JS_ARRAY_CHAINS]; entry; entry = entry->next)
    if (entry->index == index)
      return entry->value;
  return nullptr;
}

/* A new entry enters the direct index when it lies below its count or
 * right at it. */
static void index_new_entry(JsVM *vm, const JsArray *array, uint32_t index, JsValue *value)
{
  JsArrayDirect *direct = *direct_slot(array);
  if (!direct)
    return; /* the next read builds it */
  if (index < direct->count) {
    direct->slots[index] = value;
    return;
  }
  if (index != direct->count || direct->count == UINT32_MAX)
    return;
  if (direct->count == direct->capacity) {
    uint32_t capacity = direct->capacity < 8 ? 8
                        : direct->capacity > UINT32_MAX / 2 ? UINT32_MAX
                                                            : direct->capacity * 2;
    direct = (JsArrayDirect *)js_realloc(
        vm, direct, offsetof(JsArrayDirect, slots) + (size_t)capacity * sizeof(JsValue *));
    direct->capacity = capacity;
    *direct_slot(array) = direct;
  }
  direct->slots[direct->count++] = value;
}

void js_array_put(JsVM *vm, const JsValue *array_value, const JsValue *value, uint32_t index)
{
  JsArray *array = array_value->u.array;
  JsValue copy = *value;
  /* every entry lies below the length, so appends need no search */
  JsValue *slot = index < array->length ? js_array_get(vm, array_value, index) : nullptr;
  if (!slot) {
    if (!array->elements)
      array->elements = new_element_table(vm);
    JsArrayEntry *entry = (JsArrayEntry *)js_alloc(vm, sizeof(JsArrayEntry));
    entry->index = index;
    entry->value = (JsValue *)js_alloc(vm, sizeof(JsValue));
    JsArrayEntry **head = &array->elements[index % JS_ARRAY_CHAINS];
    entry->next = *head;
    *head = entry;
    slot = entry->value;
    index_new_entry(vm, array, index, slot);
  }
  *slot = copy;
  if (index >= array->length)
    array->length = index + 1;
}

const void *js_array_direct_block(const JsArray *array)
{
  return array->elements ? *direct_slot(array) : nullptr;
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
  uint32_t entries = 0, highest = 0;
  while (all) {
    JsArrayEntry *next = all->next;
    JsArrayEntry **head = &array->elements[all->index % JS_ARRAY_CHAINS];
    all->next = *head;
    *head = all;
    ++entries;
    if (all->index > highest)
      highest = all->index;
    all = next;
  }
  /* the direct index is refilled in place when it has room, else dropped
   * for the next read to rebuild */
  JsArrayDirect **direct = direct_slot(array);
  if (*direct && worth_indexing(entries, highest) && (*direct)->capacity > highest)
    fill_direct(array, *direct, highest + 1);
  else if (*direct && !entries)
    (*direct)->count = 0;
  else
    *direct = nullptr;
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
