#include "library/object.h"

#include "engine/builtin.h"

/* A new empty object: its table links to the Object prototype. */
static void new_object(JsVM *vm, JsValue *result)
{
  JsPropertyTable *table = js_new_table(vm);
  JsBuiltinInfo *info = vm->classes[VT_OBJECT];
  JsValue proto = info ? js_object(info->prototype) : js_null();
  js_table_set(vm, table, vm->sym_proto, &proto);
  *result = js_object(table);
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

static int method(JsVM *vm, JsBuiltinInfo *, void *data, JsSymbol name, JsValue *result, JsValue *)
{
  if (name == vm->sym_to_source) {
    if (js_is_class_object(data))
      js_make_cstring(vm, result, "new Object()");
    else
      *result = js_undefined();
    return 1;
  }
  if (name == vm->sym_to_string) {
    if (js_is_class_object(data))
      js_class_object_text(vm, result);
    else
      js_object_text(vm, result, "Object");
    return 1;
  }
  if (name == vm->sym_value_of) {
    if (js_is_class_object(data))
      js_get_global(vm, "Object", result);
    else
      *result = *(const JsValue *)data;
    return 1;
  }
  return 0;
}

void js_register_object(JsVM *vm)
{
  JsBuiltinInfo *info = js_new_builtin_info(vm);
  info->call = call;
  info->constructor = construct;
  info->method = method;
  vm->classes[VT_OBJECT] = info;
  js_register_class(vm, "Object", info);
}
