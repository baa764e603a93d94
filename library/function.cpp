#include "library/function.h"

#include <stdio.h>
#include <string.h>

#include "engine/builtin.h"

static void append(char *text, size_t *used, const char *bytes, size_t length)
{
  memcpy(text + *used, bytes, length);
  *used += length;
}

/* "function (" + the string parameters joined by ", " + ") {" + body + "}".
 * Non-string parameters are left out entirely: the separator is written
 * only between two string parameters, so a left-out parameter leaves no
 * empty place in the list. */
static char *function_text(JsVM *vm, JsValue *args)
{
  int32_t n = js_argument_count(args);
  size_t size = sizeof "function () {}";
  for (int32_t i = 1; i <= n; ++i)
    if (args[i].tag == VT_STRING)
      size += args[i].u.string->length + 2;
  char *text = (char *)js_sys_alloc(vm, size);
  size_t used = 0;
  append(text, &used, "function (", 10);
  int written = 0;
  for (int32_t i = 1; i < n; ++i) {
    if (args[i].tag != VT_STRING)
      continue;
    if (written)
      append(text, &used, ", ", 2);
    append(text, &used, args[i].u.string->bytes, args[i].u.string->length);
    written = 1;
  }
  append(text, &used, ") {", 3);
  if (n >= 1 && args[n].tag == VT_STRING)
    append(text, &used, args[n].u.string->bytes, args[n].u.string->length);
  append(text, &used, "}", 1);
  text[used] = 0;
  return text;
}

/* The unit's anonymous function is numbered from the counter as it was
 * before the evaluation. */
static void construct(JsVM *vm, JsBuiltinInfo *, JsValue *args, JsValue *result)
{
  char *text = function_text(vm, args);
  uint32_t first_anonymous = vm->anonymous_count;
  int ok = js_eval_unit(vm, text);
  js_sys_free(text);
  *result = js_null();
  if (!ok)
    return;
  char name[32];
  snprintf(name, sizeof name, "@F_%u", first_anonymous);
  JsValue function;
  js_get_global(vm, name, &function);
  if (function.tag == VT_FUNCTION)
    *result = function;
}

/* toString answers "[object Function]" on the class object too. */
static const JsMember FUNCTION_MEMBERS[] = {
  JS_METHOD("toString", js_member_object_text, 0),
  JS_METHOD("valueOf", js_member_value, 0),
};

/* A value stored on the class object goes to the prototype table, which
 * every function reads through. */
static const JsClassDefinition FUNCTION_CLASS = {
  "Function", JS_CLASS_GLOBAL_VALUE | JS_CLASS_PROPERTY_TABLES, JS_TAG(VT_FUNCTION), JS_MEMBERS(FUNCTION_MEMBERS), nullptr,
  construct, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_function_class(JsVM *vm)
{
  js_define_class(vm, &FUNCTION_CLASS);
}
