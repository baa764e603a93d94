#include "engine/vosca.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "compiler/driver.h"
#include "compiler/stream.h"
#include "engine/array.h"
#include "engine/builtin.h"
#include "engine/heap.h"
#include "engine/image.h"
#include "engine/symbols.h"
#include "engine/vm.h"

/* ---- helpers ---------------------------------------------------------- */

static const char OUT_OF_MEMORY[] = "Out of memory";

static void set_error_text(JsVM *vm, const char *text)
{
  snprintf(vm->error, sizeof vm->error, "%s", text);
}

/* The long message text belongs to the last compilation; a new attempt
 * supersedes it even when its source cannot be opened. */
static uint32_t start_compilation(JsVM *vm)
{
  js_sys_free(vm->long_message);
  vm->long_message = nullptr;
  return js_compile_flags_from_options(vm->compiler_flags, vm->options_field);
}

/* Messages of 1,024 bytes or more are kept whole as the long message text;
 * the fixed error text then holds their first 1,023 bytes, so a failure
 * never shows a stale or unrelated text. */
static JsStream *compile_text(JsVM *vm, const char *text)
{
  uint32_t flags = start_compilation(vm);
  return js_compile_text(vm, text, flags, nullptr, nullptr);
}

/* A source that cannot be opened appends its message to the error text;
 * when that would not fit, the earlier text goes, so the failure is always
 * shown. */
static void make_room_for_open_failure(JsVM *vm, const char *path)
{
  static const char cannot_open[] = "can't open the script file: \n";
  if (strlen(vm->error) + strlen(path) + sizeof cannot_open > sizeof vm->error)
    vm->error[0] = 0;
}

static JsStream *compile_file(JsVM *vm, const char *path)
{
  uint32_t flags = start_compilation(vm);
  make_room_for_open_failure(vm, path);
  return js_compile_file(vm, path, flags, nullptr, nullptr);
}

/* Reads an image from memory and runs it; -1 when it cannot be read. */
static int run_image_bytes(JsVM *vm, const uint8_t *bytes, size_t length)
{
  const char *reason = nullptr;
  JsImage *image = js_image_read(bytes, length, &reason);
  if (!image) {
    js_image_report(vm, reason);
    return -1;
  }
  int ok = js_image_run(vm, image);
  js_image_free(image);
  return ok;
}

int js_eval_unit(JsVM *vm, const char *text)
{
  JsStream *image = compile_text(vm, text);
  if (!image)
    return 0;
  return run_image_bytes(vm, image->data, image->length) == 1;
}

/* Runs a routine that may raise (allocation, interning) under a host-entry
 * handler; 1 when it returned. */
template <typename Body> static int guarded(JsVM *vm, Body body)
{
  struct Call {
    static void run(JsVM *vm, void *data) { (*(Body *)data)(vm); }
  };
  return js_vm_protect(vm, Call::run, &body);
}

/* ---- options ------------------------------------------------------------- */

void js_init_default_options(JsInterpOptions *options)
{
  memset(options, 0, sizeof *options);
  options->stack_size = JS_DEFAULT_STACK_VALUES;
  options->reserved_4 = 2;
  options->flags = JS_OPTION_DEFAULT_FLAGS;
  options->reserved_44 = 0xFFFFFFFFu;
}

/* What the machine takes from the options at any time. The compiler flags
 * are translated from the option flags at every compilation. */
static void pass_options(JsInterp *interp)
{
  JsVM *vm = interp->vm;
  vm->compiler_flags = interp->options.flags;
  vm->options_field = interp->options.compiler_pointer;
  vm->hook = interp->options.hook;
  vm->hook_data = interp->options.hook_data;
}

/* ---- the global function eval -------------------------------------------- */

/* eval(text) runs the text as a new unit nested in the running script and
 * yields the machine's result afterwards; errors stay inside the nested
 * run. Any other argument is its own value. */
static void eval_call(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  JsValue *argument = js_argument(args, 1);
  if (!argument) {
    *result = js_undefined();
    return;
  }
  if (argument->tag != VT_STRING) {
    *result = *argument;
    return;
  }
  char *text = js_string_to_cstring(vm, argument);
  js_eval_unit(vm, text);
  js_sys_free(text);
  *result = vm->result;
}

static void define_eval(JsInterp *interp)
{
  JsVM *vm = interp->vm;
  JsBuiltinInfo *info = js_new_builtin_info(vm);
  info->call = eval_call;
  JsSymbol symbol = js_intern_cstring(vm, "eval");
  JsValue value;
  js_bind_instance(vm, &value, info, interp);
  *js_global(vm, symbol) = value;
}

/* ---- interpreter ---------------------------------------------------------- */

JsInterp *js_create_interp(const JsInterpOptions *options)
{
  JsInterp *interp = (JsInterp *)calloc(1, sizeof(JsInterp));
  if (!interp)
    return nullptr;
  if (options)
    interp->options = *options;
  else
    js_init_default_options(&interp->options);
  JsVM *vm = js_vm_create(interp->options.stack_size);
  if (!vm) {
    free(interp);
    return nullptr;
  }
  interp->vm = vm;
  vm->options_field = interp->options.compiler_pointer;
  if (!guarded(vm, [](JsVM *vm) { js_register_builtins(vm); })) {
    js_vm_destroy(vm);
    free(interp);
    return nullptr;
  }
  vm->warn_undefined = (interp->options.flags & JS_OPTION_WARN_UNDEFINED) != 0;
  pass_options(interp);
  if (!js_define_module(interp, define_eval)) {
    js_vm_destroy(vm);
    free(interp);
    return nullptr;
  }
  return interp;
}

void js_destroy_interp(JsInterp *interp)
{
  if (!interp)
    return;
  js_vm_destroy(interp->vm);
  free(interp);
}

char *js_error_message(JsInterp *interp)
{
  return interp->vm->error;
}

/* Hosts may read a string value's bytes up to its NUL. */
static void terminate_for_host(JsVM *vm, const JsValue *value)
{
  if (value->tag == VT_STRING && (value->u.string->flags & JS_STRING_UNTERMINATED))
    guarded(vm, [&](JsVM *vm) { js_terminate_string(vm, value->u.string); });
}

void js_result(JsInterp *interp, JsValue *out)
{
  terminate_for_host(interp->vm, &interp->vm->result);
  *out = interp->vm->result;
}

void js_get_options(JsInterp *interp, JsInterpOptions *out)
{
  *out = interp->options;
}

void js_set_options(JsInterp *interp, const JsInterpOptions *options)
{
  interp->options = *options;
  pass_options(interp);
}

int js_define_module(JsInterp *interp, JsModuleRoutine routine)
{
  struct Module {
    JsInterp *interp;
    JsModuleRoutine routine;
    static void run(JsVM *, void *data)
    {
      Module *module = (Module *)data;
      module->routine(module->interp);
    }
  };
  Module module = {interp, routine};
  return js_vm_protect(interp->vm, Module::run, &module);
}

/* ---- running source and images ------------------------------------------ */

int js_eval(JsInterp *interp, const char *text)
{
  return js_eval_unit(interp->vm, text);
}

int js_eval_data(JsInterp *interp, const char *bytes, uint32_t length)
{
  char *text = js_sys_strndup(nullptr, bytes, length);
  if (!text) {
    set_error_text(interp->vm, OUT_OF_MEMORY);
    return 0;
  }
  int ok = js_eval(interp, text);
  js_sys_free(text);
  return ok;
}

int js_eval_javascript_file(JsInterp *interp, const char *path)
{
  JsVM *vm = interp->vm;
  JsStream *image = compile_file(vm, path);
  if (!image)
    return -1;
  return run_image_bytes(vm, image->data, image->length);
}

int js_execute_byte_code(JsInterp *interp, const uint8_t *image, uint32_t length)
{
  int ok = run_image_bytes(interp->vm, image, length);
  return ok == 1;
}

int js_execute_byte_code_file(JsInterp *interp, const char *path)
{
  JsVM *vm = interp->vm;
  FILE *file = fopen(path, "rb");
  if (!file) {
    snprintf(vm->error, sizeof vm->error, "can't open the image file: %s", path);
    return 0;
  }
  const char *reason = nullptr;
  JsImage *image = js_image_read_file(file, &reason);
  fclose(file);
  if (!image) {
    js_image_report(vm, reason);
    return 0;
  }
  int ok = js_image_run(vm, image);
  js_image_free(image);
  return ok;
}

int js_eval_file(JsInterp *interp, const char *path)
{
  if (js_is_image_file(path))
    return js_execute_byte_code_file(interp, path);
  return js_eval_javascript_file(interp, path);
}

/* ---- compiling -------------------------------------------------------- */

/* Appends "can't write the <kind> file: <path>" when the file cannot be
 * written whole. */
static int write_output(JsVM *vm, const char *kind, const char *path, const uint8_t *bytes,
                        uint32_t length)
{
  FILE *file = fopen(path, "wb");
  int written = file && fwrite(bytes, 1, length, file) == length;
  if (file && fclose(file) != 0)
    written = 0;
  if (!written) {
    size_t used = strlen(vm->error);
    snprintf(vm->error + used, sizeof vm->error - used, "can't write the %s file: %s\n", kind,
             path);
  }
  return written;
}

/* The listing is made in memory and written here, so that a listing or an
 * image that cannot be written is a failed compilation, not a silent one. */
int js_compile(JsInterp *interp, const char *source_path, const char *listing_path,
               const char *image_path)
{
  JsVM *vm = interp->vm;
  JsStream *listing = nullptr;
  if (listing_path && !guarded(vm, [&](JsVM *vm) { listing = js_stream_open_memory(vm); }))
    return 0;
  uint32_t flags = start_compilation(vm);
  make_room_for_open_failure(vm, source_path);
  JsStream *image = js_compile_file_listing(vm, source_path, flags, listing);
  if (!image)
    return 0;
  int written = 1;
  if (listing_path && !write_output(vm, "listing", listing_path, listing->data, listing->length))
    written = 0;
  if (image_path && !write_output(vm, "image", image_path, image->data, image->length))
    written = 0;
  return written;
}

int js_compile_to_byte_code(JsInterp *interp, const char *source_path, uint8_t **image,
                            uint32_t *length)
{
  JsStream *stream = compile_file(interp->vm, source_path);
  if (!stream)
    return 0;
  *image = stream->data;
  *length = stream->length;
  return 1;
}

int js_compile_data_to_byte_code(JsInterp *interp, const char *bytes, uint32_t length,
                                 uint8_t **image, uint32_t *image_length)
{
  JsVM *vm = interp->vm;
  char *text = js_sys_strndup(nullptr, bytes, length);
  if (!text) {
    set_error_text(vm, OUT_OF_MEMORY);
    return 0;
  }
  JsStream *stream = compile_text(vm, text);
  js_sys_free(text);
  if (!stream)
    return 0;
  if (image)
    *image = stream->data;
  if (image_length)
    *image_length = stream->length;
  return 1;
}

/* ---- values and variables ---------------------------------------------- */

void js_type_make_string(JsInterp *interp, JsValue *out, const char *bytes, uint32_t length)
{
  *out = js_null();
  guarded(interp->vm, [&](JsVM *vm) { js_make_string(vm, out, bytes, length); });
}

void js_type_make_array(JsInterp *interp, JsValue *out, uint32_t length)
{
  *out = js_null();
  guarded(interp->vm, [&](JsVM *vm) { js_make_array(vm, out, length); });
}

void js_set_var(JsInterp *interp, const char *name, const JsValue *value)
{
  guarded(interp->vm, [&](JsVM *vm) {
    JsSymbol symbol = js_intern_cstring(vm, name);
    *js_global(vm, symbol) = *value;
  });
}

void js_get_var(JsInterp *interp, const char *name, JsValue *out)
{
  *out = js_undefined();
  guarded(interp->vm, [&](JsVM *vm) { js_get_global(vm, name, out); });
  terminate_for_host(interp->vm, out);
}
