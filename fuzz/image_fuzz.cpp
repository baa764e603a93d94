// libFuzzer entry for the compiled image reader and verifier: any input is
// read as a "VS1b" image from memory and, when read, verified whole. Running
// is left out: a verified image may loop for ever by design.
#include "engine/image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* reason = nullptr;
    JsImage* image = js_image_read(data, size, &reason);
    if (image) {
        js_image_verify(image);
        js_image_free(image);
    }
    return 0;
}
