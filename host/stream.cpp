#include "host/stream.h"

#include <errno.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "engine/builtin.h"

/* Row magic of the methods. */
enum StreamName { GET, READ, READ_LINE, PUT, WRITE, WRITE_LINE, UNGET, FLUSH, CLOSE };

/* The run-time library requires a positioning call between reading and
 * writing on an update stream; the record remembers the last direction so
 * the switch can seek in place first. */
enum StreamDirection { DIRECTION_NONE, DIRECTION_READ, DIRECTION_WRITE };

struct StreamData {
  FILE *file; /* null after close */
  int32_t direction;
};

static void switch_direction(StreamData *stream, int32_t direction)
{
  if (stream->direction != DIRECTION_NONE && stream->direction != direction)
    fseek(stream->file, 0, SEEK_CUR);
  stream->direction = direction;
}

static void write_bytes(StreamData *stream, const void *bytes, size_t length)
{
  switch_direction(stream, DIRECTION_WRITE);
  fwrite(bytes, 1, length, stream->file);
}

/* One argument by the binary encoding: integers and booleans as 32-bit
 * little-endian words, floats as little-endian doubles, strings as their
 * bytes; other kinds write nothing. */
static void write_value(StreamData *stream, const JsValue *value)
{
  uint8_t bytes[8];
  switch (value->tag) {
  case VT_INTEGER:
  case VT_BOOLEAN: {
    uint32_t word = (uint32_t)(value->tag == VT_INTEGER ? value->u.integer : value->u.boolean);
    for (int i = 0; i < 4; ++i)
      bytes[i] = (uint8_t)(word >> (8 * i));
    write_bytes(stream, bytes, 4);
    break;
  }
  case VT_FLOAT: {
    uint64_t bits;
    memcpy(&bits, &value->u.number, sizeof bits);
    for (int i = 0; i < 8; ++i)
      bytes[i] = (uint8_t)(bits >> (8 * i));
    write_bytes(stream, bytes, 8);
    break;
  }
  case VT_STRING:
    write_bytes(stream, value->u.string->bytes, value->u.string->length);
    break;
  default:
    break;
  }
}

static void write_arguments(StreamData *stream, JsValue *args, int line)
{
  for (int32_t i = 1; i <= js_argument_count(args); ++i)
    write_value(stream, &args[i]);
  if (line)
    write_bytes(stream, "\r\n", 2);
}

/* The length as the descriptor reports it, after pending writes reached
 * the file. A reading stream is left alone: a flush there could drop a
 * pushed-back byte. */
static int64_t file_length(StreamData *stream)
{
  if (stream->direction == DIRECTION_WRITE)
    fflush(stream->file);
  return _filelengthi64(_fileno(stream->file));
}

static void read_count(JsVM *vm, StreamData *stream, JsValue *args, JsValue *result)
{
  JsValue *count = js_argument(args, 1);
  int64_t wanted = count && count->tag == VT_INTEGER && count->u.integer > 0 ? count->u.integer : 0;
  /* never more than the file still holds, so a large count costs nothing */
  int64_t remaining = file_length(stream) - _ftelli64(stream->file);
  if (wanted > remaining)
    wanted = remaining > 0 ? remaining : 0;
  JsString *text = js_make_string(vm, result, nullptr, (uint32_t)wanted);
  if (wanted == 0)
    return;
  switch_direction(stream, DIRECTION_READ);
  size_t got = fread(text->bytes, 1, (size_t)wanted, stream->file);
  text->length = (uint32_t)got;
  text->bytes[got] = 0;
}

/* Bytes up to and including the next line feed or the end of the file; a
 * final CR LF or lone LF is dropped, a lone CR stays. */
static void read_line(JsVM *vm, StreamData *stream, JsValue *result)
{
  switch_direction(stream, DIRECTION_READ);
  size_t size = 128, length = 0;
  char *line = (char *)js_sys_alloc(vm, size);
  int c;
  while ((c = getc(stream->file)) != EOF) {
    if (length + 2 > size) {
      size += 128;
      line = (char *)js_sys_realloc(vm, line, size);
    }
    line[length++] = (char)c;
    if (c == '\n')
      break;
  }
  if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n')
    length -= 2;
  else if (length >= 1 && line[length - 1] == '\n')
    length -= 1;
  js_make_string(vm, result, line, (uint32_t)length);
  js_sys_free(line);
}

static int unget_byte(StreamData *stream, const JsValue *value)
{
  int byte;
  if (value && value->tag == VT_INTEGER)
    byte = value->u.integer & 0xFF;
  else if (value && value->tag == VT_STRING && value->u.string->length > 0)
    byte = (uint8_t)value->u.string->bytes[0];
  else
    return 0;
  switch_direction(stream, DIRECTION_READ);
  return ungetc(byte, stream->file) != EOF;
}

static int method(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args,
                  int32_t index)
{
  StreamData *stream = (StreamData *)data;
  if (index == CLOSE) {
    if (stream->file)
      fclose(stream->file);
    stream->file = nullptr;
    *result = js_undefined();
    return 1;
  }
  /* a closed stream answers each method with its failure value */
  if (!stream->file) {
    if (index == READ || index == READ_LINE)
      js_wrap_string(vm, result, "", 0);
    else
      *result = index == WRITE || index == WRITE_LINE ? js_undefined() : js_boolean(0);
    return 1;
  }
  JsValue *argument = js_argument(args, 1);
  switch (index) {
  case GET: {
    switch_direction(stream, DIRECTION_READ);
    int c = getc(stream->file);
    *result = c == EOF ? js_boolean(0) : js_integer(c);
    break;
  }
  case READ: read_count(vm, stream, args, result); break;
  case READ_LINE: read_line(vm, stream, result); break;
  case PUT:
    *result = js_boolean(0);
    if (argument && argument->tag == VT_INTEGER) {
      switch_direction(stream, DIRECTION_WRITE);
      *result = js_boolean(putc(argument->u.integer & 0xFF, stream->file) != EOF);
    }
    break;
  case WRITE:
  case WRITE_LINE:
    write_arguments(stream, args, index == WRITE_LINE);
    *result = js_undefined();
    break;
  case UNGET: *result = js_boolean(unget_byte(stream, argument)); break;
  case FLUSH: *result = js_boolean(fflush(stream->file) == 0); break;
  default: return 0;
  }
  return 1;
}

static int to_string(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *, int32_t)
{
  js_make_cstring(vm, result, "[Object Stream]");
  return 1;
}

static int integer_or_float(const JsValue *value, int64_t *out)
{
  if (value->tag == VT_INTEGER)
    *out = value->u.integer;
  else if (value->tag == VT_FLOAT && value->u.number > -9.2e18 && value->u.number < 9.2e18)
    *out = (int64_t)value->u.number;
  else
    return 0;
  return 1;
}

static JsValue count_value(int64_t count)
{
  return count >= INT32_MIN && count <= INT32_MAX ? js_integer((int32_t)count)
                                                   : js_float((double)count);
}

/* A closed stream reads false from both properties and ignores writes. A
 * byte pushed back at the start leaves the run-time library's position
 * before the file; it reads as the start. */
static int get_pos(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  StreamData *stream = (StreamData *)data;
  if (!stream->file) {
    *value = js_boolean(0);
    return 1;
  }
  int64_t position = _ftelli64(stream->file);
  *value = count_value(position < 0 ? 0 : position);
  return 1;
}

static int set_pos(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  StreamData *stream = (StreamData *)data;
  int64_t wanted;
  if (stream->file && integer_or_float(value, &wanted) && wanted >= 0) {
    _fseeki64(stream->file, wanted, SEEK_SET);
    stream->direction = DIRECTION_NONE;
  }
  return 1;
}

static int get_length(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  StreamData *stream = (StreamData *)data;
  *value = stream->file ? count_value(file_length(stream)) : js_boolean(0);
  return 1;
}

static int set_length(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  StreamData *stream = (StreamData *)data;
  int64_t wanted;
  if (stream->file && integer_or_float(value, &wanted) && wanted >= 0 &&
      wanted < file_length(stream)) {
    fseek(stream->file, 0, SEEK_SET);
    stream->direction = DIRECTION_NONE;
    _chsize_s(_fileno(stream->file), wanted);
  }
  return 1;
}

static void destroy(JsBuiltinInfo *, void *data)
{
  StreamData *stream = (StreamData *)data;
  if (stream->file)
    fclose(stream->file);
  js_sys_free(stream);
}

/* A path that exists is opened for update with its contents kept, another
 * one is created; without a path the stream works on an anonymous
 * temporary file. A path that cannot be opened gives null: a stream on a
 * stand-in file would silently lose what the script writes. *asked tells
 * whether the run-time library was asked (a refused path never gets there). */
static FILE *open_file(JsVM *vm, JsValue *args, int *asked)
{
  JsValue *path = js_argument(args, 1);
  *asked = 0;
  errno = 0;
  if (!path || path->tag != VT_STRING) {
    *asked = 1;
    return tmpfile();
  }
  const JsString *text = path->u.string;
  if (text->length == 0 || text->length >= MAX_PATH || memchr(text->bytes, 0, text->length))
    return nullptr;
  char *name = js_string_to_cstring(vm, path);
  *asked = 1;
  FILE *file = fopen(name, GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES ? "r+b" : "w+b");
  js_sys_free(name);
  return file;
}

/* Streams a script dropped keep their handles until the collector sweeps
 * them, and the run-time library has only so many: an open that finds none
 * left (a full stream table sets no errno) collects and tries once more. */
static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  int asked;
  FILE *file = open_file(vm, args, &asked);
  if (!file && asked && (errno == 0 || errno == EMFILE || errno == ENFILE)) {
    js_collect(vm);
    file = open_file(vm, args, &asked);
  }
  if (!file) {
    *result = js_null();
    return;
  }
  StreamData *stream = (StreamData *)js_sys_zalloc(vm, sizeof(StreamData));
  stream->file = file;
  js_bind_instance(vm, result, info, stream);
}

static const JsMember STREAM_MEMBERS[] = {
  JS_INSTANCE_METHOD("get", method, GET),
  JS_INSTANCE_METHOD("read", method, READ),
  JS_INSTANCE_METHOD("readLine", method, READ_LINE),
  JS_INSTANCE_METHOD("put", method, PUT),
  JS_INSTANCE_METHOD("write", method, WRITE),
  JS_INSTANCE_METHOD("writeLine", method, WRITE_LINE),
  JS_INSTANCE_METHOD("unget", method, UNGET),
  JS_INSTANCE_METHOD("flush", method, FLUSH),
  JS_INSTANCE_METHOD("close", method, CLOSE),
  JS_PROPERTY("pos", get_pos, set_pos, 0, JS_MEMBER_INSTANCE),
  JS_PROPERTY("length", get_length, set_length, 0, JS_MEMBER_INSTANCE),
  JS_METHOD("toString", to_string, 0),
};

static const JsClassDefinition STREAM_CLASS = {
  "Stream", JS_CLASS_CALL_CONSTRUCTS, 0, JS_MEMBERS(STREAM_MEMBERS), nullptr, construct, destroy,
  nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_stream(JsVM *vm)
{
  js_define_class(vm, &STREAM_CLASS);
}
