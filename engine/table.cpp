/*
 * Implements property tables as flat arrays of keyed slots searched linearly, with an
 * object-valued __proto__ slot linking a table to the next one of a lookup chain. Symbol-keyed
 * calls (find, get, set, delete) work on the slots alone. Value-keyed calls address a slot by its
 * number or by name, the latter through a hash index of names that is built on first use and then
 * kept in step by every insert and delete. Deleted slots keep their position under JS_DELETED_KEY,
 * so the slot numbers held by index nodes stay valid.
 */
#include "engine/table.h"

#include <string.h>

#include "engine/heap.h"
#include "engine/symbols.h"
#include "engine/vm.h"

enum {
  PROTO_KEY = 0, /* "__proto__" is the first symbol a machine interns */
  NO_KEY = -2    /* matches no slot, not even a deleted one */
};

JsPropertyTable *js_new_table(JsVM *vm)
{
  return (JsPropertyTable *)js_alloc(vm, sizeof(JsPropertyTable));
}

/* Scans the own slots for key; remembers the first prototype link met. */
static JsValue *scan(JsPropertyTable *table, JsSymbol key, JsPropertyTable **proto)
{
  JsSlot *slot = table->slots;
  JsSlot *end = slot + table->slot_count;
  for (; slot < end; ++slot) {
    if (slot->key == (int32_t)key)
      return &slot->value;
    // Only an object value counts as a link, so undefined filler slots keyed 0 are passed over,
    // and only the first link met is kept.
    if (slot->key == PROTO_KEY && !*proto && slot->value.tag == VT_OBJECT)
      *proto = slot->value.u.object;
  }
  return nullptr;
}

JsValue *js_table_find_own(JsPropertyTable *table, JsSymbol key)
{
  JsPropertyTable *proto = nullptr;
  return scan(table, key, &proto);
}

static JsPropertyTable *prototype_of(JsPropertyTable *table)
{
  JsPropertyTable *proto = nullptr;
  // NO_KEY equals no slot's key, so the scan visits every slot and only reports the link.
  scan(table, (JsSymbol)NO_KEY, &proto);
  return proto;
}

JsValue *js_table_find(JsPropertyTable *table, JsSymbol key)
{
  enum { LONG_CHAIN = 64 };
  /* past LONG_CHAIN tables a second pointer follows at half speed: meeting
   * it again means the chain is a cycle, and a cycle holds nothing further */
  JsPropertyTable *slow = nullptr;
  for (uint32_t hops = 0; table; ++hops) {
    JsPropertyTable *proto = nullptr;
    JsValue *found = scan(table, key, &proto);
    if (found)
      return found;
    table = proto;
    if (hops < LONG_CHAIN || !table)
      continue;
    if (!slow) {
      slow = table;
      continue;
    }
    // The slow pointer advances only on even hops, one table for every two of the main walk;
    // inside a cycle the gap closes by one every other hop, so the walk lands on the slow pointer
    // within about twice the cycle's length.
    if (hops % 2 == 0)
      slow = prototype_of(slow);
    if (table == slow)
      return nullptr;
  }
  return nullptr;
}

int js_table_get(JsPropertyTable *table, JsSymbol key, JsValue *out)
{
  JsValue *found = table ? js_table_find(table, key) : nullptr;
  *out = found ? *found : js_undefined();
  return found != nullptr;
}

/* Name index: JS_NAME_CHAINS chains of nodes by name hash, built on the
 * first access by name and kept up to date afterwards. */
static void index_add(JsVM *vm, JsPropertyTable *table, const char *name, uint32_t length,
                      uint32_t slot)
{
  JsNameNode *node = (JsNameNode *)js_alloc(vm, sizeof(JsNameNode));
  // A name of length zero still gets a one-byte block.
  node->name = (char *)js_alloc(vm, length ? length : 1);
  memcpy(node->name, name, length);
  node->length = length;
  node->slot = slot;
  uint32_t chain = js_name_hash(name, length) & (JS_NAME_CHAINS - 1);
  node->next = table->name_index[chain];
  table->name_index[chain] = node;
  ++table->chain_counts[chain];
}

static void index_add_slot(JsVM *vm, JsPropertyTable *table, uint32_t slot)
{
  const char *name = js_symbol_name(vm, (JsSymbol)table->slots[slot].key);
  index_add(vm, table, name, (uint32_t)strlen(name), slot);
}

static void index_remove_slot(JsPropertyTable *table, uint32_t slot)
{
  // A slot number does not tell which chain holds its node, so every chain is searched; the first
  // node with that slot is unlinked and its chain count lowered.
  for (uint32_t chain = 0; chain < JS_NAME_CHAINS; ++chain)
    for (JsNameNode **link = &table->name_index[chain]; *link; link = &(*link)->next)
      if ((*link)->slot == slot) {
        *link = (*link)->next;
        --table->chain_counts[chain];
        return;
      }
}

static void build_index(JsVM *vm, JsPropertyTable *table)
{
  if (table->name_index)
    return;
  JsNameNode **heads = (JsNameNode **)js_alloc(vm, JS_NAME_CHAINS * sizeof(JsNameNode *));
  table->name_index = heads;
  table->chain_counts = (uint32_t *)js_alloc(vm, JS_NAME_CHAINS * sizeof(uint32_t));
  // Deleted slots get no node, so the index holds live slots only.
  for (uint32_t slot = 0; slot < table->slot_count; ++slot)
    if (table->slots[slot].key != JS_DELETED_KEY)
      index_add_slot(vm, table, slot);
}

static JsNameNode *index_find(JsPropertyTable *table, const char *name, uint32_t length)
{
  uint32_t chain = js_name_hash(name, length) & (JS_NAME_CHAINS - 1);
  for (JsNameNode *node = table->name_index[chain]; node; node = node->next)
    if (node->length == length && memcmp(node->name, name, length) == 0)
      return node;
  return nullptr;
}

/* Appends one slot with value undefined and attribute 0. */
static uint32_t grow(JsVM *vm, JsPropertyTable *table, int32_t key)
{
  uint32_t slot = table->slot_count;
  // Each new slot reallocates the array to exactly one more slot, so pointers into the slots do
  // not survive a grow.
  table->slots = (JsSlot *)js_realloc(vm, table->slots, (size_t)(slot + 1) * sizeof(JsSlot));
  memset(&table->slots[slot], 0, sizeof(JsSlot));
  table->slots[slot].key = key;
  table->slot_count = slot + 1;
  return slot;
}

void js_table_set(JsVM *vm, JsPropertyTable *table, JsSymbol key, const JsValue *value)
{
  int32_t reuse = -1;
  for (uint32_t i = 0; i < table->slot_count; ++i) {
    JsSlot *slot = &table->slots[i];
    if (slot->key == (int32_t)key) {
      slot->value = *value;
      return;
    }
    if (slot->key == JS_DELETED_KEY)
      reuse = (int32_t)i;
  }
  JsValue copy = *value; /* value may live in the slots that grow moves */
  uint32_t slot;
  if (reuse >= 0) {
    slot = (uint32_t)reuse;
    table->slots[slot].key = (int32_t)key;
    table->slots[slot].attributes = 0;
  } else {
    slot = grow(vm, table, (int32_t)key);
  }
  table->slots[slot].value = copy;
  // With an index present the new slot gets a node under its symbol's name; without one,
  // build_index picks it up later.
  if (table->name_index)
    index_add_slot(vm, table, slot);
}

int js_table_delete(JsVM *vm, JsPropertyTable *table, JsSymbol key)
{
  (void)vm;
  for (uint32_t i = 0; i < table->slot_count; ++i) {
    JsSlot *slot = &table->slots[i];
    if (slot->key == (int32_t)key) {
      // The slot keeps its place, so later slot numbers, and the index nodes holding them, stay
      // valid.
      slot->key = JS_DELETED_KEY;
      slot->value = js_undefined();
      if (table->name_index)
        index_remove_slot(table, i);
      return 1;
    }
  }
  return 0;
}

int js_table_get_key(JsVM *vm, JsPropertyTable *table, const JsValue *key, JsValue *out)
{
  *out = js_undefined();
  if (key->tag == VT_INTEGER) {
    int32_t k = key->u.integer;
    // The integer is a slot number below slot_count; a deleted slot there reads as its undefined
    // value and still returns 1.
    if (k < 0 || (uint32_t)k >= table->slot_count)
      return 0;
    *out = table->slots[k].value;
    return 1;
  }
  if (key->tag == VT_STRING) {
    // The first access by text builds the index from all live slots; later accesses only look it
    // up.
    build_index(vm, table);
    JsNameNode *node = index_find(table, key->u.string->bytes, key->u.string->length);
    if (!node)
      return 0;
    *out = table->slots[node->slot].value;
    return 1;
  }
  return 0;
}

void js_table_set_key(JsVM *vm, JsPropertyTable *table, const JsValue *key, const JsValue *value)
{
  JsValue copy = *value;
  if (key->tag == VT_INTEGER) {
    int32_t k = key->u.integer;
    if (k < 0)
      return;
    // The slot array is bounded by the heap's largest block: k = 10 needs 11 slots of 32 bytes.
    if ((uint64_t)k + 1 > JS_HEAP_MAX_BLOCK / sizeof(JsSlot))
      js_vm_raise_error(vm, "Out of memory"); /* rather than grow for ever */
    /* filler slots take the first symbol's id (PROTO_KEY) as their key */
    uint32_t first = table->slot_count;
    if (first <= (uint32_t)k) {
      table->slots = (JsSlot *)js_realloc(vm, table->slots, ((size_t)k + 1) * sizeof(JsSlot));
      memset(&table->slots[first], 0, ((size_t)k + 1 - first) * sizeof(JsSlot));
      table->slot_count = (uint32_t)k + 1;
      // Each filler gets key PROTO_KEY and an undefined value, and with an index present a node
      // under the name of symbol 0, since index_add_slot names a slot by its key.
      for (uint32_t slot = first; slot <= (uint32_t)k; ++slot) {
        table->slots[slot].key = PROTO_KEY;
        if (table->name_index)
          index_add_slot(vm, table, slot);
      }
    }
    table->slots[k].value = copy;
    return;
  }
  if (key->tag == VT_STRING) {
    build_index(vm, table);
    const JsString *name = key->u.string;
    JsNameNode *node = index_find(table, name->bytes, name->length);
    if (node) {
      table->slots[node->slot].value = copy;
      return;
    }
    // A name not in the index is interned and always gets a new slot at the end; unlike
    // js_table_set, deleted slots are not reused here.
    JsSymbol symbol = js_intern(vm, name->bytes, name->length);
    uint32_t slot = grow(vm, table, (int32_t)symbol);
    table->slots[slot].value = copy;
    index_add(vm, table, name->bytes, name->length, slot);
  }
}

int js_table_delete_key(JsVM *vm, JsPropertyTable *table, const JsValue *key)
{
  if (key->tag == VT_SYMBOL)
    return js_table_delete(vm, table, key->u.symbol);
  if (key->tag == VT_INTEGER) {
    int32_t k = key->u.integer;
    if (k < 0 || (uint32_t)k >= table->slot_count || table->slots[k].key == JS_DELETED_KEY)
      return 0;
    table->slots[k].key = JS_DELETED_KEY;
    table->slots[k].value = js_undefined();
    if (table->name_index)
      index_remove_slot(table, (uint32_t)k);
    return 1;
  }
  if (key->tag == VT_STRING) {
    build_index(vm, table);
    JsNameNode *node = index_find(table, key->u.string->bytes, key->u.string->length);
    if (!node)
      return 0;
    // Deleting by the node's slot number both marks the slot deleted and drops the node from the
    // index.
    JsValue slot_key = js_integer((int32_t)node->slot);
    return js_table_delete_key(vm, table, &slot_key);
  }
  return 0;
}

int js_table_nth_name(JsVM *vm, JsPropertyTable *table, int32_t n, JsValue *out)
{
  *out = js_undefined();
  if (n < 0)
    return 0;
  build_index(vm, table);
  uint32_t remaining = (uint32_t)n;
  for (uint32_t chain = 0; chain < JS_NAME_CHAINS; ++chain) {
    // Whole chains are skipped by their counts: with counts 2, 0 and 3 and n = 3, chains 0 and 1
    // leave remaining at 1, and the second node of chain 2 is taken.
    if (remaining >= table->chain_counts[chain]) {
      remaining -= table->chain_counts[chain];
      continue;
    }
    JsNameNode *node = table->name_index[chain];
    while (remaining--)
      node = node->next;
    /* the node's bytes are a heap block: copy before allocating the string */
    js_make_string(vm, out, nullptr, node->length);
    memcpy(out->u.string->bytes, node->name, node->length);
    return 1;
  }
  // An n at or past the number of indexed names ends here with undefined.
  return 0;
}
