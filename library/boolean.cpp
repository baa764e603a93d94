/*
 * Registers the Boolean class. Calling it and constructing it both go through make_boolean, so
 * each gives a plain boolean made from the first argument, and the instance members read that
 * boolean back.
 */
#include "library/boolean.h"

#include "engine/builtin.h"

/* No wrapper objects: Boolean(x) and new Boolean(x) both give a plain
 * boolean. */
static void make_boolean(JsValue *result, JsValue *args)
{
  // A missing argument gives false.
  JsValue *argument = js_argument(args, 1);
  *result = js_boolean(argument ? js_to_boolean(argument) : 0);
}

static void call(JsVM *, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  make_boolean(result, args);
}

static void construct(JsVM *, JsBuiltinInfo *, JsValue *args, JsValue *result)
{
  make_boolean(result, args);
}

static int to_string(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *, int32_t)
{
  // data is read as a JsValue holding the boolean, and its flag picks the text.
  js_make_cstring(vm, result, ((const JsValue *)data)->u.boolean ? "true" : "false");
  return 1;
}

static const JsMember BOOLEAN_MEMBERS[] = {
  JS_METHOD("toString", to_string, 0),
  JS_METHOD("valueOf", js_member_value, 0),
};

static const JsClassDefinition BOOLEAN_CLASS = {
  "Boolean", JS_CLASS_TYPE_TEXT | JS_CLASS_GLOBAL_VALUE, JS_TAG(VT_BOOLEAN),
  JS_MEMBERS(BOOLEAN_MEMBERS), call, construct, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
  nullptr,
};

void js_register_boolean(JsVM *vm)
{
  js_define_class(vm, &BOOLEAN_CLASS);
}
