#ifndef VOSCA_ENGINE_VALUE_H
#define VOSCA_ENGINE_VALUE_H

#include <stddef.h>
#include <stdint.h>

/* Script values and the heap records behind them. A value is a 16-byte
 * record copied by value; the heap parts its payload points at are shared by
 * every copy. */

/* JsValue, its tags and the record names live in the public interface
 * header, which C hosts include too. */
#include "engine/vosca.h"

enum { JS_CLASS_TAGS = 15 }; /* class-by-tag table covers tags 0..14 */

/* String flags. STATIC: bytes not owned by the engine heap (a C literal, a
 * constant, text of a host class); such a string never changes in place.
 * A heap string's bytes start its own heap block, and several records may
 * start at one block: appending to the string whose end is the end of what
 * the block holds (OWNS_TAIL) writes the new bytes after its own in place
 * and gives the result a record of its own over the same block, so a chain
 * of `s += t` copies only when the block is full. SHARED: another record may
 * use the block, so the bytes are never written, reallocated or freed
 * through this record (js_unshare_string first). UNTERMINATED: a longer
 * string continued in place, so bytes[length] is that string's byte.
 *
 * The invariant: bytes[length] is 0 unless the string is STATIC (its bytes
 * need not be terminated) or UNTERMINATED (js_terminate_string makes it 0).
 * Readers inside the engine go by the length; only text handed to code that
 * reads up to a NUL needs the terminator. */
enum {
  JS_STRING_STATIC = 1,
  JS_STRING_OWNS_TAIL = 2,
  JS_STRING_SHARED = 4,
  JS_STRING_UNTERMINATED = 8
};

struct JsString {
  uint32_t flags;
  char *bytes;
  uint32_t length;
  JsPropertyTable *properties; /* own properties, null until first needed */
};

/* Sparse array: 127 chains of entries, chain of index i is i mod 127. The
 * elements block holds the chain heads and after them, in slot
 * JS_ARRAY_DIRECT_SLOT, the array's direct index of its dense indexes
 * (engine/array.cpp), null until built. A short array has a shorter block:
 * while every index is below its number of heads (js_array_chain_count),
 * chain i holds index i alone, as it would in the full block, and there is
 * no direct index. The block is made on the first store. */
enum {
  JS_ARRAY_CHAINS = 127,
  JS_ARRAY_DIRECT_SLOT = JS_ARRAY_CHAINS,
  JS_ARRAY_ELEMENT_SLOTS = JS_ARRAY_CHAINS + 1
};

struct JsArrayEntry {
  uint32_t index;
  JsValue *value;        /* separately allocated */
  JsArrayEntry *next;
};

struct JsArray {
  uint32_t length;             /* one more than the highest index stored */
  JsArrayEntry **elements;     /* chain heads (and the direct index), or null */
  JsPropertyTable *properties;
};

/* Property table: an object is its table. Slots are scanned linearly by
 * symbol; a name index is built only when a property is addressed by text. */
enum { JS_NAME_CHAINS = 128, JS_DELETED_KEY = -1 };

struct JsSlot {
  int32_t key;          /* symbol id, JS_DELETED_KEY for a deleted slot */
  uint32_t unused;
  JsValue value;
  uint32_t attributes;  /* always written 0, never read */
  uint32_t unused2;
};
static_assert(sizeof(JsSlot) == 32, "a property slot is 32 bytes");

struct JsNameNode {
  JsNameNode *next;
  char *name;           /* heap copy of the name's bytes, not terminated */
  uint32_t length;
  uint32_t slot;
};

struct JsPropertyTable {
  JsNameNode **name_index;  /* JS_NAME_CHAINS heads, null until first needed */
  uint32_t *chain_counts;   /* JS_NAME_CHAINS counts, built with the index */
  uint32_t slot_count;
  JsSlot *slots;
};

/* A finalizer is the first word of every zeroed, finalized heap block; the
 * sweep calls it with the block's address before the block is reused. */
typedef void (*JsFinalizer)(void *block);

/* A source line record: code address (word index once translated) and the
 * source line counted from 0. */
struct JsLineRecord {
  uint32_t address;
  uint32_t line;
};

/* Translated code of one function (a finalized block). The name, the words,
 * the file name and the line records are system memory freed by the
 * finalizer. The last word is always a `done`. */
struct JsCode {
  JsFinalizer finalizer;
  char *name;            /* ".main", "@F_<n>" or the function's name */
  uint32_t *words;
  uint32_t word_count;
  char *file_name;       /* null when the image has no debug information */
  uint32_t line_count;
  JsLineRecord *lines;
};

struct JsFunction {
  JsCode *code;
  JsPropertyTable *properties; /* prototype of objects `new` makes from it */
};

/* A built-in class object or an instance of one (a finalized block). */
struct JsInstance {
  JsFinalizer finalizer;  /* calls the class's instance destructor */
  JsBuiltinInfo *info;
  void *data;             /* owned by the class; null for the class object */
  JsPropertyTable *properties;
};

/* Routines of a built-in class. `data` is the instance data of a VT_BUILTIN
 * target, or a pointer to the target JsValue when the class serves a value of
 * another tag. Argument vectors: element 0 holds the argument count n as an
 * integer, elements 1..n the arguments. */
typedef void (*JsCallRoutine)(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *result,
                              JsValue *args);
typedef int (*JsMethodRoutine)(JsVM *vm, JsBuiltinInfo *info, void *data, JsSymbol method,
                               JsValue *result, JsValue *args);
typedef int (*JsPropertyRoutine)(JsVM *vm, JsBuiltinInfo *info, void *data, JsSymbol property,
                                 int set, JsValue *value);
typedef void (*JsConstructorRoutine)(JsVM *vm, JsBuiltinInfo *info, JsValue *args,
                                     JsValue *result);
typedef void (*JsDestructorRoutine)(JsBuiltinInfo *info, void *data);
typedef void (*JsMarkRoutine)(JsBuiltinInfo *info, void *data);
typedef void (*JsContextFreeRoutine)(void *context);

/* Descriptor of a built-in class (a zeroed, finalized heap block). */
struct JsBuiltinInfo {
  JsFinalizer finalizer;
  JsCallRoutine call;
  JsMethodRoutine method;
  JsPropertyRoutine property;
  JsConstructorRoutine constructor;
  JsDestructorRoutine destructor;
  JsMarkRoutine mark;
  void *context;
  JsContextFreeRoutine context_free;
  JsPropertyTable *prototype;
};

#if defined(_WIN32) && !defined(_WIN64)
/* Record sizes on 32-bit Windows: the records must not grow there. */
static_assert(sizeof(JsString) == 16, "JsString");
static_assert(sizeof(JsArray) == 12, "JsArray");
static_assert(sizeof(JsArrayEntry) == 12, "JsArrayEntry");
static_assert(sizeof(JsPropertyTable) == 16, "JsPropertyTable");
static_assert(sizeof(JsNameNode) == 16, "JsNameNode");
static_assert(sizeof(JsFunction) == 8, "JsFunction");
static_assert(sizeof(JsCode) == 28, "JsCode");
static_assert(sizeof(JsInstance) == 16, "JsInstance");
#endif

/* Small constructors used everywhere; they never allocate. */
inline JsValue js_undefined() { JsValue v = {}; return v; }
inline JsValue js_null() { JsValue v = {}; v.tag = VT_NULL; return v; }
inline JsValue js_nan() { JsValue v = {}; v.tag = VT_NAN; return v; }
inline JsValue js_boolean(int b) { JsValue v = {}; v.tag = VT_BOOLEAN; v.u.boolean = b != 0; return v; }
inline JsValue js_integer(int32_t i) { JsValue v = {}; v.tag = VT_INTEGER; v.u.integer = i; return v; }
inline JsValue js_float(double d) { JsValue v = {}; v.tag = VT_FLOAT; v.u.number = d; return v; }
inline JsValue js_symbol_value(JsSymbol s) { JsValue v = {}; v.tag = VT_SYMBOL; v.u.symbol = s; return v; }
inline JsValue js_object(JsPropertyTable *t) { JsValue v = {}; v.tag = VT_OBJECT; v.u.object = t; return v; }
inline JsValue js_function_value(JsFunction *f) { JsValue v = {}; v.tag = VT_FUNCTION; v.u.function = f; return v; }

#endif
