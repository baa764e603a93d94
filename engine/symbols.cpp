/*
 * Interns names into a chained hash table whose nodes hold a copy of the name and an id, and gives
 * each id one slot in the machine's global table, so a symbol id is also the index of its global
 * variable. js_intern looks the name up first and only on a miss grows the globals, links a node
 * and seeds the new global with a pointer back to that node. js_symbol_name reads that pointer as
 * a shortcut before it falls back to scanning every chain. The constant pool is a separate array
 * grown in the same fixed steps.
 */
#include "engine/symbols.h"

#include <string.h>

#include "engine/vm.h"

enum { GLOBAL_GROWTH = 1024, CONSTANT_GROWTH = 1024 };

uint32_t js_name_hash(const char *bytes, uint32_t length)
{
  uint32_t hash = 0;
  // Each byte is folded into shifted copies of the running hash; callers mask the result with the
  // chain count minus one to pick a chain.
  for (uint32_t i = 0; i < length; ++i)
    hash = (hash << 5) ^ (hash >> 7) ^ (hash >> 16) ^ (unsigned char)bytes[i];
  return hash;
}

/* Names compare as C strings: a name cut by an embedded NUL is the name up
 * to that NUL. */
static int same_name(const char *node_name, const char *bytes, uint32_t length)
{
  uint32_t text_length = (uint32_t)strnlen(bytes, length);
  return strlen(node_name) == text_length && memcmp(node_name, bytes, text_length) == 0;
}

int64_t js_find_symbol(JsVM *vm, const char *bytes, uint32_t length)
{
  uint32_t chain = js_name_hash(bytes, length) & (JS_SYMBOL_CHAINS - 1);
  for (JsSymbolNode *node = vm->symbols[chain]; node; node = node->next)
    if (same_name(node->name, bytes, length))
      return node->id;
  return -1;
}

JsSymbol js_intern(JsVM *vm, const char *bytes, uint32_t length)
{
  int64_t found = js_find_symbol(vm, bytes, length);
  if (found >= 0)
    return (JsSymbol)found;
  if (vm->global_count == vm->global_capacity) {
    uint32_t capacity = vm->global_capacity + GLOBAL_GROWTH;
    // The array grows by GLOBAL_GROWTH slots and may move, so pointers returned by earlier
    // js_global calls go stale here.
    vm->globals = (JsValue *)js_sys_realloc(vm, vm->globals, capacity * sizeof(JsValue));
    vm->global_capacity = capacity;
  }
  JsSymbolNode *node = (JsSymbolNode *)js_sys_zalloc(vm, sizeof(JsSymbolNode));
  // The stored name stops at the first NUL, matching how same_name compares.
  node->name = js_sys_strndup(vm, bytes, strnlen(bytes, length));
  node->id = vm->global_count;
  // The node is appended at the end of its chain, so older names are met first.
  JsSymbolNode **link = &vm->symbols[js_name_hash(bytes, length) & (JS_SYMBOL_CHAINS - 1)];
  while (*link)
    link = &(*link)->next;
  *link = node;
  /* a fresh global points at its symbol node: the name of an id in one step */
  JsValue *global = &vm->globals[vm->global_count++];
  *global = js_undefined();
  global->u.pointer = node;
  return node->id;
}

JsSymbol js_intern_cstring(JsVM *vm, const char *text)
{
  return js_intern(vm, text, (uint32_t)strlen(text));
}

const char *js_symbol_name(JsVM *vm, JsSymbol id)
{
  if (id < vm->global_count) {
    const JsValue *global = &vm->globals[id];
    const JsSymbolNode *node = (const JsSymbolNode *)global->u.pointer;
    // Only a global that has not been assigned still holds its node; once a value is stored the
    // pointer check fails and the chain scan below answers.
    if (global->tag == VT_UNDEFINED && node && node->id == id)
      return node->name;
  }
  for (JsSymbolNode *chain : vm->symbols)
    for (JsSymbolNode *node = chain; node; node = node->next)
      if (node->id == id)
        return node->name;
  return "???";
}

JsValue *js_global(JsVM *vm, JsSymbol id)
{
  return &vm->globals[id];
}

uint32_t js_add_constant(JsVM *vm, const JsValue *value)
{
  if (vm->constant_count == vm->constant_capacity) {
    uint32_t capacity = vm->constant_capacity + CONSTANT_GROWTH;
    vm->constants = (JsValue *)js_sys_realloc(vm, vm->constants, capacity * sizeof(JsValue));
    vm->constant_capacity = capacity;
  }
  vm->constants[vm->constant_count] = *value;
  return vm->constant_count++;
}
