#include "library/boolean.h"

#include "engine/builtin.h"

/* No wrapper objects: Boolean(x) and new Boolean(x) both give a plain
 * boolean. */
static void make_boolean(JsValue *result, JsValue *args)
{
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

static int method(JsVM *vm, JsBuiltinInfo *, void *data, JsSymbol name, JsValue *result, JsValue *)
{
  const JsValue *self = (const JsValue *)data;
  if (name == vm->sym_to_string) {
    if (js_is_class_object(data))
      js_class_object_text(vm, result);
    else if (self->u.boolean)
      js_make_cstring(vm, result, "true");
    else
      js_make_cstring(vm, result, "false");
    return 1;
  }
  if (name == vm->sym_value_of) {
    if (js_is_class_object(data))
      js_get_global(vm, "Boolean", result);
    else
      *result = *self;
    return 1;
  }
  return 0;
}

void js_register_boolean(JsVM *vm)
{
  JsBuiltinInfo *info = js_new_builtin_info(vm);
  info->call = call;
  info->constructor = construct;
  info->method = method;
  vm->classes[VT_BOOLEAN] = info;
  js_register_class(vm, "Boolean", info);
}
