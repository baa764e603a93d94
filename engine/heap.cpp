#include "engine/heap.h"

#include <stdlib.h>
#include <string.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "engine/vm.h"

/* Layout: a chunk starts with its own record, then blocks back to back. Each
 * block is preceded by an 8-byte gap whose last 4 bytes hold its header word
 * (size << 2 | finalized << 1 | marked). Block sizes are multiples of 8, so
 * every block stays 8-byte aligned. A free block's first word links it into
 * the free list of its size class. */

struct JsHeapChunk {
  JsHeapChunk *next;
  size_t size;          /* bytes of the whole chunk */
  uint32_t origin;      /* ChunkOrigin */
  uint32_t align;       /* keeps the first block 8-byte aligned */
};

/* Standard chunks are cut from slabs of SLAB_CHUNKS chunks, one system
 * allocation each: a heap grows to the collection threshold and beyond (a
 * compilation fills hundreds of chunks), and touching fresh memory costs a
 * page fault per 4 KiB page unless the slab can be backed by huge pages.
 * The first chunk of a slab owns its memory. */
enum ChunkOrigin : uint32_t { OWN_ALLOCATION, SLAB_OWNER, SLAB_PART };
enum : size_t {
  SLAB_CHUNKS = 20,
  SLAB_ALIGNMENT = 2u << 20 /* huge page size, and at least the slab's size */
};
static_assert(SLAB_CHUNKS * JS_HEAP_CHUNK_SIZE <= SLAB_ALIGNMENT, "a slab fits one huge page");

enum : uint32_t {
  HEADER_GAP = 8,
  MARK_BIT = 1,
  FINALIZED_BIT = 2,
  MIN_BLOCK = 8,
  MAX_BLOCK = JS_HEAP_MAX_BLOCK /* the size must fit the header word */
};

static inline uint32_t *header_of(const void *block)
{
  return (uint32_t *)((char *)block - 4);
}

static inline uint32_t size_of(const void *block)
{
  return (uint32_t)js_block_size(block);
}

static inline char *first_block(JsHeapChunk *chunk)
{
  return (char *)chunk + sizeof(JsHeapChunk) + HEADER_GAP;
}

static inline char *chunk_end(JsHeapChunk *chunk)
{
  return (char *)chunk + chunk->size;
}

/* floor(log2 size) - 2, from 0 up to 19 */
static inline uint32_t size_class(uint32_t size)
{
  if (size < 8)
    return 0;
#if defined(__GNUC__)
  uint32_t log2 = 31 - (uint32_t)__builtin_clz(size);
#else
  uint32_t log2 = 0;
  while (size >> (log2 + 1))
    ++log2;
#endif
  uint32_t cls = log2 - 2;
  return cls < JS_HEAP_CLASSES - 1 ? cls : JS_HEAP_CLASSES - 1;
}

static void push_free(JsHeap *heap, void *block)
{
  uint32_t cls = size_class(size_of(block));
  *(void **)block = heap->free_lists[cls];
  heap->free_lists[cls] = block;
  heap->nonempty_lists |= 1u << cls;
}

[[noreturn]] static void out_of_memory(JsVM *vm)
{
  js_vm_raise_error(vm, "Out of memory");
}

static void *new_slab(void)
{
#if defined(__linux__)
  void *slab = nullptr;
  if (posix_memalign(&slab, SLAB_ALIGNMENT, SLAB_ALIGNMENT) != 0)
    return nullptr;
  madvise(slab, SLAB_ALIGNMENT, MADV_HUGEPAGE); /* a hint: failure is harmless */
  return slab;
#else
  return malloc(SLAB_CHUNKS * JS_HEAP_CHUNK_SIZE);
#endif
}

static JsHeapChunk *new_chunk(JsHeap *heap, size_t size)
{
  if (size > JS_HEAP_CHUNK_SIZE) {
    JsHeapChunk *chunk = (JsHeapChunk *)malloc(size);
    if (chunk)
      chunk->origin = OWN_ALLOCATION;
    return chunk;
  }
  uint32_t origin = SLAB_PART;
  if (!heap->slab_chunks_left) {
    heap->slab_next = (char *)new_slab();
    if (!heap->slab_next)
      return nullptr;
    heap->slab_chunks_left = SLAB_CHUNKS;
    origin = SLAB_OWNER;
  }
  JsHeapChunk *chunk = (JsHeapChunk *)heap->slab_next;
  heap->slab_next += JS_HEAP_CHUNK_SIZE;
  heap->slab_chunks_left--;
  chunk->origin = origin;
  return chunk;
}

static int add_chunk(JsHeap *heap, uint32_t block_size)
{
  size_t overhead = sizeof(JsHeapChunk) + HEADER_GAP;
  size_t size = JS_HEAP_CHUNK_SIZE;
  if (block_size + overhead > size)
    size = block_size + overhead;
  JsHeapChunk *chunk = new_chunk(heap, size);
  if (!chunk)
    return 0;
  chunk->next = heap->chunks;
  chunk->size = size;
  heap->chunks = chunk;
  heap->total += size;
  char *block = first_block(chunk);
  uint32_t space = (uint32_t)((size - overhead) & ~(size_t)7);
  *header_of(block) = space << 2;
  heap->free_bytes += space;
  push_free(heap, block);
  return 1;
}

/* First fit from the class of `size` upward; the block is unlinked and split
 * when the rest can hold a block of its own. Lists known to be empty are
 * skipped through the nonempty bits, so a request costs no walk over the
 * small classes that a compilation leaves empty. */
static void *take_block(JsHeap *heap, uint32_t size)
{
  uint32_t candidates = heap->nonempty_lists & (~0u << size_class(size));
  while (candidates) {
#if defined(__GNUC__)
    uint32_t cls = (uint32_t)__builtin_ctz(candidates);
#else
    uint32_t cls = 0;
    while (!(candidates >> cls & 1))
      ++cls;
#endif
    candidates &= candidates - 1;
    void **link = &heap->free_lists[cls];
    for (void *block = *link; block; link = (void **)block, block = *link) {
      uint32_t have = size_of(block);
      if (have < size)
        continue;
      *link = *(void **)block;
      if (!heap->free_lists[cls])
        heap->nonempty_lists &= ~(1u << cls);
      if (have >= size + HEADER_GAP + MIN_BLOCK) {
        char *rest = (char *)block + size + HEADER_GAP;
        *header_of(rest) = (have - size - HEADER_GAP) << 2;
        push_free(heap, rest);
        heap->free_bytes -= HEADER_GAP;
        have = size;
      }
      *header_of(block) = have << 2;
      heap->in_use += have;
      heap->free_bytes -= have;
      return block;
    }
  }
  return nullptr;
}

/* A block of at least `request` bytes, its contents as the last user left
 * them. */
static void *reserve(JsVM *vm, size_t request)
{
  if (request > MAX_BLOCK)
    out_of_memory(vm);
  uint32_t size = MIN_BLOCK;
#if defined(__GNUC__)
  if (request > MIN_BLOCK)
    size = 1u << (32 - __builtin_clz((uint32_t)request - 1));
#else
  while (size < request)
    size <<= 1;
#endif
  JsHeap *heap = &vm->heap;
  void *block = take_block(heap, size);
  if (!block) {
    if (!add_chunk(heap, size))
      out_of_memory(vm);
    block = take_block(heap, size);
  }
  return block;
}

/* The first `keep` bytes (at most `request`) are left for the caller to
 * fill; the rest of the block is cleared. */
static void *allocate(JsVM *vm, size_t request, uint32_t bits, size_t keep)
{
  void *block = reserve(vm, request);
  memset((char *)block + keep, 0, size_of(block) - keep);
  *header_of(block) |= bits;
  return block;
}

char *js_alloc_string_bytes(JsVM *vm, uint32_t length)
{
  char *bytes = (char *)reserve(vm, (size_t)length + 1);
  bytes[length] = 0;
  return bytes;
}

void *js_alloc(JsVM *vm, size_t size)
{
  return allocate(vm, size, 0, 0);
}

void *js_alloc_finalized(JsVM *vm, size_t size)
{
  return allocate(vm, size, FINALIZED_BIT, 0);
}

void *js_realloc(JsVM *vm, void *block, size_t size)
{
  if (!block)
    return js_alloc(vm, size);
  uint32_t old_size = size_of(block);
  if (size <= old_size)
    return block;
  void *moved = allocate(vm, size, *header_of(block) & FINALIZED_BIT, old_size);
  memcpy(moved, block, old_size);
  js_free(vm, block);
  return moved;
}

void js_free(JsVM *vm, void *block)
{
  if (!block)
    return;
  uint32_t size = size_of(block);
  *header_of(block) = size << 2;
  vm->heap.in_use -= size;
  vm->heap.free_bytes += size;
  push_free(&vm->heap, block);
}

/* Marked-bit helpers for the collector (collector.cpp). */
int js_heap_test_and_mark(const void *block)
{
  uint32_t *header = header_of(block);
  if (*header & MARK_BIT)
    return 0;
  *header |= MARK_BIT;
  return 1;
}

void js_mark_block(const void *block)
{
  if (block)
    *header_of(block) |= MARK_BIT;
}

static void finalize(void *block)
{
  uint32_t *header = header_of(block);
  if (*header & FINALIZED_BIT) {
    *header &= ~(uint32_t)FINALIZED_BIT;
    JsFinalizer finalizer = *(JsFinalizer *)block;
    if (finalizer)
      finalizer(block);
  }
}

/* Walks every chunk: marked blocks are unmarked and stay; every run of
 * unmarked blocks is finalized, merged into one and put on a free list.
 * With keep_marked 0 nothing survives. Returns the live bytes. */
static size_t sweep(JsHeap *heap, int keep_marked)
{
  memset(heap->free_lists, 0, sizeof heap->free_lists);
  heap->nonempty_lists = 0;
  size_t live = 0;
  size_t free_bytes = 0;
  for (JsHeapChunk *chunk = heap->chunks; chunk; chunk = chunk->next) {
    char *end = chunk_end(chunk);
    char *block = first_block(chunk);
    while (block < end) {
      uint32_t *header = header_of(block);
      uint32_t size = *header >> 2;
      if (keep_marked && (*header & MARK_BIT)) {
        *header &= ~(uint32_t)MARK_BIT;
        live += size;
        block += size + HEADER_GAP;
        continue;
      }
      finalize(block);
      char *next = block + size + HEADER_GAP;
      while (next < end && !(keep_marked && (*header_of(next) & MARK_BIT))) {
        finalize(next);
        size += HEADER_GAP + size_of(next);
        next += size_of(next) + HEADER_GAP;
      }
      *header = size << 2;
      free_bytes += size;
      push_free(heap, block);
      block = next;
    }
  }
  heap->free_bytes = free_bytes;
  heap->in_use = live;
  return live;
}

size_t js_heap_sweep(JsHeap *heap)
{
  return sweep(heap, 1);
}

void js_heap_release_all(JsVM *vm)
{
  sweep(&vm->heap, 0);
}

void js_heap_destroy(JsVM *vm)
{
  JsHeapChunk *chunk = vm->heap.chunks;
  while (chunk) {
    JsHeapChunk *next = chunk->next;
    if (chunk->origin != SLAB_PART)
      free(chunk);
    chunk = next;
  }
  memset(&vm->heap, 0, sizeof vm->heap);
}

void *js_sys_alloc(JsVM *vm, size_t size)
{
  void *block = malloc(size ? size : 1);
  if (!block && vm)
    out_of_memory(vm);
  return block;
}

void *js_sys_zalloc(JsVM *vm, size_t size)
{
  void *block = calloc(1, size ? size : 1);
  if (!block && vm)
    out_of_memory(vm);
  return block;
}

void *js_sys_realloc(JsVM *vm, void *block, size_t size)
{
  void *moved = realloc(block, size ? size : 1);
  if (!moved && vm)
    out_of_memory(vm);
  return moved;
}

char *js_sys_strndup(JsVM *vm, const char *bytes, size_t length)
{
  char *copy = (char *)js_sys_alloc(vm, length + 1);
  if (copy) {
    if (length)
      memcpy(copy, bytes, length);
    copy[length] = 0;
  }
  return copy;
}

char *js_sys_strdup(JsVM *vm, const char *text)
{
  return js_sys_strndup(vm, text, strlen(text));
}

void js_sys_free(void *block)
{
  free(block);
}
