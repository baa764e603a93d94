/* The class source of the automation bridge: ActiveXObject and Enumerator
 * as member tables, and the value helpers activex_ole.cpp uses. */
#include "host/activex.h"

#include <math.h>
#include <stdio.h>

#include "engine/builtin.h"
#include "host/registry.h"
#include "host/shell_operations.h"
#include "host/window.h"

/* Class state of ActiveXObject: the member cache, shared by every object
 * made in this machine. */
struct AutomationState {
  // Made by state_init and freed by state_free; the constructor and createControl both put their
  // new objects into it, so members found once are shared.
  AutomationCache *cache;
};

// Automation is started before the cache is made; a cache that cannot be made raises "Out of
// memory" in the machine.
static void state_init(JsVM *vm, void *state)
{
  js_automation_startup();
  AutomationCache *cache = js_automation_cache_create();
  if (!cache)
    js_vm_raise_error(vm, "Out of memory");
  ((AutomationState *)state)->cache = cache;
}

// Frees the cache that state_init made for this machine.
static void state_free(void *state)
{
  js_automation_cache_free(((AutomationState *)state)->cache);
}

/* Helpers for the OLE side. */

void js_automation_bind(JsVM *vm, JsValue *target, Automation *object)
{
  // The class info comes from the global ActiveXObject; when that global is not a builtin, the
  // object is released so its reference is not kept, and the target becomes undefined.
  JsValue class_object;
  js_get_global(vm, "ActiveXObject", &class_object);
  if (class_object.tag != VT_BUILTIN) {
    js_automation_release(object);
    *target = js_undefined();
    return;
  }
  js_bind_instance(vm, target, class_object.u.instance->info, object);
}

Automation *js_automation_of(JsVM *vm, const JsValue *value)
{
  // The instance check comes before the cast, so any other value gives null rather than foreign
  // instance data.
  if (!js_is_instance_of(vm, value, "ActiveXObject"))
    return nullptr;
  return (Automation *)value->u.instance->data;
}

JsValue *js_automation_argument(JsValue *args, int32_t i) { return js_argument(args, i); }

int32_t js_automation_argument_count(const JsValue *args) { return js_argument_count(args); }

// The value must already be an array: its tag is not checked here.
uint32_t js_automation_array_length(const JsValue *array) { return array->u.array->length; }

const JsValue *js_automation_array_element(JsVM *vm, const JsValue *array, uint32_t index)
{
  // An index at or past the length gives null without reading the array.
  return index < array->u.array->length ? js_array_get(vm, array, index) : nullptr;
}

void js_automation_make_array(JsVM *vm, JsValue *target, uint32_t length)
{
  js_make_array(vm, target, length);
}

void js_automation_array_put(JsVM *vm, JsValue *array, const JsValue *value, uint32_t index)
{
  js_array_put(vm, array, value, index);
}

// Integer and float results both become a double; any other tag after conversion gives NaN.
double js_automation_number(JsVM *vm, const JsValue *value)
{
  JsValue number;
  js_to_number(vm, value, &number);
  return number.tag == VT_INTEGER ? number.u.integer
         : number.tag == VT_FLOAT ? number.u.number
                                  : NAN;
}

void js_automation_text(JsVM *vm, const JsValue *value, JsValue *text)
{
  js_to_string(vm, value, text);
}

// *answer stays 1 when the handler is no function and becomes 0 before the call. The count passed
// is the argument count plus one because arguments are numbered from 1. A true boolean or a
// non-zero integer gives 1; a float, a string or a failed call gives 0.
void js_automation_call_handler(JsVM *vm, const JsValue *function, JsValue *args, int *answer)
{
  *answer = 1;
  if (function->tag != VT_FUNCTION)
    return;
  *answer = 0;
  if (js_vm_call_function(vm, nullptr, function, (uint32_t)js_argument_count(args) + 1, args)) {
    const JsValue *result = &vm->result;
    *answer = (result->tag == VT_BOOLEAN && result->u.boolean) ||
              (result->tag == VT_INTEGER && result->u.integer);
  }
}

void js_automation_error_text(JsVM *vm, const char *text)
{
  // The "%s" format keeps a '%' in the text from being read as a conversion, and snprintf cuts it
  // to the buffer.
  snprintf(vm->error, sizeof vm->error, "%s", text);
}

/* ActiveXObject. */

static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  // A missing or non-string first argument, or an object that cannot be made, leaves the result
  // null.
  JsValue *name = js_argument(args, 1);
  *result = js_null();
  if (!name || name->tag != VT_STRING)
    return;
  AutomationState *state = (AutomationState *)js_class_state(info);
  Automation *object = js_automation_create(vm, state->cache, name->u.string->bytes,
                                            name->u.string->length);
  if (object)
    js_bind_instance(vm, result, info, object);
}

// Releases the reference that construct or js_automation_bind handed to the instance.
static void destroy(JsBuiltinInfo *, void *data)
{
  js_automation_release((Automation *)data);
}

// Always reports the member as handled; the result is undefined when the object cannot tell its
// count.
static int type_info_count(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *,
                           int32_t)
{
  int32_t count;
  *result = js_automation_type_info_count(vm, (Automation *)data, &count) ? js_integer(count)
                                                                          : js_undefined();
  return 1;
}

/* Row magic: 1 registers, 0 unregisters. */
static int register_server(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args,
                           int32_t install)
{
  // A missing or non-string path gives false without loading anything.
  JsValue *path = js_argument(args, 1);
  *result = js_boolean(path && path->tag == VT_STRING &&
                       js_automation_register_server(vm, path->u.string->bytes,
                                                     path->u.string->length, install));
  return 1;
}

static int call_member(JsVM *vm, JsBuiltinInfo *, void *data, JsSymbol method, JsValue *result,
                       JsValue *args)
{
  // On the class object itself this returns 0, so the call is not handled here.
  if (js_is_class_object(data))
    return 0;
  return js_automation_invoke(vm, (Automation *)data, js_symbol_name(vm, method),
                              AUTOMATION_CALL, args, result);
}

/* A write to a name that is no member but an event binds the handler. */
static int access_member(JsVM *vm, JsBuiltinInfo *, void *data, JsSymbol property, int set,
                         JsValue *value)
{
  if (js_is_class_object(data))
    return 0;
  // Reads go straight to a get. A write tries a put first; because invoke returns 1 even when the
  // call fails, only a name with no member at all falls through to event binding.
  Automation *object = (Automation *)data;
  const char *name = js_symbol_name(vm, property);
  if (!set)
    return js_automation_invoke(vm, object, name, AUTOMATION_GET, nullptr, value);
  JsValue ignored;
  return js_automation_invoke(vm, object, name, AUTOMATION_PUT, value, &ignored) ||
         js_automation_bind_event(object, name, value);
}

// Reports whether property notification is on for this object.
static int get_notify(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  *value = js_boolean(js_automation_notifying((Automation *)data));
  return 1;
}

// Any script value is turned into a truth value before notification is switched.
static int set_notify(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  js_automation_set_notify(vm, (Automation *)data, js_to_boolean(value));
  return 1;
}

/* Row magic: 1 for OnPropertyWillChange. Writes while notification is off
 * are left to the property tables. */
static int set_notify_callback(JsVM *, JsBuiltinInfo *, void *data, JsValue *value,
                               int32_t will_change)
{
  // Returns the OLE side's answer, which is 0 while notification is off.
  return js_automation_set_notify_callback((Automation *)data, will_change, value);
}

// A null data pointer is skipped, so only objects that carry data are asked to mark their
// handlers.
static void mark(JsBuiltinInfo *, void *data)
{
  if (data)
    js_automation_mark((Automation *)data, js_mark_value);
}

// Some rows share one function and differ by magic: register is 1 and unregister 0,
// OnPropertyChanged is 0 and OnPropertyWillChange 1. Both callbacks have no getter.
static const JsMember ACTIVEX_MEMBERS[] = {
  JS_INSTANCE_METHOD("GetTypeInfoCount", type_info_count, 0),
  JS_PROPERTY("EnablePropertyNotify", get_notify, set_notify, 0, JS_MEMBER_INSTANCE),
  JS_PROPERTY("OnPropertyChanged", nullptr, set_notify_callback, 0, JS_MEMBER_INSTANCE),
  JS_PROPERTY("OnPropertyWillChange", nullptr, set_notify_callback, 1, JS_MEMBER_INSTANCE),
  JS_METHOD("register", register_server, 1),
  JS_METHOD("unregister", register_server, 0),
  JS_METHOD("toString", js_member_object_text, 0),
};

// The state size and hooks give each machine one AutomationState, made by state_init and freed by
// state_free.
static const JsClassDefinition ACTIVEX_CLASS = {
  "ActiveXObject", JS_CLASS_CALL_CONSTRUCTS, 0, JS_MEMBERS(ACTIVEX_MEMBERS),
  nullptr, construct, destroy, mark,
  call_member, access_member,
  sizeof(AutomationState), state_init, state_free,
};

void js_register_activex(JsVM *vm)
{
  js_define_class(vm, &ACTIVEX_CLASS);
}

/* Enumerator: a position counted by moveNext beside the underlying
 * enumerator, which only item advances. */
struct EnumeratorData {
  // Owned by the instance; destroy_enumerator releases it.
  IEnumVARIANT *enumerator;
  // Taken from the collection's object, so elements are wrapped through that object's cache.
  AutomationCache *cache;
  // Count of the collection when the enumerator was opened; atEnd compares against it.
  int32_t count;
  // Starts at 0 from the zeroed allocation and is only changed by moveNext and moveFirst.
  int32_t position;
};

// Row magic of the enumerator methods, which enumerator_method switches on.
enum EnumeratorName { AT_END, ITEM, MOVE_FIRST, MOVE_NEXT };

// The result stays null unless the argument is an ActiveXObject whose enumerator opens.
static void construct_enumerator(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  *result = js_null();
  JsValue *collection = js_argument(args, 1);
  Automation *object = collection ? js_automation_of(vm, collection) : nullptr;
  if (!object)
    return;
  int32_t count = 0;
  IEnumVARIANT *enumerator = js_enumerator_open(vm, object, &count);
  if (!enumerator)
    return;
  EnumeratorData *data = (EnumeratorData *)js_sys_zalloc(vm, sizeof(EnumeratorData));
  data->enumerator = enumerator;
  data->cache = js_automation_cache_of(object);
  data->count = count;
  js_bind_instance(vm, result, info, data);
}

static void destroy_enumerator(JsBuiltinInfo *, void *data)
{
  js_enumerator_release(((EnumeratorData *)data)->enumerator);
  js_sys_free(data);
}

// Position and the underlying enumerator advance separately: with count 2, two moveNext calls make
// atEnd true whatever item did, and each item call takes one more element. moveFirst zeroes
// position only when the reset succeeded.
static int enumerator_method(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *,
                             int32_t name)
{
  EnumeratorData *walk = (EnumeratorData *)data;
  switch (name) {
  case AT_END: *result = js_boolean(walk->position >= walk->count); break;
  case ITEM: js_enumerator_next(vm, walk->cache, walk->enumerator, result); break;
  case MOVE_FIRST:
    if (js_enumerator_reset(walk->enumerator))
      walk->position = 0;
    *result = js_undefined();
    break;
  default:
    ++walk->position;
    *result = js_undefined();
    break;
  }
  return 1;
}

static const JsMember ENUMERATOR_MEMBERS[] = {
  JS_INSTANCE_METHOD("atEnd", enumerator_method, AT_END),
  JS_INSTANCE_METHOD("item", enumerator_method, ITEM),
  JS_INSTANCE_METHOD("moveFirst", enumerator_method, MOVE_FIRST),
  JS_INSTANCE_METHOD("moveNext", enumerator_method, MOVE_NEXT),
  JS_METHOD("toString", js_member_object_text, 0),
};

// No marker, member hooks or class state: instance data holds no script values.
static const JsClassDefinition ENUMERATOR_CLASS = {
  "Enumerator", JS_CLASS_CALL_CONSTRUCTS, 0, JS_MEMBERS(ENUMERATOR_MEMBERS),
  nullptr, construct_enumerator, destroy_enumerator, nullptr,
  nullptr, nullptr,
  0, nullptr, nullptr,
};

void js_register_enumerator(JsVM *vm)
{
  js_define_class(vm, &ENUMERATOR_CLASS);
}

/* createControl(name [, left, top, right, bottom]): a control placed in a
 * window of its own on the program's main window, as an object with the
 * properties "window" (a Window) and "activex" (an ActiveXObject); null
 * when there is no main window or either cannot be made. */
static void create_control(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  *result = js_null();
  // Both the shell's CreateControl and a builtin ActiveXObject class are needed, the class for its
  // member cache.
  const JsShellOperations *operations = js_shell_operations(vm);
  JsValue class_object;
  js_get_global(vm, "ActiveXObject", &class_object);
  if (!operations || !operations->CreateControl || class_object.tag != VT_BUILTIN)
    return;
  char *name = js_system_text(vm, js_argument(args, 1));
  if (!name)
    return;
  // Edges come from arguments 2 to 5 and replace the default only when they are integers:
  // createControl("x", 10, 20) gives 10, 20, 50, 50.
  RECT rect = {0, 0, 50, 50};
  LONG *edges[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
  for (int32_t i = 0; i < 4; ++i) {
    const JsValue *edge = js_argument(args, i + 2);
    if (edge && edge->tag == VT_INTEGER)
      *edges[i] = edge->u.integer;
  }
  IDispatch *dispatch = nullptr;
  HWND window = operations->CreateControl(name, &rect, &dispatch);
  // The converted name is freed as soon as the shell has used it, on success and on failure.
  js_sys_free(name);
  if (!window)
    return;
  AutomationState *state = (AutomationState *)js_class_state(class_object.u.instance->info);
  Automation *control = js_automation_wrap(vm, state->cache, dispatch);
  // A failed wrap has already released the dispatch reference; the window is destroyed so no
  // control is left without an object.
  if (!control) {
    DestroyWindow(window);
    return;
  }
  *result = js_object(js_new_table(vm));
  // Reused: first it holds the Window object, then the ActiveXObject bound to the control.
  JsValue value;
  NewWindowObject(vm, window, &value);
  js_table_set(vm, result->u.object, js_intern_cstring(vm, "window"), &value);
  js_automation_bind(vm, &value, control);
  js_table_set(vm, result->u.object, js_intern_cstring(vm, "activex"), &value);
}

void js_register_create_control(JsVM *vm)
{
  js_register_function(vm, "createControl", create_control);
}
