#ifndef VOSCA_ENGINE_HEAP_H
#define VOSCA_ENGINE_HEAP_H

#include "engine/value.h"

/* The engine heap: power-of-two size classes with 20 free lists served
 * first fit from 102,400-byte chunks, and a mark-and-sweep collector.
 *
 * Every block is preceded by a header word: the block's byte size shifted
 * left 2, bit 0 = marked, bit 1 = finalized. Blocks are 8-byte aligned (the
 * header word sits in the last 4 bytes of an 8-byte gap) so that doubles and
 * pointers inside them are naturally aligned on every build.
 *
 * Allocation never collects: the machine compares the bytes in use with the
 * threshold only at its collection points. Code that is not the machine
 * (the compiler, a class routine) may therefore keep heap blocks in C
 * variables as long as no script code runs meanwhile. */

enum {
  JS_HEAP_CLASSES = 20,
  JS_HEAP_CHUNK_SIZE = 102400,
  JS_HEAP_THRESHOLD = 0x200000,
  JS_HEAP_MAX_BLOCK = 0x20000000 /* larger requests fail with "Out of memory" */
};

struct JsHeapChunk;

struct JsHeap {
  JsHeapChunk *chunks;
  void *free_lists[JS_HEAP_CLASSES];
  uint32_t nonempty_lists; /* bit c set: free_lists[c] may hold a block */
  char *slab_next;         /* next unused standard chunk of the newest slab */
  uint32_t slab_chunks_left;
  size_t total;          /* bytes of every chunk */
  size_t threshold;      /* collect when in_use has reached it */
  size_t in_use;
  size_t free_bytes;
  uint32_t collections;
};

/* Zero-filled block of at least `size` bytes from the engine heap, reclaimed
 * by the collector once unreachable. Raises "Out of memory" on failure. */
void *js_alloc(JsVM *vm, size_t size);
/* Zero-filled block with the finalized bit set; its first word must hold a
 * JsFinalizer (or null), called before the block is reused. */
void *js_alloc_finalized(JsVM *vm, size_t size);
/* Same block when large enough, else a copy in a new block (old one freed);
 * a null block allocates. Bytes past the old contents are zero. */
void *js_realloc(JsVM *vm, void *block, size_t size);
/* Returns a block known to be unreachable to its free list at once. */
void js_free(JsVM *vm, void *block);
/* Usable size of a heap block: the header word just before the block
 * holds it shifted left by two. */
inline size_t js_block_size(const void *block)
{
  return ((const uint32_t *)block)[-1] >> 2;
}

/* Marking, for the collector and for the mark routines of built-in classes.
 * A block already marked stops the walk, so cycles end. */
void js_mark_block(const void *block);
void js_mark_value(const JsValue *value);
void js_mark_table(JsPropertyTable *table);

/* One collection: marks every root of the machine (constants, globals,
 * class-by-tag descriptors, the stack from its top to its end), then
 * sweeps. Returns the bytes of the live blocks. */
size_t js_collect(JsVM *vm);
/* The collector's access to the marked bit: sets it and answers 1 when it
 * was clear. */
int js_heap_test_and_mark(const void *block);
/* Sweep of the marked heap; returns the live bytes (also the new in-use
 * count). */
size_t js_heap_sweep(JsHeap *heap);
/* Sweep without marking: every block is released and every finalizer runs. */
void js_heap_release_all(JsVM *vm);
/* Frees every chunk (after js_heap_release_all). */
void js_heap_destroy(JsVM *vm);

/* Memory outside the engine heap. With a machine a failure raises "Out of
 * memory"; with a null machine it returns null. */
void *js_sys_alloc(JsVM *vm, size_t size);
void *js_sys_zalloc(JsVM *vm, size_t size);
void *js_sys_realloc(JsVM *vm, void *block, size_t size);
char *js_sys_strdup(JsVM *vm, const char *text);
char *js_sys_strndup(JsVM *vm, const char *bytes, size_t length);
void js_sys_free(void *block);

/* The bytes block of a heap string: `length` bytes that the caller writes
 * whole, then a NUL. Nothing else is cleared: a string's bytes are written
 * once, and building a long string by steps would otherwise clear each
 * step's whole block first. */
char *js_alloc_string_bytes(JsVM *vm, uint32_t length);

/* Strings. make: heap copy of length bytes plus a NUL (bytes may be null:
 * contents zero); wrap: static string over existing bytes; concat: a new
 * string record of a's bytes then b's, which may continue a's block in
 * place and then marks a shared and unterminated ("Out of memory" past
 * 512 MB). All overwrite *target and return the record. */
JsString *js_make_string(JsVM *vm, JsValue *target, const char *bytes, uint32_t length);
JsString *js_concat_strings(JsVM *vm, JsValue *target, JsString *a, const JsString *b);
/* Before writing into a heap string's bytes: a string that may share its
 * block gets a private, terminated copy of its bytes. Every value holding
 * the record sees the copy. */
void js_unshare_string(JsVM *vm, JsString *string);
/* Before handing a string's bytes to code that reads up to a NUL: makes
 * bytes[length] 0 (a private copy when another string continued it). */
void js_terminate_string(JsVM *vm, JsString *string);
JsString *js_make_cstring(JsVM *vm, JsValue *target, const char *text);
JsString *js_wrap_string(JsVM *vm, JsValue *target, const char *bytes, uint32_t length);
/* NUL-terminated system-memory copy of a string value's bytes, owned by the
 * caller (js_sys_free). A value that is not a string gives "". */
char *js_string_to_cstring(JsVM *vm, const JsValue *value);

/* Pushes n values on the machine stack, so that the collector keeps them
 * while script code runs from a routine; returns the first. The caller
 * restores vm->sp when done (a raise restores it by itself). */
JsValue *js_push_roots(JsVM *vm, const JsValue *values, uint32_t n);

/* A text that grows in steps inside a heap string held by a rooted slot, so
 * that conversions running script code between appends cannot lose it and a
 * raise leaks nothing. */
struct JsTextBuilder {
  JsValue *slot;
  uint32_t length;
  uint32_t capacity;
  uint32_t step;
};
void js_text_begin(JsVM *vm, JsTextBuilder *text, JsValue *rooted_slot, uint32_t step);
void js_text_append(JsVM *vm, JsTextBuilder *text, const char *bytes, uint32_t length);
/* The slot now holds the finished string of the appended bytes. */
void js_text_finish(JsTextBuilder *text);

#endif
