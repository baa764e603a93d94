/*
 * Implements the compiler's byte stream over four sources: a text string, a growable memory
 * buffer, a file read in blocks, and a file written directly. Reading is split between the inline
 * js_stream_read, which takes data[position] while position is below readable, and
 * js_stream_read_more, which serves pushed-back bytes and refills file blocks. js_stream_unread
 * and js_stream_rewind steer that split by setting readable. Writes land only in memory and
 * write-file streams, and js_stream_format turns type letters into those writes. Buffers come from
 * the engine heap; only FILE handles are released, by js_stream_close.
 */
#include "compiler/stream.h"

#include <stdarg.h>
#include <string.h>

#include "engine/heap.h"

static JsStream *new_stream(JsVM *vm, int32_t kind, const char *name)
{
  JsStream *stream = (JsStream *)js_alloc(vm, sizeof(JsStream));
  stream->kind = kind;
  stream->vm = vm;
  stream->name = name;
  return stream;
}

static char *heap_copy(JsVM *vm, const char *text)
{
  // The path is copied into the heap so that the stream's name does not depend on the caller's
  // string.
  size_t length = strlen(text);
  char *copy = (char *)js_alloc(vm, length + 1);
  memcpy(copy, text, length);
  return copy;
}

JsStream *js_stream_open_text(JsVM *vm, const char *text)
{
  JsStream *stream = new_stream(vm, JS_STREAM_TEXT, "string");
  stream->text = text;
  // The text doubles as the read buffer, so every byte is readable at once through the inline path
  // without a copy.
  stream->data = (uint8_t *)text;
  stream->length = (uint32_t)strlen(text);
  stream->readable = stream->length;
  return stream;
}

JsStream *js_stream_open_memory(JsVM *vm)
{
  return new_stream(vm, JS_STREAM_MEMORY, "string");
}

JsStream *js_stream_open_read_file(JsVM *vm, const char *path)
{
  FILE *file = fopen(path, "rb");
  if (!file)
    return nullptr;
  /* a folder opens on some systems and then fails every read: it must not
   * pass for an empty script */
  int first = getc(file);
  // EOF with the error flag set marks an unreadable handle, while EOF without it is an empty file,
  // which still opens.
  if (first == EOF && ferror(file)) {
    fclose(file);
    return nullptr;
  }
  // The probe byte is put back so that the first block read starts at the file's first byte.
  if (first != EOF)
    ungetc(first, file);
  JsStream *stream = new_stream(vm, JS_STREAM_READ_FILE, heap_copy(vm, path));
  stream->file = file;
  // The block buffer is filled on demand by js_stream_read_more, one block at a time.
  stream->data = (uint8_t *)js_alloc(vm, JS_STREAM_BLOCK);
  stream->capacity = JS_STREAM_BLOCK;
  return stream;
}

JsStream *js_stream_open_write_file(JsVM *vm, const char *path)
{
  FILE *file = fopen(path, "wb");
  if (!file)
    return nullptr;
  JsStream *stream = new_stream(vm, JS_STREAM_WRITE_FILE, heap_copy(vm, path));
  stream->file = file;
  return stream;
}

int js_stream_read_more(JsStream *stream)
{
  if (stream->pushed_count > 0) {
    // Pushed bytes come back last-in, first-out. When the last one is taken, readable returns to
    // length so the inline path resumes where position stood; memory streams are left alone.
    int byte = stream->pushed[--stream->pushed_count];
    if (stream->pushed_count == 0 && stream->kind != JS_STREAM_MEMORY)
      stream->readable = stream->length;
    return byte;
  }
  // Text streams reach here only at their end, and memory streams never read, so both give 0; so
  // does a file after a short block or a close.
  if (stream->kind != JS_STREAM_READ_FILE || stream->at_end || !stream->file)
    return 0;
  size_t got = fread(stream->data, 1, JS_STREAM_BLOCK, stream->file);
  stream->length = (uint32_t)got;
  stream->readable = stream->length;
  stream->position = 0;
  // A short block means the file is exhausted, so the next call returns 0 without another fread.
  // Example: a 5000-byte file gives 4096 bytes, then 904 with at_end set, then 0.
  if (got < JS_STREAM_BLOCK)
    stream->at_end = 1;
  if (got == 0)
    return 0;
  return stream->data[stream->position++];
}

void js_stream_unread(JsStream *stream, int byte)
{
  /* The lexer pushes back at most two bytes; a deeper push-back is a
   * programming error, and dropping the byte keeps memory intact. */
  if (stream->pushed_count < JS_STREAM_PUSHBACK) {
    stream->pushed[stream->pushed_count++] = (uint8_t)byte;
    // A zero readable sends the next inline read to js_stream_read_more, which pops this byte
    // first.
    stream->readable = 0;
  }
}

void js_stream_rewind(JsStream *stream)
{
  stream->pushed_count = 0;
  if (stream->kind == JS_STREAM_TEXT) {
    stream->position = 0;
    stream->readable = stream->length;
  } else if (stream->kind == JS_STREAM_READ_FILE && stream->file) {
    rewind(stream->file);
    // Clearing length and readable makes the next read fetch the first block again.
    stream->length = 0;
    stream->readable = 0;
    stream->position = 0;
    stream->at_end = 0;
  }
}

void js_stream_write(JsStream *stream, const void *bytes, uint32_t length)
{
  if (length == 0)
    return;
  if (stream->kind == JS_STREAM_WRITE_FILE) {
    if (stream->file)
      fwrite(bytes, 1, length, stream->file);
    return;
  }
  if (stream->kind != JS_STREAM_MEMORY)
    return;
  // Example: an empty buffer receiving 300 bytes starts from 256 and doubles to 512.
  uint32_t needed = stream->length + length;
  if (needed > stream->capacity) {
    /* Doubling keeps appends linear in the total written. */
    uint32_t capacity = stream->capacity ? stream->capacity : 256;
    while (capacity < needed)
      capacity *= 2;
    js_stream_reserve(stream, capacity);
  }
  // Appends after the current length; text and read-file streams have already returned above, so
  // they ignore writes.
  memcpy(stream->data + stream->length, bytes, length);
  stream->length = needed;
}

void js_stream_reserve(JsStream *stream, uint32_t capacity)
{
  // Only memory streams grow, and a request no larger than the capacity is ignored, so existing
  // bytes are never cut.
  if (stream->kind != JS_STREAM_MEMORY || capacity <= stream->capacity)
    return;
  stream->data = (uint8_t *)js_realloc(stream->vm, stream->data, capacity);
  stream->capacity = capacity;
}

static void write_big_endian(JsStream *stream, uint32_t value, int bytes)
{
  uint8_t buffer[4];
  for (int i = 0; i < bytes; i++)
    buffer[i] = (uint8_t)(value >> (8 * (bytes - 1 - i)));
  js_stream_write(stream, buffer, (uint32_t)bytes);
}

void js_stream_format(JsStream *stream, const char *types, ...)
{
  va_list args;
  va_start(args, types);
  char number[64];
  for (const char *type = types; *type; type++) {
    switch (*type) {
    case 's': {
      const char *text = va_arg(args, const char *);
      js_stream_write(stream, text, (uint32_t)strlen(text));
      break;
    }
    case 'a':
      snprintf(number, sizeof number, "%d", (int)va_arg(args, int32_t));
      js_stream_write(stream, number, (uint32_t)strlen(number));
      break;
    case 'l':
      write_big_endian(stream, va_arg(args, uint32_t), 4);
      break;
    case 'i':
      // Only the low 16 bits of the value survive.
      write_big_endian(stream, (uint32_t)va_arg(args, int32_t), 2);
      break;
    case 'c': {
      // The argument is read as int because narrower arguments are promoted when passed through
      // the ellipsis.
      uint8_t byte = (uint8_t)va_arg(args, int);
      js_stream_write(stream, &byte, 1);
      break;
    }
    case 'd': {
      double value = va_arg(args, double);
      js_stream_write(stream, &value, 8);
      break;
    }
    case 'x': {
      const char *bytes = va_arg(args, const char *);
      uint32_t length = va_arg(args, uint32_t);
      // The length prefix is always 4 bytes, so a reader can take the count before the data.
      write_big_endian(stream, length, 4);
      js_stream_write(stream, bytes, length);
      break;
    }
    case 'b': {
      const void *bytes = va_arg(args, const void *);
      uint32_t length = va_arg(args, uint32_t);
      js_stream_write(stream, bytes, length);
      break;
    }
    case 'f': {
      /* "%f" of a huge double needs more than 300 characters. */
      char wide[400];
      snprintf(wide, sizeof wide, "%f", va_arg(args, double));
      js_stream_write(stream, wide, (uint32_t)strlen(wide));
      break;
    }
    default:
      break;
    }
  }
  va_end(args);
}

void js_stream_close(JsStream *stream)
{
  // Clearing the handle makes later reads, writes, rewinds and closes on this stream skip the
  // file.
  if (stream->file) {
    fclose(stream->file);
    stream->file = nullptr;
  }
}
