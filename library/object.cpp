#include "library/object.h"

#include "engine/builtin.h"

/* A new empty object: a table without slots. No __proto__ link is needed:
 * the methods of plain objects come from this class through the class-by-tag
 * table, and a slot would show in for-in and take slot 0 from integer keys. */
static void new_object(JsVM *vm, JsValue *result)
{
  *result = js_object(js_new_table(vm));
}

static int is_nothing(const JsValue *value)
{
  return value->tag == VT_UNDEFINED || value->tag == VT_NULL;
}

static void call(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  JsValue *argument = js_argument(args, 1);
  int32_t n = js_argument_count(args);
  if (!argument || (n == 1 && is_nothing(argument)))
    new_object(vm, result);
  else
    js_to_object(vm, argument, result);
}

static void construct(JsVM *vm, JsBuiltinInfo *, JsValue *args, JsValue *result)
{
  JsValue *argument = js_argument(args, 1);
  if (!argument || is_nothing(argument))
    new_object(vm, result);
  else if (argument->tag == VT_OBJECT)
    *result = *argument;
  else
    js_to_object(vm, argument, result);
}

/* toSource: "new Object()" on the class object, undefined on objects. */
static int to_source(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *, int32_t)
{
  if (js_is_class_object(data))
    js_make_cstring(vm, result, "new Object()");
  else
    *result = js_undefined();
  return 1;
}

/* The class object's toString and valueOf are the core-class defaults. */
static const JsMember OBJECT_MEMBERS[] = {
  JS_METHOD("toSource", to_source, 0),
  JS_METHOD("toString", js_member_object_text, 0),
  JS_METHOD("valueOf", js_member_value, 0),
};

static const JsClassDefinition OBJECT_CLASS = {
  "Object", JS_CLASS_TYPE_TEXT | JS_CLASS_GLOBAL_VALUE, JS_TAG(VT_OBJECT),
  JS_MEMBERS(OBJECT_MEMBERS), call, construct, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
  nullptr,
};

void js_register_object(JsVM *vm)
{
  js_define_class(vm, &OBJECT_CLASS);
}
