/* An OLE source: it includes the OLE headers and sees script values only
 * through engine/value_kinds.h (host/README.md). */
#include "host/variant.h"

#include <math.h>
#include <windows.h>
#include <oleauto.h>

#include "engine/value_kinds.h"
#include "library/date.h"

// Clearing first frees a BSTR the variant held, so each failure return leaves it VT_EMPTY; kinds
// without a case, null among them, also end VT_EMPTY but report success.
int js_value_to_variant(const JsValue *value, VARIANT *variant)
{
  VariantClear(variant);
  switch (js_value_kind(value)) {
  case JS_KIND_UNDEFINED:
    V_VT(variant) = VT_NULL;
    return 1;
  case JS_KIND_INTEGER:
    V_VT(variant) = VT_I4;
    V_I4(variant) = js_value_integer(value);
    return 1;
  case JS_KIND_FLOAT:
    V_VT(variant) = VT_R8;
    V_R8(variant) = js_value_float(value);
    return 1;
  case JS_KIND_NAN:
    V_VT(variant) = VT_R8;
    V_R8(variant) = NAN;
    return 1;
  case JS_KIND_STRING: {
    uint32_t length;
    const char *bytes = js_value_bytes(value, &length);
    // Two passes: the first counts UTF-16 units, e.g. 3 for "abc"; an empty string skips both and
    // still yields a zero-length BSTR.
    int wide = length ? MultiByteToWideChar(CP_ACP, 0, bytes, (int)length, nullptr, 0) : 0;
    if (length && wide <= 0)
      return 0;
    // With no source, SysAllocStringLen reserves the units and a terminator, which the second pass
    // fills.
    BSTR text = SysAllocStringLen(nullptr, (UINT)wide);
    if (!text)
      return 0;
    if (wide)
      MultiByteToWideChar(CP_ACP, 0, bytes, (int)length, text, wide);
    V_VT(variant) = VT_BSTR;
    V_BSTR(variant) = text;
    return 1;
  }
  default:
    return 1;
  }
}

static int bstr_to_value(JsVM *vm, BSTR text, JsValue *value)
{
  int wide = (int)SysStringLen(text);
  // SysStringLen is 0 for a null BSTR, which thus becomes an empty string; characters with no ANSI
  // form get the code page's default character.
  int length = wide ? WideCharToMultiByte(CP_ACP, 0, text, wide, nullptr, 0, nullptr, nullptr) : 0;
  if (wide && length <= 0)
    return 0;
  // The extra byte keeps the allocation nonzero for an empty text.
  char *bytes = (char *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)length + 1);
  if (!bytes)
    return 0;
  if (length)
    WideCharToMultiByte(CP_ACP, 0, text, wide, bytes, length, nullptr, nullptr);
  js_set_string(vm, value, bytes, (uint32_t)length);
  HeapFree(GetProcessHeap(), 0, bytes);
  return 1;
}

int js_variant_to_value(JsVM *vm, const VARIANT *variant, JsValue *value)
{
  // Starting from undefined serves VT_EMPTY and leaves unsupported types undefined when 0 is
  // returned.
  js_set_undefined(value);
  switch (V_VT(variant)) {
  case VT_EMPTY: return 1;
  case VT_NULL: js_set_null(value); return 1;
  case VT_I2: js_set_integer(value, V_I2(variant)); return 1;
  case VT_I4: js_set_integer(value, V_I4(variant)); return 1;
  case VT_ERROR: js_set_integer(value, (int32_t)V_ERROR(variant)); return 1;
  case VT_UI1: js_set_integer(value, V_UI1(variant)); return 1;
  case VT_R4: js_set_float(value, V_R4(variant)); return 1;
  case VT_R8: js_set_float(value, V_R8(variant)); return 1;
  // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
  case VT_BOOL: js_set_boolean(value, V_BOOL(variant) != VARIANT_FALSE); return 1;
  case VT_DATE: js_set_float(value, js_time_from_ole_date(V_DATE(variant))); return 1;
  case VT_CY: {
    double number;
    // Currency is a 64-bit integer scaled by 10,000, so 12345 converts to 1.2345.
    if (FAILED(VarR8FromCy(V_CY(variant), &number)))
      return 0;
    js_set_float(value, number);
    return 1;
  }
  case VT_BSTR: return bstr_to_value(vm, V_BSTR(variant), value);
  case VT_BYREF | VT_I4: js_set_integer(value, *V_I4REF(variant)); return 1;
  case VT_BYREF | VT_BOOL: js_set_boolean(value, *V_BOOLREF(variant) != VARIANT_FALSE); return 1;
  default: return 0;
  }
}
