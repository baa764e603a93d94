/*
 * Resolves property, method and element access on script values by their tag. Plain objects are
 * their own property tables. Built-in instances ask their class's property or method routine
 * first, then fall back to their own table or their class's prototype table. Strings, arrays and
 * functions use the class registered for their tag and an own table that is made on first need
 * with a __proto__ entry. Element access adds per-tag index rules: arrays take integers or
 * truncated floats, strings read and write single bytes, and instances of the class bound to the
 * global ActiveXObject answer through their Item method.
 */
#include "engine/access.h"

#include <math.h>
#include <string.h>

#include "engine/array.h"
#include "engine/heap.h"
#include "engine/symbols.h"
#include "engine/table.h"
#include "engine/vm.h"

// These formats go to js_vm_warn; the first two take the property's symbol name for %s.
static const char UNDEFINED_PROPERTY[] = "Warning: using undefined property \"%s\"";
static const char WRONG_TYPE[] = "Warning: can't set property \"%s\" with a wrong type";
static const char INVALID_INDEX[] = "Warning: invalid index for operator []";

// A built-in instance carries its own descriptor. Other tags in 0..JS_CLASS_TAGS-1 index
// vm->classes, whose entry may itself be null. Any other tag gives null.
JsBuiltinInfo *js_class_of(JsVM *vm, const JsValue *value)
{
  if (value->tag == VT_BUILTIN)
    return value->u.instance->info;
  if (value->tag >= 0 && value->tag < JS_CLASS_TAGS)
    return vm->classes[value->tag];
  return nullptr;
}

// This returns the address of the field, not the table, so callers can create the table in place
// or replace it wholesale. Plain objects and built-in instances get null here.
static JsPropertyTable **own_table_field(const JsValue *value)
{
  switch (value->tag) {
  case VT_STRING: return &value->u.string->properties;
  case VT_ARRAY: return &value->u.array->properties;
  case VT_FUNCTION: return &value->u.function->properties;
  default: return nullptr;
  }
}

JsPropertyTable *js_own_table(JsVM *vm, const JsValue *value)
{
  JsPropertyTable **field = own_table_field(value);
  if (!field)
    return nullptr;
  // Only the first call allocates. The new table's __proto__ is the tag's class prototype as an
  // object, or null when the tag has no class or the class has no prototype.
  if (!*field) {
    JsPropertyTable *table = js_new_table(vm);
    JsBuiltinInfo *info = vm->classes[value->tag];
    JsValue proto = info && info->prototype ? js_object(info->prototype) : js_null();
    js_table_set(vm, table, vm->sym_proto, &proto);
    *field = table;
  }
  return *field;
}

/* The table a built-in instance keeps its properties in: its own, or for
 * the class object (no own table) the class's prototype table. */
static JsPropertyTable **instance_table_field(JsInstance *instance)
{
  // An instance without a table of its own resolves to its class's prototype field. Stores through
  // it therefore land in that shared prototype table, and they create that table when it is still
  // null.
  if (instance->properties || !instance->info)
    return &instance->properties;
  return &instance->info->prototype;
}

/* The table a method call searches after the class: a built-in instance's
 * own table (or its class's prototype table), a string's, array's or
 * function's own table or else its class's prototype table. */
static JsPropertyTable *method_table(JsVM *vm, const JsValue *value)
{
  if (value->tag == VT_BUILTIN)
    return *instance_table_field(value->u.instance);
  JsPropertyTable **own = own_table_field(value);
  if (!own)
    return nullptr;
  // Once a string, array or function has an own table, the class prototype table is not searched
  // directly here.
  if (*own)
    return *own;
  JsBuiltinInfo *info = vm->classes[value->tag];
  return info ? info->prototype : nullptr;
}

static JsValue *find_function(JsPropertyTable *table, JsSymbol name)
{
  // A null table is tolerated, and a property that is not a function counts as absent.
  JsValue *found = table ? js_table_find(table, name) : nullptr;
  return found && found->tag == VT_FUNCTION ? found : nullptr;
}

static int unknown_method(JsVM *vm, JsSymbol name, int miss)
{
  static const char UNKNOWN_METHOD[] = "Warning: unknown method \"%s\"";
  // In every mode the function still returns JS_METHOD_UNKNOWN to a caller that carries on.
  if (miss == JS_METHOD_MISS_RAISES)
    js_vm_raise_error(vm, UNKNOWN_METHOD, js_symbol_name(vm, name));
  if (miss == JS_METHOD_MISS_WARNS)
    js_vm_warn(vm, UNKNOWN_METHOD, js_symbol_name(vm, name));
  return JS_METHOD_UNKNOWN;
}

int js_find_method(JsVM *vm, JsValue *target, JsSymbol name, JsValue *args, JsValue *result,
                   JsValue *function, int miss)
{
  int with_entry = miss == JS_METHOD_MISS_PASSES;
  // On a plain object, a function property wins outright. A non-function property ends the lookup
  // as unknown, except for a `with` entry, which goes on to ask the class.
  if (target->tag == VT_OBJECT) {
    JsValue *property = js_table_find(target->u.object, name);
    if (property && property->tag == VT_FUNCTION) {
      *function = *property;
      return JS_METHOD_FUNCTION;
    }
    if (property && !with_entry)
      return unknown_method(vm, name, miss);
  }
  JsBuiltinInfo *info = js_class_of(vm, target);
  if (!info)
    return unknown_method(vm, name, miss);
  if (info->method) {
    *result = js_undefined();
    void *data = target->tag == VT_BUILTIN ? target->u.instance->data : (void *)target;
    if (info->method(vm, info, data, name, result, args))
      return JS_METHOD_ANSWERED;
  }
  // A `with` entry on a built-in instance skips the table search, so its scope sees only what the
  // class routine answers.
  if (!(with_entry && target->tag == VT_BUILTIN)) {
    JsValue *found = find_function(method_table(vm, target), name);
    if (found) {
      *function = *found;
      return JS_METHOD_FUNCTION;
    }
  }
  return unknown_method(vm, name, miss);
}

int js_get_property(JsVM *vm, const JsValue *target, JsSymbol name, JsValue *out)
{
  *out = js_undefined();
  if (target->tag == VT_OBJECT)
    return js_table_get(target->u.object, name, out);

  // A routine serving a non-built-in value receives the address of this local copy, not the
  // caller's slot.
  JsValue self = *target;
  JsBuiltinInfo *info = js_class_of(vm, &self);
  if (!info)
    return 0;
  if (self.tag == VT_BUILTIN) {
    JsInstance *instance = self.u.instance;
    // A built-in class without a property routine reports the name as missing without looking at
    // any table.
    if (!info->property)
      return 0;
    JsValue found = js_undefined();
    if (info->property(vm, info, instance->data, name, 0, &found)) {
      *out = found;
      return 1;
    }
    JsPropertyTable *table = *instance_table_field(instance);
    if (!table)
      return 0;
    // Reading __proto__ of an instance yields the table it resolves to (its own or the class
    // prototype) as an object.
    if (name == vm->sym_proto) {
      *out = js_object(table);
      return 1;
    }
    return js_table_get(table, name, out);
  }

  JsValue found = js_undefined();
  if (info->property && info->property(vm, info, &self, name, 0, &found)) {
    *out = found;
    return 1;
  }
  JsPropertyTable **own = own_table_field(&self);
  // Reading __proto__ of a string, array or function yields its own table, and creates that table
  // on first read. Values of other non-object tags report it as missing.
  if (name == vm->sym_proto) {
    if (!own)
      return 0;
    *out = js_object(js_own_table(vm, &self));
    return 1;
  }
  // The own table is searched only if it already exists, so this lookup never allocates.
  if (own && *own && js_table_get(*own, name, out))
    return 1;
  return info->prototype ? js_table_get(info->prototype, name, out) : 0;
}

void js_store_property(JsVM *vm, const JsValue *target, JsSymbol name, const JsValue *value)
{
  JsValue v = *value;
  if (target->tag == VT_OBJECT) {
    js_table_set(vm, target->u.object, name, &v);
    return;
  }
  JsValue self = *target;
  JsBuiltinInfo *info = js_class_of(vm, &self);
  if (!info) {
    js_vm_warn(vm, UNDEFINED_PROPERTY, js_symbol_name(vm, name));
    return;
  }
  if (self.tag == VT_BUILTIN) {
    JsInstance *instance = self.u.instance;
    // Without a property routine the store is dropped with a warning, even though the instance may
    // have a table.
    if (!info->property) {
      js_vm_warn(vm, UNDEFINED_PROPERTY, js_symbol_name(vm, name));
      return;
    }
    if (info->property(vm, info, instance->data, name, 1, &v))
      return;
    JsPropertyTable **field = instance_table_field(instance);
    // For an instance without its own table, this replaces its class's prototype table for every
    // instance that shares it.
    if (name == vm->sym_proto) {
      if (v.tag == VT_OBJECT)
        *field = v.u.object;
      else
        js_vm_warn(vm, WRONG_TYPE, js_symbol_name(vm, name));
      return;
    }
    if (!*field)
      *field = js_new_table(vm);
    js_table_set(vm, *field, name, &v);
    return;
  }
  if (info->property && info->property(vm, info, &self, name, 1, &v))
    return;
  JsPropertyTable **own = own_table_field(&self);
  // Tags with no own table, such as numbers, cannot take properties, so the store only warns.
  if (!own) {
    js_vm_warn(vm, UNDEFINED_PROPERTY, js_symbol_name(vm, name));
    return;
  }
  // Assigning an object replaces the whole own table with that object rather than setting an entry
  // in it.
  if (name == vm->sym_proto) {
    if (v.tag == VT_OBJECT)
      *own = v.u.object;
    else
      js_vm_warn(vm, WRONG_TYPE, js_symbol_name(vm, name));
    return;
  }
  js_table_set(vm, js_own_table(vm, &self), name, &v);
}

// Unlike js_store_property, this never creates a property or a table. It returns 0 whenever the
// name is not already present.
int js_set_existing_property(JsVM *vm, const JsValue *target, JsSymbol name,
                             const JsValue *value)
{
  JsValue v = *value;
  if (target->tag == VT_OBJECT) {
    if (!js_table_find(target->u.object, name))
      return 0;
    js_table_set(vm, target->u.object, name, &v);
    return 1;
  }
  JsValue self = *target;
  JsBuiltinInfo *info = js_class_of(vm, &self);
  if (!info)
    return 0;
  if (self.tag == VT_BUILTIN) {
    JsInstance *instance = self.u.instance;
    if (info->property && info->property(vm, info, instance->data, name, 1, &v))
      return 1;
    JsPropertyTable **field = instance_table_field(instance);
    // An object assigned to __proto__ is always accepted. A non-object value falls through to the
    // ordinary existing-name check.
    if (name == vm->sym_proto && v.tag == VT_OBJECT) {
      *field = v.u.object;
      return 1;
    }
    if (!*field || !js_table_find(*field, name))
      return 0;
    js_table_set(vm, *field, name, &v);
    return 1;
  }
  JsPropertyTable **own = own_table_field(&self);
  // Tags without an own table return 0 before their class's property routine is asked.
  if (!own)
    return 0;
  if (info->property && info->property(vm, info, &self, name, 1, &v))
    return 1;
  if (!*own || !js_table_find_own(*own, name))
    return 0;
  js_table_set(vm, *own, name, &v);
  return 1;
}

/* An array index from an integer or a truncated float; 0 when the key is
 * not a number or lies outside 0..2^32-2. */
static int array_index(const JsValue *key, uint32_t *index, int *is_number)
{
  double number;
  if (key->tag == VT_INTEGER)
    number = key->u.integer;
  else if (key->tag == VT_FLOAT)
    number = trunc(key->u.number);
  else {
    *is_number = 0;
    return 0;
  }
  *is_number = 1;
  // NaN fails this test. A float such as -0.5 truncates to -0.0, which passes as index 0. The
  // value 4294967295 itself is rejected.
  if (!(number >= 0 && number < 4294967295.0))
    return 0;
  *index = (uint32_t)number;
  return 1;
}

/* The class object bound to the global "ActiveXObject" answers element
 * access through its method "Item". */
static int is_automation_object(JsVM *vm, const JsInstance *instance)
{
  // The symbol is looked up without interning it, so a negative id means the name was never
  // interned and no such global can exist.
  int64_t id = js_find_symbol(vm, "ActiveXObject", 13);
  if (id < 0)
    return 0;
  const JsValue *global = js_global(vm, (JsSymbol)id);
  // The descriptors are compared, so any instance sharing the bound object's class qualifies, not
  // only that object.
  return global->tag == VT_BUILTIN && global->u.instance->info == instance->info;
}

void js_load_element(JsVM *vm, JsValue *object_slot, const JsValue *key)
{
  JsValue object = *object_slot;
  JsValue k = *key;
  switch (object.tag) {
  case VT_OBJECT:
    if (k.tag == VT_SYMBOL)
      js_table_get(object.u.object, k.u.symbol, object_slot);
    else
      js_table_get_key(vm, object.u.object, &k, object_slot);
    return;
  case VT_ARRAY: {
    uint32_t index = 0;
    int is_number;
    if (array_index(&k, &index, &is_number)) {
      JsValue *element = js_array_get(vm, &object, index);
      *object_slot = element && index < object.u.array->length ? *element : js_undefined();
      return;
    }
    *object_slot = js_undefined();
    // Only a key that is not a number warns. For example, a[-1] or a[5e9] gives undefined
    // silently, while a["x"] warns.
    if (!is_number)
      js_vm_warn(vm, INVALID_INDEX);
    return;
  }
  case VT_STRING: {
    const JsString *string = object.u.string;
    *object_slot = js_undefined();
    // The byte is read unsigned, so a byte 0xE9 gives 233, not -23.
    if (k.tag != VT_INTEGER)
      js_vm_warn(vm, INVALID_INDEX);
    else if (k.u.integer < 0 || (uint32_t)k.u.integer >= string->length)
      js_vm_warn(vm, "Warning: string index out of range");
    else
      *object_slot = js_integer((unsigned char)string->bytes[k.u.integer]);
    return;
  }
  case VT_BUILTIN: {
    JsInstance *instance = object.u.instance;
    JsBuiltinInfo *info = instance->info;
    if (info && info->method && is_automation_object(vm, instance)) {
      // The vector starts with its count slot (1), followed by the key as the single argument.
      JsValue args[2] = {js_integer(1), k};
      JsValue result = js_undefined();
      JsSymbol item = js_intern(vm, "Item", 4);
      if (!info->method(vm, info, instance->data, item, &result, args))
        result = js_undefined();
      *object_slot = result;
      return;
    }
    // Integer keys on other built-in instances give undefined silently. String keys become
    // property names.
    if (k.tag == VT_INTEGER) {
      *object_slot = js_undefined();
    } else if (k.tag == VT_STRING) {
      JsSymbol name = js_intern(vm, k.u.string->bytes, k.u.string->length);
      if (!info || !info->property) {
        *object_slot = js_undefined();
        js_vm_warn(vm, UNDEFINED_PROPERTY, js_symbol_name(vm, name));
        return;
      }
      /* the instance stays in its slot while a class routine runs */
      JsValue found;
      js_get_property(vm, &object, name, &found);
      *object_slot = found;
    } else {
      *object_slot = js_undefined();
      js_vm_warn(vm, INVALID_INDEX);
    }
    return;
  }
  // Values of any other tag index to undefined without a warning.
  default:
    *object_slot = js_undefined();
    return;
  }
}

static void store_into_string(JsVM *vm, const JsValue *value, JsString *string, const JsValue *key)
{
  if (key->tag != VT_INTEGER) {
    js_vm_warn(vm, INVALID_INDEX);
    return;
  }
  if (string->flags & JS_STRING_STATIC) {
    js_vm_warn(vm, "Warning: can't change a static string");
    return;
  }
  if (key->u.integer < 0) {
    js_vm_warn(vm, INVALID_INDEX);
    return;
  }
  // An integer keeps only its low byte (0x141 stores 0x41). A string stores its first byte, or 0
  // when it is empty.
  char byte;
  if (value->tag == VT_INTEGER)
    byte = (char)(value->u.integer & 0xFF);
  else if (value->tag == VT_STRING)
    byte = value->u.string->length ? value->u.string->bytes[0] : 0;
  else {
    js_vm_warn(vm, "Warning: can't store a non-charactor value to string");
    return;
  }
  uint32_t index = (uint32_t)key->u.integer;
  js_unshare_string(vm, string);
  // Writing past the end pads the gap with spaces and keeps a NUL after the last byte. For length
  // 3 and index 5, this allocates 7 bytes, sets bytes 3 and 4 to spaces and byte 6 to NUL, and the
  // length becomes 6.
  if (index >= string->length) {
    /* grow in place: every value sharing the record sees the new bytes */
    char *bytes = (char *)js_realloc(vm, string->bytes, (size_t)index + 2);
    memset(bytes + string->length, ' ', index - string->length);
    bytes[index + 1] = 0;
    string->bytes = bytes;
    string->length = index + 1;
  }
  string->bytes[index] = byte;
}

void js_store_element(JsVM *vm, const JsValue *value, const JsValue *object, const JsValue *key)
{
  JsValue v = *value;
  JsValue o = *object;
  JsValue k = *key;
  switch (o.tag) {
  case VT_OBJECT:
    if (k.tag == VT_SYMBOL)
      js_table_set(vm, o.u.object, k.u.symbol, &v);
    else
      js_table_set_key(vm, o.u.object, &k, &v);
    return;
  case VT_ARRAY: {
    uint32_t index = 0;
    int is_number;
    // Unlike a load, any key that is not a valid index warns here, negative numbers included.
    if (array_index(&k, &index, &is_number))
      js_array_put(vm, &o, &v, index);
    else
      js_vm_warn(vm, INVALID_INDEX);
    return;
  }
  case VT_STRING:
    store_into_string(vm, &v, o.u.string, &k);
    return;
  // A string key becomes a named property store. An integer key is ignored silently, and any other
  // key warns.
  case VT_BUILTIN:
    if (k.tag == VT_STRING)
      js_store_property(vm, &o, js_intern(vm, k.u.string->bytes, k.u.string->length), &v);
    else if (k.tag != VT_INTEGER)
      js_vm_warn(vm, INVALID_INDEX);
    return;
  default:
    return;
  }
}

// Deleting from an array moves every later element down one place and shortens the length by one.
// Any other key or tag is ignored.
void js_delete_element(JsVM *vm, const JsValue *object, const JsValue *key)
{
  if (object->tag == VT_OBJECT)
    js_table_delete_key(vm, object->u.object, key);
  else if (object->tag == VT_ARRAY && key->tag == VT_INTEGER && key->u.integer >= 0)
    js_array_delete(vm, object, (uint32_t)key->u.integer);
}

void js_nth_item(JsVM *vm, JsValue *collection_slot, JsValue *index_slot)
{
  JsValue c = *collection_slot;
  int found = 0;
  // A negative or non-integer index finds nothing. The collection slot then becomes undefined and
  // the index slot becomes false.
  if (index_slot->tag == VT_INTEGER && index_slot->u.integer >= 0) {
    uint32_t i = (uint32_t)index_slot->u.integer;
    if (c.tag == VT_STRING && i < c.u.string->length) {
      *collection_slot = js_integer((unsigned char)c.u.string->bytes[i]);
      found = 1;
    } else if (c.tag == VT_ARRAY && i < c.u.array->length) {
      // An array position below the length counts as found even when it is a hole, which yields
      // undefined.
      JsValue *element = js_array_get(vm, &c, i);
      *collection_slot = element ? *element : js_undefined();
      found = 1;
    } else if (c.tag == VT_OBJECT) {
      found = js_table_nth_name(vm, c.u.object, (int32_t)i, collection_slot);
    }
  }
  if (!found)
    *collection_slot = js_undefined();
  *index_slot = js_boolean(found);
}
