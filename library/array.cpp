#include "library/array.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/access.h"
#include "engine/builtin.h"

enum { JOIN_STEP = 512 };
static const uint32_t MAX_LENGTH = 0xFFFFFFFFu;
/* The longest text a join builds. */
static const uint64_t MAX_TEXT = 0x7FFFFFF0u;

/* ---- the element table ------------------------------------------------ */

static int add_delta(uint32_t *index, const void *context)
{
  *index += *(const uint32_t *)context;
  return 1;
}

static int keep_below(uint32_t *index, const void *context)
{
  return *index < *(const uint32_t *)context;
}

static int mirror(uint32_t *index, const void *context)
{
  *index = *(const uint32_t *)context - 1 - *index;
  return 1;
}

/* Elements [from, from + count) are dropped; later ones move by delta. */
struct SpliceRule {
  uint32_t from;
  uint32_t count;
  uint32_t delta;
};

static int splice_rule(uint32_t *index, const void *context)
{
  const SpliceRule *rule = (const SpliceRule *)context;
  if (*index < rule->from)
    return 1;
  if (*index - rule->from < rule->count)
    return 0;
  *index += rule->delta;
  return 1;
}

/* An operation that would give a length of `length` plus `growth` raises
 * before it changes anything when that passes the largest length, since
 * an element would move past the largest index. */
static void check_growth(JsVM *vm, uint32_t length, uint32_t growth)
{
  if ((uint64_t)length + growth > MAX_LENGTH)
    js_vm_raise_error(vm, "Array length would exceed 4294967295");
}

/* Every index moves by d (unsigned arithmetic), and so does the length. */
static void shift_indexes(JsVM *vm, JsArray *array, uint32_t d)
{
  js_array_renumber(vm, array, add_delta, &d);
  array->length += d;
}

static void set_length(JsVM *vm, JsArray *array, uint32_t length)
{
  if (length < array->length)
    js_array_renumber(vm, array, keep_below, &length);
  array->length = length;
}

/* Every element of source is set in target at offset plus its index. */
static void copy_elements(JsVM *vm, const JsValue *target, const JsValue *source, uint32_t offset)
{
  JsArray *array = source->u.array;
  if (!array->elements)
    return;
  for (uint32_t chain = 0; chain < js_array_chain_count(array); ++chain)
    for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next)
      js_array_put(vm, target, entry->value, offset + entry->index);
}

static uint32_t element_count(const JsArray *array)
{
  uint32_t count = 0;
  if (array->elements)
    for (uint32_t chain = 0; chain < js_array_chain_count(array); ++chain)
      for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next)
        ++count;
  return count;
}

/* A new array with its own table linked to the Array prototype. */
static JsArray *new_array(JsVM *vm, JsValue *target, uint32_t length)
{
  JsArray *array = js_make_array(vm, target, length);
  js_own_table(vm, target);
  return array;
}

static JsValue element_or_undefined(JsVM *vm, const JsValue *self, uint32_t index)
{
  JsValue *element = js_array_get(vm, self, index);
  return element ? *element : js_undefined();
}

/* Only integers count as positions and counts. */
static int integer_argument(JsValue *args, int32_t i, int32_t *out)
{
  JsValue *argument = js_argument(args, i);
  if (!argument || argument->tag != VT_INTEGER)
    return 0;
  *out = argument->u.integer;
  return 1;
}

/* ---- constructor -------------------------------------------------------- */

/* A negative count -n marks the n values of an array literal. */
static void make(JsVM *vm, JsValue *args, JsValue *result)
{
  int32_t signed_count = args[0].u.integer;
  uint32_t n = signed_count < 0 ? 0u - (uint32_t)signed_count : (uint32_t)signed_count;
  JsValue made;
  if (signed_count == 1 && args[1].tag == VT_INTEGER) {
    new_array(vm, &made, (uint32_t)args[1].u.integer);
  } else if (signed_count == 1 && args[1].tag == VT_FLOAT) {
    new_array(vm, &made, (uint32_t)js_double_to_int32(floor(args[1].u.number)));
  } else {
    new_array(vm, &made, 0);
    for (uint32_t i = 0; i < n; ++i)
      js_array_put(vm, &made, &args[1 + i], i);
    made.u.array->length = n;
  }
  *result = made;
}

static void call(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  make(vm, args, result);
}

static void construct(JsVM *vm, JsBuiltinInfo *, JsValue *args, JsValue *result)
{
  make(vm, args, result);
}

/* ---- methods ------------------------------------------------------------ */

static void concat(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  JsValue made;
  new_array(vm, &made, 0);
  copy_elements(vm, &made, self, 0);
  uint32_t n = self->u.array->length;
  for (int32_t i = 1; i <= js_argument_count(args); ++i) {
    const JsValue *argument = &args[i];
    if (argument->tag == VT_ARRAY) {
      uint32_t length = argument->u.array->length;
      if ((uint64_t)n + length >= MAX_LENGTH)
        break;
      copy_elements(vm, &made, argument, n);
      n += length;
    } else {
      js_array_put(vm, &made, argument, n);
      ++n;
    }
  }
  made.u.array->length = n;
  *result = made;
}

static int compare_indexes(const void *a, const void *b)
{
  uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
  return x < y ? -1 : x > y;
}

static void append_separators(JsVM *vm, JsTextBuilder *text, const JsString *separator,
                              uint64_t count)
{
  for (uint64_t i = 0; i < count && separator->length; ++i)
    js_text_append(vm, text, separator->bytes, separator->length);
}

/* Holes add nothing but their separators, so the walk goes through the
 * present indexes in order and a huge sparse array costs only its
 * elements and the separators. The separator, the builder and the sorted
 * indexes (the bytes of a heap string) live in rooted slots: converting an
 * element may run script code, which may collect or raise. */
static void join(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  JsValue *saved_top = vm->sp;
  JsValue initial[4] = {*self, js_undefined(), js_undefined(), js_undefined()};
  JsValue *roots = js_push_roots(vm, initial, 4);
  JsValue *separator = &roots[1];
  JsValue *argument = args ? js_argument(args, 1) : nullptr;
  if (argument)
    js_to_string(vm, argument, separator);
  else
    js_wrap_string(vm, separator, ",", 1);
  uint32_t length = roots[0].u.array->length;
  if (length && (uint64_t)(length - 1) * separator->u.string->length > MAX_TEXT)
    js_vm_raise_error(vm, "Out of memory");
  uint32_t count = element_count(roots[0].u.array);
  uint32_t *indexes =
      (uint32_t *)js_make_string(vm, &roots[3], nullptr, count * (uint32_t)sizeof(uint32_t))->bytes;
  uint32_t n = 0;
  JsArray *array = roots[0].u.array;
  for (uint32_t chain = 0; count && chain < js_array_chain_count(array); ++chain)
    for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next)
      indexes[n++] = entry->index;
  qsort(indexes, count, sizeof(uint32_t), compare_indexes);

  JsTextBuilder text;
  js_text_begin(vm, &text, &roots[2], JOIN_STEP);
  uint64_t next = 0; /* the first index whose text and separator are still due */
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t index = ((const uint32_t *)roots[3].u.string->bytes)[k];
    append_separators(vm, &text, separator->u.string, index - next);
    /* a conversion may have changed the array meanwhile */
    JsValue *element = js_array_get(vm, &roots[0], index);
    if (element) {
      JsValue piece;
      js_to_string(vm, element, &piece);
      js_text_append(vm, &text, piece.u.string->bytes, piece.u.string->length);
    }
    next = index;
    if ((uint64_t)index + 1 < length) {
      append_separators(vm, &text, separator->u.string, 1);
      next = (uint64_t)index + 1;
    } else {
      next = length;
    }
  }
  if (length && next < length)
    append_separators(vm, &text, separator->u.string, length - 1 - next);
  js_text_finish(&text);
  *result = roots[2];
  vm->sp = saved_top;
}

static void pop(JsVM *vm, const JsValue *self, JsValue *result)
{
  JsArray *array = self->u.array;
  if (array->length == 0) {
    *result = js_undefined();
    return;
  }
  *result = element_or_undefined(vm, self, array->length - 1);
  set_length(vm, array, array->length - 1);
}

static void push(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  JsArray *array = self->u.array;
  for (int32_t i = 1; i <= js_argument_count(args) && array->length != MAX_LENGTH; ++i)
    js_array_put(vm, self, &args[i], array->length);
  *result = js_integer((int32_t)array->length);
}

static void shift(JsVM *vm, const JsValue *self, JsValue *result)
{
  JsArray *array = self->u.array;
  if (array->length == 0) {
    *result = js_undefined();
    return;
  }
  *result = element_or_undefined(vm, self, 0);
  /* index 0 is dropped, every other index moves down by one */
  SpliceRule rule = {0, 1, MAX_LENGTH};
  js_array_renumber(vm, array, splice_rule, &rule);
  --array->length;
}

static void unshift(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  JsArray *array = self->u.array;
  int32_t n = js_argument_count(args);
  check_growth(vm, array->length, (uint32_t)n);
  shift_indexes(vm, array, (uint32_t)n);
  for (int32_t i = 0; i < n; ++i)
    js_array_put(vm, self, &args[n - i], (uint32_t)i);
  *result = js_integer((int32_t)array->length);
}

static void slice(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  int64_t length = self->u.array->length;
  int32_t value;
  int64_t start = integer_argument(args, 1, &value) ? value : 0;
  int64_t end = integer_argument(args, 2, &value) ? value : length;
  if (start < 0) {
    start += length;
    if (start < 0)
      start = 0;
  }
  if (end < 0) {
    end += length;
    if (end < 0)
      end = start;
  }
  if (end < start) {
    int64_t swap = start;
    start = end;
    end = swap;
  }
  JsValue made;
  new_array(vm, &made, (uint32_t)(end - start));
  JsArray *array = self->u.array;
  if (array->elements)
    for (uint32_t chain = 0; chain < js_array_chain_count(array); ++chain)
      for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next)
        if (entry->index >= start && entry->index < end)
          js_array_put(vm, &made, entry->value, (uint32_t)(entry->index - start));
  made.u.array->length = (uint32_t)(end - start);
  *result = made;
}

static void splice(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  JsArray *array = self->u.array;
  int64_t length = array->length;
  int32_t value;
  int64_t start = integer_argument(args, 1, &value) ? value : 0;
  if (start < 0) {
    start += length;
    if (start < 0)
      start = 0;
  }
  int64_t count = integer_argument(args, 2, &value) ? value : length - start;
  if (count < 0)
    count = 0;
  int64_t base;
  if (start < length) {
    if (count > length - start)
      count = length - start;
    base = length - count;
  } else {
    count = 0;
    base = start;
  }
  int32_t argument_count = js_argument_count(args);
  uint32_t items = argument_count > 2 ? (uint32_t)(argument_count - 2) : 0;
  check_growth(vm, (uint32_t)base, items);

  JsValue removed;
  new_array(vm, &removed, (uint32_t)count);
  if (array->elements)
    for (uint32_t chain = 0; chain < js_array_chain_count(array); ++chain)
      for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next)
        if (entry->index >= start && entry->index - start < count)
          js_array_put(vm, &removed, entry->value, (uint32_t)(entry->index - start));
  removed.u.array->length = (uint32_t)count;

  SpliceRule rule = {(uint32_t)start, (uint32_t)count, (uint32_t)(items - (uint32_t)count)};
  js_array_renumber(vm, array, splice_rule, &rule);
  array->length = (uint32_t)(base + items);
  for (uint32_t i = 0; i < items; ++i)
    js_array_put(vm, self, &args[3 + i], (uint32_t)start + i);
  *result = removed;
}

static void reverse(JsVM *vm, const JsValue *self)
{
  JsArray *array = self->u.array;
  js_array_renumber(vm, array, mirror, &array->length);
}

/* ---- sort --------------------------------------------------------------- */

/* A value and, for the default comparison, its text. */
struct SortItem {
  JsValue value;
  JsValue key;
};

struct Sorter {
  JsVM *vm;
  const JsValue *compare;   /* null: the default comparison */
  SortItem *items;
  SortItem *scratch;
  uint32_t count;
};

static int default_compare(const SortItem *a, const SortItem *b)
{
  if (a->value.tag == VT_UNDEFINED)
    return b->value.tag == VT_UNDEFINED ? 0 : 1;
  if (b->value.tag == VT_UNDEFINED)
    return -1;
  return js_compare_strings(a->key.u.string, b->key.u.string);
}

/* The script comparison's result: a float by its sign (NaN equal), an
 * integer by its value, a boolean as 0 or 1; any other result is read by
 * its payload as an integer. The whole sort runs in one host entry, so an
 * error in the comparison leaves the merge at once. */
static int script_compare(Sorter *sorter, const SortItem *a, const SortItem *b)
{
  JsVM *vm = sorter->vm;
  JsValue vector[3] = {js_integer(2), a->value, b->value};
  js_vm_call_value(vm, sorter->compare, 3, vector);
  const JsValue *r = &vm->result;
  if (r->tag == VT_FLOAT)
    return r->u.number > 0 ? 1 : r->u.number < 0 ? -1 : 0;
  if (r->tag == VT_NAN)
    return 0;
  return r->u.integer;
}

static int compare_items(Sorter *sorter, const SortItem *a, const SortItem *b)
{
  return sorter->compare ? script_compare(sorter, a, b) : default_compare(a, b);
}

/* Stable top-down merge sort of items[low..high]: the right value is taken
 * only when the left one is greater. */
static void merge_sort(Sorter *sorter, SortItem *items, SortItem *scratch, uint32_t low,
                       uint32_t high)
{
  if (low >= high)
    return;
  uint32_t middle = low + (high - low) / 2;
  merge_sort(sorter, items, scratch, low, middle);
  merge_sort(sorter, items, scratch, middle + 1, high);
  uint32_t left = low, right = middle + 1, out = low;
  while (left <= middle && right <= high) {
    if (compare_items(sorter, &items[left], &items[right]) > 0)
      scratch[out++] = items[right++];
    else
      scratch[out++] = items[left++];
  }
  while (left <= middle)
    scratch[out++] = items[left++];
  while (right <= high)
    scratch[out++] = items[right++];
  memcpy(&items[low], &scratch[low], (size_t)(high - low + 1) * sizeof(SortItem));
}

static void sort_body(JsVM *, void *data)
{
  Sorter *sorter = (Sorter *)data;
  merge_sort(sorter, sorter->items, sorter->scratch, 0, sorter->count - 1);
}

/* Entries in table order get the indexes 0, 1, ... and the sorted values. */
static void scatter(JsVM *vm, JsArray *array, const SortItem *items)
{
  uint32_t next = 0;
  for (uint32_t chain = 0; chain < js_array_chain_count(array); ++chain)
    for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next) {
      entry->index = next;
      *entry->value = items[next].value;
      ++next;
    }
  uint32_t length = array->length;
  js_array_renumber(vm, array, keep_below, &length);
}

/* The gathered values and their texts stay reachable through a rooted
 * holder array while the comparison runs script code; the sort itself works
 * on system-memory copies that are freed before any error travels on. */
static void sort(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  *result = js_undefined();
  JsValue *argument = js_argument(args, 1);
  const JsValue *compare =
      argument && (argument->tag == VT_FUNCTION || argument->tag == VT_BUILTIN) ? argument : nullptr;
  JsArray *array = self->u.array;
  uint32_t count = element_count(array);
  if (count < 2)
    return;
  JsValue *saved_top = vm->sp;
  JsValue initial[2] = {*self, js_undefined()};
  JsValue *roots = js_push_roots(vm, initial, 2);
  new_array(vm, &roots[1], 0);
  uint32_t next = 0;
  for (uint32_t chain = 0; chain < js_array_chain_count(array); ++chain)
    for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next)
      js_array_put(vm, &roots[1], entry->value, 2 * next++);
  if (!compare)
    for (uint32_t i = 0; i < count; ++i) {
      JsValue *value = js_array_get(vm, &roots[1], 2 * i);
      if (value->tag != VT_UNDEFINED) {
        JsValue text;
        js_to_string(vm, value, &text);
        js_array_put(vm, &roots[1], &text, 2 * i + 1);
      }
    }
  /* no script code ran since the gathering unless it was a conversion,
   * which cannot change the holder; the array itself may have changed, so
   * the values come from the holder */
  SortItem *items = (SortItem *)js_sys_alloc(vm, 2 * (size_t)count * sizeof(SortItem));
  SortItem *scratch = items + count;
  for (uint32_t i = 0; i < count; ++i) {
    items[i].value = *js_array_get(vm, &roots[1], 2 * i);
    JsValue *key = js_array_get(vm, &roots[1], 2 * i + 1);
    items[i].key = key ? *key : js_undefined();
  }
  Sorter sorter = {vm, compare, items, scratch, count};
  int sorted = js_vm_protect(vm, sort_body, &sorter);
  /* a comparison may have changed the array: only a table of the same
   * element count takes the order back */
  if (sorted && element_count(self->u.array) == count)
    scatter(vm, self->u.array, items);
  js_sys_free(items);
  vm->sp = saved_top;
  if (!sorted)
    js_vm_raise(vm);
}

/* ---- routines ----------------------------------------------------------- */

/* Row routines: `data` points at the array value (every row but length,
 * which the class object answers too, is for arrays only). */
#define ARRAY_ROW(routine, body)                                                           \
  static int routine(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args, \
                     int32_t)                                                               \
  {                                                                                         \
    const JsValue *self = (const JsValue *)data;                                            \
    (void)vm, (void)args;                                                                   \
    body;                                                                                   \
    return 1;                                                                               \
  }

ARRAY_ROW(concat_row, concat(vm, self, args, result))
ARRAY_ROW(join_row, join(vm, self, args, result))
ARRAY_ROW(pop_row, pop(vm, self, result))
ARRAY_ROW(push_row, push(vm, self, args, result))
ARRAY_ROW(reverse_row, reverse(vm, self); *result = js_undefined())
ARRAY_ROW(shift_row, shift(vm, self, result))
ARRAY_ROW(slice_row, slice(vm, self, args, result))
ARRAY_ROW(splice_row, splice(vm, self, args, result))
ARRAY_ROW(sort_row, sort(vm, self, args, result))
ARRAY_ROW(unshift_row, unshift(vm, self, args, result))
/* the class object's toString is the "[object Array]" default */
ARRAY_ROW(to_string, join(vm, self, nullptr, result))

/* The class object's length is 1; writing it is accepted and ignored. */
static int get_length(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  if (js_is_class_object(data))
    *value = js_integer(1);
  else
    *value = js_integer((int32_t)((const JsValue *)data)->u.array->length);
  return 1;
}

static int set_length_row(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  if (js_is_class_object(data))
    return 1;
  JsArray *array = ((const JsValue *)data)->u.array;
  if (value->tag == VT_INTEGER)
    set_length(vm, array, (uint32_t)value->u.integer);
  else if (value->tag == VT_FLOAT && value->u.number >= 0)
    set_length(vm, array, (uint32_t)js_double_to_int32(value->u.number));
  return 1;
}

static const JsMember ARRAY_MEMBERS[] = {
  JS_INSTANCE_METHOD("concat", concat_row, 0),
  JS_INSTANCE_METHOD("join", join_row, 0),
  JS_INSTANCE_METHOD("pop", pop_row, 0),
  JS_INSTANCE_METHOD("push", push_row, 0),
  JS_INSTANCE_METHOD("reverse", reverse_row, 0),
  JS_INSTANCE_METHOD("shift", shift_row, 0),
  JS_INSTANCE_METHOD("slice", slice_row, 0),
  JS_INSTANCE_METHOD("splice", splice_row, 0),
  JS_INSTANCE_METHOD("sort", sort_row, 0),
  JS_INSTANCE_METHOD("unshift", unshift_row, 0),
  JS_PROPERTY("length", get_length, set_length_row, 0, 0),
  JS_METHOD("toString", to_string, 0),
};

static const JsClassDefinition ARRAY_CLASS = {
  "Array", JS_CLASS_NAME_TEXT, JS_TAG(VT_ARRAY), JS_MEMBERS(ARRAY_MEMBERS), call, construct,
  nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_array(JsVM *vm)
{
  js_define_class(vm, &ARRAY_CLASS);
}
