// Script values and OLE variants: an OLE source (it includes the OLE
// headers) that sees script values only through engine/value_kinds.h, as
// host/README.md asks of every COM-using class.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <math.h>

#include <string.h>
#include <wchar.h>

#include <string>

#include "engine/value_kinds.h"
#include "host/activex.h"
#include "host/variant.h"
#include "library/date.h"
#include "tests/host/variant_support.h"

namespace {

// Each test converts through one VARIANT and one script value. SetUp initialises the variant and
// TearDown clears whatever the last step left in it, so a test must leave the variant in a state
// VariantClear can take.
class VariantTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    vm_ = variant_test_machine();
    ASSERT_NE(vm_, nullptr);
    VariantInit(&variant_);
  }
  void TearDown() override
  {
    VariantClear(&variant_);
    variant_test_release(vm_);
  }

  std::string text(const JsValue *value)
  {
    uint32_t length = 0;
    const char *bytes = js_value_bytes(value, &length);
    // A null byte pointer, as for a non-string, yields a marker text, so the failing expectation
    // shows it instead of building a string from null.
    return bytes ? std::string(bytes, length) : "<not a string>";
  }

  JsVM *vm_ = nullptr;
  VARIANT variant_;
  JsValueStorage storage_;
  // Declared after storage_, so it is initialised from storage that already exists; the value
  // lives inside storage_ for the whole test.
  JsValue *value_ = js_value_in(&storage_);
};

TEST_F(VariantTest, ScriptValuesBecomeVariants)
{
  js_set_integer(value_, -7);
  ASSERT_TRUE(js_value_to_variant(value_, &variant_));
  EXPECT_EQ(V_VT(&variant_), VT_I4);
  EXPECT_EQ(V_I4(&variant_), -7);

  js_set_float(value_, 2.5);
  ASSERT_TRUE(js_value_to_variant(value_, &variant_));
  EXPECT_EQ(V_VT(&variant_), VT_R8);
  EXPECT_EQ(V_R8(&variant_), 2.5);

  // Four bytes go in and four UTF-16 units are expected out, the byte 0xE9 standing as the single
  // unit L'\xe9'.
  js_set_string(vm_, value_, "caf\xe9", 4);
  ASSERT_TRUE(js_value_to_variant(value_, &variant_));
  ASSERT_EQ(V_VT(&variant_), VT_BSTR);
  EXPECT_EQ(SysStringLen(V_BSTR(&variant_)), 4u);
  EXPECT_EQ(V_BSTR(&variant_)[3], L'\xe9');

  js_set_undefined(value_);
  ASSERT_TRUE(js_value_to_variant(value_, &variant_));
  // Undefined maps to VT_NULL, whereas null, below, maps to VT_EMPTY.
  EXPECT_EQ(V_VT(&variant_), VT_NULL) << "the BSTR before was cleared";
  // null, booleans and every other kind go as VT_EMPTY
  js_set_null(value_);
  ASSERT_TRUE(js_value_to_variant(value_, &variant_));
  EXPECT_EQ(V_VT(&variant_), VT_EMPTY);
  js_set_boolean(value_, 1);
  ASSERT_TRUE(js_value_to_variant(value_, &variant_));
  EXPECT_EQ(V_VT(&variant_), VT_EMPTY);
}

TEST_F(VariantTest, VariantsBecomeScriptValues)
{
  // Scalar types are written straight into the variant without clearing, since none of them owns
  // memory; only the BSTR below is released before the variant is reused.
  V_VT(&variant_) = VT_I2;
  V_I2(&variant_) = -3;
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(js_value_kind(value_), JS_KIND_INTEGER);
  EXPECT_EQ(js_value_integer(value_), -3);

  V_VT(&variant_) = VT_BOOL;
  V_BOOL(&variant_) = VARIANT_TRUE;
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(js_value_kind(value_), JS_KIND_BOOLEAN);
  EXPECT_TRUE(js_value_boolean(value_));

  V_VT(&variant_) = VT_R4;
  V_R4(&variant_) = 0.5f;
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(js_value_kind(value_), JS_KIND_FLOAT);
  EXPECT_EQ(js_value_float(value_), 0.5);

  V_VT(&variant_) = VT_R8;
  V_R8(&variant_) = NAN;
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(js_value_kind(value_), JS_KIND_NAN);

  // an OLE date of 2.0 is 1 January 1900 00:00
  V_VT(&variant_) = VT_DATE;
  V_DATE(&variant_) = 2.0;
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(js_value_float(value_), js_make_date(1900, 0, 1, 0, 0, 0, 0));

  V_VT(&variant_) = VT_BSTR;
  V_BSTR(&variant_) = SysAllocString(L"ab\xe9");
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(text(value_), "ab\xe9");

  // VariantClear frees the BSTR and leaves VT_EMPTY, which comes back as undefined.
  VariantClear(&variant_);
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(js_value_kind(value_), JS_KIND_UNDEFINED);
  V_VT(&variant_) = VT_UNKNOWN;
  V_UNKNOWN(&variant_) = nullptr;
  EXPECT_FALSE(js_variant_to_value(vm_, &variant_, value_)) << "the bridge's, not a scalar";
  // Reset to VT_EMPTY so TearDown's VariantClear is not handed the interface type.
  V_VT(&variant_) = VT_EMPTY;
}

TEST_F(VariantTest, CurrencyAndReferencesBecomeScriptValues)
{
  V_VT(&variant_) = VT_CY;
  // CY holds the value times 10000, here -123456, which divided back gives the same double as the
  // literal, so exact equality can hold.
  ASSERT_EQ(VarCyFromR8(-12.3456, &V_CY(&variant_)), S_OK);
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(js_value_kind(value_), JS_KIND_FLOAT);
  EXPECT_EQ(js_value_float(value_), -12.3456);

  LONG integer = 41;
  V_VT(&variant_) = VT_BYREF | VT_I4;
  // By-reference variants point at a local of the test, and the conversion reads the value through
  // the pointer.
  V_I4REF(&variant_) = &integer;
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(js_value_integer(value_), 41);
  VARIANT_BOOL truth = VARIANT_TRUE;
  V_VT(&variant_) = VT_BYREF | VT_BOOL;
  V_BOOLREF(&variant_) = &truth;
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(js_value_kind(value_), JS_KIND_BOOLEAN);
  EXPECT_TRUE(js_value_boolean(value_));
  // Reset so TearDown does not clear a variant that refers to this test's locals.
  V_VT(&variant_) = VT_EMPTY;
}

// One-dimensional arrays of any lower bound and element type come back as
// arrays from index 0; other dimensions give undefined.
TEST_F(VariantTest, SafeArraysBecomeArrays)
{
  struct Case {
    VARTYPE type;
    LONG lower;
    const char *expected; // the elements, as the test prints them
  };
  const Case cases[] = {
    {VT_I4, 1, "10,20,30"}, {VT_UI1, -2, "10,20,30"}, {VT_R8, 0, "10.5,20.5,30.5"},
    {VT_BSTR, 5, "x10,x20,x30"}, {VT_VARIANT, 1, "10,x20,30.5"}, {VT_UI8, 1, "?,?,?"},
  };
  for (const Case &c : cases) {
    // Three elements start at the case's lower bound, e.g. indices 5, 6 and 7 for the BSTR case.
    SAFEARRAYBOUND bound = {3, c.lower};
    SAFEARRAY *array = SafeArrayCreate(c.type, 1, &bound);
    ASSERT_NE(array, nullptr);
    for (LONG i = 0; i < 3; ++i) {
      LONG index = c.lower + i;
      int number = 10 * (i + 1);
      wchar_t word[8];
      swprintf(word, 8, L"x%d", number);
      VARIANT element;
      VariantInit(&element);
      if (c.type == VT_VARIANT) {
        // SafeArrayPutElement copies the variant, so the local, and the BSTR it may hold, is
        // cleared right after.
        V_VT(&element) = i == 0 ? VT_I4 : i == 1 ? VT_BSTR : VT_R8;
        if (i == 0) V_I4(&element) = number;
        if (i == 1) V_BSTR(&element) = SysAllocString(word);
        if (i == 2) V_R8(&element) = number + 0.5;
        ASSERT_EQ(SafeArrayPutElement(array, &index, &element), S_OK);
        VariantClear(&element);
        continue;
      }
      LONG integer = number;
      BYTE byte = (BYTE)number;
      double real = number + 0.5;
      ULONGLONG wide = (ULONGLONG)number;
      // For VT_BSTR, SafeArrayPutElement takes the BSTR itself rather than a pointer to it and
      // stores its own copy. That is why text is passed as is and freed after each put.
      BSTR text = SysAllocString(word);
      void *data = c.type == VT_I4 ? (void *)&integer : c.type == VT_UI1 ? (void *)&byte
                 : c.type == VT_R8 ? (void *)&real : c.type == VT_UI8 ? (void *)&wide
                                   : (void *)text;
      ASSERT_EQ(SafeArrayPutElement(array, &index, data), S_OK);
      SysFreeString(text);
    }
    V_VT(&variant_) = VT_ARRAY | c.type;
    V_ARRAY(&variant_) = array;
    // The call's result is not checked; the kind and length assertions below show what it
    // produced.
    js_automation_variant_value(vm_, nullptr, &variant_, value_);
    ASSERT_EQ(js_value_kind(value_), JS_KIND_ARRAY) << c.type;
    ASSERT_EQ(js_automation_array_length(value_), 3u) << c.type;
    std::string shown;
    for (uint32_t i = 0; i < 3; ++i) {
      const JsValue *element = js_automation_array_element(vm_, value_, i);
      int32_t kind = element ? js_value_kind(element) : JS_KIND_UNDEFINED;
      shown += i ? "," : "";
      // std::to_string prints six decimals, so 10.5 becomes "10.500000" and the first four
      // characters, "10.5", are kept.
      shown += kind == JS_KIND_INTEGER ? std::to_string(js_value_integer(element))
               : kind == JS_KIND_FLOAT ? std::to_string(js_value_float(element)).substr(0, 4)
               : kind == JS_KIND_STRING ? text(element)
                                        : "?";
    }
    EXPECT_EQ(shown, c.expected) << c.type;
    VariantClear(&variant_);
  }

  // The array is created zero-filled; only its dimension count differs from the cases above.
  SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
  V_VT(&variant_) = VT_ARRAY | VT_I4;
  V_ARRAY(&variant_) = SafeArrayCreate(VT_I4, 2, square);
  js_automation_variant_value(vm_, nullptr, &variant_, value_);
  EXPECT_EQ(js_value_kind(value_), JS_KIND_UNDEFINED);
}

// A script array reaches a variant parameter as a SAFEARRAY of variants
// from 0, each element converted the same way.
TEST_F(VariantTest, ArraysBecomeSafeArraysOfVariants)
{
  JsValueStorage element;
  // Starts an empty script array and stores the three words at indices 0 to 2, reusing one value
  // storage for each.
  js_automation_make_array(vm_, value_, 0);
  const char *words[] = {"one", "two", "three"};
  for (uint32_t i = 0; i < 3; ++i) {
    js_set_string(vm_, js_value_in(&element), words[i], (uint32_t)strlen(words[i]));
    js_automation_array_put(vm_, value_, js_value_in(&element), i);
  }
  ASSERT_TRUE(js_automation_value_variant(vm_, nullptr, value_, &variant_));
  ASSERT_EQ(V_VT(&variant_), VT_ARRAY | VT_VARIANT);
  LONG lower = -1, upper = -1;
  SafeArrayGetLBound(V_ARRAY(&variant_), 1, &lower);
  SafeArrayGetUBound(V_ARRAY(&variant_), 1, &upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 2);
  LONG index = 2;
  VARIANT item;
  VariantInit(&item);
  // SafeArrayGetElement hands back a copy of the variant, including its own BSTR, which is why
  // item is cleared after.
  ASSERT_EQ(SafeArrayGetElement(V_ARRAY(&variant_), &index, &item), S_OK);
  ASSERT_EQ(V_VT(&item), VT_BSTR);
  EXPECT_STREQ(V_BSTR(&item), L"three");
  VariantClear(&item);
}

}  // namespace
