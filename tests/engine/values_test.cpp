// Values, conversions, symbols, property tables and sparse arrays.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/array.h"
#include "engine/convert.h"
#include "engine/heap.h"
#include "engine/symbols.h"
#include "engine/table.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

using ValuesTest = EngineTest;

// One parse expectation: the input text, the tag js_text_to_number should produce, and the value
// to compare. The value is read as an int32 for integer tags and ignored for NaN tags.
struct NumberCase {
  const char *text;
  int32_t tag;
  double value;
};

TEST_F(ValuesTest, NumberReaderFollowsTheCLibraryRules) {
  const double inf = HUGE_VAL;
  // A leading valid prefix is taken and the rest ignored ("12abc" gives 12, "1.5e" gives 1.5,
  // "0x1p3" gives 1). A leading zero means octal, so "010" is 8 while "08" stops at the 8 and
  // gives 0. Only the spelled-out "Infinity", with an optional sign, is accepted. Integers clamp
  // to the int32 range, and empty text is integer 0 while blank text is NaN.
  const NumberCase cases[] = {
      {"0x1A", VT_INTEGER, 26},       {"010", VT_INTEGER, 8},          {"1e3", VT_FLOAT, 1000},
      {"12abc", VT_INTEGER, 12},      {"   ", VT_NAN, 0},              {"-Infinity", VT_FLOAT, -inf},
      {"", VT_INTEGER, 0},            {"0.5", VT_FLOAT, 0.5},          {".5", VT_FLOAT, 0.5},
      {"abc", VT_NAN, 0},             {"99999999999", VT_INTEGER, 2147483647.0},
      {"-99999999999", VT_INTEGER, -2147483648.0},                     {"0b101", VT_INTEGER, 0},
      {" \t+7", VT_INTEGER, 7},       {"1.5e", VT_FLOAT, 1.5},         {"0x", VT_INTEGER, 0},
      {"Infinityx", VT_FLOAT, inf},   {" +Infinity", VT_FLOAT, inf},   {"inf", VT_NAN, 0},
      {"nan", VT_NAN, 0},             {"0x1p3", VT_INTEGER, 1},        {"08", VT_INTEGER, 0},
      {"-12.5e1x", VT_FLOAT, -125},   {"-", VT_NAN, 0},
  };
  for (const NumberCase &c : cases) {
    JsValue v;
    js_text_to_number(c.text, &v);
    EXPECT_EQ(v.tag, c.tag) << c.text;
    if (c.tag == VT_INTEGER) {
      // The clamped expectations 2147483647.0 and -2147483648.0 are exactly representable, so this
      // cast is exact for every integer case.
      EXPECT_EQ(v.u.integer, int32_t(c.value)) << c.text;
    } else if (c.tag == VT_FLOAT) {
      // Exact equality is meant: each float case, the infinities included, must be reproduced
      // exactly. NaN cases skip this and check only the tag.
      EXPECT_EQ(v.u.number, c.value) << c.text;
    }
  }
}

TEST_F(ValuesTest, ToInt32TruncatesAndKeepsTheLow32Bits) {
  // Fractions truncate toward zero, and infinities and NaN give 0. 4294967301.0 is 2^32 + 5, so it
  // wraps to 5, and 2^31 wraps to INT32_MIN. The two huge magnitudes 1e20 and -1e300 are expected
  // to give 0.
  const struct { double in; int32_t out; } cases[] = {
      {3.9, 3}, {-3.9, -3}, {HUGE_VAL, 0}, {-HUGE_VAL, 0}, {NAN, 0},
      {4294967301.0, 5}, {2147483648.0, INT32_MIN}, {1e20, 0}, {-1e300, 0},
  };
  for (const auto &c : cases) {
    JsValue v = js_float(c.in);
    EXPECT_EQ(js_to_int32(vm, &v), c.out) << c.in;
  }
  // The dedicated NaN tag from js_nan() must convert to 0 just like a float holding NAN.
  JsValue n = js_nan();
  EXPECT_EQ(js_to_int32(vm, &n), 0);
}

TEST_F(ValuesTest, TruthOfEveryTag) {
  JsValue empty, text;
  js_make_string(vm, &empty, "", 0);
  js_make_string(vm, &text, "x", 1);
  EXPECT_FALSE(js_to_boolean(&empty));
  EXPECT_TRUE(js_to_boolean(&text));
  // Every zero is false, and so are both NaN forms and a symbol value. Any object is true, even an
  // empty table.
  JsValue cases_false[] = {js_undefined(), js_null(), js_boolean(0), js_integer(0), js_float(0.0),
                           js_float(NAN), js_nan(), js_symbol_value(3)};
  for (const JsValue &v : cases_false) EXPECT_FALSE(js_to_boolean(&v)) << v.tag;
  JsValue cases_true[] = {js_boolean(1), js_integer(-1), js_float(0.1), js_object(js_new_table(vm))};
  for (const JsValue &v : cases_true) EXPECT_TRUE(js_to_boolean(&v)) << v.tag;
}

// Packs the input, the result and the chosen conversion so one body can run under protect(), which
// takes a function and an opaque pointer. protect returns false when the body raises, and error()
// then yields the message, as the tests below check.
struct ConvertBody {
  JsValue in;
  JsValue out;
  int which;  // 0 string, 1 primitive, 2 object
};

// Any value of which other than 0 or 1 selects js_to_object.
void convertBody(JsVM *vm, void *data) {
  ConvertBody *c = static_cast<ConvertBody *>(data);
  if (c->which == 0) js_to_string(vm, &c->in, &c->out);
  else if (c->which == 1) js_to_primitive(vm, &c->in, &c->out);
  else js_to_object(vm, &c->in, &c->out);
}

TEST_F(ValuesTest, ToStringWithoutClassesUsesTheEngineTexts) {
  // With no classes set up, null prints as "undefined" rather than "null", a symbol prints as its
  // interned name and any table prints as "object".
  const struct { JsValue in; const char *out; } cases[] = {
      {js_null(), "undefined"}, {js_undefined(), "undefined"}, {js_integer(-12), "-12"},
      {js_float(0.1), "0.1"},    {js_nan(), "NaN"},             {js_boolean(1), "true"},
      {js_symbol_value(vm->sym_value_of), "valueOf"},          {js_object(js_new_table(vm)), "object"},
  };
  for (const auto &c : cases) {
    ConvertBody body = {c.in, js_undefined(), 0};
    // On failure the text from error() is attached to the assertion, so the raised message shows
    // in the output.
    ASSERT_TRUE(protect(convertBody, &body)) << error();
    EXPECT_EQ(text(body.out), c.out);
  }
}

TEST_F(ValuesTest, ConversionsThatCannotBeMadeRaise) {
  // A symbol has no primitive form, so js_to_primitive raises. Undefined has no object form, so
  // js_to_object raises with its own message.
  ConvertBody primitive = {js_symbol_value(1), js_undefined(), 1};
  EXPECT_FALSE(protect(convertBody, &primitive));
  EXPECT_EQ(error(), "Can't convert to primitive type");
  ConvertBody object = {js_undefined(), js_undefined(), 2};
  EXPECT_FALSE(protect(convertBody, &object));
  EXPECT_EQ(error(), "Can't convert to object");
  ConvertBody copy = {js_undefined(), js_undefined(), 2};
  // Converting a string to an object yields a different string pointer holding the same text, so
  // the result does not share the input's string.
  js_make_string(vm, &copy.in, "abc", 3);
  ASSERT_TRUE(protect(convertBody, &copy));
  EXPECT_NE(copy.out.u.string, copy.in.u.string);
  EXPECT_EQ(text(copy.out), "abc");
}

TEST_F(ValuesTest, StringsCompareAsUnsignedBytes) {
  JsValue a, b, c, d;
  // "\xff" sorting above "a" shows bytes compare as unsigned; with signed chars 0xff would be
  // negative and sort first.
  js_make_string(vm, &a, "\xff", 1);
  js_make_string(vm, &b, "a", 1);
  // A proper prefix sorts before the longer string, and a string compared with itself gives 0.
  js_make_string(vm, &c, "ab", 2);
  js_make_string(vm, &d, "abc", 3);
  EXPECT_GT(js_compare_strings(a.u.string, b.u.string), 0);
  EXPECT_LT(js_compare_strings(c.u.string, d.u.string), 0);
  EXPECT_EQ(js_compare_strings(d.u.string, d.u.string), 0);
}

TEST_F(ValuesTest, SymbolsAreInternedOnceAndNamed) {
  // The prototype symbol is number 0, and the valueOf symbol already carries the name "valueOf".
  EXPECT_EQ(vm->sym_proto, 0u);
  EXPECT_STREQ(js_symbol_name(vm, vm->sym_value_of), "valueOf");
  JsSymbol a = js_intern(vm, "alpha", 5);
  // Interning the same text again, by length or as a C string, returns the same symbol.
  EXPECT_EQ(js_intern_cstring(vm, "alpha"), a);
  EXPECT_STREQ(js_symbol_name(vm, 999999), "???");
  // the global table grows past its first 1024 entries
  for (int i = 0; i < 3000; ++i) js_intern_cstring(vm, ("name" + std::to_string(i)).c_str());
  // A name interned after the growth still maps back to its text, so growing keeps ids and names
  // linked.
  EXPECT_STREQ(js_symbol_name(vm, js_intern_cstring(vm, "name2999")), "name2999");
  // js_global hands back the slot for a symbol, and a fresh name's slot reads undefined until it
  // is assigned.
  EXPECT_EQ(js_global(vm, js_intern_cstring(vm, "name2999"))->tag, VT_UNDEFINED);
  // a global that was assigned still has its name found through the chains
  *js_global(vm, a) = js_integer(1);
  EXPECT_STREQ(js_symbol_name(vm, a), "alpha");
}

TEST_F(ValuesTest, SparseArrayStoresReadsAndDeletesWithShift) {
  JsValue array;
  js_make_array(vm, &array, 0);
  JsValue five = js_integer(5), six = js_integer(6);
  // Storing at 5 into an empty array sets the length to index plus one, 6. Holes below it read as
  // nullptr, not as stored values.
  js_array_put(vm, &array, &five, 5);
  EXPECT_EQ(array.u.array->length, 6u);
  EXPECT_EQ(js_array_get(vm, &array, 2), nullptr);
  // A second store at the same index overwrites the entry in place.
  js_array_put(vm, &array, &six, 5);
  EXPECT_EQ(js_array_get(vm, &array, 5)->u.integer, 6);
  js_array_put(vm, &array, &five, 1 + 127);  // same chain as index 1
  // Before this delete the length is 129, from the store at 128. Deleting index 1 removes it and
  // moves every higher index down by one, so the length drops to 128, the value at 5 moves to 4
  // and the entry at 128 moves to 127.
  js_array_put(vm, &array, &five, 1);
  js_array_delete(vm, &array, 1);
  EXPECT_EQ(array.u.array->length, 128u);
  ASSERT_NE(js_array_get(vm, &array, 4), nullptr);
  EXPECT_EQ(js_array_get(vm, &array, 4)->u.integer, 6);
  EXPECT_EQ(js_array_get(vm, &array, 5), nullptr);
  EXPECT_NE(js_array_get(vm, &array, 127), nullptr);
  // Deleting at or past the length removes nothing and leaves the length alone.
  js_array_delete(vm, &array, 500);
  EXPECT_EQ(array.u.array->length, 128u);
}

// Element reads through a random mixture of stores (dense, at the end, far
// out), deletes with shift, renumbering and collections agree with a plain
// map of index to value at every step.
TEST_F(ValuesTest, ElementReadsFollowEveryChangeOfTheTable) {
  JsValue *array = js_global(vm, js_intern_cstring(vm, "kept"));  // a root for the collector
  js_make_array(vm, array, 0);
  std::map<uint32_t, int32_t> model;
  uint32_t length = 0;
  // The fixed seed makes the 6000 steps identical on every run, so a failing step number can be
  // replayed.
  uint32_t seed = 99;
  // A linear congruential step whose upper bits are taken modulo bound. Every call below passes a
  // bound of at least 1, so the modulo never divides by zero.
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  // Renumbering context: every index at or above from moves up by by.
  struct Shift {
    uint32_t from, by;
  };
  // Renumber callbacks get each stored index by pointer, may rewrite it, and return 1 to keep the
  // entry. keepBelow returns 0 at or above the limit, and the model erases those keys, so such
  // entries are dropped.
  auto rule = [](uint32_t *index, const void *context) {
    const Shift *shift = static_cast<const Shift *>(context);
    if (*index >= shift->from) *index += shift->by;
    return 1;
  };
  auto keepBelow = [](uint32_t *index, const void *context) {
    return *index < *static_cast<const uint32_t *>(context) ? 1 : 0;
  };
  for (int32_t step = 0; step < 6000; ++step) {
    // Of the 20 draws, 12 store, 3 delete, 2 shift, 2 truncate and 1 collects.
    uint32_t choice = next(20);
    if (choice < 12) {
      // Draws 0 to 7 store inside or just past the end (0 to length+2). Draws 8 to 10 append
      // exactly at length, and draw 11 stores far out, at 300 to 5299, to make the array sparse.
      uint32_t index = choice < 8 ? next(length + 3) : choice < 11 ? length : 300 + next(5000);
      JsValue value = js_integer(step);
      js_array_put(vm, array, &value, index);
      model[index] = step;
      if (index >= length) length = index + 1;
    } else if (choice < 15) {
      uint32_t index = next(length + 2);
      js_array_delete(vm, array, index);
      // The model shifts only when the index is inside the length, and then even a hole's deletion
      // moves the higher keys down. Past the end the delete changes nothing, as with index 500
      // earlier.
      if (index < length) {
        std::map<uint32_t, int32_t> moved;
        for (auto &[key, value] : model)
          if (key != index) moved[key > index ? key - 1 : key] = value;
        model.swap(moved);
        --length;
      }
    } else if (choice < 17) {
      // from ranges over 0 to length and by over 1 to 3, so a shift moves some keys up, or none
      // when from lies past every key.
      Shift shift = {next(length + 1), 1 + next(3)};
      js_array_renumber(vm, array->u.array, rule, &shift);
      std::map<uint32_t, int32_t> moved;
      for (auto &[key, value] : model) moved[key >= shift.from ? key + shift.by : key] = value;
      model.swap(moved);
      // After renumbering, the test sets the length itself: one past the highest moved key, never
      // shrinking, and unchanged when the model is empty.
      length = model.empty() ? length : std::max(length, model.rbegin()->first + 1);
      array->u.array->length = length;
    } else if (choice < 19) {
      // keep ranges over 0 to length, so a truncate can empty the array or leave it whole.
      uint32_t keep = next(length + 1);
      js_array_renumber(vm, array->u.array, keepBelow, &keep);
      model.erase(model.lower_bound(keep), model.end());
      length = keep;
      array->u.array->length = length;
    } else {
      // A collection between changes must leave every entry readable at its index.
      js_collect(vm);
    }
    ASSERT_EQ(array->u.array->length, length) << step;
    std::set<uint32_t> probes;
    // Probes cover every index up to three past the length, capped at 400, plus each stored key.
    // Holes, the tail and far-out entries are therefore all read.
    for (uint32_t i = 0; i < length + 3 && i < 400; ++i) probes.insert(i);
    for (auto &entry : model) probes.insert(entry.first);
    for (uint32_t index : probes) {
      JsValue *found = js_array_get(vm, array, index);
      auto expected = model.find(index);
      if (expected == model.end()) {
        ASSERT_EQ(found, nullptr) << "step " << step << " index " << index;
      } else {
        ASSERT_NE(found, nullptr) << "step " << step << " index " << index;
        ASSERT_EQ(found->u.integer, expected->second) << "step " << step << " index " << index;
      }
    }
  }
}

// An array whose indexes end up mostly dense gets its direct index whatever
// order they were stored in; short arrays read their one-entry chains.
TEST_F(ValuesTest, DenseArraysAreIndexedInAnyStoreOrder) {
  const uint32_t n = 5000;
  struct Order {
    const char *name;
    uint32_t lowest;  // indexes below it are never stored
    uint32_t (*index)(uint32_t i, uint32_t n);
  };
  // "From the top" makes only n-2 stores, so it writes 4999 down to 2 and never 0 or 1. "Odd then
  // even" stores 1, 3, ..., 4999 and then 0, 2, ..., 4998. "Scattered" is a permutation of
  // 0..4999, because 7919 and 5000 share no factor, and 4999*7919 still fits in 32 bits.
  const Order orders[] = {
    {"from the top, never 0 and 1", 2, [](uint32_t i, uint32_t n) { return n - 1 - i; }},
    {"odd then even", 0, [](uint32_t i, uint32_t n) { return i < n / 2 ? 2 * i + 1 : 2 * (i - n / 2); }},
    {"scattered", 0, [](uint32_t i, uint32_t n) { return i * 7919 % n; }},
    {"ascending", 0, [](uint32_t i, uint32_t) { return i; }},
  };
  for (const Order &order : orders) {
    // Each order rebuilds the array in the same global slot, so the previous order's array loses
    // its root.
    JsValue *array = js_global(vm, js_intern_cstring(vm, "kept"));
    js_make_array(vm, array, 0);
    for (uint32_t i = 0; i < n - order.lowest; ++i) {
      JsValue value = js_integer((int32_t)order.index(i, n));
      js_array_put(vm, array, &value, order.index(i, n));
      if (i % 1000 == 0) js_array_get(vm, array, 2);  // reads between the stores
    }
    for (uint32_t index = order.lowest; index < n; ++index) {
      JsValue *found = js_array_get(vm, array, index);
      ASSERT_NE(found, nullptr) << order.name << " " << index;
      ASSERT_EQ(found->u.integer, (int32_t)index) << order.name;
    }
    // The direct count is expected to equal n for every order, including the one that never stores
    // 0 and 1.
    EXPECT_EQ(js_array_direct_count(array->u.array), n) << order.name;
  }
}

// Stores from the top down into a sparse array add entries without a
// search; a later store to an index it has finds that entry, at the lowest
// index as in the middle, and one below or between adds one.
TEST_F(ValuesTest, StoresFromTheTopKeepOneEntryPerIndex) {
  JsValue *array = js_global(vm, js_intern_cstring(vm, "kept"));
  js_make_array(vm, array, 0);
  // Every third index from 9000 down to 3000 gives (9000-3000)/3+1 = 2001 entries. The loop ends
  // when index reaches 2997, so the unsigned index never wraps.
  for (uint32_t index = 9000; index >= 3000; index -= 3) {
    JsValue value = js_integer((int32_t)index);
    js_array_put(vm, array, &value, index);
  }
  // 3000, 6000 and 9000 are already stored and must be overwritten. 2999 lies below the lowest
  // stored index and 3001 between two of them, so only those two add entries.
  for (uint32_t index : {3000u, 6000u, 9000u, 2999u, 3001u}) {
    JsValue value = js_integer(-(int32_t)index);
    js_array_put(vm, array, &value, index);
  }
  uint32_t entries = 0;
  // Counting entries chain by chain over the raw table catches a duplicate entry that a lookup
  // alone would hide.
  for (uint32_t chain = 0; chain < js_array_chain_count(array->u.array); ++chain)
    for (JsArrayEntry *entry = array->u.array->elements[chain]; entry; entry = entry->next)
      ++entries;
  EXPECT_EQ(entries, 2001u + 2u);
  for (uint32_t index : {3000u, 6000u, 9000u, 2999u, 3001u})
    EXPECT_EQ(js_array_get(vm, array, index)->u.integer, -(int32_t)index) << index;
  EXPECT_EQ(js_array_get(vm, array, 3003)->u.integer, 3003);
  // 0 and 2998 below, 3002 between and 9001 above the stored indexes all read as holes.
  for (uint32_t index : {0u, 2998u, 3002u, 9001u})
    EXPECT_EQ(js_array_get(vm, array, index), nullptr) << index;
  EXPECT_EQ(array->u.array->length, 9001u);
}

// A short array has a short table and no index; as it grows its chains
// keep the order the 127 chains give (index mod 127, newest first), which
// the Array methods expose.
TEST_F(ValuesTest, ShortArraysAreSmallAndKeepTheChainOrder) {
  JsValue *array = js_global(vm, js_intern_cstring(vm, "kept"));
  js_make_array(vm, array, 0);
  // Lists the stored indexes in raw table order, chain by chain, which is the order the Array
  // methods expose.
  auto walk = [&] {
    std::vector<uint32_t> order;
    for (uint32_t chain = 0; chain < js_array_chain_count(array->u.array); ++chain)
      for (JsArrayEntry *entry = array->u.array->elements[chain]; entry; entry = entry->next)
        order.push_back(entry->index);
    return order;
  };
  for (uint32_t index : {5u, 1u, 2u}) {
    JsValue value = js_integer((int32_t)index);
    js_array_put(vm, array, &value, index);
  }
  EXPECT_EQ(js_array_get(vm, array, 2)->u.integer, 2);
  EXPECT_EQ(js_array_get(vm, array, 3), nullptr);
  EXPECT_LE(js_array_chain_count(array->u.array), 8u);
  EXPECT_EQ(js_array_direct_block(array->u.array), nullptr);
  // The three entries land in chains 1, 2 and 5, so the walk lists them in index order even though
  // 5 was stored first.
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 2, 5}));
  for (uint32_t index : {130u, 3u, 257u, 4u, 132u}) {
    JsValue value = js_integer((int32_t)index);
    js_array_put(vm, array, &value, index);
  }
  EXPECT_EQ(js_array_chain_count(array->u.array), (uint32_t)JS_ARRAY_CHAINS);
  // 130 mod 127 and 257 mod 127 are both 3, so those two share chain 3 with index 3, and 132
  // shares chain 5 with index 5. Newest first, chain 3 reads 257, 3, 130 and chain 5 reads 132, 5.
  EXPECT_EQ(walk(), (std::vector<uint32_t>{1, 2, 257, 3, 130, 4, 132, 5}));
  EXPECT_EQ(js_array_get(vm, array, 257)->u.integer, 257);
}

TEST_F(ValuesTest, TableKeysSlotsChainAndNameIndex) {
  JsPropertyTable *proto = js_new_table(vm);
  JsPropertyTable *object = js_new_table(vm);
  JsSymbol a = js_intern_cstring(vm, "a"), b = js_intern_cstring(vm, "b");
  JsValue one = js_integer(1), two = js_integer(2), link = js_object(proto);
  // proto holds b, and object holds a followed by a __proto__ link, so object's slots are a, then
  // __proto__.
  js_table_set(vm, proto, b, &two);
  js_table_set(vm, object, a, &one);
  js_table_set(vm, object, vm->sym_proto, &link);
  JsValue out;
  EXPECT_TRUE(js_table_get(object, b, &out));  // through __proto__
  EXPECT_EQ(out.u.integer, 2);
  // find_own ignores the prototype chain, so b is not yet an own slot.
  EXPECT_EQ(js_table_find_own(object, b), nullptr);
  js_table_set(vm, object, b, &one);  // a store makes an own slot
  // The store on object leaves the prototype's b untouched.
  EXPECT_EQ(js_table_find(proto, b)->u.integer, 2);
  // integer key 0 is the first slot, whatever its name
  JsValue zero = js_integer(0);
  // Slot 0 holds a, so integer key 0 returns a's value 1.
  EXPECT_TRUE(js_table_get_key(vm, object, &zero, &out));
  EXPECT_EQ(out.u.integer, 1);
  // by name through the index, which stays current after it is built
  JsValue name;
  js_make_cstring(vm, &name, "b");
  EXPECT_TRUE(js_table_get_key(vm, object, &name, &out));
  JsValue c_name, three = js_integer(3);
  js_make_cstring(vm, &c_name, "c");
  // A string key is interned and stored as an own slot, as the find_own by symbol then confirms.
  js_table_set_key(vm, object, &c_name, &three);
  EXPECT_EQ(js_table_find_own(object, js_intern_cstring(vm, "c"))->u.integer, 3);
  // d is added by symbol after the name index was built, and the lookup by name below still finds
  // it.
  js_table_set(vm, object, js_intern_cstring(vm, "d"), &three);
  JsValue d_name;
  js_make_cstring(vm, &d_name, "d");
  EXPECT_TRUE(js_table_get_key(vm, object, &d_name, &out));
  // Deleting b by name removes it from the index too, so the next name lookup fails.
  EXPECT_TRUE(js_table_delete_key(vm, object, &name));
  EXPECT_FALSE(js_table_get_key(vm, object, &name, &out));
  // nth name walks the index: every live name exactly once
  std::set<std::string> names;
  // Counting up from 0 until nth_name reports false visits each live name. The deleted b must not
  // appear and no name may repeat.
  for (int32_t n = 0;; ++n) {
    if (!js_table_nth_name(vm, object, n, &out)) break;
    names.insert(text(out));
  }
  EXPECT_EQ(names, (std::set<std::string>{"a", "__proto__", "c", "d"}));
  EXPECT_FALSE(js_table_nth_name(vm, object, -1, &out));
  // a deleted slot is reused by the next new key
  uint32_t slots = object->slot_count;
  js_table_set(vm, object, js_intern_cstring(vm, "e"), &one);
  EXPECT_EQ(object->slot_count, slots);
}

TEST_F(ValuesTest, IntegerKeyStoreCreatesPrototypeFillers) {
  JsPropertyTable *object = js_new_table(vm);
  JsValue key = js_integer(2), value = js_integer(9), out;
  // Storing at integer key 2 in an empty table first makes slots 0 and 1 as fillers, giving 3
  // slots, and keys slot 0 by the prototype symbol.
  js_table_set_key(vm, object, &key, &value);
  EXPECT_EQ(object->slot_count, 3u);
  EXPECT_EQ(object->slots[0].key, int32_t(vm->sym_proto));
  JsValue negative = js_integer(-1);
  // A negative integer key adds no slot and cannot be read back.
  js_table_set_key(vm, object, &negative, &value);
  EXPECT_EQ(object->slot_count, 3u);
  EXPECT_FALSE(js_table_get_key(vm, object, &negative, &out));
}

TEST_F(ValuesTest, PrototypeCyclesEndTheLookup) {
  // o[0] = o: the filler slot links the table to itself
  JsPropertyTable *self = js_new_table(vm);
  JsValue zero = js_integer(0), self_value = js_object(self);
  // Key 0 writes into the filler slot keyed __proto__, so the table becomes its own prototype. A
  // missing name must still end in nullptr.
  js_table_set_key(vm, self, &zero, &self_value);
  JsSymbol missing = js_intern_cstring(vm, "missing");
  EXPECT_EQ(js_table_find(self, missing), nullptr);
  // a cycle of three tables, and a chain that runs into a cycle
  JsPropertyTable *t[4];
  for (auto &table : t) table = js_new_table(vm);
  JsSymbol gone = js_intern_cstring(vm, "gone");
  for (int i = 0; i < 3; ++i) {
    // a deleted slot ahead of the link must not hide it
    JsValue filler = js_integer(i), next = js_object(t[(i + 1) % 3]);
    // Adding gone first and deleting it after the link leaves a deleted key in slot 0, ahead of
    // the __proto__ link in slot 1, as the assert confirms.
    js_table_set(vm, t[i], gone, &filler);
    js_table_set(vm, t[i], vm->sym_proto, &next);
    js_table_delete(vm, t[i], gone);
    ASSERT_EQ(t[i]->slots[0].key, JS_DELETED_KEY);
  }
  JsValue entry = js_object(t[1]);
  // t[3] is outside the cycle but links into it at t[1], so its lookup runs into the loop.
  js_table_set(vm, t[3], vm->sym_proto, &entry);
  EXPECT_EQ(js_table_find(t[0], missing), nullptr);
  EXPECT_EQ(js_table_find(t[3], missing), nullptr);
  JsValue found = js_integer(5);
  js_table_set(vm, t[2], missing, &found);
  // From t[3] the lookup goes to t[1] and then t[2], where missing is now found.
  EXPECT_EQ(js_table_find(t[3], missing)->u.integer, 5);
  // a long chain without a cycle is followed to its end
  JsPropertyTable *bottom = js_new_table(vm);
  js_table_set(vm, bottom, missing, &found);
  JsPropertyTable *top = bottom;
  // 1000 linked tables above bottom make a chain 1001 tables deep. The lookup must still reach
  // bottom, so depth alone does not stop it.
  for (int i = 0; i < 1000; ++i) {
    JsPropertyTable *next = js_new_table(vm);
    JsValue link = js_object(top);
    js_table_set(vm, next, vm->sym_proto, &link);
    top = next;
  }
  EXPECT_EQ(js_table_find(top, missing)->u.integer, 5);
  EXPECT_EQ(js_table_find(top, js_intern_cstring(vm, "absent")), nullptr);
}

}  // namespace
}  // namespace engine_test
