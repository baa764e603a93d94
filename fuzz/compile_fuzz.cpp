// libFuzzer entry for the compiler: any input is compiled as source text;
// every image it writes must pass the image checks (anything else is a
// compiler fault), and is then run with a bounded instruction budget.
#include "engine/image.h"
#include "engine/vm.h"
#include "engine/vosca.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  JsInterp *interp = js_create_interp(nullptr);
  uint8_t *image = nullptr;
  uint32_t length = 0;
  if (js_compile_data_to_byte_code(interp, reinterpret_cast<const char *>(data), uint32_t(size),
                                   &image, &length)) {
    const char *reason = nullptr;
    JsImage *read = js_image_read(image, length, &reason);
    const char *fault = read ? js_image_verify(read) : reason;
    if (read) js_image_free(read);
    if (fault) {
      fprintf(stderr, "the compiler wrote an image that fails its checks: %s\n", fault);
      abort();
    }
    js_vm_set_fuzz_budget(200000);
    js_execute_byte_code(interp, image, length);
  }
  js_destroy_interp(interp);
  return 0;
}
