// The engine heap and the collector.
#include <cstring>
#include <string>
#include <vector>

#include "engine/array.h"
#include "engine/heap.h"
#include "engine/symbols.h"
#include "engine/table.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

using HeapTest = EngineTest;

bool isEightAligned(const void *p) { return (reinterpret_cast<uintptr_t>(p) & 7) == 0; }

TEST_F(HeapTest, BlocksArePowersOfTwoZeroedAndAligned) {
  const struct { size_t request; size_t size; } cases[] = {{1, 8}, {5, 8}, {9, 16}, {100, 128}, {1024, 1024}, {1025, 2048}};
  for (const auto &c : cases) {
    unsigned char *block = static_cast<unsigned char *>(js_alloc(vm, c.request));
    EXPECT_EQ(js_block_size(block), c.size) << c.request;
    EXPECT_TRUE(isEightAligned(block));
    for (size_t i = 0; i < c.size; ++i) ASSERT_EQ(block[i], 0) << c.request;
    std::memset(block, 0xAB, c.size);
  }
  // a block larger than a chunk gets a chunk of its own
  void *big = js_alloc(vm, 300000);
  EXPECT_EQ(js_block_size(big), 524288u);
  EXPECT_GE(vm->heap.total, 524288u);
}

TEST_F(HeapTest, FreedBlocksAreReusedAndReallocKeepsContents) {
  void *a = js_alloc(vm, 64);
  size_t in_use = vm->heap.in_use;
  js_free(vm, a);
  EXPECT_EQ(vm->heap.in_use, in_use - 64);
  EXPECT_EQ(js_alloc(vm, 60), a);
  char *text = static_cast<char *>(js_alloc(vm, 10));
  std::memcpy(text, "abcdefgh", 8);
  EXPECT_EQ(js_realloc(vm, text, 16), text);  // 16 fits the 16-byte block
  char *moved = static_cast<char *>(js_realloc(vm, text, 100));
  EXPECT_NE(moved, text);
  EXPECT_EQ(std::memcmp(moved, "abcdefgh", 8), 0);
  EXPECT_EQ(moved[50], 0);
}

// An append continues the left string's block when it owns its tail and
// there is room: the prefix keeps its length, gives up the tail and has no
// NUL at its end until it is terminated; a write into a string sharing its
// block goes to a private copy.
TEST_F(HeapTest, AppendsContinueTheBlockAndLeaveThePrefixItsOwnText) {
  JsValue &prefix = global("prefix");
  JsValue &longer = global("longer");
  JsValue &other = global("other");
  JsValue tail;
  js_make_string(vm, &prefix, "abcdefg", 7);  // a block of 8: no room
  js_make_cstring(vm, &tail, "d");
  js_concat_strings(vm, &longer, prefix.u.string, tail.u.string);
  EXPECT_NE(longer.u.string->bytes, prefix.u.string->bytes) << "a full block is copied";
  EXPECT_EQ(prefix.u.string->flags, (uint32_t)JS_STRING_OWNS_TAIL);

  js_make_string(vm, &prefix, "abcde", 5);  // a block of 8
  char *block = prefix.u.string->bytes;
  js_concat_strings(vm, &longer, prefix.u.string, tail.u.string);
  ASSERT_EQ(longer.u.string->bytes, block);
  EXPECT_EQ(std::string(longer.u.string->bytes), "abcded");
  EXPECT_EQ(longer.u.string->flags, (uint32_t)(JS_STRING_OWNS_TAIL | JS_STRING_SHARED));
  EXPECT_EQ(prefix.u.string->flags, (uint32_t)(JS_STRING_SHARED | JS_STRING_UNTERMINATED));
  EXPECT_EQ(prefix.u.string->length, 5u);
  // the prefix no longer owns the tail: another append copies
  js_concat_strings(vm, &other, prefix.u.string, prefix.u.string);
  EXPECT_NE(other.u.string->bytes, block);
  EXPECT_EQ(std::string(other.u.string->bytes), "abcdeabcde");

  js_terminate_string(vm, prefix.u.string);
  EXPECT_NE(prefix.u.string->bytes, block);
  EXPECT_EQ(std::strlen(prefix.u.string->bytes), 5u);
  EXPECT_EQ(prefix.u.string->flags, (uint32_t)JS_STRING_OWNS_TAIL);
  EXPECT_EQ(std::string(longer.u.string->bytes), "abcded");

  js_unshare_string(vm, longer.u.string);
  EXPECT_NE(longer.u.string->bytes, block);
  EXPECT_EQ(std::string(longer.u.string->bytes), "abcded");
  js_collect(vm);
  EXPECT_EQ(std::string(prefix.u.string->bytes), "abcde");
  EXPECT_EQ(std::string(longer.u.string->bytes), "abcded");
  EXPECT_EQ(std::string(other.u.string->bytes), "abcdeabcde");
}

int finalized = 0;
void countFinalizer(void *) { ++finalized; }

// String bytes are not cleared on allocation: what a string shows must
// still be exactly its bytes and a NUL, also in reused, dirty blocks.
TEST_F(HeapTest, StringsInReusedBlocksShowOnlyTheirBytes) {
  auto dirtyFreeBlocks = [&] {
    std::vector<void *> blocks;
    for (int i = 0; i < 64; ++i) {
      blocks.push_back(js_alloc(vm, 64));
      std::memset(blocks.back(), 0xAB, 64);
    }
    for (void *block : blocks) js_free(vm, block);
  };
  JsValue value;
  dirtyFreeBlocks();
  JsString *zeroed = js_make_string(vm, &value, nullptr, 40);
  for (uint32_t i = 0; i <= 40; ++i) ASSERT_EQ(zeroed->bytes[i], 0) << i;

  JsValue left, right;
  std::string a(30, 'a'), b(20, 'b');
  js_make_string(vm, &left, a.data(), 30);
  js_make_string(vm, &right, b.data(), 20);
  dirtyFreeBlocks();
  JsString *joined = js_concat_strings(vm, &value, left.u.string, right.u.string);
  EXPECT_EQ(joined->length, 50u);
  EXPECT_EQ(std::string(joined->bytes), a + b);
}

TEST_F(HeapTest, CollectionKeepsRootsAndFinalizesGarbageOnce) {
  finalized = 0;
  JsValue &kept = global("kept");
  js_make_cstring(vm, &kept, "keep me");
  JsValue &list = global("list");
  js_make_array(vm, &list, 0);
  for (int i = 0; i < 100; ++i) {
    JsValue item;
    js_make_cstring(vm, &item, ("item" + std::to_string(i)).c_str());
    js_array_put(vm, &list, &item, uint32_t(i * 3));
  }
  for (int i = 0; i < 10; ++i) {
    JsFinalizer *block = static_cast<JsFinalizer *>(js_alloc_finalized(vm, 32));
    *block = countFinalizer;
  }
  js_collect(vm);
  EXPECT_EQ(finalized, 10);
  js_collect(vm);
  EXPECT_EQ(finalized, 10);
  EXPECT_EQ(text(kept), "keep me");
  EXPECT_EQ(text(*js_array_get(vm, &global("list"), 297)), "item99");
  // what the collector freed is handed out again
  size_t live = vm->heap.in_use;
  EXPECT_LE(live, vm->heap.total);
  for (int i = 0; i < 1000; ++i) js_alloc(vm, 24);
  size_t chunks_before = vm->heap.total;
  js_collect(vm);
  for (int i = 0; i < 1000; ++i) js_alloc(vm, 24);
  EXPECT_EQ(vm->heap.total, chunks_before);
}

TEST_F(HeapTest, UnreachableInstanceIsDestroyedOnceAndTheRestAtDestroy) {
  registerProbe(vm, &probe, "Probe");
  JsValue garbage;
  makeProbeInstance(vm, &probe, &garbage, &probe);
  makeProbeInstance(vm, &probe, &global("held"), &probe);
  js_collect(vm);
  EXPECT_EQ(probe.destroyed, 1);
  js_collect(vm);
  EXPECT_EQ(probe.destroyed, 1);
  js_vm_destroy(vm);
  vm = nullptr;
  EXPECT_EQ(probe.destroyed, 2);
}

TEST_F(HeapTest, LongChainsAndCyclesAreMarkedWithoutDeepRecursion) {
  // a __proto__ chain and a nesting of arrays, each 200,000 long
  JsValue &chain = global("chain");
  chain = js_object(js_new_table(vm));
  for (int i = 0; i < 200000; ++i) {
    JsPropertyTable *next = js_new_table(vm);
    js_table_set(vm, next, vm->sym_proto, &chain);
    chain = js_object(next);
  }
  JsValue &nest = global("nest");
  js_make_array(vm, &nest, 0);
  for (int i = 0; i < 200000; ++i) {
    JsValue outer;
    js_make_array(vm, &outer, 0);
    js_array_put(vm, &outer, &nest, 0);
    nest = outer;
  }
  // o[0] = o
  JsValue &self = global("self");
  self = js_object(js_new_table(vm));
  JsValue zero = js_integer(0);
  js_table_set_key(vm, self.u.object, &zero, &self);
  size_t live = js_collect(vm);
  EXPECT_EQ(live, vm->heap.in_use);
  JsPropertyTable *bottom = chain.u.object;
  int depth = 0;
  for (JsValue *link; (link = js_table_find_own(bottom, vm->sym_proto)); bottom = link->u.object) ++depth;
  EXPECT_EQ(depth, 200000);
  global("chain") = js_undefined();
  global("nest") = js_undefined();
  EXPECT_LT(js_collect(vm), live / 10);
}

}  // namespace
}  // namespace engine_test
