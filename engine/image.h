#ifndef VOSCA_ENGINE_IMAGE_H
#define VOSCA_ENGINE_IMAGE_H

#include <stdint.h>
#include <stdio.h>

#include "engine/value.h"

/* The compiled script image "VS1b": an optional "#" first line, the magic,
 * a little-endian section table (kind word, offset, length; the kind is the
 * low byte) ended by 0xFFFFFFFF, then the sections, whose integers are
 * big-endian. Offsets count from the magic's first byte.
 *
 * Images may come from anywhere (".vcb" files), so a loaded image is
 * verified whole before anything of it is bound into a machine: constants,
 * the function table, the debug records and every function's code. */

enum JsSectionKind {
  JS_SECTION_CODE = 0,
  JS_SECTION_CONSTANTS = 1,
  JS_SECTION_FUNCTIONS = 2,
  JS_SECTION_DEBUG = 3,
  JS_SECTION_KINDS = 4
};

enum {
  JS_IMAGE_NAME_MAX = 259  /* bytes of a symbol or function name */
};

struct JsImageSection {
  uint32_t present;
  uint32_t length;
  uint8_t *bytes;      /* system memory, one spare byte behind the length */
};

/* A loaded image: a plain copy of the known sections, owned by the caller.
 * A kind that is absent counts as empty; sections of unknown kinds are
 * bounds-checked and skipped. */
struct JsImage {
  JsImageSection sections[JS_SECTION_KINDS];
};

/* Reads an image from memory or from an open file positioned at its start.
 * Null when it is not a well-formed image; *reason (when given) then names
 * the fault. */
JsImage *js_image_read(const uint8_t *bytes, size_t length, const char **reason);
JsImage *js_image_read_file(FILE *file, const char **reason);
void js_image_free(JsImage *image);

/* 1 when an open file starts like an image (after an optional "#" line). */
int js_image_has_magic(FILE *file);
/* How a file is run: a name ending in ".vcb" (any case) is an image, one
 * ending in ".vcs" is source; any other file is an image when it starts
 * like one, else source (also when it cannot be opened). */
int js_is_image_file(const char *path);

/* Checks a loaded image against everything running relies on: constants
 * and debug records well-formed, names within JS_IMAGE_NAME_MAX bytes, the
 * function table's count agreeing with its section, offsets in order
 * within the code, and in every function complete instructions, jump
 * targets on instruction starts of that function, constant indexes within
 * the image's constants and symbol operands naming symbol constants.
 * Null when sound, else the fault's text. */
const char *js_image_verify(const JsImage *image);

/* The error text for a refused image: "Invalid Vosca Script image: " and
 * the fault, or the fault alone when it is "Out of memory" or
 * "Unimplemented Vosca Script bytecode". */
void js_image_report(JsVM *vm, const char *fault);

/* Verifies the image, binds its constants and functions into the machine
 * and runs its ".main" (value in vm->result). 1 when it ran to the end; 0 on
 * failure with the text in the error text. Nothing is bound when the image
 * is refused. */
int js_image_run(JsVM *vm, const JsImage *image);

#endif
