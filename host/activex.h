#ifndef VOSCA_HOST_ACTIVEX_H
#define VOSCA_HOST_ACTIVEX_H

#include <stdint.h>

/* The automation bridge, ActiveXObject and Enumerator, split as
 * host/README.md asks: activex_ole.cpp makes the COM calls and sees script
 * values through engine/value_kinds.h only; activex.cpp holds the classes
 * and the value helpers the OLE side needs (arrays, instances, conversions),
 * declared at the end of this header. */

typedef struct JsVM JsVM;
typedef struct JsValue JsValue;
struct IDispatch;
struct IEnumVARIANT;
struct tagVARIANT;

/* The member cache: one type record per type GUID, built once. */
struct AutomationCache;
/* Instance data of an ActiveXObject: a wrapped IDispatch, or a bare
 * interface that answers no members (kept so its reference is held). */
struct Automation;

/* Access kinds of an invocation. */
enum AutomationAccess { AUTOMATION_CALL, AUTOMATION_GET, AUTOMATION_PUT };

/* The two classes and the global function createControl (core/classes.def). */
void js_register_activex(JsVM *vm);
void js_register_enumerator(JsVM *vm);
void js_register_create_control(JsVM *vm);

/* OLE side. Every failure leaves the system's text in the error text. */
void js_automation_startup(void);
AutomationCache *js_automation_cache_create(void);
void js_automation_cache_free(AutomationCache *cache);
/* The object a ProgID, CLSID text or moniker names; null on failure. */
Automation *js_automation_create(JsVM *vm, AutomationCache *cache, const char *name,
                                 uint32_t length);
void js_automation_release(Automation *object);
/* Wraps a dispatch pointer as a constructed object is wrapped, taking over
 * the caller's reference; null on failure (the reference is then
 * released). */
Automation *js_automation_wrap(JsVM *vm, AutomationCache *cache, IDispatch *dispatch);
/* Invokes the member `name` (arguments as an argument vector; for a write
 * the one value). 0 when the object has no member for that access (not
 * handled); otherwise 1, with undefined in *result when the call failed. */
int js_automation_invoke(JsVM *vm, Automation *object, const char *name, int access,
                         JsValue *args, JsValue *result);
/* The bridge's conversions (with a null cache, objects made keep members
 * of their own): a variant as a script value (arrays of one
 * dimension, objects wrapped, a bare interface held; the variant is left to
 * the caller to clear), and a script value by the generic conversion
 * (arrays as SAFEARRAYs of variants from 0, objects as their dispatch). */
void js_automation_variant_value(JsVM *vm, AutomationCache *cache, tagVARIANT *variant,
                                 JsValue *value);
int js_automation_value_variant(JsVM *vm, AutomationCache *cache, const JsValue *value,
                                tagVARIANT *variant);
/* Binds `handler` to the event of that name of the object's outgoing
 * interfaces; 0 when it has no such event. */
int js_automation_bind_event(Automation *object, const char *name, const JsValue *handler);
/* Property notification: whether it is on, turning it on or off (the error
 * text tells why it could not be), and its two callbacks (0 while off). */
int js_automation_notifying(const Automation *object);
void js_automation_set_notify(JsVM *vm, Automation *object, int on);
int js_automation_set_notify_callback(Automation *object, int will_change,
                                      const JsValue *callback);
/* Marks the handler values the object's sinks hold. */
void js_automation_mark(Automation *object, void (*mark)(const JsValue *value));
/* 0 and the error text when the object cannot tell. */
int js_automation_type_info_count(JsVM *vm, Automation *object, int32_t *count);
/* Loads exactly the library at `path` (a relative path taken against the
 * current directory) and calls its DllRegisterServer or DllUnregisterServer;
 * 1 when that reported success. */
int js_automation_register_server(JsVM *vm, const char *path, uint32_t length, int install);

/* The collection's enumerator (through _NewEnum, asked for IEnumVARIANT)
 * and its Count; null on failure. */
IEnumVARIANT *js_enumerator_open(JsVM *vm, Automation *collection, int32_t *count);
/* The cache objects made from a collection's elements go to. */
AutomationCache *js_automation_cache_of(const Automation *object);
/* The next element converted; 0 (undefined) when there is none. */
int js_enumerator_next(JsVM *vm, AutomationCache *cache, IEnumVARIANT *enumerator,
                       JsValue *item);
int js_enumerator_reset(IEnumVARIANT *enumerator);
void js_enumerator_release(IEnumVARIANT *enumerator);

/* Class side, for the OLE side. */
/* *target becomes a new ActiveXObject instance owning `object`. */
void js_automation_bind(JsVM *vm, JsValue *target, Automation *object);
/* The object of an ActiveXObject instance; null for any other value. */
Automation *js_automation_of(JsVM *vm, const JsValue *value);
/* Argument i (1-based) of an argument vector, null when absent. */
JsValue *js_automation_argument(JsValue *args, int32_t i);
int32_t js_automation_argument_count(const JsValue *args);
uint32_t js_automation_array_length(const JsValue *array);
/* Element i of an array value, null when it has none. */
const JsValue *js_automation_array_element(JsVM *vm, const JsValue *array, uint32_t index);
void js_automation_make_array(JsVM *vm, JsValue *target, uint32_t length);
void js_automation_array_put(JsVM *vm, JsValue *array, const JsValue *value, uint32_t index);
/* The script conversions to number and to string. */
double js_automation_number(JsVM *vm, const JsValue *value);
void js_automation_text(JsVM *vm, const JsValue *value, JsValue *text);
/* Calls a handler that is a script function with `this` null and an
 * argument vector; *answer is 1 when it returned a non-zero boolean or
 * integer, or when the handler is no function. */
void js_automation_call_handler(JsVM *vm, const JsValue *function, JsValue *args, int *answer);
/* Replaces the machine's error text (cut to its size). */
void js_automation_error_text(JsVM *vm, const char *text);

#endif
