/*
 * Drives one compilation and owns the compiler's memory and messages. A public entry opens the
 * source, compile runs compile_body under the engine's protection, and compile_body builds the
 * JsCompiler, sets the setjmp point that js_compile_error jumps back to, and runs parsing, code
 * generation and image writing through run_passes. Whether the passes finish or fail,
 * finish_messages moves the text gathered in the message stream into the machine's error fields,
 * which js_compile_messages reads. One arena lasts the whole compilation; the other is emptied by
 * js_function_memory_reset.
 */
#include "compiler/compiler.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "compiler/stream.h"
#include "engine/heap.h"
#include "engine/vm.h"

/* Blocks of 32 KiB pack three to a heap chunk; requests above a quarter of
 * a block get a heap block of their own. */
enum { ARENA_BLOCK = 32768, ARENA_LARGE = ARENA_BLOCK / 4, ARENA_LINK = sizeof(char *) };

// Rounds every size up to a multiple of 8, with zero taken as 8, so 13 becomes 16. Requests above
// ARENA_LARGE go straight to the heap, and a reset never touches them. When the block being filled
// lacks room, its tail stays unused and the next linked block is taken: one kept from before a
// reset, or a new one that is then linked. The first word of each block is that link, so data
// starts ARENA_LINK bytes in.
static void *arena_alloc(JsVM *vm, JsArena *arena, size_t size)
{
  size = size ? (size + 7) & ~(size_t)7 : 8;
  if (size > ARENA_LARGE)
    return js_alloc(vm, size);
  if ((size_t)(arena->limit - arena->cursor) < size) {
    char *next = arena->block ? *(char **)arena->block : arena->first;
    if (!next) {
      next = (char *)js_alloc(vm, ARENA_BLOCK);
      if (arena->block)
        *(char **)arena->block = next;
      else
        arena->first = next;
    }
    arena->block = next;
    arena->cursor = next + ARENA_LINK;
    arena->limit = next + ARENA_BLOCK;
  }
  void *memory = arena->cursor;
  arena->cursor += size;
  return memory;
}

// Clears only what was handed out: whole blocks before the one being filled, then that block up to
// the cursor, so later requests again see zeroed memory. The chain stays linked for reuse. If
// nothing was allocated since the last reset, block is null and every linked block is cleared
// whole.
static void arena_reset(JsArena *arena)
{
  for (char *block = arena->first; block; block = *(char **)block) {
    char *data = block + ARENA_LINK;
    if (block == arena->block) {
      memset(data, 0, (size_t)(arena->cursor - data));
      break;
    }
    memset(data, 0, ARENA_BLOCK - ARENA_LINK);
  }
  arena->block = nullptr;
  arena->cursor = nullptr;
  arena->limit = nullptr;
}

void *js_compiler_alloc(JsCompiler *compiler, uint32_t size)
{
  return arena_alloc(compiler->vm, &compiler->lasting, size);
}

char *js_compiler_strdup(JsCompiler *compiler, const char *text)
{
  size_t length = strlen(text);
  char *copy = (char *)arena_alloc(compiler->vm, &compiler->lasting, length + 1);
  // No NUL is written; the extra byte allocated keeps the arena's zero fill as the terminator.
  memcpy(copy, text, length);
  return copy;
}

void *js_function_alloc(JsCompiler *compiler, uint32_t size)
{
  return arena_alloc(compiler->vm, &compiler->function_arena, size);
}

void js_function_memory_reset(JsCompiler *compiler)
{
  arena_reset(&compiler->function_arena);
}

/* Every message text with its inserted words fits this buffer; a longer
 * name inserted into a message is cut. */
enum { MESSAGE_SIZE = 256 };

static void report(JsCompiler *compiler, const char *prefix, int32_t line, const char *format,
                   va_list args)
{
  char message[MESSAGE_SIZE];
  // vsnprintf cuts a longer text to MESSAGE_SIZE - 1 bytes.
  vsnprintf(message, sizeof message, format, args);
  js_stream_format(compiler->messages, "sasss", prefix, line, ": ", message, "\r\n");
}

void js_compile_warning(JsCompiler *compiler, int32_t line, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  report(compiler, "warning: line ", line, format, args);
  va_end(args);
}

void js_compile_error(JsCompiler *compiler, int32_t line, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  report(compiler, "error: line ", line, format, args);
  va_end(args);
  // Jumps to the setjmp point in compile_body, so an error never returns to its caller.
  longjmp(*compiler->failure, 1);
}

uint32_t js_compile_flags_from_options(uint32_t option_flags, const void *options_pointer)
{
  // Each row pairs an option bit with the compile bit it sets; option bits not listed are ignored.
  static const uint32_t mapping[][2] = {
    {0x10, COMPILE_REWIND_SOURCE}, {0x20, COMPILE_DEBUG_INFO}, {0x40, 0x8},
    {0x80, 0x10000}, {0x100, 0x20000}, {0x400, 0x40000}, {0x800, 0x80000},
    {0x1000, COMPILE_WARN_SEMICOLON}, {0x2000, COMPILE_WARN_LINE_TERMINATOR},
    {0x4000, 0x400000}, {0x8000, COMPILE_OPTIMIZE_PEEPHOLE}, {0x10000, COMPILE_OPTIMIZE_JUMPS},
    {0x20000, COMPILE_OPTIMIZE_DEAD_CODE}, {0x40000, COMPILE_OPTIMIZE_DEAD_STORES},
  };
  uint32_t flags = options_pointer ? COMPILE_OPTIONS_POINTER : 0;
  for (const auto &entry : mapping)
    if (option_flags & entry[0])
      flags |= entry[1];
  return flags;
}

/* Moves the collected messages into the machine: texts shorter than the
 * fixed error text replace it; longer ones are kept whole as the long
 * message text, and the error text takes their first bytes, so that it
 * never shows a stale text. */
static void finish_messages(JsCompiler *compiler)
{
  JsVM *vm = compiler->vm;
  JsStream *messages = compiler->messages;
  // The NUL written here is counted in length, so a compilation without messages has length 1 and
  // copies only an empty text.
  js_stream_write(messages, "", 1);
  const char *text = (const char *)messages->data;
  uint32_t length = messages->length;
  // The copy includes the NUL. With a 1,024-byte error text, a 1,500-byte message gives length
  // 1,501: the long message keeps 1,500 bytes, the error text the first 1,023 and a NUL.
  if (length < JS_ERROR_TEXT_SIZE) {
    memcpy(vm->error, text, length);
    return;
  }
  vm->long_message = js_sys_strndup(vm, text, length - 1);
  memcpy(vm->error, text, JS_ERROR_TEXT_SIZE - 1);
  vm->error[JS_ERROR_TEXT_SIZE - 1] = 0;
}

struct CompileJob {
  JsStream *source;
  uint32_t flags;
  const char *listing_path;
  JsStream *listing;        /* when given, the listing goes here instead */
  const char *image_path;
  JsCompiler *compiler;
  JsStream *image;
};

static void write_file(JsVM *vm, const char *path, const uint8_t *bytes, uint32_t length)
{
  JsStream *out = js_stream_open_write_file(vm, path);
  if (!out)
    return;
  js_stream_write(out, bytes, length);
  js_stream_close(out);
}

static void run_passes(JsCompiler *compiler, CompileJob *job)
{
  JsVM *vm = compiler->vm;
  js_parse_program(compiler);
  /* A listing file is made only for a compilation that succeeds. */
  JsStream *listing = job->listing;
  // Without a caller stream the listing is gathered in memory and written to its file only after
  // generation returns, so an error jumping out leaves no partial file.
  if (!listing && job->listing_path)
    listing = js_stream_open_memory(vm);
  js_begin_code(compiler, listing);
  js_generate_program(compiler);
  if (listing && compiler->rewind_source)
    js_stream_rewind(compiler->source);
  if (listing && listing != job->listing)
    write_file(vm, job->listing_path, listing->data, listing->length);
  job->image = js_write_image(compiler);
}

static void compile_body(JsVM *vm, void *data)
{
  CompileJob *job = (CompileJob *)data;
  JsCompiler *compiler = (JsCompiler *)js_alloc(vm, sizeof(JsCompiler));
  job->compiler = compiler;
  compiler->vm = vm;
  compiler->source = job->source;
  // The four optimization bits are added to whatever the caller passed.
  compiler->flags = job->flags | COMPILE_OPTIMIZE_ALL;
  compiler->rewind_source = (compiler->flags & COMPILE_REWIND_SOURCE) != 0;
  compiler->debug_info = (compiler->flags & COMPILE_DEBUG_INFO) != 0;
  compiler->warn_semicolon = (compiler->flags & COMPILE_WARN_SEMICOLON) != 0;
  compiler->warn_line_terminator = (compiler->flags & COMPILE_WARN_LINE_TERMINATOR) != 0;
  compiler->boolean_branches = 1;

  // Adds only keywords missing from the machine's table, so repeated compilations on one machine
  // reuse it.
  js_fill_keyword_table(vm);
  // Drops an earlier compilation's long message so js_compile_messages cannot return it.
  js_sys_free(vm->long_message);
  vm->long_message = nullptr;
  compiler->label_counter = 1;
  compiler->control = (JsControl *)js_alloc(vm, sizeof(JsControl));
  compiler->scope = (JsScope *)js_alloc(vm, sizeof(JsScope));
  compiler->messages = js_stream_open_memory(vm);

  jmp_buf failure;
  compiler->failure = &failure;
  // setjmp returns nonzero only when js_compile_error jumps back; the image is then cleared.
  if (setjmp(failure) == 0)
    run_passes(compiler, job);
  else
    job->image = nullptr;
  // Runs on success and on failure, so warnings and the error both reach the machine.
  finish_messages(compiler);
  if (job->image && job->image_path)
    write_file(vm, job->image_path, job->image->data, job->image->length);
}

static JsStream *compile(JsVM *vm, JsStream *source, uint32_t flags, const char *listing_path,
                         JsStream *listing, const char *image_path)
{
  CompileJob job = {source, flags, listing_path, listing, image_path, nullptr, nullptr};
  // A false result means the engine raised an error during the body, such as running out of
  // memory; the image is dropped then too.
  if (!js_vm_protect(vm, compile_body, &job))
    job.image = nullptr;
  // The source is closed on every path, so callers hand its ownership over.
  js_stream_close(source);
  return job.image;
}

static JsStream *open_source(JsVM *vm, const char *path)
{
  JsStream *source = js_stream_open_read_file(vm, path);
  if (!source) {
    // Appends after any text already in the error buffer, cut to the buffer's size.
    size_t used = strlen(vm->error);
    snprintf(vm->error + used, sizeof vm->error - used, "can't open the script file: %s\n", path);
  }
  return source;
}

JsStream *js_compile_file(JsVM *vm, const char *path, uint32_t flags, const char *listing_path,
                          const char *image_path)
{
  JsStream *source = open_source(vm, path);
  return source ? compile(vm, source, flags, listing_path, nullptr, image_path) : nullptr;
}

JsStream *js_compile_file_listing(JsVM *vm, const char *path, uint32_t flags, JsStream *listing)
{
  JsStream *source = open_source(vm, path);
  return source ? compile(vm, source, flags, nullptr, listing, nullptr) : nullptr;
}

JsStream *js_compile_text(JsVM *vm, const char *text, uint32_t flags, const char *listing_path,
                          const char *image_path)
{
  return compile(vm, js_stream_open_text(vm, text), flags, listing_path, nullptr, image_path);
}

const char *js_compile_messages(JsVM *vm)
{
  return vm->long_message ? vm->long_message : vm->error;
}
