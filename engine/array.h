#ifndef VOSCA_ENGINE_ARRAY_H
#define VOSCA_ENGINE_ARRAY_H

#include "engine/value.h"

/* Sparse arrays: holes cost nothing and read as undefined. */

/* *target becomes an empty array of the given length. */
JsArray *js_make_array(JsVM *vm, JsValue *target, uint32_t length);
/* The element at index, or null when it has no entry. */
JsValue *js_array_get(JsVM *vm, const JsValue *array, uint32_t index);
/* Stores a copy of value at index; the length becomes index + 1 when the
 * index is not below it. */
void js_array_put(JsVM *vm, const JsValue *array, const JsValue *value, uint32_t index);
/* Removes element index and moves every later element down one place, the
 * length shrinking by one; an index at or past the length does nothing. */
void js_array_delete(JsVM *vm, const JsValue *array, uint32_t index);

/* Chain heads of the array's element table: JS_ARRAY_CHAINS, fewer for a
 * short array, 0 before its first store. Walks over the chains in order
 * 0, 1, ... give the same order whatever the count. */
uint32_t js_array_chain_count(const JsArray *array);

/* Gives an entry its new index (1) or drops it (0). */
typedef int (*JsArrayRenumberRule)(uint32_t *index, const void *context);
/* Applies the rule to every entry and re-chains the survivors by their new
 * indexes; the length is the caller's. Dropped entries become garbage. */
void js_array_renumber(JsVM *vm, JsArray *array, JsArrayRenumberRule rule, const void *context);

/* The block of the array's direct index, or null; for the collector. */
const void *js_array_direct_block(const JsArray *array);
/* How many indexes from 0 up the direct index serves without walking a
 * chain (0 without one). */
uint32_t js_array_direct_count(const JsArray *array);

#endif
