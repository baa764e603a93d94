// libFuzzer entry for the image reader and the machine: any input is read as
// an image and, when it passes the checks, run with a bounded instruction
// budget (fuzz builds only) so that endless loops end. Each input gets a
// fresh interpreter, so a finding replays from its input alone.
#include "engine/vm.h"
#include "engine/vosca.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > UINT32_MAX) return 0;
  JsInterp *interp = js_create_interp(nullptr);
  js_vm_set_fuzz_budget(200000);
  js_execute_byte_code(interp, data, uint32_t(size));
  js_destroy_interp(interp);
  return 0;
}
