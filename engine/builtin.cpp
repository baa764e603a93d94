/*
 * Creates built-in class descriptors and instances in the engine heap, binds class objects and
 * global functions to globals, and supplies the text helpers that class routines share. A
 * descriptor from js_new_builtin_info becomes a class object when js_bind_instance wraps it with
 * null data, and js_register_class stores that object in the global table. An instance with data
 * gets its own property table whose __proto__ points at the descriptor's prototype table. Both
 * kinds of block carry finalizers, which release the class context or the instance data when they
 * are swept.
 */
#include "engine/builtin.h"

#include <string.h>

static void finalize_builtin_info(void *block)
{
  JsBuiltinInfo *info = (JsBuiltinInfo *)block;
  // The context is released only when both it and its free routine are set, so a descriptor
  // without a context frees nothing.
  if (info->context && info->context_free)
    info->context_free(info->context);
}

/* The class object carries no data and is never destroyed as an instance.
 * The sweep clears the finalized bit before calling, so this runs once. */
static void finalize_instance(void *block)
{
  JsInstance *instance = (JsInstance *)block;
  // Null data marks the class object, so it never reaches the destructor; a missing descriptor or
  // destructor also skips the call.
  if (instance->data && instance->info && instance->info->destructor)
    instance->info->destructor(instance->info, instance->data);
}

JsBuiltinInfo *js_new_builtin_info(JsVM *vm)
{
  JsBuiltinInfo *info = (JsBuiltinInfo *)js_alloc_finalized(vm, sizeof(JsBuiltinInfo));
  info->finalizer = finalize_builtin_info;
  /* allocation never collects, so the fresh descriptor cannot be swept
   * while its table is made */
  info->prototype = js_new_table(vm);
  JsValue null_value = js_null();
  js_table_set(vm, info->prototype, vm->sym_proto, &null_value);
  return info;
}

JsInstance *js_bind_instance(JsVM *vm, JsValue *target, JsBuiltinInfo *info, void *data)
{
  JsPropertyTable *own = nullptr;
  if (data) {
    own = js_new_table(vm);
    JsValue proto = js_object(info->prototype);
    js_table_set(vm, own, vm->sym_proto, &proto);
  }
  JsInstance *instance = (JsInstance *)js_alloc_finalized(vm, sizeof(JsInstance));
  instance->finalizer = finalize_instance;
  instance->info = info;
  instance->data = data;
  instance->properties = own;
  // Zero-initialised so every byte besides the tag and the instance pointer is zero.
  JsValue value = {};
  value.tag = VT_BUILTIN;
  value.u.instance = instance;
  *target = value;
  return instance;
}

void js_register_class(JsVM *vm, const char *name, JsBuiltinInfo *info)
{
  JsSymbol symbol = js_intern_cstring(vm, name);
  JsValue value;
  js_bind_instance(vm, &value, info, nullptr);
  /* interned first: the global table may move while the name is added */
  *js_global(vm, symbol) = value;
}

JsBuiltinInfo *js_register_function(JsVM *vm, const char *name, JsCallRoutine call)
{
  JsBuiltinInfo *info = js_new_builtin_info(vm);
  info->call = call;
  js_register_class(vm, name, info);
  return info;
}

int js_is_instance_of(JsVM *vm, const JsValue *value, const char *class_name)
{
  if (value->tag != VT_BUILTIN)
    return 0;
  // Found rather than interned, so an unknown class name answers 0 without adding a symbol.
  int64_t symbol = js_find_symbol(vm, class_name, (uint32_t)strlen(class_name));
  if (symbol < 0)
    return 0;
  const JsValue *class_value = js_global(vm, (JsSymbol)symbol);
  return class_value->tag == VT_BUILTIN && class_value->u.instance->info &&
         class_value->u.instance->info == value->u.instance->info;
}

void js_get_global(JsVM *vm, const char *name, JsValue *out)
{
  JsSymbol symbol = js_intern_cstring(vm, name);
  *out = *js_global(vm, symbol);
}

void js_object_text(JsVM *vm, JsValue *result, const char *class_name)
{
  char text[128];
  size_t length = strlen(class_name);
  // The name is capped at 118 characters so that "[object ", the name and "]" fit: a 200-character
  // name gives 8 + 118 + 1 = 127 bytes, and no terminating NUL is written.
  if (length > sizeof text - 10)
    length = sizeof text - 10;
  memcpy(text, "[object ", 8);
  memcpy(text + 8, class_name, length);
  text[8 + length] = ']';
  js_make_string(vm, result, text, (uint32_t)(9 + length));
}

void js_class_object_text(JsVM *vm, JsValue *result)
{
  static const char text[] = "[type Function]";
  // sizeof text - 1 leaves out the terminating NUL, giving 15 characters.
  js_wrap_string(vm, result, text, sizeof text - 1);
}
