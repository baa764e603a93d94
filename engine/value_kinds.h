#ifndef VOSCA_ENGINE_VALUE_KINDS_H
#define VOSCA_ENGINE_VALUE_KINDS_H

/* The narrow view of script values for code that cannot include the engine
 * interface: sources that include the OLE headers (COM automation, shortcuts,
 * control creation, the player classes). The OLE headers name their variant
 * types VT_NULL, VT_BOOL, ... and so do the public value tags of
 * engine/vosca.h, so the two never meet in one source file. Such a source
 * sees a JsValue only through a pointer (the record stays opaque), reads
 * its kind and payload through the functions below and makes values with
 * them; the class routines that own the values live in a source of their
 * own that includes engine/builtin.h (host/README.md gives the rule).
 *
 * Memory: making a string allocates in the engine heap, which never
 * collects during an allocation; a value made here must be stored into a
 * reachable slot (a result, an argument vector, an array element) before
 * script code runs again. */

#include <stddef.h>
#include <stdint.h>

typedef struct JsVM JsVM;
typedef struct JsValue JsValue;

/* The kinds of script values; the same numbers as the public tags. */
enum JsValueKind {
  JS_KIND_UNDEFINED = 0,
  JS_KIND_NULL = 1,
  JS_KIND_BOOLEAN = 2,
  JS_KIND_INTEGER = 3,
  JS_KIND_STRING = 4,
  JS_KIND_FLOAT = 5,
  JS_KIND_ARRAY = 6,
  JS_KIND_OBJECT = 7,
  JS_KIND_SYMBOL = 10,
  JS_KIND_BUILTIN = 11,
  JS_KIND_FUNCTION = 12,
  JS_KIND_NAN = 13
};

/* Storage for one value on the C stack of an OLE source (16 bytes, aligned
 * as the record); js_value_in gives the value it holds. */
typedef struct JsValueStorage {
  alignas(8) unsigned char bytes[16];
} JsValueStorage;
inline JsValue *js_value_in(JsValueStorage *storage) { return (JsValue *)storage; }

int32_t js_value_kind(const JsValue *value);
/* The payloads: each reads the kind it names (0, 0.0 or null otherwise). */
int32_t js_value_integer(const JsValue *value);
int js_value_boolean(const JsValue *value);
double js_value_float(const JsValue *value);
/* The bytes of a string (not terminated) and their count. */
const char *js_value_bytes(const JsValue *value, uint32_t *length);

void js_set_undefined(JsValue *value);
void js_set_null(JsValue *value);
void js_set_boolean(JsValue *value, int boolean);
void js_set_integer(JsValue *value, int32_t integer);
/* A float; an IEEE NaN becomes the NaN value of scripts. */
void js_set_float(JsValue *value, double number);
/* A heap copy of the bytes. Raises "Out of memory" on failure. */
void js_set_string(JsVM *vm, JsValue *value, const char *bytes, uint32_t length);

#endif
