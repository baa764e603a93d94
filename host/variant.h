#ifndef VOSCA_HOST_VARIANT_H
#define VOSCA_HOST_VARIANT_H

#include <stdint.h>

/* Script values and OLE variants: the scalar conversions. This
 * header names neither the engine's value tags nor the OLE headers, so both
 * a class source (engine/builtin.h) and an OLE source include it; see
 * host/README.md. */

typedef struct JsVM JsVM;
typedef struct JsValue JsValue;
struct tagVARIANT;

/* The generic conversion of a script value: undefined and null to VT_NULL,
 * an integer to VT_I4, a float to VT_R8, NaN to VT_R8 NaN, a string to a
 * BSTR (ANSI code page to UTF-16); every other value to VT_EMPTY (arrays and
 * automation objects are the bridge's). The variant must be initialised; it
 * is cleared first. 0 when a string could not be converted (VT_EMPTY). */
int js_value_to_variant(const JsValue *value, tagVARIANT *variant);

/* A variant as a script value: VT_EMPTY undefined, VT_NULL null, VT_I2,
 * VT_I4, VT_ERROR and VT_UI1 integers, VT_R4, VT_R8 and VT_CY floats,
 * VT_BOOL a boolean, VT_DATE the time value of the OLE date, VT_BSTR a
 * string (UTF-16 to the ANSI code page), VT_I4 and VT_BOOL by reference what
 * they refer to. 0 for other types (the value is then undefined).
 * The variant is left as it is. */
int js_variant_to_value(JsVM *vm, const tagVARIANT *variant, JsValue *value);

#endif
