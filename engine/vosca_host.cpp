/*
 * Connects the engine's trace and warning hooks to a host's writer routines, and writes the value
 * of a run as text. Each line is built in a malloc'd buffer outside the engine heap by converting
 * each value with js_to_string, then handed whole to the writer. The build runs under
 * js_vm_protect, so a raised error first frees the buffer and is then raised again.
 * js_host_set_output stores the output table in the machine's trace_context, and trace_line and
 * warning_line read it back on every call. js_host_is_image looks for the image signature, after
 * one optional line that starts with '#'.
 */
#include "engine/vosca_host.h"

#include <stdlib.h>
#include <string.h>

#include "compiler/driver.h"
#include "engine/convert.h"
#include "engine/image.h"
#include "engine/machine.h"
#include "engine/vm.h"

/* A line of text built outside the engine heap: converting one value may
 * run script code and collect, so the text of each value is copied out at
 * once. */
struct LineBuffer {
  char *bytes;
  size_t length;
  size_t capacity;
};

static void append(JsVM *vm, LineBuffer *line, const char *bytes, size_t length)
{
  if (line->length + length > line->capacity) {
    // Grows to twice the needed size plus 64, so many small appends reallocate rarely: from empty,
    // appending 3 bytes gives a capacity of 70.
    size_t capacity = (line->length + length) * 2 + 64;
    char *grown = (char *)realloc(line->bytes, capacity);
    // On failure the old block stays in line->bytes, so write_values can still free it after the
    // protected build fails.
    if (!grown)
      js_vm_raise_error(vm, "Out of memory");
    line->bytes = grown;
    line->capacity = capacity;
  }
  memcpy(line->bytes + line->length, bytes, length);
  line->length += length;
}

/* The values of an argument vector (element 0 the count), separated by
 * blanks, then a line feed. */
static void append_values(JsVM *vm, LineBuffer *line, JsValue *args)
{
  // Element 0 holds the count as an integer, so the values sit at 1 through count; a count of 0
  // writes only the line feed.
  int32_t count = args[0].u.integer;
  for (int32_t i = 1; i <= count; ++i) {
    JsValue text;
    // Each conversion may run script code, so its text is copied into the line before the next
    // value is converted.
    js_to_string(vm, &args[i], &text);
    if (i > 1)
      append(vm, line, " ", 1);
    append(vm, line, text.u.string->bytes, text.u.string->length);
  }
  append(vm, line, "\n", 1);
}

/* Builds the line under its own host entry so that a failed conversion
 * frees the buffer before the error goes on to the script. */
static int write_values(JsVM *vm, JsValue *args, JsHostWrite write, void *context)
{
  struct Build {
    LineBuffer line;
    JsValue *args;
    static void run(JsVM *vm, void *data)
    {
      Build *build = (Build *)data;
      append_values(vm, &build->line, build->args);
    }
  };
  // The buffer starts null with no capacity, and realloc of null allocates on the first append.
  Build build = {{nullptr, 0, 0}, args};
  if (!js_vm_protect(vm, Build::run, &build)) {
    free(build.line.bytes);
    js_vm_raise(vm);
  }
  int written = write(context, build.line.bytes, build.line.length);
  free(build.line.bytes);
  return written;
}

static const JsHostOutput *host_output(JsVM *vm)
{
  return (const JsHostOutput *)vm->trace_context;
}

static void trace_line(JsVM *vm, JsValue *args)
{
  const JsHostOutput *output = host_output(vm);
  // Only a failed trace write halts the machine; warning_line ignores the writer's result.
  if (!write_values(vm, args, output->trace, output->context))
    js_vm_halt(vm);
}

static void warning_line(JsVM *vm, JsValue *args)
{
  const JsHostOutput *output = host_output(vm);
  write_values(vm, args, output->warning, output->context);
}

static void discard_line(JsVM *, JsValue *) {}

void js_host_set_output(JsInterp *interp, const JsHostOutput *output)
{
  JsVM *vm = interp->vm;
  vm->trace_context = (void *)output;
  // A null trace hook means the machine makes no trace lines; warnings get either warning_line or
  // discard_line, never null.
  vm->trace = output && output->trace ? trace_line : nullptr;
  vm->warning = output && output->warning ? warning_line : discard_line;
}

int js_host_write_result(JsInterp *interp, JsHostWrite write, void *context)
{
  struct Result {
    JsHostWrite write;
    void *context;
    int written;
    static void run(JsVM *vm, void *data)
    {
      Result *result = (Result *)data;
      // A one-value vector in the layout append_values reads: the count 1, then the result.
      JsValue argument[2] = {js_integer(1), vm->result};
      result->written = write_values(vm, argument, result->write, result->context);
    }
  };
  Result result = {write, context, 0};
  // A conversion error re-raised by write_values makes this protected call return 0, as does a
  // writer that returns 0.
  return js_vm_protect(interp->vm, Result::run, &result) && result.written;
}

int js_host_result_is_undefined(JsInterp *interp)
{
  return interp->vm->result.tag == VT_UNDEFINED;
}

const char *js_host_compile_messages(JsInterp *interp)
{
  return js_compile_messages(interp->vm);
}

int js_host_is_image_file(const char *path)
{
  return js_is_image_file(path);
}

int js_host_is_image(const uint8_t *bytes, size_t length)
{
  // A first line starting with '#' is skipped through its line feed. With no line feed there is no
  // room for the signature. Example: "#x\nVS1b" leaves 4 bytes, and they match.
  if (length && bytes[0] == '#') {
    const uint8_t *line_end = (const uint8_t *)memchr(bytes, '\n', length);
    if (!line_end)
      return 0;
    length -= (size_t)(line_end + 1 - bytes);
    bytes = line_end + 1;
  }
  return length >= 4 && memcmp(bytes, "VS1b", 4) == 0;
}
