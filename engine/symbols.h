#ifndef VOSCA_ENGINE_SYMBOLS_H
#define VOSCA_ENGINE_SYMBOLS_H

#include "engine/value.h"

/* Interned names, the global table (one value per symbol id) and the
 * constant pool of a machine. */

/* The name hash shared by every name table of the system. */
uint32_t js_name_hash(const char *bytes, uint32_t length);

/* The id of a name (bytes and length), interned on first use. The global
 * table grows with it. Raises "Out of memory" on failure. */
JsSymbol js_intern(JsVM *vm, const char *bytes, uint32_t length);
JsSymbol js_intern_cstring(JsVM *vm, const char *text);
/* The id of a name when it is interned; -1 otherwise. */
int64_t js_find_symbol(JsVM *vm, const char *bytes, uint32_t length);
/* The name of an id, "???" when unknown. */
const char *js_symbol_name(JsVM *vm, JsSymbol id);

/* The global variable of a symbol id (valid until the next intern). */
JsValue *js_global(JsVM *vm, JsSymbol id);

/* Appends a value to the constant pool; returns its index. The bytes of a
 * static string constant become the pool's (system memory, freed with the
 * machine). */
uint32_t js_add_constant(JsVM *vm, const JsValue *value);

#endif
