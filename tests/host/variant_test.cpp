// Script values and OLE variants: an OLE source (it includes the OLE
// headers) that sees script values only through engine/value_kinds.h, as
// host/README.md asks of every COM-using class.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <math.h>

#include <string>

#include "engine/value_kinds.h"
#include "host/variant.h"
#include "library/date.h"
#include "tests/host/variant_support.h"

namespace {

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
    return bytes ? std::string(bytes, length) : "<not a string>";
  }

  JsVM *vm_ = nullptr;
  VARIANT variant_;
  JsValueStorage storage_;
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

  js_set_string(vm_, value_, "caf\xe9", 4);
  ASSERT_TRUE(js_value_to_variant(value_, &variant_));
  ASSERT_EQ(V_VT(&variant_), VT_BSTR);
  EXPECT_EQ(SysStringLen(V_BSTR(&variant_)), 4u);
  EXPECT_EQ(V_BSTR(&variant_)[3], L'\xe9');

  js_set_undefined(value_);
  ASSERT_TRUE(js_value_to_variant(value_, &variant_));
  EXPECT_EQ(V_VT(&variant_), VT_NULL) << "the BSTR before was cleared";
  js_set_null(value_);
  ASSERT_TRUE(js_value_to_variant(value_, &variant_));
  EXPECT_EQ(V_VT(&variant_), VT_NULL);
  // booleans and every other kind go as VT_EMPTY
  js_set_boolean(value_, 1);
  ASSERT_TRUE(js_value_to_variant(value_, &variant_));
  EXPECT_EQ(V_VT(&variant_), VT_EMPTY);
}

TEST_F(VariantTest, VariantsBecomeScriptValues)
{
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

  VariantClear(&variant_);
  ASSERT_TRUE(js_variant_to_value(vm_, &variant_, value_));
  EXPECT_EQ(js_value_kind(value_), JS_KIND_UNDEFINED);
  V_VT(&variant_) = VT_UNKNOWN;
  V_UNKNOWN(&variant_) = nullptr;
  EXPECT_FALSE(js_variant_to_value(vm_, &variant_, value_)) << "the bridge's, not a scalar";
  V_VT(&variant_) = VT_EMPTY;
}

}  // namespace
