/*
 * Implements the narrow value accessors by reading and writing the engine's JsValue record
 * directly. Compile-time checks tie the opaque storage and every kind number to the record and its
 * tags. Readers return a zero payload when the tag differs, and setters overwrite the whole
 * record.
 */
#include "engine/value_kinds.h"

#include <math.h>

#include "engine/heap.h"
#include "engine/value.h"

// js_value_in casts the storage bytes to a record, so the size and alignment must match.
static_assert(sizeof(JsValueStorage) == sizeof(JsValue), "storage holds one value");
static_assert(alignof(JsValueStorage) >= alignof(JsValue), "storage is aligned as a value");
// js_value_kind returns the raw tag, so each kind must equal its tag.
#define SAME_NUMBER(kind, tag) static_assert((int)kind == (int)tag, #kind " is " #tag)
SAME_NUMBER(JS_KIND_UNDEFINED, VT_UNDEFINED);
SAME_NUMBER(JS_KIND_NULL, VT_NULL);
SAME_NUMBER(JS_KIND_BOOLEAN, VT_BOOLEAN);
SAME_NUMBER(JS_KIND_INTEGER, VT_INTEGER);
SAME_NUMBER(JS_KIND_STRING, VT_STRING);
SAME_NUMBER(JS_KIND_FLOAT, VT_FLOAT);
SAME_NUMBER(JS_KIND_ARRAY, VT_ARRAY);
SAME_NUMBER(JS_KIND_OBJECT, VT_OBJECT);
SAME_NUMBER(JS_KIND_SYMBOL, VT_SYMBOL);
SAME_NUMBER(JS_KIND_BUILTIN, VT_BUILTIN);
SAME_NUMBER(JS_KIND_FUNCTION, VT_FUNCTION);
SAME_NUMBER(JS_KIND_NAN, VT_NAN);

int32_t js_value_kind(const JsValue *value) { return value->tag; }

int32_t js_value_integer(const JsValue *value)
{
  return value->tag == VT_INTEGER ? value->u.integer : 0;
}

int js_value_boolean(const JsValue *value)
{
  // Any non-zero payload reads as 1.
  return value->tag == VT_BOOLEAN ? value->u.boolean != 0 : 0;
}

double js_value_float(const JsValue *value)
{
  return value->tag == VT_FLOAT ? value->u.number : 0.0;
}

const char *js_value_bytes(const JsValue *value, uint32_t *length)
{
  // Every non-string gives a null pointer with length 0.
  if (value->tag != VT_STRING) {
    *length = 0;
    return nullptr;
  }
  *length = value->u.string->length;
  return value->u.string->bytes;
}

void js_set_undefined(JsValue *value) { *value = js_undefined(); }
void js_set_null(JsValue *value) { *value = js_null(); }
void js_set_boolean(JsValue *value, int boolean) { *value = js_boolean(boolean); }
void js_set_integer(JsValue *value, int32_t integer) { *value = js_integer(integer); }

// NaN has a tag of its own, so an IEEE NaN is never stored as VT_FLOAT.
void js_set_float(JsValue *value, double number)
{
  *value = isnan(number) ? js_nan() : js_float(number);
}

void js_set_string(JsVM *vm, JsValue *value, const char *bytes, uint32_t length)
{
  js_make_string(vm, value, bytes, length);
}
