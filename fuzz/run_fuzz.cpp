// libFuzzer entry for the image reader and the machine: any input is read as
// an image and, when it passes the checks, run with a bounded instruction
// budget (fuzz builds only) so that endless loops end.
#include "engine/vm.h"
#include "engine/vosca.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static JsInterp *interp = js_create_interp(nullptr);
  if (size > UINT32_MAX) return 0;
  js_vm_set_fuzz_budget(200000);
  js_execute_byte_code(interp, data, uint32_t(size));
  // A fresh interpreter now and then keeps one input's globals from
  // growing into every later run.
  static unsigned runs = 0;
  if (++runs % 64 == 0) {
    js_destroy_interp(interp);
    interp = js_create_interp(nullptr);
  }
  return 0;
}
