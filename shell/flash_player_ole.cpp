/*
 * Converts between plain FlashValue records and automation VARIANTs, and carries out a call,
 * property get or property put on the control's dispatch interface. FlashInvoke looks the member
 * id up once and keeps it in the caller's slot. It converts the arguments with ToVariant, invokes
 * the member, and turns the answer back with FromVariant. Every VARIANT built here is cleared
 * before return, and a received text is a new malloc block that the caller owns.
 */
#include "shell/flash_player_ole.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <vector>

namespace {

// Counts the wide characters first, then converts into a BSTR of exactly that size; a zero length
// skips both conversions and yields an empty BSTR.
BSTR WideText(const char* bytes, uint32_t length) {
    int wide = length ? MultiByteToWideChar(CP_ACP, 0, bytes, int(length), nullptr, 0) : 0;
    BSTR text = SysAllocStringLen(nullptr, UINT(wide));
    if (text && wide) MultiByteToWideChar(CP_ACP, 0, bytes, int(length), text, wide);
    return text;
}

void ToVariant(const FlashValue& value, VARIANT* variant) {
    VariantInit(variant);
    switch (value.kind) {
    case FLASH_INTEGER:
        variant->vt = VT_I4;
        variant->lVal = value.integer;
        break;
    case FLASH_FLOAT:
        variant->vt = VT_R8;
        variant->dblVal = value.number;
        break;
    case FLASH_BOOLEAN:
        variant->vt = VT_BOOL;
        variant->boolVal = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case FLASH_TEXT:
        variant->vt = VT_BSTR;
        variant->bstrVal = WideText(value.text, value.length);
        break;
    // FLASH_NONE and unknown kinds stay VT_EMPTY from VariantInit.
    default: break;
    }
}

void FromVariant(VARIANT* variant, FlashValue* value) {
    *value = FlashValue();
    switch (variant->vt) {
    case VT_BOOL:
        value->kind = FLASH_BOOLEAN;
        value->boolean = variant->boolVal != VARIANT_FALSE;
        break;
    case VT_R4:
    case VT_R8:
        // Converts in place, so a VT_R4 answer becomes VT_R8 before it is read.
        if (SUCCEEDED(VariantChangeType(variant, variant, 0, VT_R8))) {
            value->kind = FLASH_FLOAT;
            value->number = variant->dblVal;
        }
        break;
    case VT_BSTR: {
        if (!variant->bstrVal) break;
        int wide = int(SysStringLen(variant->bstrVal));
        int length = wide ? WideCharToMultiByte(CP_ACP, 0, variant->bstrVal, wide, nullptr, 0, nullptr, nullptr) : 0;
        // One extra byte holds the terminator, so an empty BSTR still gives a readable empty text;
        // a failed allocation leaves the value FLASH_NONE.
        char* text = static_cast<char*>(std::malloc(size_t(length) + 1));
        if (!text) break;
        if (length) WideCharToMultiByte(CP_ACP, 0, variant->bstrVal, wide, text, length, nullptr, nullptr);
        text[length] = 0;
        value->kind = FLASH_TEXT;
        value->text = text;
        value->length = uint32_t(length);
        break;
    }
    case VT_EMPTY:
    case VT_NULL: break;
    default:
        // Any other type is coerced to a 32-bit integer in place; a failed coercion leaves the
        // value FLASH_NONE.
        if (SUCCEEDED(VariantChangeType(variant, variant, 0, VT_I4))) {
            value->kind = FLASH_INTEGER;
            value->integer = variant->lVal;
        }
        break;
    }
}

}  // namespace

bool FlashInvoke(IDispatch* control, const wchar_t* name, int32_t* id, FlashAccess access, const FlashValue* arguments,
                 size_t count, FlashValue* result) {
    *result = FlashValue();
    if (*id == kFlashUnknownId) {
        DISPID found = DISPID_UNKNOWN;
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        // A failed lookup leaves *id unknown, so the next call tries the name again.
        if (FAILED(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found))) return false;
        *id = found;
    }
    // Invoke takes the arguments last first.
    std::vector<VARIANT> passed(count);
    // With three arguments, arguments[0] lands in passed[2] and arguments[2] in passed[0].
    for (size_t i = 0; i < count; i++) ToVariant(arguments[i], &passed[count - 1 - i]);
    // A property put must name its value argument DISPID_PROPERTYPUT and asks for no result.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{passed.data(), access == FLASH_PUT ? &named : nullptr, UINT(count),
                          access == FLASH_PUT ? 1u : 0u};
    WORD flags = access == FLASH_CALL ? DISPATCH_METHOD : access == FLASH_GET ? DISPATCH_PROPERTYGET
                                                                               : DISPATCH_PROPERTYPUT;
    VARIANT answer;
    VariantInit(&answer);
    HRESULT code = control->Invoke(*id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                                   access == FLASH_PUT ? nullptr : &answer, nullptr, nullptr);
    // Frees the BSTRs that ToVariant allocated.
    for (VARIANT& argument : passed) VariantClear(&argument);
    // FromVariant copies any text into its own block, so the answer can be cleared afterwards.
    if (code >= 0) FromVariant(&answer, result);
    VariantClear(&answer);
    return code >= 0;
}
