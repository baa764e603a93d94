// The automation side of FlashPlayer: calls of the movie control's members by
// name, with plain values, so that the class source never meets the
// automation headers (host/README.md).
#pragma once

#include <cstddef>
#include <cstdint>

struct IDispatch;

enum FlashValueKind { FLASH_NONE, FLASH_INTEGER, FLASH_FLOAT, FLASH_BOOLEAN, FLASH_TEXT };

// A value to or from the control. A text given is `length` bytes of the
// system code page; a text received is system memory the caller frees with
// std::free.
struct FlashValue {
    int kind = FLASH_NONE;
    int32_t integer = 0;
    double number = 0;
    bool boolean = false;
    char* text = nullptr;
    uint32_t length = 0;
};

enum FlashAccess { FLASH_CALL, FLASH_GET, FLASH_PUT };

// A member id not yet looked up.
constexpr int32_t kFlashUnknownId = INT32_MIN;

// Invokes member `name` of the control (its id cached in *id), with the
// arguments in order; the result converted to a plain value. True when the
// call's result code is not negative.
bool FlashInvoke(IDispatch* control, const wchar_t* name, int32_t* id, FlashAccess access, const FlashValue* arguments,
                 size_t count, FlashValue* result);
