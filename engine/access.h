#ifndef VOSCA_ENGINE_ACCESS_H
#define VOSCA_ENGINE_ACCESS_H

#include "engine/value.h"

/* Property and element access by the rules of the machine: built-in
 * instances ask their class's property routine first, values of other tags
 * go through the class that serves their tag, objects are their own tables.
 * Callers keep `target` reachable (on the stack) and vm->sp current, since
 * class routines may run script code. */

/* The class serving a value: the descriptor of a built-in instance, else
 * the class-by-tag entry (null when none). */
JsBuiltinInfo *js_class_of(JsVM *vm, const JsValue *value);

/* The own table of a string, array or function, made on first need with a
 * __proto__ slot holding the prototype table of the class of its tag. Null
 * for other tags. */
JsPropertyTable *js_own_table(JsVM *vm, const JsValue *value);

/* Get property: 1 and *out when found, else 0 and undefined. */
int js_get_property(JsVM *vm, const JsValue *target, JsSymbol name, JsValue *out);
/* Store property (o.n = v), with the machine's warnings. */
void js_store_property(JsVM *vm, const JsValue *target, JsSymbol name, const JsValue *value);
/* Set existing property: 1 when the target accepted the value. */
int js_set_existing_property(JsVM *vm, const JsValue *target, JsSymbol name,
                             const JsValue *value);

/* What a method lookup found. */
enum JsMethodFound {
  JS_METHOD_UNKNOWN,   /* nothing answers the name */
  JS_METHOD_ANSWERED,  /* a class's method routine handled the call */
  JS_METHOD_FUNCTION   /* a script function to call with the target as `this` */
};

/* What an entry point does when nothing answers, and the rules it looks
 * by. call_method and a call from the host take a property of an object
 * that is not a function as no method and search a built-in instance's own
 * table (or its class's prototype table) after its class; a `with` entry of
 * jsr_w asks the object's class then, and never searches a built-in
 * instance's table. */
enum JsMethodMiss {
  JS_METHOD_MISS_WARNS,   /* call_method: the warning; the call gives undefined */
  JS_METHOD_MISS_RAISES,  /* a call from the host: the same text as an error */
  JS_METHOD_MISS_PASSES   /* a `with` entry: silently on to the next one */
};

/* Looks up method `name` of `target` for a call whose argument vector
 * starts at `args` (the count slot). Asking a class's method routine is
 * part of the lookup: it answers with its value in *result. A script
 * function found goes to *function. Returns a JsMethodFound. A routine
 * serving a value of another tag than VT_BUILTIN gets `target` itself as
 * its data, so it must not point into memory the call may move. */
int js_find_method(JsVM *vm, JsValue *target, JsSymbol name, JsValue *args, JsValue *result,
                   JsValue *function, int miss);

/* load_array: *object_slot becomes object_slot[key]. */
void js_load_element(JsVM *vm, JsValue *object_slot, const JsValue *key);
/* store_array: object[key] = value. */
void js_store_element(JsVM *vm, const JsValue *value, const JsValue *object, const JsValue *key);
/* delete_array on object and key; the caller replaces the object's slot. */
void js_delete_element(JsVM *vm, const JsValue *object, const JsValue *key);
/* nth: collection slot and index slot become item and found. */
void js_nth_item(JsVM *vm, JsValue *collection_slot, JsValue *index_slot);

#endif
