#ifndef VOSCA_COMPILER_DRIVER_H
#define VOSCA_COMPILER_DRIVER_H

#include <stdint.h>

struct JsVM;
struct JsStream;

/* The compiler's flag word. */
enum JsCompileFlag {
  COMPILE_OPTIONS_POINTER = 0x1,        /* recorded: the options carried a pointer */
  COMPILE_REWIND_SOURCE = 0x2,          /* rewind the source before the listing */
  COMPILE_DEBUG_INFO = 0x4,             /* write the debug section */
  COMPILE_OPTIMIZE_PEEPHOLE = 0x20,     /* the four passes are always run */
  COMPILE_OPTIMIZE_JUMPS = 0x40,
  COMPILE_OPTIMIZE_DEAD_CODE = 0x80,
  COMPILE_OPTIMIZE_DEAD_STORES = 0x100,
  COMPILE_OPTIMIZE_ALL = 0x1E0,
  COMPILE_WARN_SEMICOLON = 0x100000,    /* "missing ;" where a line break ends a statement */
  COMPILE_WARN_LINE_TERMINATOR = 0x200000 /* line feeds inside string literals */
};

/* The compiler flag word for the interpreter option flags and the options'
 * pointer field. */
uint32_t js_compile_flags_from_options(uint32_t option_flags, const void *options_pointer);

/* Compiles a source file or a NUL-terminated source text into an image.
 * Returns the image as a memory stream (data and length, engine heap; valid
 * until the next collection) or null when compilation failed.
 *
 * The messages ("warning: line N: ..." and "error: line N: ..." lines, CR LF)
 * replace the machine's error text when they are shorter than 1,024 bytes;
 * longer messages are kept as the machine's long message text and the error
 * text receives their first 1,023 bytes. A compilation without messages
 * leaves an empty error text. A file that cannot be opened appends
 * "can't open the script file: " and the path and a line feed to the error
 * text. A listing is written when `listing_path` is given and can be
 * created; the image is also written to `image_path` when given. Errors
 * raised by the engine (out of memory) end the compilation the same way,
 * with their text in the error text. */
JsStream *js_compile_file(JsVM *vm, const char *path, uint32_t flags, const char *listing_path,
                          const char *image_path);
JsStream *js_compile_text(JsVM *vm, const char *text, uint32_t flags, const char *listing_path,
                          const char *image_path);
/* As js_compile_file, with the listing written into a stream the caller
 * opened (a memory stream, so that the caller can see whether the listing
 * file is written whole) and no image file. */
JsStream *js_compile_file_listing(JsVM *vm, const char *path, uint32_t flags, JsStream *listing);

/* The complete message text of the last compilation on the machine. */
const char *js_compile_messages(JsVM *vm);

#endif
