/*
 * Turns a static class definition into a descriptor whose method and property routines find names
 * through a per-class map from symbol id to member row. new_context interns every member name and
 * then allocates one zeroed block holding the ClassContext record, the row map and the class
 * state. js_define_class hands that block to the descriptor with free_class_context as its free
 * routine, and that routine pointer is also how context_of recognises descriptors built here. At
 * run time dispatch_method and dispatch_property subtract the lowest id, check the offset against
 * the span and index the map, asking the definition's fallback routines when no row answers.
 */
#include "engine/class.h"

#include <string.h>

#include "engine/builtin.h"

/* The class context of a descriptor the builder made: the definition, the
 * map from symbol id to row (ids first .. first + span - 1; entry 0 means no
 * row, n means row n - 1) and the class state. One block of system memory:
 * this record, the map, then the state. */
struct ClassContext {
  const JsClassDefinition *definition;
  JsSymbol first;
  uint32_t span;
  void *state;
  uint16_t *rows;
};

static void free_class_context(void *block)
{
  ClassContext *context = (ClassContext *)block;
  // The state lives inside the same block, so it is released before the block itself.
  if (context->state && context->definition->state_free)
    context->definition->state_free(context->state);
  js_sys_free(context);
}

static ClassContext *context_of(const JsBuiltinInfo *info)
{
  // Descriptors are recognised by their free routine; for any other descriptor the result is null,
  // and so are js_class_definition and js_class_state.
  return info->context_free == free_class_context ? (ClassContext *)info->context : nullptr;
}

const JsClassDefinition *js_class_definition(const JsBuiltinInfo *info)
{
  ClassContext *context = context_of(info);
  return context ? context->definition : nullptr;
}

void *js_class_state(const JsBuiltinInfo *info)
{
  ClassContext *context = context_of(info);
  return context ? context->state : nullptr;
}

static const JsMember *find_row(const ClassContext *context, JsSymbol name)
{
  // Unsigned subtraction makes a name below first wrap around and fail the same check: with first
  // 40 and span 10, name 45 gives offset 5, while name 38 gives 4294967294 and is rejected.
  uint32_t offset = name - context->first;
  if (offset >= context->span)
    return nullptr;
  uint32_t row = context->rows[offset];
  return row ? &context->definition->members[row - 1] : nullptr;
}

static int dispatch_method(JsVM *vm, JsBuiltinInfo *info, void *data, JsSymbol name,
                           JsValue *result, JsValue *args)
{
  const ClassContext *context = (const ClassContext *)info->context;
  const JsClassDefinition *definition = context->definition;
  if (js_is_class_object(data)) {
    // The class-object conventions are checked before the rows, so they override a toString or
    // valueOf row; with both text flags set, TYPE_TEXT wins.
    if (name == vm->sym_to_string && (definition->flags & JS_CLASS_TYPE_TEXT)) {
      js_class_object_text(vm, result);
      return 1;
    }
    if (name == vm->sym_to_string && (definition->flags & JS_CLASS_NAME_TEXT)) {
      js_object_text(vm, result, definition->name);
      return 1;
    }
    if (name == vm->sym_value_of && (definition->flags & JS_CLASS_GLOBAL_VALUE)) {
      js_get_global(vm, definition->name, result);
      return 1;
    }
  }
  const JsMember *row = find_row(context, name);
  // A method row that the class object must not answer returns 0 without asking the fallback; a
  // row without a method, such as a property row of the same name, falls through to it.
  if (row && row->method)
    return (js_is_class_object(data) && (row->flags & JS_MEMBER_INSTANCE))
               ? 0
               : row->method(vm, info, data, result, args, row->magic);
  return definition->method_fallback
             ? definition->method_fallback(vm, info, data, name, result, args)
             : 0;
}

static int is_property_row(const JsMember *row)
{
  // A row can be both a method and a property; IGNORE_WRITE alone makes it a property row that
  // answers writes only.
  return row->get || row->set || (row->flags & JS_MEMBER_IGNORE_WRITE);
}

static int dispatch_property(JsVM *vm, JsBuiltinInfo *info, void *data, JsSymbol name, int set,
                             JsValue *value)
{
  const ClassContext *context = (const ClassContext *)info->context;
  const JsMember *row = find_row(context, name);
  if (row && is_property_row(row)) {
    if (js_is_class_object(data) && (row->flags & JS_MEMBER_INSTANCE))
      return 0;
    if (!set)
      return row->get ? row->get(vm, info, data, value, row->magic) : 0;
    if (row->set)
      return row->set(vm, info, data, value, row->magic);
    // A write to a row without a setter answers 1, and is dropped, only with IGNORE_WRITE;
    // otherwise it answers 0 and the property tables take it.
    return (row->flags & JS_MEMBER_IGNORE_WRITE) != 0;
  }
  const JsClassDefinition *definition = context->definition;
  return definition->property_fallback
             ? definition->property_fallback(vm, info, data, name, set, value)
             : 0;
}

static void construct_on_call(JsVM *vm, JsBuiltinInfo *info, void *, JsValue *result,
                              JsValue *args)
{
  info->constructor(vm, info, args, result);
}

int js_member_object_text(JsVM *vm, JsBuiltinInfo *info, void *, JsValue *result, JsValue *,
                          int32_t)
{
  // Expects a descriptor built by js_define_class, as the descriptors that dispatch rows are.
  js_object_text(vm, result, js_class_definition(info)->name);
  return 1;
}

int js_member_value(JsVM *, JsBuiltinInfo *, void *data, JsValue *result, JsValue *, int32_t)
{
  *result = *(const JsValue *)data;
  return 1;
}

/* The context: every name interned first (an intern that fails leaks
 * nothing), then one block for the record, the map and the state. */
static ClassContext *new_context(JsVM *vm, const JsClassDefinition *definition)
{
  uint32_t count = definition->member_count;
  JsSymbol low = 0, high = 0;
  // Example: ids 12, 7 and 20 give low 7, high 20 and a span of 14 map entries; with no members
  // the span is 0 and every name is rejected.
  for (uint32_t i = 0; i < count; ++i) {
    JsSymbol id = js_intern_cstring(vm, definition->members[i].name);
    if (i == 0 || id < low)
      low = id;
    if (i == 0 || id > high)
      high = id;
  }
  uint32_t span = count ? high - low + 1 : 0;
  // Both sizes are rounded up to 16 bytes so the state starts 16-aligned from the block start: 14
  // entries take 28 bytes, rounded to 32.
  size_t map_bytes = ((size_t)span * sizeof(uint16_t) + 15) & ~(size_t)15;
  size_t header = (sizeof(ClassContext) + 15) & ~(size_t)15;
  // A zeroed block makes every map entry start as 0 (no row) and hands the state over zeroed, as
  // the definition promises.
  char *block = (char *)js_sys_zalloc(vm, header + map_bytes + definition->state_size);
  ClassContext *context = (ClassContext *)block;
  context->definition = definition;
  context->first = low;
  context->span = span;
  context->rows = (uint16_t *)(block + header);
  // With a state_size of 0, state_init receives null.
  context->state = definition->state_size ? block + header + map_bytes : nullptr;
  /* ids were interned above, so finding them cannot fail; a name given
   * twice keeps its first row */
  for (uint32_t i = 0; i < count; ++i) {
    const char *name = definition->members[i].name;
    JsSymbol id = (JsSymbol)js_find_symbol(vm, name, (uint32_t)strlen(name));
    if (!context->rows[id - low])
      context->rows[id - low] = (uint16_t)(i + 1);
  }
  return context;
}

static int has_property_rows(const JsClassDefinition *definition)
{
  for (uint32_t i = 0; i < definition->member_count; ++i)
    if (is_property_row(&definition->members[i]))
      return 1;
  return 0;
}

static int has_method_rows(const JsClassDefinition *definition)
{
  for (uint32_t i = 0; i < definition->member_count; ++i)
    if (definition->members[i].method)
      return 1;
  return 0;
}

JsBuiltinInfo *js_define_class(JsVM *vm, const JsClassDefinition *definition)
{
  /* allocation never collects: the fresh descriptor stays while its context
   * is made, and owns the context from then on */
  JsBuiltinInfo *info = js_new_builtin_info(vm);
  ClassContext *context = new_context(vm, definition);
  info->context = context;
  info->context_free = free_class_context;
  if (definition->state_init)
    definition->state_init(vm, context->state);

  uint32_t flags = definition->flags;
  // An explicit call routine wins over JS_CLASS_CALL_CONSTRUCTS, and construct_on_call is
  // installed only when a constructor exists for it to call.
  info->call = definition->call;
  if (!info->call && (flags & JS_CLASS_CALL_CONSTRUCTS) && definition->constructor)
    info->call = construct_on_call;
  info->constructor = definition->constructor;
  info->destructor = definition->destructor;
  info->mark = definition->mark;
  // The routines are installed only when something can answer; otherwise they keep the zero of the
  // fresh descriptor.
  if (has_method_rows(definition) || definition->method_fallback ||
      (flags & (JS_CLASS_TYPE_TEXT | JS_CLASS_NAME_TEXT | JS_CLASS_GLOBAL_VALUE)))
    info->method = dispatch_method;
  if (has_property_rows(definition) || definition->property_fallback ||
      (flags & JS_CLASS_PROPERTY_TABLES))
    info->property = dispatch_property;

  // Each tag bit set makes this descriptor the class-by-tag entry for that tag, replacing any
  // class entered earlier.
  for (int tag = 0; tag < JS_CLASS_TAGS; ++tag)
    if (definition->tags & JS_TAG(tag))
      vm->classes[tag] = info;
  // Bound last, after every routine is set; with a null name the class is reached only through the
  // tag table and the returned pointer.
  if (definition->name)
    js_register_class(vm, definition->name, info);
  return info;
}

void js_define_functions(JsVM *vm, const JsGlobalFunction *functions, uint32_t count)
{
  // Bound in table order, so a later entry with the same name rebinds the global.
  for (uint32_t i = 0; i < count; ++i)
    js_register_function(vm, functions[i].name, functions[i].call);
}
