/*
 * Implements the String class as byte-oriented methods over the engine's string values, plus the
 * class's call and construct routines. Each row routine gets the string value through `data` and
 * passes it to a static helper. Helpers accept only integers as positions, convert string
 * arguments in place in the argument vector, and write a new string, array or integer into
 * `result`. match, replace, search and split pass regexp arguments to the regexp library and
 * search plain strings byte by byte. js_register_string defines the class from the static
 * STRING_CLASS definition.
 */
#include "library/string.h"

#include <string.h>

#include "engine/access.h"
#include "engine/builtin.h"
#include "engine/machine.h"
#include "library/regexp.h"

// The step passed to js_text_begin when the HTML wrapper methods build their output.
enum { WRAPPER_STEP = 256 };

/* ---- case tables -------------------------------------------------------- */

static unsigned char lower_byte(unsigned char c)
{
  // ASCII capitals and the upper-half range 0xC0–0xDE, skipping 0xD7, move up by 0x20: 'Q' (0x51)
  // becomes 'q' (0x71), 0xC9 becomes 0xE9; every other byte is returned unchanged.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
    return (unsigned char)(c + 0x20);
  return c;
}

static unsigned char upper_byte(unsigned char c)
{
  // The inverse of lower_byte: 'a'–'z' and 0xE0–0xFE, skipping 0xF7, move down by 0x20, so 0xDF
  // and 0xFF stay as they are.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
    return (unsigned char)(c - 0x20);
  return c;
}

/* ---- helpers ------------------------------------------------------------ */

/* Only integers count as positions and counts. */
static int integer_argument(JsValue *args, int32_t i, int32_t *out)
{
  // A missing argument or one of any other tag, a float included, returns 0 and leaves *out
  // untouched, so callers keep their own default.
  JsValue *argument = js_argument(args, i);
  if (!argument || argument->tag != VT_INTEGER)
    return 0;
  *out = argument->u.integer;
  return 1;
}

/* Converts an argument in place: the vector is on the machine stack, so
 * the converted text stays reachable. */
static JsString *string_argument(JsVM *vm, JsValue *args, int32_t i)
{
  JsValue *argument = js_argument(args, i);
  if (!argument)
    return nullptr;
  // The converted value overwrites the argument slot itself, which is why callers such as concat
  // can later read args[i].u.string directly.
  if (argument->tag != VT_STRING)
    js_to_string(vm, argument, argument);
  return argument->u.string;
}

static void sub_string(JsVM *vm, const JsString *s, int64_t start, int64_t end, JsValue *result)
{
  // Clamping end keeps the length non-negative, so an inverted range gives an empty string; start
  // itself must already lie within 0..length.
  if (end < start)
    end = start;
  js_make_string(vm, result, s->bytes + start, (uint32_t)(end - start));
}

/* Bytes up to the first NUL, as a C function would read them. */
static uint32_t c_length(const char *bytes, uint32_t length)
{
  // For the bytes "ab\0c" with length 4 the result is 2; with no NUL the full length is kept.
  const void *nul = memchr(bytes, 0, length);
  return nul ? (uint32_t)((const char *)nul - bytes) : length;
}

/* A decimal integer with leading blanks and a sign; reading ends at the
 * first non-digit and wraps at 32 bits. */
static uint32_t leading_integer(const JsString *s)
{
  uint32_t i = 0, value = 0;
  int negative = 0;
  // Skips spaces and the control range '\t'..'\r'.
  while (i < s->length && (s->bytes[i] == ' ' || (s->bytes[i] >= '\t' && s->bytes[i] <= '\r')))
    ++i;
  if (i < s->length && (s->bytes[i] == '-' || s->bytes[i] == '+'))
    negative = s->bytes[i++] == '-';
  for (; i < s->length && s->bytes[i] >= '0' && s->bytes[i] <= '9'; ++i)
    value = value * 10 + (uint32_t)(s->bytes[i] - '0');
  return negative ? 0u - value : value;
}

/* ---- methods ------------------------------------------------------------ */

static void from_char_code(JsVM *vm, JsValue *args, JsValue *result)
{
  // Arguments sit at args[1..n]; the result is allocated at n bytes up front and each byte is
  // filled in from one argument.
  int32_t n = js_argument_count(args);
  JsString *made = js_make_string(vm, result, nullptr, (uint32_t)(n > 0 ? n : 0));
  for (int32_t i = 1; i <= n; ++i) {
    const JsValue *argument = &args[i];
    uint32_t code = 0;
    // Integers and booleans use their integer payload, strings their leading decimal number,
    // floats their 32-bit conversion; any other tag gives byte 0.
    if (argument->tag == VT_INTEGER || argument->tag == VT_BOOLEAN)
      code = (uint32_t)argument->u.integer;
    else if (argument->tag == VT_STRING)
      code = leading_integer(argument->u.string);
    else if (argument->tag == VT_FLOAT)
      code = (uint32_t)js_double_to_int32(argument->u.number);
    // Only the low 8 bits are kept, so 256 becomes a NUL byte and 321 becomes 'A'.
    made->bytes[i - 1] = (char)(code & 0xFF);
  }
}

static void char_at(JsVM *vm, const JsString *s, JsValue *args, JsValue *result)
{
  int32_t i;
  // A non-integer, negative or past-the-end position gives an empty string rather than an error.
  if (integer_argument(args, 1, &i) && i >= 0 && (uint32_t)i < s->length)
    js_make_string(vm, result, s->bytes + i, 1);
  else
    js_make_string(vm, result, "", 0);
}

static void char_code_at(const JsString *s, JsValue *args, JsValue *result)
{
  int32_t i = 0;
  JsValue *argument = js_argument(args, 1);
  // A missing position means 0, but a present non-integer one gives NaN, as does any position
  // outside the string, including every position of an empty string.
  if (argument && argument->tag != VT_INTEGER) {
    *result = js_nan();
    return;
  }
  if (argument)
    i = argument->u.integer;
  if (i < 0 || (uint32_t)i >= s->length)
    *result = js_nan();
  else
    *result = js_integer((unsigned char)s->bytes[i]);
}

static void concat(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  int32_t n = js_argument_count(args);
  // Lengths are summed in 64 bits so the total cannot wrap before the limit check below.
  uint64_t total = self->u.string->length;
  for (int32_t i = 1; i <= n; ++i)
    total += string_argument(vm, args, i)->length;
  if (total > 0xFFFFFFF0u)
    js_vm_raise_error(vm, "Out of memory");
  JsValue made;
  JsString *text = js_make_string(vm, &made, nullptr, (uint32_t)total);
  uint32_t at = self->u.string->length;
  memcpy(text->bytes, self->u.string->bytes, at);
  for (int32_t i = 1; i <= n; ++i) {
    memcpy(text->bytes + at, args[i].u.string->bytes, args[i].u.string->length);
    at += args[i].u.string->length;
  }
  *result = made;
}

static int matches_at(const JsString *s, uint32_t p, const JsString *what)
{
  // The caller must guarantee that p + what->length does not exceed s->length.
  return memcmp(s->bytes + p, what->bytes, what->length) == 0;
}

static void index_of(JsVM *vm, const JsString *s, JsValue *args, JsValue *result)
{
  *result = js_integer(-1);
  JsString *what = string_argument(vm, args, 1);
  if (!what)
    return;
  int32_t start = 0;
  integer_argument(args, 2, &start);
  // A start that is not an integer counts as 0; the search also fails when the needle cannot fit
  // after start, so "abc".indexOf("c", 3) is -1 while "abc".indexOf("", 3) is 3.
  if (start < 0 || (uint64_t)(uint32_t)start + what->length > s->length)
    return;
  if (!what->length) {
    *result = js_integer(start);
    return;
  }
  /* candidates are the places of the first byte */
  const char *p = s->bytes + start;
  // `last` is the final place a match can begin, and memchr scans through it inclusively.
  const char *last = s->bytes + (s->length - what->length);
  while ((p = (const char *)memchr(p, what->bytes[0], (size_t)(last - p) + 1)) != nullptr) {
    if (matches_at(s, (uint32_t)(p - s->bytes), what)) {
      *result = js_integer((int32_t)(p - s->bytes));
      return;
    }
    // Stopping once `last` has been tried keeps `last - p` from going negative in the next memchr
    // length.
    if (p++ == last)
      return;
  }
}

static void last_index_of(JsVM *vm, const JsString *s, JsValue *args, JsValue *result)
{
  *result = js_integer(-1);
  JsString *what = string_argument(vm, args, 1);
  if (!what)
    return;
  // When the needle is longer than the string, m is negative and the loop never runs, so the
  // result stays -1; a negative given position does the same.
  int64_t m = (int64_t)s->length - what->length;
  int32_t given;
  // A missing or non-integer position starts at the last place a match fits; an empty needle
  // therefore matches at s->length.
  int64_t pos = integer_argument(args, 2, &given) ? given : m;
  if (pos > m)
    pos = m;
  for (int64_t p = pos; p >= 0; --p)
    if (matches_at(s, (uint32_t)p, what)) {
      *result = js_integer((int32_t)p);
      return;
    }
}

/* The first occurrence of the pattern, both read as NUL-terminated texts,
 * is replaced by the replacement taken literally. */
static void replace_text(JsVM *vm, const JsString *s, const JsString *pattern,
                         const JsString *replacement, JsValue *result)
{
  // The search covers only the bytes before each text's first NUL, and an empty pattern matches at
  // position 0, so the replacement is put in front.
  uint32_t searched = c_length(s->bytes, s->length);
  uint32_t wanted = c_length(pattern->bytes, pattern->length);
  int64_t found = -1;
  for (uint64_t p = 0; p + wanted <= searched && found < 0; ++p)
    if (memcmp(s->bytes + p, pattern->bytes, wanted) == 0)
      found = (int64_t)p;
  if (found < 0) {
    // With no match the result is a copy of the whole string, bytes after a NUL included.
    js_make_string(vm, result, s->bytes, s->length);
    return;
  }
  uint32_t at = (uint32_t)found;
  // The tail copy uses the full length, so bytes past a NUL survive: "hello" with "l" replaced by
  // "LL" is found at 2, total 5 - 1 + 2 = 6, giving "heLLlo".
  uint64_t total = (uint64_t)s->length - wanted + replacement->length;
  if (total > 0xFFFFFFF0u)
    js_vm_raise_error(vm, "Out of memory");
  JsValue made;
  JsString *text = js_make_string(vm, &made, nullptr, (uint32_t)total);
  memcpy(text->bytes, s->bytes, at);
  memcpy(text->bytes + at, replacement->bytes, replacement->length);
  memcpy(text->bytes + at + replacement->length, s->bytes + at + wanted, s->length - at - wanted);
  *result = made;
}

static void replace(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  JsValue *pattern = js_argument(args, 1);
  JsValue *replacement = js_argument(args, 2);
  // A missing pattern or a replacement that is not a string gives an empty string, not the
  // original text; a pattern that is neither a string nor a regexp does the same.
  if (!pattern || !replacement || replacement->tag != VT_STRING) {
    js_make_string(vm, result, "", 0);
  } else if (pattern->tag == VT_STRING) {
    replace_text(vm, self->u.string, pattern->u.string, replacement->u.string, result);
  } else if (js_is_regexp(vm, pattern)) {
    js_regexp_replace(vm, self, pattern, replacement->u.string, result);
  } else {
    js_make_string(vm, result, "", 0);
  }
}

static void slice(JsVM *vm, const JsString *s, JsValue *args, JsValue *result)
{
  int64_t length = s->length;
  int32_t value;
  // `value` only serves the type check: the first argument must be an integer and the second, when
  // present, too; the values are then read straight from args.
  if (!integer_argument(args, 1, &value) || (js_argument(args, 2) && !integer_argument(args, 2, &value))) {
    js_make_string(vm, result, "", 0);
    return;
  }
  int64_t start = args[1].u.integer;
  int64_t end = js_argument(args, 2) ? args[2].u.integer : length;
  // Negative positions count from the end and clamp at 0: "hello".slice(-3) starts at 2 and gives
  // "llo"; an end before the start yields an empty string through sub_string.
  if (start < 0 && (start += length) < 0)
    start = 0;
  if (end < 0 && (end += length) < 0)
    end = 0;
  if (start > length)
    start = length;
  if (end > length)
    end = length;
  sub_string(vm, s, start, end, result);
}

static void substr(JsVM *vm, const JsString *s, JsValue *args, JsValue *result)
{
  int64_t length = s->length;
  int32_t value;
  if (!integer_argument(args, 1, &value)) {
    js_make_string(vm, result, "", 0);
    return;
  }
  int64_t start = value;
  // A negative count becomes 0, and a missing or non-integer count takes the rest of the string:
  // "hello".substr(-4, 2) starts at 1 and gives "el".
  int64_t count = integer_argument(args, 2, &value) ? (value < 0 ? 0 : value) : length;
  if (start < 0 && (start += length) < 0)
    start = 0;
  if (start > length)
    start = length;
  if (count > length - start)
    count = length - start;
  sub_string(vm, s, start, start + count, result);
}

static void substring(JsVM *vm, const JsString *s, JsValue *args, JsValue *result)
{
  int64_t length = s->length;
  int32_t value;
  if (!integer_argument(args, 1, &value)) {
    js_make_string(vm, result, "", 0);
    return;
  }
  // Only a negative start is raised to 0; a negative end is not, so it falls into the empty result
  // below.
  int64_t start = value < 0 ? 0 : value;
  int64_t end = integer_argument(args, 2, &value) ? value : length;
  if (end > length)
    end = length;
  // The bounds are not swapped, so "hello".substring(3, 1) is empty, and a start past the end is
  // empty too.
  if (start <= end)
    sub_string(vm, s, start, end, result);
  else
    js_make_string(vm, result, "", 0);
}

static void split(JsVM *vm, const JsValue *self, JsValue *args, JsValue *result)
{
  const JsString *s = self->u.string;
  JsValue *separator = js_argument(args, 1);
  int32_t value;
  // A negative limit becomes a large unsigned value: -1 gives 0xFFFFFFFF, so the split is
  // unlimited.
  uint32_t limit = integer_argument(args, 2, &value) ? (uint32_t)value : 0xFFFFFFFFu;
  JsValue made;
  if (separator && separator->tag != VT_STRING && js_is_regexp(vm, separator)) {
    js_regexp_split(vm, self, separator, limit, result);
    return;
  }
  // A missing separator, or one neither a string nor a regexp, gives a one-element array holding a
  // copy of the whole string.
  if (!separator || separator->tag != VT_STRING) {
    js_make_array(vm, &made, 0);
    JsValue whole;
    js_make_string(vm, &whole, s->bytes, s->length);
    js_array_put(vm, &made, &whole, 0);
    *result = made;
    return;
  }
  const JsString *what = separator->u.string;
  js_make_array(vm, &made, 0);
  uint32_t count = 0;
  // An empty separator yields one piece per byte, at most `limit` of them, and no trailing piece.
  if (what->length == 0) {
    for (; count < s->length && count < limit; ++count) {
      JsValue piece;
      js_make_string(vm, &piece, s->bytes + count, 1);
      js_array_put(vm, &made, &piece, count);
    }
    *result = made;
    return;
  }
  if (limit == 0) {
    *result = made;
    return;
  }
  uint32_t piece_start = 0;
  // Matches do not overlap, since the scan resumes after each one: "a,b,,c" split on "," gives
  // "a", "b", "", "c".
  for (uint64_t p = 0; p + what->length <= s->length && count < limit;) {
    if (matches_at(s, (uint32_t)p, what)) {
      JsValue piece;
      js_make_string(vm, &piece, s->bytes + piece_start, (uint32_t)p - piece_start);
      js_array_put(vm, &made, &piece, count++);
      p += what->length;
      piece_start = (uint32_t)p;
    } else {
      ++p;
    }
  }
  // The text after the last match is added only while the limit allows, so "a,b,,c" with limit 2
  // gives just "a" and "b".
  if (count < limit) {
    JsValue piece;
    js_make_string(vm, &piece, s->bytes + piece_start, s->length - piece_start);
    js_array_put(vm, &made, &piece, count);
  }
  *result = made;
}

static void map_case(JsVM *vm, const JsString *s, unsigned char (*map)(unsigned char),
                     JsValue *result)
{
  JsValue made;
  // The result has the same length as the source and NUL bytes are mapped like any other byte.
  JsString *text = js_make_string(vm, &made, nullptr, s->length);
  for (uint32_t i = 0; i < s->length; ++i)
    text->bytes[i] = (char)map((unsigned char)s->bytes[i]);
  *result = made;
}

/* An HTML wrapper: the opening text (with the argument inside quotes when
 * the wrapper takes one), this, and the closing text, each cut at a NUL.
 * Built to its full size: nothing is cut at a fixed area. */
struct Wrapper {
  // When nonzero, the argument text and a closing quote and '>' follow `open`.
  int takes_argument;
  const char *open;     /* before the argument, or the whole opening tag */
  const char *close;
};

// These indexes double as the magic of each wrapper row in STRING_MEMBERS, so their order must
// match WRAPPERS.
enum { ANCHOR, BIG, BLINK, BOLD, FIXED, FONT_COLOR, FONT_SIZE, ITALICS, LINK, SMALL, STRIKE, SUB,
       SUP };
static const Wrapper WRAPPERS[] = {
  {1, "<A NAME=\"", "</A>"}, {0, "<BIG>", "</BIG>"}, {0, "<BLINK>", "</BLINK>"},
  {0, "<B>", "</B>"}, {0, "<TT>", "</TT>"}, {1, "<FONT COLOR=\"", "</FONT>"},
  {1, "<FONT SIZE=\"", "</FONT>"}, {0, "<I>", "</I>"}, {1, "<A HREF=\"", "</A>"},
  {0, "<SMALL>", "</SMALL>"}, {0, "<STRIKE>", "</STRIKE>"}, {0, "<SUB>", "</SUB>"},
  {0, "<SUP>", "</SUP>"},
};

static void wrap_html(JsVM *vm, const Wrapper *wrapper, const JsValue *self, JsValue *args,
                      JsValue *result)
{
  int takes_argument = wrapper->takes_argument;
  // The argument is converted in place before the stack top is saved, so the converted slot stays
  // below the root pushed next.
  JsString *argument = takes_argument ? string_argument(vm, args, 1) : nullptr;
  JsValue *saved_top = vm->sp;
  JsValue initial = js_undefined();
  // The builder keeps its text in this pushed root; restoring vm->sp afterwards pops it only after
  // the result has been copied out.
  JsValue *root = js_push_roots(vm, &initial, 1);
  JsTextBuilder text;
  js_text_begin(vm, &text, root, WRAPPER_STEP);
  js_text_append(vm, &text, wrapper->open, (uint32_t)strlen(wrapper->open));
  if (takes_argument) {
    // A missing argument still closes the attribute: "x".anchor() gives <A NAME="">x</A>, and
    // "hi".fontColor("red") gives <FONT COLOR="red">hi</FONT>.
    if (argument)
      js_text_append(vm, &text, argument->bytes, c_length(argument->bytes, argument->length));
    js_text_append(vm, &text, "\">", 2);
  }
  const JsString *s = self->u.string;
  js_text_append(vm, &text, s->bytes, c_length(s->bytes, s->length));
  js_text_append(vm, &text, wrapper->close, (uint32_t)strlen(wrapper->close));
  js_text_finish(&text);
  *result = *root;
  vm->sp = saved_top;
}

/* ---- routines ----------------------------------------------------------- */

static void make_string(JsVM *vm, JsValue *args, JsValue *result)
{
  JsValue *argument = js_argument(args, 1);
  // With no argument the result is the empty string; otherwise it is the argument's conversion.
  if (!argument)
    js_make_string(vm, result, "", 0);
  else
    js_to_string(vm, argument, result);
}

// Calling String as a function returns the plain converted string.
static void call(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  make_string(vm, args, result);
}

/* A string of its own (never shared with the argument), with its own
 * table linked to the String prototype. */
static void construct(JsVM *vm, JsBuiltinInfo *, JsValue *args, JsValue *result)
{
  JsValue converted;
  make_string(vm, args, &converted);
  JsValue made;
  // Copying the bytes into a newly made string is what keeps the table added next off any string
  // the argument refers to.
  js_make_string(vm, &made, converted.u.string->bytes, converted.u.string->length);
  js_own_table(vm, &made);
  *result = made;
}

/* Row routines: `data` points at the string value (every row but
 * fromCharCode and toString is for strings only). */
#define STRING_ROW(routine, body)                                                          \
  static int routine(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args, \
                     int32_t magic)                                                         \
  {                                                                                         \
    const JsValue *self = (const JsValue *)data;                                            \
    (void)vm, (void)self, (void)args, (void)magic;                                          \
    body;                                                                                   \
    return 1;                                                                               \
  }

// Every row returns 1; match with a non-regexp argument gives an empty array and search gives -1,
// case_row picks upper case when magic is 1, and wrapper_row uses magic as an index into WRAPPERS.
STRING_ROW(from_char_code_row, from_char_code(vm, args, result))
STRING_ROW(char_at_row, char_at(vm, self->u.string, args, result))
STRING_ROW(char_code_at_row, char_code_at(self->u.string, args, result))
STRING_ROW(concat_row, concat(vm, self, args, result))
STRING_ROW(index_of_row, index_of(vm, self->u.string, args, result))
STRING_ROW(last_index_of_row, last_index_of(vm, self->u.string, args, result))
STRING_ROW(match_row, {
  JsValue *re = js_argument(args, 1);
  if (re && js_is_regexp(vm, re))
    js_regexp_match(vm, self, re, result);
  else
    js_make_array(vm, result, 0);
})
STRING_ROW(replace_row, replace(vm, self, args, result))
STRING_ROW(search_row, {
  JsValue *re = js_argument(args, 1);
  if (re && js_is_regexp(vm, re))
    js_regexp_search(vm, self, re, result);
  else
    *result = js_integer(-1);
})
STRING_ROW(slice_row, slice(vm, self->u.string, args, result))
STRING_ROW(split_row, split(vm, self, args, result))
STRING_ROW(substr_row, substr(vm, self->u.string, args, result))
STRING_ROW(substring_row, substring(vm, self->u.string, args, result))
STRING_ROW(case_row, map_case(vm, self->u.string, magic ? upper_byte : lower_byte, result))
STRING_ROW(wrapper_row, wrap_html(vm, &WRAPPERS[magic], self, args, result))

/* The class object's valueOf is the class default; its toString has a text
 * of its own. */
static int to_string(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *, int32_t)
{
  // An instance yields its own string value unchanged, with no copy made.
  if (js_is_class_object(data))
    js_make_cstring(vm, result, "[Object String]");
  else
    *result = *(const JsValue *)data;
  return 1;
}

/* "length" is the byte length; writing it is accepted and ignored. */
static int length(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  *value = js_integer((int32_t)((const JsValue *)data)->u.string->length);
  return 1;
}

// The third field of each entry is the magic passed to the row: 0 and 1 select the case map, and
// the wrapper enum selects an HTML wrapper.
static const JsMember STRING_MEMBERS[] = {
  JS_PROPERTY("length", length, nullptr, 0, JS_MEMBER_INSTANCE | JS_MEMBER_IGNORE_WRITE),
  JS_INSTANCE_METHOD("charAt", char_at_row, 0),
  JS_INSTANCE_METHOD("charCodeAt", char_code_at_row, 0),
  JS_INSTANCE_METHOD("concat", concat_row, 0),
  JS_METHOD("fromCharCode", from_char_code_row, 0),
  JS_INSTANCE_METHOD("indexOf", index_of_row, 0),
  JS_INSTANCE_METHOD("lastIndexOf", last_index_of_row, 0),
  JS_INSTANCE_METHOD("match", match_row, 0),
  JS_INSTANCE_METHOD("replace", replace_row, 0),
  JS_INSTANCE_METHOD("search", search_row, 0),
  JS_INSTANCE_METHOD("slice", slice_row, 0),
  JS_INSTANCE_METHOD("split", split_row, 0),
  JS_INSTANCE_METHOD("substr", substr_row, 0),
  JS_INSTANCE_METHOD("substring", substring_row, 0),
  JS_INSTANCE_METHOD("toLowerCase", case_row, 0),
  JS_INSTANCE_METHOD("toUpperCase", case_row, 1),
  JS_INSTANCE_METHOD("anchor", wrapper_row, ANCHOR),
  JS_INSTANCE_METHOD("big", wrapper_row, BIG),
  JS_INSTANCE_METHOD("blink", wrapper_row, BLINK),
  JS_INSTANCE_METHOD("bold", wrapper_row, BOLD),
  JS_INSTANCE_METHOD("fixed", wrapper_row, FIXED),
  JS_INSTANCE_METHOD("fontColor", wrapper_row, FONT_COLOR),
  JS_INSTANCE_METHOD("fontSize", wrapper_row, FONT_SIZE),
  JS_INSTANCE_METHOD("italics", wrapper_row, ITALICS),
  JS_INSTANCE_METHOD("link", wrapper_row, LINK),
  JS_INSTANCE_METHOD("small", wrapper_row, SMALL),
  JS_INSTANCE_METHOD("strike", wrapper_row, STRIKE),
  JS_INSTANCE_METHOD("sub", wrapper_row, SUB),
  JS_INSTANCE_METHOD("sup", wrapper_row, SUP),
  JS_METHOD("toString", to_string, 0),
  JS_METHOD("valueOf", js_member_value, 0),
};

// The class is bound to values tagged VT_STRING and uses `call` and `construct` for String(x) and
// new String(x).
static const JsClassDefinition STRING_CLASS = {
  "String", JS_CLASS_GLOBAL_VALUE | JS_CLASS_PLAIN_TEXT, JS_TAG(VT_STRING), JS_MEMBERS(STRING_MEMBERS), call, construct,
  nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_string(JsVM *vm)
{
  // Defines the class from STRING_CLASS in the machine.
  js_define_class(vm, &STRING_CLASS);
}
