#ifndef VOSCA_ENGINE_CLASS_H
#define VOSCA_ENGINE_CLASS_H

#include "engine/value.h"

/* A class is a table. Every built-in class states its members once, as rows
 * of a static JsMember array, and its routines and conventions in one static
 * JsClassDefinition; js_define_class turns that into the descriptor. The
 * builder interns every member name once and keeps a direct map from symbol
 * id to row, so a method call or a property access costs one range check
 * and one index whatever the number of members; adding a member is adding a
 * row.
 *
 * Routines of a row receive what every class routine receives (machine,
 * descriptor, `data`: instance data, a pointer to the served value for the
 * core classes of the class-by-tag table, or null for the class object) and
 * the row's `magic` integer, so that one routine can serve several rows.
 * They answer 1 when they handled the name and 0 when the machine should
 * look further (the property tables, script functions stored there).
 *
 * A class, whole (its source pair and one line in core/classes.def):
 *
 *   static const JsMember THING_MEMBERS[] = {
 *     JS_INSTANCE_METHOD("open", open, 0),
 *     JS_PROPERTY("size", get_size, set_size, 0, JS_MEMBER_INSTANCE),
 *     JS_CONSTANT("kind", get_kind, 0),
 *     JS_METHOD("toString", js_member_object_text, 0),
 *   };
 *   static const JsClassDefinition THING_CLASS = {
 *     "Thing", JS_CLASS_CALL_CONSTRUCTS, 0, JS_MEMBERS(THING_MEMBERS),
 *     nullptr, construct, destroy, nullptr,   // call, constructor, destructor, mark
 *     nullptr, nullptr,                       // fallback method and property routines
 *     0, nullptr, nullptr,                    // class state: size, init, free
 *   };
 *   void js_register_thing(JsVM *vm) { js_define_class(vm, &THING_CLASS); } */

typedef int (*JsMemberMethod)(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *result,
                              JsValue *args, int32_t magic);
typedef int (*JsMemberGetter)(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *value,
                              int32_t magic);
/* `value` is the machine's copy of the assigned value; a setter may convert
 * it in place. */
typedef int (*JsMemberSetter)(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *value,
                              int32_t magic);

/* Row flags. */
enum {
  /* The class object (null data) does not answer the row: the name is left
   * to the fallback routine or the property tables. */
  JS_MEMBER_INSTANCE = 1,
  /* A property row without a setter accepts writes and ignores them;
   * without this flag such a write is left to the property tables. */
  JS_MEMBER_IGNORE_WRITE = 2
};

struct JsMember {
  const char *name;
  JsMemberMethod method;   /* the row is a method when set */
  JsMemberGetter get;      /* and/or a property read ... */
  JsMemberSetter set;      /* ... and write */
  int32_t magic;
  uint32_t flags;
};

/* Rows, spelled the same way everywhere. */
#define JS_METHOD(name, routine, magic) {name, routine, nullptr, nullptr, magic, 0}
#define JS_INSTANCE_METHOD(name, routine, magic) \
  {name, routine, nullptr, nullptr, magic, JS_MEMBER_INSTANCE}
#define JS_PROPERTY(name, get, set, magic, flags) {name, nullptr, get, set, magic, flags}
/* A read-only property whose writes are accepted and ignored. */
#define JS_CONSTANT(name, get, magic) \
  {name, nullptr, get, nullptr, magic, JS_MEMBER_IGNORE_WRITE}

/* Class flags: the conventions a class shares with others. */
enum {
  /* Calling the class object, C(...), does what new C(...) does (the
   * definition gives no call routine). */
  JS_CLASS_CALL_CONSTRUCTS = 1,
  /* The class object answers toString with "[type Function]" (Object,
   * Boolean, Number) ... */
  JS_CLASS_TYPE_TEXT = 2,
  /* ... or with "[object <name>]". */
  JS_CLASS_NAME_TEXT = 4,
  /* The class object answers valueOf with the value of its global. */
  JS_CLASS_GLOBAL_VALUE = 8,
  /* The class has a property routine even without property rows, so that
   * values stored on its class object go to its prototype table;
   * a class without property rows, fallback or this flag has none, and
   * such stores only warn. */
  JS_CLASS_PROPERTY_TABLES = 16,
  /* toString answers a string itself and an integer with its decimal text
   * (String, Number), so conversions write those without asking. */
  JS_CLASS_PLAIN_TEXT = 32
};

struct JsClassDefinition {
  const char *name;           /* the global the class object is bound to */
  uint32_t flags;             /* JS_CLASS_* */
  uint32_t tags;              /* bit t: serves values of tag t (the class-by-tag table) */
  const JsMember *members;
  uint32_t member_count;
  JsCallRoutine call;
  JsConstructorRoutine constructor;
  JsDestructorRoutine destructor;
  JsMarkRoutine mark;
  /* Names that are no row of the table (classes whose member names are
   * dynamic, such as automation objects): asked after the rows. */
  JsMethodRoutine method_fallback;
  JsPropertyRoutine property_fallback;
  /* Class state: state_size zeroed bytes kept with the class (released with
   * the descriptor), prepared by state_init and released by state_free
   * (either may be null). js_class_state gives them to the routines. */
  uint32_t state_size;
  void (*state_init)(JsVM *vm, void *state);
  void (*state_free)(void *state);
};

#define JS_COUNT(array) ((uint32_t)(sizeof(array) / sizeof((array)[0])))
#define JS_MEMBERS(array) array, JS_COUNT(array)
#define JS_TAG(tag) (1u << (tag))

/* Builds the descriptor of a class: interns the member names, maps symbol
 * ids to rows, sets the routines, enters the descriptor in the class-by-tag
 * table for its tags and binds the class object to the global `name` (none
 * when name is null). Raises on failure. */
JsBuiltinInfo *js_define_class(JsVM *vm, const JsClassDefinition *definition);

/* The definition a descriptor was built from; null for a descriptor that
 * js_define_class did not make. */
const JsClassDefinition *js_class_definition(const JsBuiltinInfo *info);
/* The class state of a descriptor js_define_class made (null when the
 * definition asks for none). */
void *js_class_state(const JsBuiltinInfo *info);

/* The shared row routine for "toString" of classes whose instances and class
 * object alike answer "[object <name>]". */
int js_member_object_text(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *result,
                          JsValue *args, int32_t magic);

/* The shared "valueOf" row of the classes serving values of other tags: the
 * value itself (their class objects answer through JS_CLASS_GLOBAL_VALUE,
 * which such a class must have). */
int js_member_value(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *result, JsValue *args,
                    int32_t magic);

/* Global functions: a name and a call routine each, bound in table order. */
struct JsGlobalFunction {
  const char *name;
  JsCallRoutine call;
};
void js_define_functions(JsVM *vm, const JsGlobalFunction *functions, uint32_t count);

#endif
