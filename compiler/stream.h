#ifndef VOSCA_COMPILER_STREAM_H
#define VOSCA_COMPILER_STREAM_H

#include <stdint.h>
#include <stdio.h>

struct JsVM;

/* The compiler's byte stream: source text, memory buffer, read file or write
 * file. Records and buffers live in the engine heap; only the FILE handle of
 * a file stream is owned by the stream and released by js_stream_close. */
enum JsStreamKind {
  JS_STREAM_TEXT,
  JS_STREAM_MEMORY,
  JS_STREAM_READ_FILE,
  JS_STREAM_WRITE_FILE
};

enum {
  JS_STREAM_BLOCK = 4096,  /* read-file streams fill their buffer in blocks of this size */
  JS_STREAM_PUSHBACK = 8   /* bytes that can be pushed back at one time */
};

struct JsStream {
  int32_t kind;
  JsVM *vm;
  const char *name;        /* file name, or "string" */
  int32_t line;            /* counted by the lexer, from 0 */
  /* text source: the text is not copied */
  const char *text;
  uint32_t position;
  /* reads take data[position] directly while position is below this: the
   * bytes of the text or the block read, none while bytes are pushed back */
  uint32_t readable;
  /* memory buffer, and the block buffer of a read-file stream */
  uint8_t *data;
  uint32_t length;
  uint32_t capacity;
  FILE *file;
  int32_t at_end;          /* read file: the last block was short */
  uint8_t pushed[JS_STREAM_PUSHBACK];
  uint32_t pushed_count;
};

JsStream *js_stream_open_text(JsVM *vm, const char *text);
JsStream *js_stream_open_memory(JsVM *vm);
/* Null when the file cannot be opened. */
JsStream *js_stream_open_read_file(JsVM *vm, const char *path);
JsStream *js_stream_open_write_file(JsVM *vm, const char *path);

/* The next byte; 0 means end of input and is delivered for ever after. */
int js_stream_read_more(JsStream *stream);
inline int js_stream_read(JsStream *stream)
{
  if (stream->position < stream->readable)
    return stream->data[stream->position++];
  return js_stream_read_more(stream);
}
/* The byte is delivered by the next read; the last byte pushed comes first. */
void js_stream_unread(JsStream *stream, int byte);
/* Text and read-file streams start again from their first byte. */
void js_stream_rewind(JsStream *stream);
void js_stream_write(JsStream *stream, const void *bytes, uint32_t length);
/* Room for `capacity` bytes in a memory stream, so that a write of a known
 * total copies nothing on the way. */
void js_stream_reserve(JsStream *stream, uint32_t capacity);
/* Formatted write driven by type letters, one argument each:
 *   s  NUL-terminated text        a  decimal integer (int32_t)
 *   l  4-byte big-endian (uint32_t)   i  2-byte big-endian (int32_t)
 *   c  one byte (int)             d  8 raw bytes of a double, machine order
 *   x  4-byte big-endian length, then the bytes (const char *, uint32_t)
 *   b  raw bytes (const void *, uint32_t)   f  a double printed with "%f" */
void js_stream_format(JsStream *stream, const char *types, ...);
/* Closes a file; the memory of every kind is left to the engine heap. */
void js_stream_close(JsStream *stream);

#endif
