#ifndef VOSCA_ENGINE_BUILTIN_H
#define VOSCA_ENGINE_BUILTIN_H

/* Everything a class routine uses comes with this header: values and
 * strings, arrays, property tables, symbols, conversions, host calls,
 * raising and warning, and the class table builder (engine/class.h). */
#include "engine/array.h"
#include "engine/class.h"
#include "engine/convert.h"
#include "engine/heap.h"
#include "engine/symbols.h"
#include "engine/table.h"
#include "engine/value.h"
#include "engine/vm.h"

/* The built-in class interface: how a class or a global function that
 * scripts see without defining it is declared, registered and bound, and
 * the helpers every class routine uses.
 *
 * Lifetimes: descriptors, class objects and prototype tables live in the
 * engine heap, reached through the global table. A class context is system
 * memory released by its free routine when the descriptor is swept.
 * Instance data is released only by the instance destructor, exactly once,
 * when the instance is swept or the machine is destroyed; the class object
 * (null data) gets no destructor call, but the collector does call the mark
 * routine for it, so a mark routine must accept null data. A descriptor and
 * its last instances die in the same sweep in no fixed order, so an
 * instance destructor must not use the class context. */

/* A zeroed descriptor with its finalizer set and a prototype table holding
 * __proto__ = null. */
JsBuiltinInfo *js_new_builtin_info(JsVM *vm);

/* *target becomes a VT_BUILTIN value of a new instance of the class. With
 * non-null data the instance also gets its own property table whose
 * __proto__ is the class's prototype table. */
JsInstance *js_bind_instance(JsVM *vm, JsValue *target, JsBuiltinInfo *info, void *data);

/* Binds the class object (null data) to the global `name`. */
void js_register_class(JsVM *vm, const char *name, JsBuiltinInfo *info);
/* A descriptor with only a call routine, bound to the global `name`. */
JsBuiltinInfo *js_register_function(JsVM *vm, const char *name, JsCallRoutine call);

/* 1 when value is a VT_BUILTIN whose descriptor is that of the class object
 * currently bound to the global `class_name`. */
int js_is_instance_of(JsVM *vm, const JsValue *value, const char *class_name);

/* Copies the global variable `name` (interned when new). */
void js_get_global(JsVM *vm, const char *name, JsValue *out);

/* Argument i (1-based) of an argument vector, or null when absent. */
inline JsValue *js_argument(JsValue *args, int32_t i)
{
  return i >= 1 && i <= args[0].u.integer ? &args[i] : nullptr;
}
inline int32_t js_argument_count(const JsValue *args) { return args[0].u.integer; }

/* The conventional texts: "[object <class_name>]" for instances and
 * "[type Function]" for the class objects of the core classes. */
void js_object_text(JsVM *vm, JsValue *result, const char *class_name);
void js_class_object_text(JsVM *vm, JsValue *result);

/* The data a routine received names the class object (a VT_BUILTIN with
 * null data); otherwise it is instance data or, through the class-by-tag
 * table, a pointer to the target value. */
inline int js_is_class_object(const void *data) { return data == nullptr; }

/* Evaluates a NUL-terminated source text as a new unit nested in the
 * running script: compiles it with the machine's compiler flags and runs
 * it. 1 when it ran, 0 when it did not compile or failed (text in the error
 * text); the unit's value is in vm->result. Script errors stay inside. */
int js_eval_unit(JsVM *vm, const char *text);

/* Registers every built-in class and global function of a new
 * interpreter, in their fixed order. Raises on failure. The engine only
 * declares it: the ordered class list belongs to the level that assembles
 * the product (core/classes.def, expanded in core/register.cpp), so that the
 * engine knows nothing of the classes above it. */
void js_register_builtins(JsVM *vm);

#endif
