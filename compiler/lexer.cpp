/*
 * Turns source bytes into tokens. js_lex_next skips white space and comments, counts lines on the
 * source stream, and picks a reader by the first byte: name or keyword, character, number, string
 * or operator; js_lex_regexp reads a regular expression from just after its opening slash. Tokens
 * live in the compiler's ring of JS_TOKEN_RING slots, so each is overwritten after that many more
 * are read. Literal and name texts gather in one shared scratch buffer and are copied into the
 * lasting arena. A 0 byte from the stream ends every reader.
 */
#include "compiler/lexer.h"

#include <stdlib.h>
#include <string.h>

#include "compiler/compiler.h"
#include "compiler/stream.h"
#include "engine/heap.h"
#include "engine/image.h"
#include "engine/symbols.h"
#include "engine/vm.h"

/* ---- keyword table (held by the machine, built once per machine) ---- */

struct JsKeywordEntry {
  JsKeywordEntry *next;
  const char *text;
  int32_t kind;
};

// keyword_bucket masks the hash with JS_KEYWORD_BUCKETS - 1, which reaches every bucket only when
// the count is a power of two.
struct JsKeywordTable {
  JsKeywordEntry *buckets[JS_KEYWORD_BUCKETS];
};

// Index i holds the keyword whose kind is TOK_BREAK + i, so the order of JS_KEYWORD_TABLE fixes
// the kinds.
static const char *const keyword_texts[JS_KEYWORD_COUNT] = {
#define JS_KEYWORD_TEXT(name, text) text,
  JS_KEYWORD_TABLE(JS_KEYWORD_TEXT)
#undef JS_KEYWORD_TEXT
};

static const char *const operator_texts[TOK_LIMIT - TOK_EQ] = {
#define JS_OPERATOR_TEXT(name, text) text,
  JS_OPERATOR_TABLE(JS_OPERATOR_TEXT)
#undef JS_OPERATOR_TEXT
};

// sizeof a string literal counts its NUL, hence the minus one.
static const uint8_t operator_lengths[TOK_LIMIT - TOK_EQ] = {
#define JS_OPERATOR_LENGTH(name, text) sizeof text - 1,
  JS_OPERATOR_TABLE(JS_OPERATOR_LENGTH)
#undef JS_OPERATOR_LENGTH
};

// Installed as the machine's keyword_table_free callback; entry texts point into keyword_texts and
// are not freed.
static void free_keyword_table(void *block)
{
  JsKeywordTable *table = (JsKeywordTable *)block;
  for (JsKeywordEntry *entry : table->buckets) {
    while (entry) {
      JsKeywordEntry *next = entry->next;
      js_sys_free(entry);
      entry = next;
    }
  }
  js_sys_free(table);
}

static uint32_t keyword_bucket(const char *text, uint32_t length)
{
  return js_name_hash(text, length) & (JS_KEYWORD_BUCKETS - 1);
}

// Compares with strcmp, so text must be NUL-terminated; length feeds only the hash. Returns 0 for
// a name that is no keyword.
static int32_t find_keyword(JsKeywordTable *table, const char *text, uint32_t length)
{
  for (JsKeywordEntry *entry = table->buckets[keyword_bucket(text, length)]; entry;
       entry = entry->next)
    if (strcmp(entry->text, text) == 0)
      return entry->kind;
  return 0;
}

// Adds only keywords not already present, so calling it before each compilation keeps one entry
// per keyword.
void js_fill_keyword_table(JsVM *vm)
{
  JsKeywordTable *table = (JsKeywordTable *)vm->keyword_table;
  if (!table) {
    table = (JsKeywordTable *)js_sys_zalloc(vm, sizeof(JsKeywordTable));
    vm->keyword_table = table;
    vm->keyword_table_free = free_keyword_table;
  }
  for (int32_t i = 0; i < JS_KEYWORD_COUNT; i++) {
    const char *text = keyword_texts[i];
    uint32_t length = (uint32_t)strlen(text);
    if (find_keyword(table, text, length))
      continue;
    JsKeywordEntry *entry = (JsKeywordEntry *)js_sys_zalloc(vm, sizeof(JsKeywordEntry));
    entry->text = text;
    entry->kind = TOK_BREAK + i;
    uint32_t bucket = keyword_bucket(text, length);
    entry->next = table->buckets[bucket];
    table->buckets[bucket] = entry;
  }
}

/* ---- text collected for a literal or a name ---- */

/* Texts are collected in the compiler's scratch buffer, whose capacity
 * doubles (from 128 bytes) so that megabyte literals stay linear, and then
 * copied at their exact size. */
struct TextBuffer {
  JsCompiler *compiler;
  uint32_t length;
};

static TextBuffer text_begin(JsCompiler *compiler)
{
  TextBuffer buffer = {compiler, 0};
  return buffer;
}

static void text_append(TextBuffer *buffer, int byte)
{
  JsCompiler *compiler = buffer->compiler;
  // The +2 leaves room for the byte and the NUL kept after it: at length 127 with capacity 128 the
  // buffer doubles to 256.
  if (buffer->length + 2 > compiler->scratch_capacity) {
    uint32_t capacity = compiler->scratch_capacity ? compiler->scratch_capacity * 2 : 128;
    compiler->scratch = (char *)js_realloc(compiler->vm, compiler->scratch, capacity);
    compiler->scratch_capacity = capacity;
  }
  compiler->scratch[buffer->length++] = (char)byte;
  // The trailing NUL lets text_peek hand the buffer straight to strcmp and strtod.
  compiler->scratch[buffer->length] = 0;
}

/* The collected text, NUL-terminated, valid until the next text begins. */
static const char *text_peek(TextBuffer *buffer)
{
  // The scratch buffer may not exist yet when nothing was collected.
  return buffer->length ? buffer->compiler->scratch : "";
}

static char *text_finish(TextBuffer *buffer)
{
  // Only length bytes are copied; the terminator comes from the arena's zero fill.
  char *copy = (char *)js_compiler_alloc(buffer->compiler, buffer->length + 1);
  memcpy(copy, text_peek(buffer), buffer->length);
  return copy;
}

/* ---- character classes (bytes taken as signed: 0x80..0xFF is in none) ---- */

static bool is_white(int ch) { return (ch >= 9 && ch <= 13) || ch == ' '; }
static bool is_name_start(int ch)
{
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '$' || ch == '_';
}
static bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }
static bool is_name_part(int ch) { return is_name_start(ch) || is_digit(ch); }
static bool is_octal(int ch) { return ch >= '0' && ch <= '7'; }
static bool is_hex(int ch)
{
  return is_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}
static int hex_value(int ch)
{
  if (is_digit(ch))
    return ch - '0';
  // OR-ing 0x20 folds an upper-case hex letter to lower case: 'C' becomes 'c', giving 12.
  return (ch | 0x20) - 'a' + 10;
}

/* ---- reading ---- */

static int read_byte(JsCompiler *compiler) { return js_stream_read(compiler->source); }
static void unread_byte(JsCompiler *compiler, int ch) { js_stream_unread(compiler->source, ch); }
static int peek_byte(JsCompiler *compiler)
{
  int ch = read_byte(compiler);
  unread_byte(compiler, ch);
  return ch;
}
static int32_t current_line(JsCompiler *compiler) { return compiler->source->line; }
// Lines are counted on the source stream itself, so every reader that consumes a line feed must
// call this.
static void count_line(JsCompiler *compiler) { compiler->source->line++; }

static JsToken *new_token(JsCompiler *compiler, int32_t kind, int32_t line)
{
  // The slot is cleared so nothing of the token it held before remains.
  JsToken *token = &compiler->tokens[compiler->token_count++ % JS_TOKEN_RING];
  *token = JsToken{};
  token->kind = kind;
  token->line = line;
  return token;
}

/* Decodes the escape after a backslash. `error_line` is where an
 * unterminated literal is reported for "\x" and "\u" (the literal's starting
 * line for strings, else the current line). */
static int decode_escape(JsCompiler *compiler, const char *kind_word, int32_t error_line)
{
  int e = read_byte(compiler);
  switch (e) {
  case 'n': return 10;
  case 't': return 9;
  case 'v': return 11;
  case 'b': return 8;
  case 'r': return 13;
  case 'f': return 12;
  case 'a': return 7;
  case '\\': case '?': case '\'': case '"': return e;
  // js_compile_error does not return, so this case never runs into the next.
  case 0:
    js_compile_error(compiler, current_line(compiler), "unterminated %s constant", kind_word);
  case 'x': case 'u': {
    int digits[4];
    int count = e == 'x' ? 2 : 4;
    // All digits are read before any is checked, so an end of source is reported before a bad
    // digit.
    for (int i = 0; i < count; i++) {
      digits[i] = read_byte(compiler);
      if (digits[i] == 0)
        js_compile_error(compiler, error_line, "unterminated %s constant", kind_word);
    }
    for (int i = 0; i < count; i++) {
      if (is_hex(digits[i]))
        continue;
      if (e == 'x')
        js_compile_error(compiler, current_line(compiler), "illegal character '%s%c%c'", "\\x",
                         digits[0], digits[1]);
      js_compile_error(compiler, current_line(compiler), "illegal unicode character '%s%c%c%c%c'",
                       "\\u", digits[0], digits[1], digits[2], digits[3]);
    }
    /* "\u" keeps only the low byte of the code unit. */
    return (uint8_t)(hex_value(digits[count - 2]) * 16 + hex_value(digits[count - 1]));
  }
  default:
    break;
  }
  // A leading 0 allows three more octal digits, any other digit two, so \101 and \0101 both give
  // 65; the value is cut to a byte, so \777 gives 255.
  if (is_octal(e)) {
    int value = e - '0';
    int more = e == '0' ? 3 : 2;
    for (int i = 0; i < more; i++) {
      int ch = read_byte(compiler);
      if (!is_octal(ch)) {
        unread_byte(compiler, ch);
        break;
      }
      value = value * 8 + (ch - '0');
    }
    return (uint8_t)value;
  }
  js_compile_warning(compiler, current_line(compiler), "unknown escape sequence '%c%c'", '\\', e);
  return e;
}

// Collects bytes up to the matching quote. A raw line feed stays in the text and is counted, with
// at most one warning per literal; a backslash before a line feed drops both, joining the lines.
// An end of source is reported at the literal's starting line.
static JsToken *read_string(JsCompiler *compiler, int quote, int32_t line)
{
  TextBuffer text = text_begin(compiler);
  bool warned = false;
  for (;;) {
    int ch = read_byte(compiler);
    if (ch == '\n') {
      if (compiler->warn_line_terminator && !warned) {
        js_compile_warning(compiler, current_line(compiler),
                           "ECMAScript don't allow line terminators in %s constants", "string");
        warned = true;
      }
      count_line(compiler);
    } else if (ch == 0) {
      js_compile_error(compiler, line, "unterminated %s constant", "string");
    } else if (ch == quote) {
      break;
    } else if (ch == '\\') {
      if (peek_byte(compiler) == '\n') {
        read_byte(compiler);
        count_line(compiler);
        continue;
      }
      ch = decode_escape(compiler, "string", line);
    }
    text_append(&text, ch);
  }
  JsToken *token = new_token(compiler, TOK_STRING, line);
  token->value.text = text_finish(&text);
  return token;
}

// Reads the body of a #'c' literal, one byte or one escape, as an integer token; the int8_t cast
// sign-extends, so #'\xFF' gives -1.
static JsToken *read_character(JsCompiler *compiler, int32_t line)
{
  int d = read_byte(compiler);
  if (d == 0)
    js_compile_error(compiler, current_line(compiler), "unterminated %s constant", "character");
  if (d == '\\')
    d = decode_escape(compiler, "character", current_line(compiler));
  if (read_byte(compiler) != '\'')
    js_compile_error(compiler, current_line(compiler), "illegal character");
  JsToken *token = new_token(compiler, TOK_INTEGER, line);
  token->value.integer = (int8_t)d;
  return token;
}

// Reached for a 0 not followed by '.', 'e' or 'E': 0x starts hex digits, anything else octal ones,
// and a bare 0 gives 0. The value wraps at 32 bits, so 0xFFFFFFFF gives -1; the first byte that is
// no digit of the base is put back.
static JsToken *read_zero_number(JsCompiler *compiler, int32_t line)
{
  uint32_t value = 0;
  int ch = read_byte(compiler);
  if (ch == 'x' || ch == 'X') {
    for (ch = read_byte(compiler); is_hex(ch); ch = read_byte(compiler))
      value = value * 16 + (uint32_t)hex_value(ch);
  } else {
    for (; is_octal(ch); ch = read_byte(compiler))
      value = value * 8 + (uint32_t)(ch - '0');
  }
  unread_byte(compiler, ch);
  JsToken *token = new_token(compiler, TOK_INTEGER, line);
  token->value.integer = (int32_t)value;
  return token;
}

static JsToken *read_decimal(JsCompiler *compiler, int first, int32_t line)
{
  TextBuffer text = text_begin(compiler);
  bool is_float = false;
  int ch = first;
  if (ch == '.') {
    is_float = true;
    text_append(&text, ch);
    ch = read_byte(compiler);
    for (; is_digit(ch); ch = read_byte(compiler))
      text_append(&text, ch);
  } else {
    for (; is_digit(ch); ch = read_byte(compiler))
      text_append(&text, ch);
    if (ch == '.') {
      is_float = true;
      text_append(&text, ch);
      for (ch = read_byte(compiler); is_digit(ch); ch = read_byte(compiler))
        text_append(&text, ch);
    }
  }
  if (ch == 'e' || ch == 'E') {
    is_float = true;
    text_append(&text, ch);
    ch = read_byte(compiler);
    if (ch == '+' || ch == '-') {
      text_append(&text, ch);
      ch = read_byte(compiler);
    }
    // An exponent needs a digit after its optional sign, so 1e+ is an error.
    if (!is_digit(ch))
      js_compile_error(compiler, current_line(compiler),
                       "invalid exponent part in a decimal literal");
    for (; is_digit(ch); ch = read_byte(compiler))
      text_append(&text, ch);
  }
  unread_byte(compiler, ch);
  JsToken *token = new_token(compiler, TOK_FLOAT, line);
  if (!is_float) {
    /* Digits only: exact up to 2147483647, else the float of the value. */
    uint64_t value = 0;
    bool small = true;
    const char *digits = text_peek(&text);
    // The loop stops at the first digit that takes the value past 2147483647, so the uint64_t
    // cannot overflow; 2147483648 stops there and is read by strtod as a float.
    for (uint32_t i = 0; i < text.length && small; i++) {
      value = value * 10 + (uint64_t)(digits[i] - '0');
      small = value <= 2147483647u;
    }
    if (small) {
      token->kind = TOK_INTEGER;
      token->value.integer = (int32_t)value;
      return token;
    }
  }
  token->value.number = strtod(text_peek(&text), nullptr);
  return token;
}

static JsToken *read_name(JsCompiler *compiler, int first, int32_t line)
{
  TextBuffer text = text_begin(compiler);
  int ch = first;
  for (; is_name_part(ch); ch = read_byte(compiler))
    text_append(&text, ch);
  unread_byte(compiler, ch);
  /* Names travel into the image as symbols, which readers take only up to
   * this length. */
  if (text.length > JS_IMAGE_NAME_MAX)
    js_compile_error(compiler, line, "identifier too long");
  int32_t keyword = find_keyword((JsKeywordTable *)compiler->vm->keyword_table,
                                 text_peek(&text), text.length);
  // Keyword tokens carry no text; only names keep a copy.
  JsToken *token = new_token(compiler, keyword ? keyword : TOK_NAME, line);
  if (!keyword)
    token->value.text = text_finish(&text);
  return token;
}

static int32_t operator_kind(const char *text, uint32_t length)
{
  /* most punctuation starts no operator of two or more bytes */
  if (!strchr("=!<>&|+-*/%^", text[0]))
    return 0;
  for (int32_t i = 0; i < TOK_LIMIT - TOK_EQ; i++)
    if (operator_lengths[i] == length && operator_texts[i][0] == text[0] &&
        memcmp(operator_texts[i], text, length) == 0)
      return TOK_EQ + i;
  return 0;
}

// Matches greedily up to four bytes: the operator grows one byte at a time while the longer prefix
// is itself in the table, so an operator is reached only if each of its prefixes is. A lone byte's
// kind is its own value through int8_t; the byte that extends nothing is put back.
static JsToken *read_operator(JsCompiler *compiler, int first, int32_t line)
{
  char text[5] = {(char)first};
  uint32_t length = 1;
  int32_t kind = (int8_t)first;
  while (length < 4) {
    int ch = read_byte(compiler);
    text[length] = (char)ch;
    int32_t longer = ch ? operator_kind(text, length + 1) : 0;
    if (!longer) {
      unread_byte(compiler, ch);
      break;
    }
    kind = longer;
    length++;
  }
  return new_token(compiler, kind, line);
}

JsToken *js_lex_next(JsCompiler *compiler)
{
  for (;;) {
    int ch = read_byte(compiler);
    if (ch == 0)
      return new_token(compiler, TOK_END, current_line(compiler));
    if (ch == '\n') {
      count_line(compiler);
      continue;
    }
    if (is_white(ch))
      continue;
    // The token's line is taken after white space and line feeds are skipped.
    int32_t line = current_line(compiler);
    int next = peek_byte(compiler);
    // A block comment still open at the end of the source ends without an error.
    if (ch == '/' && next == '*') {
      read_byte(compiler);
      for (;;) {
        int c = read_byte(compiler);
        if (c == 0)
          break;
        if (c == '\n')
          count_line(compiler);
        else if (c == '*' && peek_byte(compiler) == '/')
          break;
      }
      read_byte(compiler);
      continue;
    }
    // Line comments and a #! line stop before the line feed, which the next pass counts.
    if ((ch == '/' && next == '/') || (ch == '#' && next == '!')) {
      while (next != '\n' && next != 0) {
        read_byte(compiler);
        next = peek_byte(compiler);
      }
      continue;
    }
    // Names are tried before '#', and the 0 reader before the decimal one, so a 0 followed by '.',
    // 'e' or 'E' still goes to read_decimal.
    if (is_name_start(ch))
      return read_name(compiler, ch, line);
    if (ch == '#' && next == '\'') {
      read_byte(compiler);
      return read_character(compiler, line);
    }
    if (ch == '0' && next != '.' && next != 'e' && next != 'E')
      return read_zero_number(compiler, line);
    if (is_digit(ch) || (ch == '.' && is_digit(next)))
      return read_decimal(compiler, ch, line);
    if (ch == '"' || ch == '\'')
      return read_string(compiler, ch, line);
    // Any other byte, including a '/' that starts no comment, begins an operator.
    return read_operator(compiler, ch, line);
  }
}

JsRegExpLiteral *js_lex_regexp(JsCompiler *compiler)
{
  int32_t line = current_line(compiler);
  TextBuffer pattern = text_begin(compiler);
  for (;;) {
    int ch = read_byte(compiler);
    if (ch == 0)
      js_compile_error(compiler, line, "unterminated %s constant", "regular expression");
    if (ch == '/')
      break;
    if (ch == '\n') {
      count_line(compiler);
    } else if (ch == '\\') {
      int e = read_byte(compiler);
      switch (e) {
      case '\n':
        count_line(compiler);
        continue;
      case 0:
        js_compile_error(compiler, line, "unterminated %s constant", "regular expression");
      case 'f': ch = 12; break;
      case 'n': ch = 10; break;
      case 'r': ch = 13; break;
      case 't': ch = 9; break;
      case 'v': ch = 11; break;
      case 'c': {
        int control = read_byte(compiler);
        if (control == 0)
          js_compile_error(compiler, line, "unterminated %s constant", "regular expression");
        text_append(&pattern, '\\');
        text_append(&pattern, 'c');
        ch = control;
        break;
      }
      case 'u': case 'x': case '0':
        unread_byte(compiler, e);
        ch = decode_escape(compiler, "regular expression", current_line(compiler));
        break;
      case '/':
        /* An escaped slash stays in the pattern instead of ending it. */
        text_append(&pattern, '\\');
        ch = '/';
        break;
      // Any other escape keeps the backslash and puts the next byte back to be read on the next
      // pass.
      default:
        unread_byte(compiler, e);
        break;
      }
    }
    text_append(&pattern, ch);
  }
  JsRegExpLiteral *regexp = (JsRegExpLiteral *)js_compiler_alloc(compiler, sizeof(JsRegExpLiteral));
  // Flags may repeat and come in any order; the first other byte is put back.
  for (;;) {
    int ch = read_byte(compiler);
    int32_t flag = ch == 'g' ? JS_REGEXP_GLOBAL : ch == 'i' ? JS_REGEXP_IGNORE_CASE
                 : ch == 'm' ? JS_REGEXP_MULTILINE : 0;
    if (!flag) {
      unread_byte(compiler, ch);
      break;
    }
    regexp->flags |= flag;
  }
  regexp->pattern = text_finish(&pattern);
  return regexp;
}
