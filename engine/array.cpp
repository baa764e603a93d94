#include "engine/array.h"

#include <stddef.h>
#include <string.h>

#include "engine/heap.h"

/* The direct index: the chains stay the array's element table, and the
 * slot JS_ARRAY_DIRECT_SLOT after the chain heads may hold a block that
 * maps the indexes 0..count-1 straight to their values (null for a hole),
 * so that reading an element of a dense array does not walk a chain of a
 * hundred entries. It always agrees with the chains below its count, and
 * knows how many entries the array has and its lowest and highest
 * indexes, so that it can tell when the array has become dense enough to
 * index, in whatever order its elements came (and a store below the lowest
 * index needs no search while it is not): a new entry below the count fills its slot, one
 * at or past it extends the count when nothing lies beyond it, else the
 * index is refilled from the chains once the array is dense enough.
 * Renumbering refills or drops it, and the next access rebuilds a dropped
 * one. Only a full element table has the index: an array no longer than
 * JS_ARRAY_CHAINS has at most one entry per chain and needs none. */
struct JsArrayDirect {
  uint32_t count;
  uint32_t capacity;
  uint32_t entries;  /* entries of the array */
  uint32_t lowest;   /* its lowest index, when it has entries */
  uint32_t highest;  /* its highest index, when it has entries */
  JsValue *slots[1]; /* capacity of them */
};

uint32_t js_array_chain_count(const JsArray *array)
{
  if (!array->elements)
    return 0;
  /* a full table has the direct index's slot behind its heads */
  size_t heads = js_block_size(array->elements) / sizeof(JsArrayEntry *);
  if (heads >= JS_ARRAY_ELEMENT_SLOTS)
    return JS_ARRAY_CHAINS;
  return heads < JS_ARRAY_CHAINS ? (uint32_t)heads : (uint32_t)JS_ARRAY_CHAINS - 1;
}

static bool full_table(const JsArray *array)
{
  return js_array_chain_count(array) == JS_ARRAY_CHAINS;
}

/* The slot of the direct index; only a full table has one. */
static JsArrayDirect **direct_slot(const JsArray *array)
{
  return (JsArrayDirect **)(void *)(array->elements + JS_ARRAY_DIRECT_SLOT);
}

/* Indexing pays when the highest index is not far above the entry count. */
static bool worth_indexing(uint32_t entries, uint32_t highest)
{
  return entries && (uint64_t)highest + 1 <= 2 * (uint64_t)entries + 16;
}

static size_t direct_bytes(uint32_t capacity)
{
  return offsetof(JsArrayDirect, slots) + (size_t)(capacity ? capacity : 1) * sizeof(JsValue *);
}

/* Makes room for `capacity` slots (at least), keeping the block's fields. */
static JsArrayDirect *grow_direct(JsVM *vm, const JsArray *array, JsArrayDirect *direct,
                                  uint64_t capacity)
{
  if (capacity <= direct->capacity)
    return direct;
  uint64_t doubled = 2 * (uint64_t)direct->capacity;
  if (capacity < doubled)
    capacity = doubled;
  if (capacity > UINT32_MAX)
    capacity = UINT32_MAX;
  direct = (JsArrayDirect *)js_realloc(vm, direct, direct_bytes((uint32_t)capacity));
  direct->capacity = (uint32_t)capacity;
  return *direct_slot(array) = direct;
}

/* Slots 0..count-1 from the chains; every entry lies below count, which
 * the capacity covers. */
static void fill_direct(const JsArray *array, JsArrayDirect *direct, uint32_t count)
{
  memset(direct->slots, 0, (size_t)count * sizeof(JsValue *));
  for (uint32_t chain = 0; chain < JS_ARRAY_CHAINS; ++chain)
    for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next)
      direct->slots[entry->index] = entry->value;
  direct->count = count;
}

/* Fills the index from the chains when the array is dense enough, else
 * empties it. */
static void refill_direct(JsVM *vm, const JsArray *array, JsArrayDirect *direct)
{
  direct->count = 0;
  if (worth_indexing(direct->entries, direct->highest))
    fill_direct(array, grow_direct(vm, array, direct, (uint64_t)direct->highest + 1),
                direct->highest + 1);
}

static JsArrayDirect *build_direct(JsVM *vm, const JsArray *array)
{
  JsArrayDirect *direct = (JsArrayDirect *)js_alloc(vm, direct_bytes(0));
  *direct_slot(array) = direct;
  for (uint32_t chain = 0; chain < JS_ARRAY_CHAINS; ++chain)
    for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next) {
      if (!direct->entries++ || entry->index < direct->lowest)
        direct->lowest = entry->index;
      if (entry->index > direct->highest)
        direct->highest = entry->index;
    }
  refill_direct(vm, array, direct);
  return *direct_slot(array);
}

/* The direct index of a full table, built on first need; null while the
 * array is short enough to go without. */
static inline JsArrayDirect *direct_index(JsVM *vm, const JsArray *array)
{
  JsArrayDirect *direct = *direct_slot(array);
  if (!direct && array->length > JS_ARRAY_CHAINS)
    direct = build_direct(vm, array);
  return direct;
}

/* Short tables have a power of two of heads, at least this many. */
enum { FIRST_CHAIN_COUNT = 4, SHORT_CHAIN_COUNT_MAX = 64 };

/* Makes the element table hold chain heads for the indexes up to
 * `highest`: while they all stay short it keeps chain i for index i alone,
 * else it becomes the full table. The heads keep their places. */
static void reserve_chains(JsVM *vm, JsArray *array, uint32_t highest)
{
  uint32_t count = js_array_chain_count(array);
  if (highest < count || count == JS_ARRAY_CHAINS)
    return;
  uint32_t heads = FIRST_CHAIN_COUNT;
  while (heads <= highest && heads < SHORT_CHAIN_COUNT_MAX)
    heads *= 2;
  if (highest >= heads)
    heads = JS_ARRAY_ELEMENT_SLOTS;
  array->elements =
      (JsArrayEntry **)js_realloc(vm, array->elements, (size_t)heads * sizeof(JsArrayEntry *));
}

JsArray *js_make_array(JsVM *vm, JsValue *target, uint32_t length)
{
  JsArray *array = (JsArray *)js_alloc(vm, sizeof(JsArray));
  *target = js_undefined();
  target->tag = VT_ARRAY;
  target->u.array = array;
  array->length = length;
  return array;
}

JsValue *js_array_get(JsVM *vm, const JsValue *array_value, uint32_t index)
{
  const JsArray *array = array_value->u.array;
  uint32_t chains = js_array_chain_count(array);
  if (chains < JS_ARRAY_CHAINS) /* chain i holds index i alone */
    return index < chains && array->elements[index] ? array->elements[index]->value : nullptr;
  if (const JsArrayDirect *direct = direct_index(vm, array)) {
    if (index < direct->count)
      return direct->slots[index];
    if (!direct->entries || index > direct->highest || index < direct->lowest)
      return nullptr;
  }
  for (JsArrayEntry *entry = array->elements[index % JS_ARRAY_CHAINS]; entry; entry = entry->next)
    if (entry->index == index)
      return entry->value;
  return nullptr;
}

/* Records a new entry in the direct index. */
static void index_new_entry(JsVM *vm, const JsArray *array, uint32_t index, JsValue *value)
{
  JsArrayDirect *direct = *direct_slot(array);
  if (!direct) {
    direct_index(vm, array); /* built with the entry when the array needs one */
    return;
  }
  /* nothing lies at or past the count: the index can grow over the gap */
  bool covered = !direct->entries || direct->highest < direct->count;
  ++direct->entries;
  if (index > direct->highest || direct->entries == 1)
    direct->highest = index;
  if (index < direct->lowest || direct->entries == 1)
    direct->lowest = index;
  if (index < direct->count) {
    direct->slots[index] = value;
  } else if (covered && worth_indexing(direct->entries, index)) {
    direct = grow_direct(vm, array, direct, (uint64_t)index + 1);
    memset(direct->slots + direct->count, 0, (size_t)(index - direct->count) * sizeof(JsValue *));
    direct->slots[index] = value;
    direct->count = index + 1;
  } else if (!covered && worth_indexing(direct->entries, direct->highest)) {
    refill_direct(vm, array, direct);
  }
}

void js_array_put(JsVM *vm, const JsValue *array_value, const JsValue *value, uint32_t index)
{
  JsArray *array = array_value->u.array;
  JsValue copy = *value;
  /* every entry lies below the length, so appends need no search */
  JsValue *slot = index < array->length ? js_array_get(vm, array_value, index) : nullptr;
  if (!slot) {
    reserve_chains(vm, array, index);
    JsArrayEntry *entry = (JsArrayEntry *)js_alloc(vm, sizeof(JsArrayEntry));
    entry->index = index;
    entry->value = (JsValue *)js_alloc(vm, sizeof(JsValue));
    JsArrayEntry **head = &array->elements[index % JS_ARRAY_CHAINS];
    entry->next = *head;
    *head = entry;
    slot = entry->value;
    if (full_table(array))
      index_new_entry(vm, array, index, slot);
  }
  *slot = copy;
  if (index >= array->length)
    array->length = index + 1;
}

const void *js_array_direct_block(const JsArray *array)
{
  return full_table(array) ? *direct_slot(array) : nullptr;
}

uint32_t js_array_direct_count(const JsArray *array)
{
  const JsArrayDirect *direct = (const JsArrayDirect *)js_array_direct_block(array);
  return direct ? direct->count : 0;
}

void js_array_renumber(JsVM *vm, JsArray *array, JsArrayRenumberRule rule, const void *context)
{
  /* collect every surviving entry into one list, then rechain them by
   * their new index */
  JsArrayEntry *all = nullptr;
  uint32_t entries = 0, lowest = UINT32_MAX, highest = 0;
  for (uint32_t chain = 0, count = js_array_chain_count(array); chain < count; ++chain) {
    JsArrayEntry *entry = array->elements[chain];
    array->elements[chain] = nullptr;
    while (entry) {
      JsArrayEntry *next = entry->next;
      if (rule(&entry->index, context)) {
        entry->next = all;
        all = entry;
        ++entries;
        if (entry->index < lowest)
          lowest = entry->index;
        if (entry->index > highest)
          highest = entry->index;
      }
      entry = next;
    }
  }
  if (entries)
    reserve_chains(vm, array, highest);
  while (all) {
    JsArrayEntry *next = all->next;
    JsArrayEntry **head = &array->elements[all->index % JS_ARRAY_CHAINS];
    all->next = *head;
    *head = all;
    all = next;
  }
  /* the direct index is refilled in place when it has room, else dropped
   * for the next access to rebuild */
  if (!full_table(array))
    return;
  JsArrayDirect **direct = direct_slot(array);
  if (!*direct)
    return;
  (*direct)->entries = entries;
  (*direct)->lowest = lowest;
  (*direct)->highest = highest;
  (*direct)->count = 0;
  if (!worth_indexing(entries, highest))
    return;
  if ((*direct)->capacity > highest)
    fill_direct(array, *direct, highest + 1);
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
  JsArray *array = array_value->u.array;
  if (index >= array->length)
    return;
  js_array_renumber(vm, array, close_gap, &index);
  --array->length;
}
