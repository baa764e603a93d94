#ifndef VOSCA_ENGINE_TABLE_H
#define VOSCA_ENGINE_TABLE_H

#include "engine/value.h"

/* Property tables. Keys are symbol ids; the slot whose key is the
 * `__proto__` id (0) and whose value is an object links to the next table
 * of the lookup chain. Chain walks end at a revisited table, which counts as
 * not found, so a table that is its own prototype cannot hang a lookup. */

JsPropertyTable *js_new_table(JsVM *vm);

/* The value of `key` in the table or along its __proto__ chain, or null. */
JsValue *js_table_find(JsPropertyTable *table, JsSymbol key);
/* The value of `key` among the table's own slots, or null. */
JsValue *js_table_find_own(JsPropertyTable *table, JsSymbol key);
/* Reads through the chain; 1 when found, else *out is undefined and 0. */
int js_table_get(JsPropertyTable *table, JsSymbol key, JsValue *out);
/* Sets an own slot: an existing key keeps its slot, else the last deleted
 * slot is reused, else the table grows by one slot. */
void js_table_set(JsVM *vm, JsPropertyTable *table, JsSymbol key, const JsValue *value);
/* Deletes the first own slot with the key; 1 when one was deleted. */
int js_table_delete(JsVM *vm, JsPropertyTable *table, JsSymbol key);

/* Access by a value key: an integer addresses a slot by number (whatever its
 * name), a string names an own slot through the name index; the chain is
 * not followed. Other keys read as undefined and change nothing. */
int js_table_get_key(JsVM *vm, JsPropertyTable *table, const JsValue *key, JsValue *out);
void js_table_set_key(JsVM *vm, JsPropertyTable *table, const JsValue *key, const JsValue *value);
int js_table_delete_key(JsVM *vm, JsPropertyTable *table, const JsValue *key);

/* The n-th name of the name index (for-in order) as a new string in *out;
 * 0 and undefined when n is negative or past the end. */
int js_table_nth_name(JsVM *vm, JsPropertyTable *table, int32_t n, JsValue *out);

#endif
