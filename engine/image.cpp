/*
 * Loads a compiled script image, checks it and runs it. js_image_read copies each section of the
 * byte buffer into an image slot indexed by its kind, after skipping an optional '#' first line.
 * js_image_verify then walks the constants, the debug records, the function table and each
 * function's byte code, and every read is bounded by a Cursor. js_image_run reads the function
 * table again and, under js_vm_protect, adds the constants to the machine pool, translates and
 * binds each function, and runs ".main". The reads in run_body ignore their results, so
 * verification must come first.
 */
#include "engine/image.h"

#include <stdlib.h>
#include <string.h>

#include "engine/code.h"
#include "engine/heap.h"
#include "engine/machine.h"
#include "engine/symbols.h"
#include "engine/vm.h"

// Every image starts with these four bytes, after an optional '#' line; both js_image_read and
// js_image_has_magic compare against them.
static const uint8_t MAGIC[4] = {'V', 'S', '1', 'b'};
// js_image_report compares fault texts by pointer, so a fault that is to be shown without the
// "Invalid" prefix must return this very array, or OUT_OF_MEMORY below.
static const char UNIMPLEMENTED[] = "Unimplemented Vosca Script bytecode";
static const char ANONYMOUS_PREFIX[] = "@F_";
static const char MAIN_NAME[] = ".main";
static const char OUT_OF_MEMORY[] = "Out of memory";

// A kind word with this value ends the section table; it has no offset or length words after it.
enum : uint32_t { TABLE_END = 0xFFFFFFFFu };

enum ConstantTag : uint8_t {
  CONST_NULL = 1,
  CONST_BOOLEAN = 2,
  CONST_INTEGER = 3,
  CONST_STRING = 4,
  CONST_FLOAT = 5,
  CONST_SYMBOL = 10,
  CONST_REGEXP = 11,
  CONST_NAN = 13
};

// The operand checks in js_image_verify see the raw encoded tag bytes (image_constant_tag), not
// converted values, so the encoded symbol tag must equal the value tag they test.
static_assert((int)CONST_SYMBOL == (int)VT_SYMBOL, "constant kinds are the tags of their values");

// A file record is a be32 length and that many name bytes; a line record is a be32 code offset and
// a be32 line number.
enum DebugRecord : uint8_t { DEBUG_FILE = 1, DEBUG_LINE = 2 };

/* ---- bounded reading ---------------------------------------------------- */

/* A read position inside one section; every read checks what is left. */
struct Cursor {
  const uint8_t *at;
  uint32_t left;
};

// An absent section gives a cursor with nothing left, so every read from it fails instead of
// touching its null bytes.
static Cursor section_cursor(const JsImage *image, uint32_t kind)
{
  const JsImageSection &section = image->sections[kind];
  Cursor cursor = {section.bytes, section.present ? section.length : 0};
  return cursor;
}

// Each reader fails without moving the cursor when too few bytes are left.
static int read_u8(Cursor *c, uint8_t *out)
{
  if (c->left < 1)
    return 0;
  *out = *c->at++;
  c->left -= 1;
  return 1;
}

// Section contents are big-endian, unlike the little-endian section table read by le32.
static int read_be32(Cursor *c, uint32_t *out)
{
  if (c->left < 4)
    return 0;
  *out = js_read_be32(c->at);
  c->at += 4;
  c->left -= 4;
  return 1;
}

static int read_bytes(Cursor *c, uint32_t length, const uint8_t **out)
{
  if (c->left < length)
    return 0;
  *out = c->at;
  c->at += length;
  c->left -= length;
  return 1;
}

/* A NUL-terminated name of at most JS_IMAGE_NAME_MAX bytes. */
static int read_name(Cursor *c, const char **name, uint32_t *length)
{
  // The search is bounded by what is left, so a name with no NUL in the rest of the section is
  // refused.
  const void *nul = memchr(c->at, 0, c->left);
  if (!nul)
    return 0;
  uint32_t n = (uint32_t)((const uint8_t *)nul - c->at);
  if (n > JS_IMAGE_NAME_MAX)
    return 0;
  *name = (const char *)c->at;
  *length = n;
  // The NUL is consumed as well, so the next read starts after it.
  c->at += n + 1;
  c->left -= n + 1;
  return 1;
}

// The section table alone uses this little-endian order.
static uint32_t le32(const uint8_t *p)
{
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* ---- reading an image ---------------------------------------------------- */

void js_image_free(JsImage *image)
{
  // A null image is accepted. Absent sections hold null bytes from calloc, which free ignores.
  if (!image)
    return;
  for (JsImageSection &section : image->sections)
    free(section.bytes);
  free(image);
}

// Always returns null. It frees the partial image and stores the reason only when the caller asked
// for one.
static JsImage *refuse(JsImage *image, const char **reason, const char *text)
{
  js_image_free(image);
  if (reason)
    *reason = text;
  return nullptr;
}

JsImage *js_image_read(const uint8_t *bytes, size_t length, const char **reason)
{
  // A first line such as "#!run\n" is dropped and the magic is looked for right after its newline.
  // Section offsets then count from that point.
  if (length && bytes[0] == '#') {
    const uint8_t *line_end = (const uint8_t *)memchr(bytes, '\n', length);
    if (!line_end)
      return refuse(nullptr, reason, "the first line does not end");
    length -= (size_t)(line_end + 1 - bytes);
    bytes = line_end + 1;
  }
  // Eight bytes is the least an image can hold: the magic and a table made of the end word alone.
  if (length < 8 || memcmp(bytes, MAGIC, sizeof MAGIC) != 0)
    return refuse(nullptr, reason, "no \"VS1b\" magic");
  JsImage *image = (JsImage *)calloc(1, sizeof(JsImage));
  if (!image)
    return refuse(nullptr, reason, OUT_OF_MEMORY);
  // The section table follows the magic. Each entry is a kind word, an offset and a length, 12
  // bytes in all, and the end word stops it.
  size_t pos = 4;
  for (;;) {
    // pos never passes length, so this subtraction cannot wrap.
    if (length - pos < 4)
      return refuse(image, reason, "the section table is cut short");
    uint32_t kind_word = le32(bytes + pos);
    pos += 4;
    if (kind_word == TABLE_END)
      break;
    if (length - pos < 8)
      return refuse(image, reason, "the section table is cut short");
    uint32_t offset = le32(bytes + pos);
    uint32_t section_length = le32(bytes + pos + 4);
    pos += 8;
    // The sum is taken in 64 bits, so a large offset plus length cannot wrap into a passing value.
    if ((uint64_t)offset + section_length > length)
      return refuse(image, reason, "a section lies outside the image");
    // Only the low byte of the kind word counts. Unknown kinds are skipped, but only after their
    // bounds were checked.
    uint32_t kind = kind_word & 0xFFu;
    if (kind >= JS_SECTION_KINDS)
      continue;
    JsImageSection &section = image->sections[kind];
    if (section.present)
      return refuse(image, reason, "two sections of one kind");
    /* one spare byte behind the copy */
    section.bytes = (uint8_t *)malloc((size_t)section_length + 1);
    if (!section.bytes)
      return refuse(image, reason, OUT_OF_MEMORY);
    memcpy(section.bytes, bytes + offset, section_length);
    section.bytes[section_length] = 0;
    section.length = section_length;
    section.present = 1;
  }
  return image;
}

/* The rest of an open file in one system-memory buffer; null when memory
 * or the file fails. */
static uint8_t *read_rest(FILE *file, size_t *length)
{
  // The buffer doubles from 4096 bytes. For example, a 5000-byte file fills the first 4096 bytes,
  // grows to 8192 and stops after the second read returns 904 bytes.
  size_t capacity = 4096;
  size_t used = 0;
  uint8_t *buffer = (uint8_t *)malloc(capacity);
  while (buffer) {
    used += fread(buffer + used, 1, capacity - used, file);
    // A short read means end of file or an error; ferror below tells them apart.
    if (used < capacity)
      break;
    capacity *= 2;
    uint8_t *grown = (uint8_t *)realloc(buffer, capacity);
    // When growing fails the old buffer is freed and the null ends the loop, so the caller sees a
    // failure.
    if (!grown)
      free(buffer);
    buffer = grown;
  }
  if (buffer && ferror(file)) {
    free(buffer);
    buffer = nullptr;
  }
  *length = used;
  return buffer;
}

JsImage *js_image_read_file(FILE *file, const char **reason)
{
  size_t length = 0;
  uint8_t *bytes = read_rest(file, &length);
  if (!bytes)
    return refuse(nullptr, reason, "the file cannot be read");
  JsImage *image = js_image_read(bytes, length, reason);
  free(bytes);
  return image;
}

// Consumes bytes from the file. A file that holds only a '#' line with no newline answers 0.
int js_image_has_magic(FILE *file)
{
  int c = fgetc(file);
  if (c == '#') {
    while ((c = fgetc(file)) != EOF && c != '\n') {
    }
    if (c == EOF)
      return 0;
  } else if (c != EOF) {
    // The first byte is pushed back so that it takes part in the magic comparison.
    ungetc(c, file);
  }
  uint8_t head[4];
  return fread(head, 1, sizeof head, file) == sizeof head && memcmp(head, MAGIC, sizeof head) == 0;
}

/* The extension after the name's last ".", compared without regard to
 * case. */
static int has_extension(const char *path, const char *extension)
{
  // The last dot anywhere in the path counts, even one in a directory part. The lengths must
  // match, so ".vcbx" fails, while ".VCB" matches ".vcb" because only the path is lowered.
  const char *dot = strrchr(path, '.');
  if (!dot || strlen(dot) != strlen(extension))
    return 0;
  for (size_t i = 0; dot[i]; ++i) {
    char c = dot[i] >= 'A' && dot[i] <= 'Z' ? (char)(dot[i] - 'A' + 'a') : dot[i];
    if (c != extension[i])
      return 0;
  }
  return 1;
}

// The extension decides without opening the file. Any other name is sniffed for the magic, and a
// file that cannot be opened counts as no image.
int js_is_image_file(const char *path)
{
  if (has_extension(path, ".vcb"))
    return 1;
  if (has_extension(path, ".vcs"))
    return 0;
  FILE *file = fopen(path, "rb");
  if (!file)
    return 0;
  int image = js_image_has_magic(file);
  fclose(file);
  return image;
}

/* ---- constants ----------------------------------------------------------- */

/* One encoded constant, its payload located but not yet converted. */
struct Constant {
  uint8_t tag;
  uint8_t flags;          /* regular expression flags */
  uint32_t integer;       /* boolean byte or integer bits */
  const uint8_t *bytes;   /* string, pattern, name or float bytes */
  uint32_t length;
};

/* Steps over one constant. Returns null when it is well formed, else the
 * fault's text. */
static const char *next_constant(Cursor *c, Constant *out)
{
  // Reads the tag, then only that tag's payload. The payload is located, not converted, so
  // checking and running can share this walk.
  static const char cut[] = "a constant is cut short";
  memset(out, 0, sizeof *out);
  if (!read_u8(c, &out->tag))
    return cut;
  switch (out->tag) {
  case CONST_NULL:
  // These tags carry no payload.
  case CONST_NAN:
    return nullptr;
  case CONST_BOOLEAN: {
    uint8_t b;
    if (!read_u8(c, &b))
      return cut;
    out->integer = b;
    return nullptr;
  }
  case CONST_INTEGER:
    return read_be32(c, &out->integer) ? nullptr : cut;
  case CONST_STRING:
    return read_be32(c, &out->length) && read_bytes(c, out->length, &out->bytes) ? nullptr : cut;
  case CONST_FLOAT:
    // A float always takes eight bytes.
    out->length = 8;
    return read_bytes(c, 8, &out->bytes) ? nullptr : cut;
  case CONST_SYMBOL: {
    const char *name;
    if (!read_name(c, &name, &out->length))
      return "a symbol name is not terminated within 259 bytes";
    out->bytes = (const uint8_t *)name;
    return nullptr;
  }
  case CONST_REGEXP:
    return read_u8(c, &out->flags) && read_be32(c, &out->length) &&
                   read_bytes(c, out->length, &out->bytes)
               ? nullptr
               : cut;
  default:
    // An unknown tag is reported as unimplemented, without the "Invalid" prefix.
    return UNIMPLEMENTED;
  }
}

/* The number n of a name "@F_<n>" (decimal digits only, fitting 32 bits). */
static int anonymous_number(const char *name, uint32_t length, uint32_t *n)
{
  // "@F_" alone is refused by the length test. For example "@F_12" gives 12, and "@F_1x" is no
  // anonymous name.
  const uint32_t prefix = sizeof ANONYMOUS_PREFIX - 1;
  if (length <= prefix || memcmp(name, ANONYMOUS_PREFIX, prefix) != 0)
    return 0;
  uint64_t value = 0;
  for (uint32_t i = prefix; i < length; ++i) {
    if (name[i] < '0' || name[i] > '9')
      return 0;
    value = value * 10 + (uint32_t)(name[i] - '0');
    // The 64-bit total catches a value too big for 32 bits after each digit.
    if (value > 0xFFFFFFFFu)
      return 0;
  }
  *n = (uint32_t)value;
  return 1;
}

/* The name as bound in this machine: "@F_<n>" becomes "@F_<n + base>". */
static JsSymbol intern_renumbered(JsVM *vm, const char *name, uint32_t length, uint32_t base)
{
  // For example, with base 5, "@F_3" is interned as "@F_8"; other names are interned unchanged.
  uint32_t n;
  if (!anonymous_number(name, length, &n))
    return js_intern(vm, name, length);
  char text[32];
  int written = snprintf(text, sizeof text, "%s%llu", ANONYMOUS_PREFIX,
                         (unsigned long long)n + base);
  return js_intern(vm, text, (uint32_t)written);
}

/* An instance of the class bound to "RegExp", or null when there is none or
 * the pattern does not compile. */
static JsValue regexp_constant(JsVM *vm, const Constant *constant)
{
  // The class is looked up while constants load, so a RegExp global that is unbound or not yet
  // interned yields a null constant.
  int64_t symbol = js_find_symbol(vm, "RegExp", 6);
  if (symbol < 0)
    return js_null();
  JsValue regexp_class = *js_global(vm, (JsSymbol)symbol);
  if (regexp_class.tag != VT_BUILTIN || !regexp_class.u.instance->info ||
      !regexp_class.u.instance->info->constructor)
    return js_null();
  char flags[4];
  uint32_t n = 0;
  // Flag bits 1, 2 and 4 become "g", "i" and "m" in that order; three letters at most fit
  // flags[4].
  if (constant->flags & 1)
    flags[n++] = 'g';
  if (constant->flags & 2)
    flags[n++] = 'i';
  if (constant->flags & 4)
    flags[n++] = 'm';
  /* the arguments sit on the machine stack while the constructor runs */
  JsValue argv[2];
  js_make_string(vm, &argv[0], (const char *)constant->bytes, constant->length);
  js_make_string(vm, &argv[1], flags, n);
  JsValue count = js_integer(2);
  // The top is saved before the arguments are pushed and restored after the constructor, so the
  // stack ends as it began.
  JsValue *saved_top = vm->sp;
  JsValue *args = js_vm_push_vector(vm, &count, argv, 2);
  JsValue result = js_null();
  JsBuiltinInfo *info = regexp_class.u.instance->info;
  info->constructor(vm, info, args, &result);
  vm->sp = saved_top;
  // Any result other than a built-in instance becomes a null constant.
  return result.tag == VT_BUILTIN ? result : js_null();
}

static void add_constant(JsVM *vm, const Constant *constant, uint32_t anonymous_base)
{
  JsValue value = js_null();
  // Each constant adds exactly one pool entry, null for unknown or failed ones, so image index i
  // stays pool index base + i.
  switch (constant->tag) {
  case CONST_BOOLEAN:
    value = js_boolean(constant->integer != 0);
    break;
  case CONST_INTEGER:
    // The four big-endian bytes are taken as a signed 32-bit integer.
    value = js_integer((int32_t)constant->integer);
    break;
  case CONST_STRING: {
    /* the pool owns the copy: released with the machine */
    char *copy = js_sys_strndup(vm, (const char *)constant->bytes, constant->length);
    js_wrap_string(vm, &value, copy, constant->length);
    break;
  }
  case CONST_FLOAT: {
    // Float bytes are little-endian: byte 7 is the most significant.
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
      bits = (bits << 8) | constant->bytes[i];
    double number;
    memcpy(&number, &bits, sizeof number);
    value = js_float(number);
    break;
  }
  case CONST_SYMBOL:
    value = js_symbol_value(
        intern_renumbered(vm, (const char *)constant->bytes, constant->length, anonymous_base));
    break;
  case CONST_REGEXP:
    value = regexp_constant(vm, constant);
    break;
  case CONST_NAN:
    value = js_nan();
    break;
  default:
    break;
  }
  js_add_constant(vm, &value);
}

/* ---- function table and debug records ------------------------------------ */

struct FunctionEntry {
  // Byte offsets into the code section; end is the next entry's start, or the code length for the
  // last entry.
  const char *name;
  uint32_t name_length;
  uint32_t start;
  uint32_t end;
};

/* The function table with end offsets filled in (system memory, count in
 * *count); null with the fault's text in *fault when it is unsound. */
static FunctionEntry *read_function_table(const JsImage *image, uint32_t *count, const char **fault)
{
  *count = 0;
  *fault = nullptr;
  // An absent or empty table yields no functions and no fault.
  Cursor c = section_cursor(image, JS_SECTION_FUNCTIONS);
  uint32_t code_length = image->sections[JS_SECTION_CODE].present
                             ? image->sections[JS_SECTION_CODE].length
                             : 0;
  if (c.left == 0)
    return nullptr;
  uint32_t claimed;
  if (!read_be32(&c, &claimed)) {
    *fault = "the function table is cut short";
    return nullptr;
  }
  /* each entry takes at least 5 bytes: a count beyond that cannot agree */
  if (claimed > c.left / 5) {
    *fault = "the function table claims more entries than it holds";
    return nullptr;
  }
  // At least one entry is allocated, so a count of zero still gets a non-null result.
  FunctionEntry *entries = (FunctionEntry *)calloc(claimed ? claimed : 1, sizeof(FunctionEntry));
  if (!entries) {
    *fault = OUT_OF_MEMORY;
    return nullptr;
  }
  for (uint32_t i = 0; i < claimed; ++i) {
    FunctionEntry &entry = entries[i];
    if (!read_name(&c, &entry.name, &entry.name_length)) {
      *fault = "a function name is not terminated within 259 bytes";
      break;
    }
    if (!read_be32(&c, &entry.start)) {
      *fault = "the function table claims more entries than it holds";
      break;
    }
    // Starts must not decrease and must lie within the code; two equal starts give an empty
    // function.
    if (entry.start > code_length || (i && entry.start < entries[i - 1].start)) {
      *fault = "a function offset is out of order or outside the code";
      break;
    }
    if (i)
      entries[i - 1].end = entry.start;
    // A provisional end, overwritten by the next entry's start.
    entry.end = code_length;
  }
  // Bytes left after the counted entries make the table unsound.
  if (!*fault && c.left)
    *fault = "the function table holds more than its count";
  if (*fault) {
    free(entries);
    return nullptr;
  }
  *count = claimed;
  return entries;
}

/* Walks the debug records; null when all are well formed. */
static const char *check_debug_records(const JsImage *image)
{
  // The loop runs only while bytes remain, so the tag read cannot fail.
  Cursor c = section_cursor(image, JS_SECTION_DEBUG);
  while (c.left) {
    uint8_t record = 0;
    read_u8(&c, &record);
    uint32_t a = 0, b = 0;
    const uint8_t *bytes = nullptr;
    if (record == DEBUG_FILE) {
      if (!read_be32(&c, &a) || !read_bytes(&c, a, &bytes))
        return "a debug record is cut short";
    } else if (record == DEBUG_LINE) {
      if (!read_be32(&c, &a) || !read_be32(&c, &b))
        return "a debug record is cut short";
    } else {
      // An unknown record kind cannot be skipped, since its length is unknown.
      return UNIMPLEMENTED;
    }
  }
  return nullptr;
}

/* Attaches the file name and the line records that fall within a function
 * (code offsets in (start, end], the offset being the first byte after an
 * instruction). The last file record met before the function's end names
 * it; "unknown" when the image has debug records but no file record. */
static void attach_debug_info(JsVM *vm, const JsImage *image, JsCode *code,
                              const FunctionEntry *entry)
{
  /* an empty debug section, as the compiler writes without line
   * information, counts as absent: such code carries no file and line */
  if (!image->sections[JS_SECTION_DEBUG].present || image->sections[JS_SECTION_DEBUG].length == 0)
    return;
  Cursor c = section_cursor(image, JS_SECTION_DEBUG);
  char *file_name = nullptr;
  JsLineRecord *lines = nullptr;
  uint32_t count = 0, capacity = 0;
  // Verification has checked every record, so these reads ignore their results.
  while (c.left) {
    uint8_t record = 0;
    read_u8(&c, &record);
    uint32_t a = 0, b = 0;
    const uint8_t *bytes = nullptr;
    if (record == DEBUG_FILE) {
      read_be32(&c, &a);
      read_bytes(&c, a, &bytes);
      // A later file record replaces an earlier one. If malloc fails the name stays null and the
      // function is named "unknown".
      free(file_name);
      file_name = (char *)malloc((size_t)a + 1);
      if (file_name) {
        memcpy(file_name, bytes, a);
        file_name[a] = 0;
      }
      continue;
    }
    read_be32(&c, &a);
    read_be32(&c, &b);
    // A record at the function's start is kept; only earlier ones are skipped.
    if (a < entry->start)
      continue;
    // The walk stops at the first record past the end, so later records, file records too, are
    // never seen.
    if (a > entry->end)
      break;
    if (count == capacity) {
      capacity = capacity ? 2 * capacity : 16;
      JsLineRecord *grown = (JsLineRecord *)realloc(lines, (size_t)capacity * sizeof *lines);
      if (!grown)
        break;  /* memory is short: the function keeps the lines found so far */
      lines = grown;
    }
    // Addresses become relative to the function: start 100 and offset 130 give address 30.
    lines[count].address = a - entry->start;
    lines[count].line = b;
    ++count;
  }
  /* js_code_set_lines copies both; it raises only when memory is
   * exhausted, losing these two buffers with the failed run */
  const uint8_t *function_bytes = image->sections[JS_SECTION_CODE].bytes + entry->start;
  js_code_set_lines(vm, code, function_bytes, entry->end - entry->start,
                    file_name ? file_name : "unknown", lines, count);
  free(file_name);
  free(lines);
}

/* ---- verification ------------------------------------------------------- */

static int32_t image_constant_tag(const void *constants, uint32_t index)
{
  // constants is the array of tag bytes that js_image_verify builds, one byte per constant index.
  return ((const uint8_t *)constants)[index];
}

/* Checks one function's byte-code against the image's constants; map has
 * room for length + 1 entries. */
static const char *check_function_code(const uint8_t *bytes, uint32_t length,
                                       const JsOperandConstants *constants, uint32_t *map)
{
  // The map is filled for the whole function first, so every operand check can consult it.
  if (!js_code_map(bytes, length, map))
    return "an instruction is cut short";
  JsInstruction instruction;
  for (uint32_t pos = 0; pos < length; pos += instruction.length) {
    js_decode(bytes, length, pos, &instruction);
    // Instructions without info are not checked here.
    const char *fault = instruction.info ? js_operand_fault(&instruction, pos, length, map, constants)
                                         : nullptr;
    if (fault)
      return fault;
  }
  return nullptr;
}

const char *js_image_verify(const JsImage *image)
{
  /* constants: well formed, and their tags for the operand checks */
  Cursor c = section_cursor(image, JS_SECTION_CONSTANTS);
  // Each constant takes at least its tag byte, so the section length plus one bounds the count.
  uint8_t *tags = (uint8_t *)malloc((size_t)c.left + 1);
  if (!tags)
    return OUT_OF_MEMORY;
  uint32_t constant_count = 0;
  const char *fault = nullptr;
  while (c.left && !fault) {
    Constant constant;
    fault = next_constant(&c, &constant);
    // The tag is stored even for a faulty constant; the loop then stops.
    tags[constant_count++] = constant.tag;
  }
  if (!fault)
    fault = check_debug_records(image);
  uint32_t function_count = 0;
  // The function table is read only when the constants and debug records were sound.
  FunctionEntry *functions = fault ? nullptr : read_function_table(image, &function_count, &fault);
  if (!fault && function_count) {
    const JsImageSection &code = image->sections[JS_SECTION_CODE];
    JsOperandConstants constants = {constant_count, image_constant_tag, tags};
    // One map sized for the whole code section serves every function in turn.
    uint32_t *map = (uint32_t *)malloc(((size_t)code.length + 1) * sizeof(uint32_t));
    if (!map)
      fault = OUT_OF_MEMORY;
    for (uint32_t i = 0; i < function_count && !fault; ++i)
      fault = check_function_code(code.bytes + functions[i].start,
                                  functions[i].end - functions[i].start, &constants, map);
    free(map);
  }
  free(functions);
  free(tags);
  return fault;
}

/* ---- running ------------------------------------------------------------ */

struct ImageRun {
  // Carries the image and its function table through js_vm_protect's data pointer.
  const JsImage *image;
  FunctionEntry *functions;
  uint32_t function_count;
};

static void run_body(JsVM *vm, void *data)
{
  ImageRun *run = (ImageRun *)data;
  const JsImage *image = run->image;
  // Both bases are taken before anything is added. The image's constants follow the pool's current
  // ones, and every anonymous name of this image is shifted by the same base.
  uint32_t constant_base = vm->constant_count;
  uint32_t anonymous_base = vm->anonymous_count;

  Cursor c = section_cursor(image, JS_SECTION_CONSTANTS);
  while (c.left) {
    Constant constant;
    next_constant(&c, &constant);
    add_constant(vm, &constant, anonymous_base);
  }

  // The error text and result are cleared so that they describe this run only.
  vm->error[0] = 0;
  vm->result = js_undefined();

  /* No collection point lies between translating and binding, so the fresh
   * code blocks stay alive in C variables until they are reachable. */
  const uint8_t *code_bytes = image->sections[JS_SECTION_CODE].bytes;
  JsCode *main_code = nullptr;
  for (uint32_t i = 0; i < run->function_count; ++i) {
    const FunctionEntry &entry = run->functions[i];
    char name[JS_IMAGE_NAME_MAX + 1];
    memcpy(name, entry.name, entry.name_length);
    name[entry.name_length] = 0;
    JsCode *code = js_code_translate(vm, code_bytes + entry.start, entry.end - entry.start,
                                     constant_base, name);
    attach_debug_info(vm, image, code, &entry);
    // ".main" is not bound as a global, and when several entries carry that name the last one is
    // run.
    if (strcmp(name, MAIN_NAME) == 0) {
      main_code = code;
      continue;
    }
    uint32_t n;
    int anonymous = anonymous_number(name, entry.name_length, &n);
    JsSymbol symbol = intern_renumbered(vm, name, entry.name_length, anonymous_base);
    // The count grows by one per anonymous function, so the next image's base lies past this
    // image's numbers.
    if (anonymous)
      ++vm->anonymous_count;
    JsValue function;
    js_new_function(vm, &function, code);
    *js_global(vm, symbol) = function;
  }
  // Main runs only after every function is bound, so it can call any of them; an image without
  // ".main" only defines functions.
  if (main_code) {
    JsValue main_function;
    js_new_function(vm, &main_function, main_code);
    js_vm_run_function(vm, nullptr, &main_function, 0, nullptr);
  }
}

void js_image_report(JsVM *vm, const char *fault)
{
  // Pointer comparison: only these two texts are shown without the "Invalid" prefix.
  if (fault == UNIMPLEMENTED || fault == OUT_OF_MEMORY)
    snprintf(vm->error, sizeof vm->error, "%s", fault);
  else
    snprintf(vm->error, sizeof vm->error, "Invalid Vosca Script image: %s", fault);
}

int js_image_run(JsVM *vm, const JsImage *image)
{
  // Verification frees its copy of the function table, so the table is read again for the run.
  const char *fault = js_image_verify(image);
  ImageRun run = {image, nullptr, 0};
  if (!fault)
    run.functions = read_function_table(image, &run.function_count, &fault);
  if (fault) {
    js_image_report(vm, fault);
    return 0;
  }
  // The functions are freed whatever run_body's outcome, and js_vm_protect's result is returned.
  int ok = js_vm_protect(vm, run_body, &run);
  free(run.functions);
  return ok;
}
