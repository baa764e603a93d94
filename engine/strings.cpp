#include <string.h>

#include "engine/heap.h"

JsString *js_make_string(JsVM *vm, JsValue *target, const char *bytes, uint32_t length)
{
  JsString *string = (JsString *)js_alloc(vm, sizeof(JsString));
  /* the record is rooted in the target before the bytes are allocated */
  target->tag = VT_STRING;
  target->unused = 0;
  target->u.string = string;
  string->bytes = (char *)js_alloc_copy(vm, (size_t)length + 1, bytes, bytes ? length : 0);
  string->length = length;
  return string;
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
