#ifndef VOSCA_ENGINE_VOSCA_HOST_H
#define VOSCA_ENGINE_VOSCA_HOST_H

/* Host support for our own programs, which link the engine statically (the
 * vosca tool, the builder, the projector): where a script's output goes,
 * the text of a result, compiler messages, file kinds and protected calls,
 * so that they need nothing of the machine's internals. None of this is
 * exported from the shared library; outside hosts have the js_* interface
 * alone. */

#include "engine/vosca.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives a piece of text (not NUL-terminated); returns 1 when it was
 * written, 0 when writing failed. */
typedef int (*JsHostWrite)(void *context, const char *bytes, size_t length);

/* Where trace() lines and warnings go: each call carries one whole line
 * with its line feed (values separated by blanks). A null routine discards
 * its lines. A trace line that cannot be written ends the running script
 * at once, as a halt does: no script `try` catches it. */
typedef struct JsHostOutput {
  JsHostWrite trace;
  JsHostWrite warning;
  void *context;
} JsHostOutput;

/* Routes the interpreter's output through `output`, which must stay valid
 * while the interpreter runs scripts; null discards everything (the
 * interpreter's initial state). */
void js_host_set_output(JsInterp *interp, const JsHostOutput *output);

/* Writes the text of the last run's value (as String(value) gives it) and a
 * line feed. Converting may run the script's toString; 1 when written, 0
 * when the conversion failed (text in js_error_message) or writing did. */
int js_host_write_result(JsInterp *interp, JsHostWrite write, void *context);

/* 1 when the last run's value is undefined. */
int js_host_result_is_undefined(JsInterp *interp);

/* The whole message text of the last compilation (the warnings of one that
 * succeeded), also when it is too long for js_error_message. */
const char *js_host_compile_messages(JsInterp *interp);

/* How js_eval_file runs a file (1: as a compiled image), and whether bytes
 * in memory start like a compiled image. */
int js_host_is_image_file(const char *path);
int js_host_is_image(const uint8_t *bytes, size_t length);

/* Runs body under a host entry: 1 when it returned, 0 when it raised an
 * error (text in js_error_message). */
typedef void (*JsHostBody)(JsInterp *interp, void *data);
int js_host_protect(JsInterp *interp, JsHostBody body, void *data);

#ifdef __cplusplus
}
#endif

#endif
