/*
 * Runs a script given as a path, as source text or as raw bytes, either by executing a compiled
 * image directly or by compiling first and executing the result. All source paths meet in
 * runCompiled, which writes the compilation's warnings before executing the fresh image.
 */
#include "tools/vosca/script.h"

#include <cstring>

#include "engine/vosca_host.h"
#include "tools/vosca/output.h"

void writeCompilerWarnings(JsInterp *interp) {
  const char *messages = js_host_compile_messages(interp);
  // An empty message list writes nothing, so a clean compilation leaves stderr untouched.
  if (*messages) writeStderr(nullptr, messages, strlen(messages));
}

namespace {

// The image of a compilation that succeeded is run at once: it stays valid
// only until the next script runs.
int runCompiled(JsInterp *interp, int compiled, uint8_t *image, uint32_t length,
                bool compilerWarnings) {
  // A failed compilation neither warns nor executes, and the 0 goes straight back to the caller.
  if (!compiled) return 0;
  if (compilerWarnings) writeCompilerWarnings(interp);
  return js_execute_byte_code(interp, image, length);
}

}  // namespace

int runFile(JsInterp *interp, const char *path, bool compilerWarnings) {
  // An image file skips compilation, so no compiler warnings are written for it.
  if (js_host_is_image_file(path)) return js_execute_byte_code_file(interp, path);
  uint8_t *image = nullptr;
  uint32_t length = 0;
  int compiled = js_compile_to_byte_code(interp, path, &image, &length);
  return runCompiled(interp, compiled, image, length, compilerWarnings);
}

int runSource(JsInterp *interp, const char *bytes, size_t length, bool compilerWarnings) {
  uint8_t *image = nullptr;
  uint32_t imageLength = 0;
  int compiled = js_compile_data_to_byte_code(interp, bytes, (uint32_t)length, &image, &imageLength);
  return runCompiled(interp, compiled, image, imageLength, compilerWarnings);
}

int runBytes(JsInterp *interp, const char *bytes, size_t length, bool compilerWarnings) {
  // The bytes are checked for an image first; anything else is compiled as source, with the length
  // narrowed to 32 bits.
  if (js_host_is_image((const uint8_t *)bytes, length))
    return js_execute_byte_code(interp, (const uint8_t *)bytes, (uint32_t)length);
  return runSource(interp, bytes, length, compilerWarnings);
}
