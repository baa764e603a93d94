#include <string.h>

#include "engine/heap.h"
#include "engine/machine.h"
#include "engine/vm.h"

/* The record is rooted in the target before its bytes are allocated. A
 * fresh string is the only user of its block. */
static JsString *new_string(JsVM *vm, JsValue *target, uint32_t length)
{
  JsString *string = (JsString *)js_alloc(vm, sizeof(JsString));
  target->tag = VT_STRING;
  target->unused = 0;
  target->u.string = string;
  string->flags = JS_STRING_OWNS_TAIL;
  string->bytes = js_alloc_string_bytes(vm, length);
  string->length = length;
  return string;
}

JsString *js_make_string(JsVM *vm, JsValue *target, const char *bytes, uint32_t length)
{
  JsString *string = new_string(vm, target, length);
  if (bytes)
    memcpy(string->bytes, bytes, length);
  else
    memset(string->bytes, 0, length);
  return string;
}

/* When a owns the tail of its block and b fits behind it, b's bytes go
 * there (b may be a itself, or another string of the block: a string of
 * a's block is never longer than a, so the ranges never overlap) and the
 * result is a new record over the same block. Otherwise both are copied
 * into a new block, whose power-of-two size leaves room behind the result:
 * a chain of appends copies only when its block is full, as often as a
 * buffer grown by doubling. */
JsString *js_concat_strings(JsVM *vm, JsValue *target, JsString *a, const JsString *b)
{
  uint64_t length = (uint64_t)a->length + b->length;
  if (length > 0x1FFFFFFF)
    js_vm_raise_error(vm, "Out of memory");
  if ((a->flags & JS_STRING_OWNS_TAIL) && length + 1 <= js_block_size(a->bytes)) {
    JsString *string = (JsString *)js_alloc(vm, sizeof(JsString));
    char *bytes = a->bytes;
    memcpy(bytes + a->length, b->bytes, b->length);
    bytes[length] = 0;
    string->flags = JS_STRING_OWNS_TAIL | JS_STRING_SHARED;
    string->bytes = bytes;
    string->length = (uint32_t)length;
    a->flags = JS_STRING_SHARED | (b->length ? JS_STRING_UNTERMINATED : 0);
    target->tag = VT_STRING;
    target->unused = 0;
    target->u.string = string;
    return string;
  }
  JsString *string = new_string(vm, target, (uint32_t)length);
  memcpy(string->bytes, a->bytes, a->length);
  memcpy(string->bytes + a->length, b->bytes, b->length);
  return string;
}

void js_unshare_string(JsVM *vm, JsString *string)
{
  if (!(string->flags & JS_STRING_SHARED))
    return;
  char *bytes = js_alloc_string_bytes(vm, string->length);
  memcpy(bytes, string->bytes, string->length);
  string->bytes = bytes;
  string->flags = JS_STRING_OWNS_TAIL;
}

void js_terminate_string(JsVM *vm, JsString *string)
{
  if (string->flags & JS_STRING_UNTERMINATED)
    js_unshare_string(vm, string);
}

JsString *js_make_cstring(JsVM *vm, JsValue *target, const char *text)
{
  return js_make_string(vm, target, text, (uint32_t)strlen(text));
}

JsString *js_wrap_string(JsVM *vm, JsValue *target, const char *bytes, uint32_t length)
{
  JsString *string = (JsString *)js_alloc(vm, sizeof(JsString));
  string->flags = JS_STRING_STATIC;
  string->bytes = (char *)bytes;
  string->length = length;
  target->tag = VT_STRING;
  target->unused = 0;
  target->u.string = string;
  return string;
}

char *js_string_to_cstring(JsVM *vm, const JsValue *value)
{
  if (value->tag != VT_STRING)
    return js_sys_strndup(vm, "", 0);
  return js_sys_strndup(vm, value->u.string->bytes, value->u.string->length);
}

/* ---- rooted values and growing texts ------------------------------------ */

JsValue *js_push_roots(JsVM *vm, const JsValue *values, uint32_t n)
{
  return js_vm_push_vector(vm, &values[0], values + 1, n - 1);
}

void js_text_begin(JsVM *vm, JsTextBuilder *text, JsValue *rooted_slot, uint32_t step)
{
  text->slot = rooted_slot;
  text->length = 0;
  text->capacity = step;
  text->step = step;
  /* the block is the builder's until the end: nothing may append in place */
  js_make_string(vm, rooted_slot, nullptr, step)->flags = 0;
}

void js_text_append(JsVM *vm, JsTextBuilder *text, const char *bytes, uint32_t length)
{
  if (!length)
    return;
  if ((uint64_t)text->length + length > 0xFFFFFFF0u)
    js_vm_raise_error(vm, "Out of memory");
  JsString *string = text->slot->u.string;
  if (text->length + length > text->capacity) {
    uint32_t needed = text->length + length;
    uint64_t capacity = ((uint64_t)needed + text->step) / text->step * text->step;
    if (capacity > 0xFFFFFFF0u)
      capacity = needed;
    string->bytes = (char *)js_realloc(vm, string->bytes, (size_t)capacity + 1);
    text->capacity = (uint32_t)capacity;
  }
  memcpy(string->bytes + text->length, bytes, length);
  text->length += length;
}

void js_text_finish(JsTextBuilder *text)
{
  JsString *string = text->slot->u.string;
  string->bytes[text->length] = 0;
  string->length = text->length;
  string->flags = JS_STRING_OWNS_TAIL;
}
