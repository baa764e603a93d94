#include "library/regexp.h"

#include <string.h>

#include <pcre2posix.h>

#include "engine/access.h"
#include "engine/builtin.h"

/* Runaway patterns: the POSIX wrapper matches with PCRE2's default match
 * context, whose match limit (10,000,000 backtracking steps), depth limit
 * and heap limit end a catastrophic pattern with an error instead of a
 * hang; any such error counts as no match. */

enum { MATCH_PAIRS = 256, FLAG_GLOBAL = 1, FLAG_IGNORE_CASE = 2, FLAG_MULTILINE = 4,
       REPLACE_STEP = 256 };

/* The static match state of one interpreter (the class state). */
struct RegExpContext {
  JsSymbol index_name;   /* "index" and "input" of an exec result */
  JsSymbol input_name;
  JsValue last_input;
  int32_t pairs[2 * MATCH_PAIRS];
};

struct RegExpData {
  char *pattern;
  uint32_t flags;
  regex_t *compiled;   /* null after a failed compile */
  int32_t last_index;
};

static RegExpContext *context_of(const JsValue *regexp)
{
  return (RegExpContext *)js_class_state(regexp->u.instance->info);
}

static RegExpData *data_of(const JsValue *regexp)
{
  return (RegExpData *)regexp->u.instance->data;
}

int js_is_regexp(JsVM *vm, const JsValue *value)
{
  return js_is_instance_of(vm, value, "RegExp") && value->u.instance->data;
}

/* ---- compiling and matching -------------------------------------------- */

static uint32_t flags_of(const JsString *letters)
{
  uint32_t flags = 0;
  for (uint32_t i = 0; letters && i < letters->length; ++i) {
    char c = letters->bytes[i];
    flags |= c == 'g' ? FLAG_GLOBAL : c == 'i' ? FLAG_IGNORE_CASE : c == 'm' ? FLAG_MULTILINE : 0;
  }
  return flags;
}

static void release_compiled(RegExpData *re)
{
  if (re->compiled) {
    regfree(re->compiled);
    js_sys_free(re->compiled);
    re->compiled = nullptr;
  }
}

/* Replaces the pattern and compiles it; 1 when it compiled. */
static int compile_pattern(JsVM *vm, RegExpData *re, const JsString *pattern, uint32_t flags)
{
  release_compiled(re);
  js_sys_free(re->pattern);
  re->pattern = js_sys_strndup(vm, pattern ? pattern->bytes : "", pattern ? pattern->length : 0);
  re->flags = flags;
  regex_t *compiled = (regex_t *)js_sys_zalloc(vm, sizeof(regex_t));
  int options = (flags & FLAG_IGNORE_CASE ? REG_ICASE : 0) | (flags & FLAG_MULTILINE ? REG_NEWLINE : 0);
  if (regcomp(compiled, re->pattern, options) != 0) {
    js_sys_free(compiled);
    return 0;
  }
  re->compiled = compiled;
  return 1;
}

/* The text a routine matches in: the string's own bytes, never copied. A
 * NUL byte ends what can be matched from a start before it; `end` caches
 * the first NUL at or after the last start (or the length), found again
 * only when a start passes it, so that a routine matching from one position
 * after another reads the text once. */
struct Subject {
  const char *bytes;
  uint32_t length;
  uint32_t end;
  uint32_t end_from;   /* the start `end` was found from; none yet: UINT32_MAX */
};

static Subject subject_of(const JsValue *text)
{
  const JsString *s = text->u.string;
  Subject subject = {s->bytes, s->length, 0, UINT32_MAX};
  return subject;
}

/* Where matching from `start` must stop. */
static uint32_t end_from(Subject *subject, uint32_t start)
{
  if (start < subject->end_from || start > subject->end) {
    const char *nul = (const char *)memchr(subject->bytes + start, 0, subject->length - start);
    subject->end = nul ? (uint32_t)(nul - subject->bytes) : subject->length;
  }
  subject->end_from = start;
  return subject->end;
}

/* Runs the pattern from `start` on, as if the text began there ("^"
 * matches at it); pairs (2 * max_pairs numbers) get the absolute
 * positions, -1 for groups that did not take part. Returns the number of
 * pairs up to the last group that took part, 0 for no match. */
static uint32_t run(const RegExpData *re, Subject *subject, uint32_t start, int32_t *pairs,
                    uint32_t max_pairs)
{
  for (uint32_t i = 0; i < 2 * max_pairs; ++i)
    pairs[i] = -1;
  if (!re->compiled || start > subject->length)
    return 0;
  /* REG_STARTEND bounds the text by pmatch[0] instead of a terminating NUL
   * and reports positions from the bytes' start */
  regmatch_t matches[MATCH_PAIRS];
  matches[0].rm_so = (regoff_t)start;
  matches[0].rm_eo = (regoff_t)end_from(subject, start);
  /* pairs past the pattern's groups never take part */
  if (re->compiled->re_nsub + 1 < max_pairs)
    max_pairs = (uint32_t)re->compiled->re_nsub + 1;
  if (regexec(re->compiled, subject->bytes, max_pairs, matches, REG_STARTEND) != 0)
    return 0;
  uint32_t count = 0;
  for (uint32_t k = 0; k < max_pairs; ++k)
    if (matches[k].rm_so >= 0) {
      pairs[2 * k] = (int32_t)matches[k].rm_so;
      pairs[2 * k + 1] = (int32_t)matches[k].rm_eo;
      count = k + 1;
    }
  return count;
}

static void set_last_input(RegExpContext *context, const JsValue *text)
{
  context->last_input = *text;
}

static uint32_t lowered_start(const RegExpData *re, uint32_t length)
{
  return re->last_index < 0 || (uint32_t)re->last_index > length ? length : (uint32_t)re->last_index;
}

/* ---- exec core ---------------------------------------------------------- */

/* The pairs of the match state, or null results. */
static void exec_core(JsVM *vm, const JsValue *text, Subject *subject,
                      RegExpContext *context, RegExpData *re, JsValue *result)
{
  uint32_t count = run(re, subject, lowered_start(re, subject->length), context->pairs, MATCH_PAIRS);
  if (!count) {
    if (re->flags & FLAG_GLOBAL)
      re->last_index = 0;
    *result = js_null();
    return;
  }
  JsValue made;
  js_make_array(vm, &made, 0);
  const JsString *s = text->u.string;
  for (uint32_t k = 0; k < count; ++k) {
    JsValue element = js_undefined();
    int32_t from = context->pairs[2 * k], to = context->pairs[2 * k + 1];
    if (from >= 0)
      js_make_string(vm, &element, s->bytes + from, (uint32_t)(to - from));
    js_array_put(vm, &made, &element, k);
  }
  if (re->flags & FLAG_GLOBAL)
    re->last_index = context->pairs[1];
  JsPropertyTable *table = js_own_table(vm, &made);
  JsValue index = js_integer(context->pairs[0]);
  js_table_set(vm, table, context->index_name, &index);
  js_table_set(vm, table, context->input_name, &context->last_input);
  *result = made;
}

/* The text an exec or test works on: the argument (converted in place on
 * the machine stack) becoming the last input, or the last input. */
static const JsValue *chosen_text(JsVM *vm, RegExpContext *context, JsValue *args)
{
  JsValue *argument = js_argument(args, 1);
  if (argument) {
    if (argument->tag != VT_STRING)
      js_to_string(vm, argument, argument);
    set_last_input(context, argument);
  } else if (context->last_input.tag != VT_STRING) {
    js_to_string(vm, &context->last_input, &context->last_input);
  }
  return &context->last_input;
}

static void exec(JsVM *vm, RegExpContext *context, RegExpData *re, JsValue *args,
                 JsValue *result)
{
  JsValue text = *chosen_text(vm, context, args);
  Subject subject = subject_of(&text);
  exec_core(vm, &text, &subject, context, re, result);
}

static void test(JsVM *vm, RegExpContext *context, RegExpData *re, JsValue *args,
                 JsValue *result)
{
  Subject subject = subject_of(chosen_text(vm, context, args));
  uint32_t count = run(re, &subject, lowered_start(re, subject.length), context->pairs, MATCH_PAIRS);
  if (re->flags & FLAG_GLOBAL)
    re->last_index = count ? context->pairs[1] : 0;
  *result = js_boolean(count != 0);
}

/* ---- routines for String ------------------------------------------------ */

void js_regexp_match(JsVM *vm, const JsValue *text, const JsValue *regexp, JsValue *result)
{
  RegExpContext *context = context_of(regexp);
  RegExpData *re = data_of(regexp);
  set_last_input(context, text);
  Subject subject = subject_of(text);
  if (!(re->flags & FLAG_GLOBAL)) {
    exec_core(vm, text, &subject, context, re, result);
    return;
  }
  /* the whole matches only: each is what element 0 of an exec result
   * would be, so no exec result is built. An empty match moves the search
   * on by one byte, and one at the end would find itself again and again:
   * the search stops once its position has passed the end. lastIndex ends
   * at 0 either way. */
  JsValue made;
  js_make_array(vm, &made, 0);
  const JsString *s = text->u.string;
  uint32_t position = 0, n = 0;
  while (position <= s->length && run(re, &subject, position, context->pairs, MATCH_PAIRS)) {
    uint32_t from = (uint32_t)context->pairs[0], to = (uint32_t)context->pairs[1];
    JsValue piece;
    js_make_string(vm, &piece, s->bytes + from, to - from);
    js_array_put(vm, &made, &piece, n++);
    position = to == from ? to + 1 : to;
  }
  re->last_index = 0;
  *result = made;
}

void js_regexp_search(JsVM *, const JsValue *text, const JsValue *regexp, JsValue *result)
{
  RegExpContext *context = context_of(regexp);
  RegExpData *re = data_of(regexp);
  set_last_input(context, text);
  Subject subject = subject_of(text);
  uint32_t count = run(re, &subject, lowered_start(re, subject.length), context->pairs, MATCH_PAIRS);
  if (re->flags & FLAG_GLOBAL)
    re->last_index = count ? context->pairs[1] : 0;
  *result = js_integer(count ? context->pairs[0] : -1);
}

/* Pair k as a position range of the text, or 0 when the group did not
 * take part or starts beyond the text. */
static int pair_range(const int32_t *pairs, uint32_t k, uint32_t length, uint32_t *from,
                      uint32_t *to)
{
  int32_t start = pairs[2 * k], end = pairs[2 * k + 1];
  if (start < 0 || (uint32_t)start > length || end < start || (uint32_t)end > length)
    return 0;
  *from = (uint32_t)start;
  *to = (uint32_t)end;
  return 1;
}

/* The group "lastParen" names: the last of the unbroken run of groups from
 * group 1 that took part; 0 when group 1 did not. */
static uint32_t last_paren(const int32_t *pairs, uint32_t length)
{
  uint32_t k = 0, from, to;
  while (k + 1 < MATCH_PAIRS && pair_range(pairs, k + 1, length, &from, &to))
    ++k;
  return k;
}

static void append_pair(JsVM *vm, JsTextBuilder *out, const JsString *s, const int32_t *pairs,
                        uint32_t k)
{
  uint32_t from, to;
  if (pair_range(pairs, k, s->length, &from, &to))
    js_text_append(vm, out, s->bytes + from, to - from);
}

/* The replacement with its "$" forms; step_start is where this search step
 * began. */
static void expand(JsVM *vm, JsTextBuilder *out, const JsString *replacement, const JsString *s,
                   const int32_t *pairs, uint32_t step_start)
{
  const char *r = replacement->bytes;
  uint32_t n = replacement->length;
  for (uint32_t i = 0; i < n; ++i) {
    if (r[i] != '$' || i + 1 == n) {
      js_text_append(vm, out, &r[i], 1);
      continue;
    }
    char c = r[++i];
    if (c == '$')
      js_text_append(vm, out, "$", 1);
    else if (c == '&')
      append_pair(vm, out, s, pairs, 0);
    else if (c == '\'')
      js_text_append(vm, out, s->bytes + pairs[1], s->length - (uint32_t)pairs[1]);
    else if (c == '`')
      js_text_append(vm, out, s->bytes + step_start, (uint32_t)pairs[0] - step_start);
    else if (c == '+') {
      uint32_t k = last_paren(pairs, s->length);
      if (k)
        append_pair(vm, out, s, pairs, k);
    } else if (c >= '1' && c <= '9')
      append_pair(vm, out, s, pairs, (uint32_t)(c - '0'));
    else
      js_text_append(vm, out, &r[i - 1], 2);
  }
}

void js_regexp_replace(JsVM *vm, const JsValue *text, const JsValue *regexp,
                       const JsString *replacement, JsValue *result)
{
  RegExpContext *context = context_of(regexp);
  RegExpData *re = data_of(regexp);
  set_last_input(context, text);
  const JsString *s = text->u.string;
  JsValue *saved_top = vm->sp;
  JsValue initial = js_undefined();
  JsValue *root = js_push_roots(vm, &initial, 1);
  JsTextBuilder out;
  js_text_begin(vm, &out, root, REPLACE_STEP);
  int global = (re->flags & FLAG_GLOBAL) != 0;
  uint32_t position = global ? 0 : lowered_start(re, s->length);
  js_text_append(vm, &out, s->bytes, position);
  Subject subject = subject_of(text);
  int32_t pairs[2 * MATCH_PAIRS];
  while (position < s->length) {
    if (!run(re, &subject, position, pairs, MATCH_PAIRS))
      break;
    memcpy(context->pairs, pairs, sizeof pairs);
    uint32_t from = (uint32_t)pairs[0], to = (uint32_t)pairs[1];
    if (to > from) {
      js_text_append(vm, &out, s->bytes + position, from - position);
      expand(vm, &out, replacement, s, pairs, position);
      position = to;
      if (!global)
        break;
    } else {
      if (from >= s->length)
        break;
      js_text_append(vm, &out, s->bytes + position, from + 1 - position);
      position = from + 1;
    }
  }
  if (position < s->length)
    js_text_append(vm, &out, s->bytes + position, s->length - position);
  js_text_finish(&out);
  if (global)
    re->last_index = 0;
  *result = *root;
  vm->sp = saved_top;
}

void js_regexp_split(JsVM *vm, const JsValue *text, const JsValue *regexp, uint32_t limit,
                     JsValue *result)
{
  RegExpData *re = data_of(regexp);
  const JsString *s = text->u.string;
  JsValue made;
  js_make_array(vm, &made, 0);
  if (limit == 0) {
    *result = made;
    return;
  }
  Subject subject = subject_of(text);
  uint32_t count = 0, piece_start = 0;
  int32_t pair[2];
  for (uint32_t p = 0; p <= s->length && count < limit;) {
    if (!run(re, &subject, p, pair, 1))
      break;
    JsValue piece;
    js_make_string(vm, &piece, s->bytes + piece_start, (uint32_t)pair[0] - piece_start);
    js_array_put(vm, &made, &piece, count++);
    piece_start = (uint32_t)pair[1];
    p = (uint32_t)pair[1] == p ? p + 1 : (uint32_t)pair[1];
  }
  if (count < limit) {
    JsValue piece;
    uint32_t from = piece_start < s->length ? piece_start : s->length;
    js_make_string(vm, &piece, s->bytes + from, s->length - from);
    js_array_put(vm, &made, &piece, count);
  }
  *result = made;
}

/* ---- routines ----------------------------------------------------------- */

/* The pattern if the first argument is a string, the flags from the
 * second; null when the pattern does not compile. */
static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  JsValue *pattern = js_argument(args, 1);
  JsValue *letters = js_argument(args, 2);
  RegExpData *re = (RegExpData *)js_sys_zalloc(vm, sizeof(RegExpData));
  if (!compile_pattern(vm, re, pattern && pattern->tag == VT_STRING ? pattern->u.string : nullptr,
                       flags_of(letters && letters->tag == VT_STRING ? letters->u.string : nullptr))) {
    js_sys_free(re->pattern);
    js_sys_free(re);
    *result = js_null();
    return;
  }
  js_bind_instance(vm, result, info, re);
}

static void call(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *result, JsValue *args)
{
  if (js_is_class_object(data))
    construct(vm, info, args, result);
  else
    exec(vm, (RegExpContext *)js_class_state(info), (RegExpData *)data, args, result);
}

static void destroy(JsBuiltinInfo *, void *data)
{
  RegExpData *re = (RegExpData *)data;
  release_compiled(re);
  js_sys_free(re->pattern);
  js_sys_free(re);
}

static void mark(JsBuiltinInfo *info, void *)
{
  RegExpContext *context = (RegExpContext *)js_class_state(info);
  if (context)
    js_mark_value(&context->last_input);
}

static void to_string(JsVM *vm, const RegExpData *re, JsValue *result)
{
  uint32_t length = (uint32_t)strlen(re->pattern);
  JsString *text = js_make_string(vm, result, nullptr, length + 5);
  uint32_t n = 0;
  text->bytes[n++] = '/';
  memcpy(text->bytes + n, re->pattern, length);
  n += length;
  text->bytes[n++] = '/';
  if (re->flags & FLAG_GLOBAL)
    text->bytes[n++] = 'g';
  if (re->flags & FLAG_IGNORE_CASE)
    text->bytes[n++] = 'i';
  if (re->flags & FLAG_MULTILINE)
    text->bytes[n++] = 'm';
  text->bytes[n] = 0;
  text->length = n;
}

/* A static text of the match state: null unless the last input is a
 * string and the pair took part inside it. */
static void static_text(JsVM *vm, RegExpContext *context, uint32_t k, int before, int after,
                        JsValue *value)
{
  *value = js_null();
  if (context->last_input.tag != VT_STRING)
    return;
  const JsString *s = context->last_input.u.string;
  uint32_t from, to;
  if (!pair_range(context->pairs, k, s->length, &from, &to))
    return;
  if (before)
    js_make_string(vm, value, s->bytes, from);
  else if (after)
    js_make_string(vm, value, s->bytes + to, s->length - to);
  else
    js_make_string(vm, value, s->bytes + from, to - from);
}

/* ---- rows ---------------------------------------------------------------- */

static RegExpContext *state_of(JsBuiltinInfo *info)
{
  return (RegExpContext *)js_class_state(info);
}

/* The class object's toString has a text of its own. */
static int to_string_row(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *,
                         int32_t)
{
  if (js_is_class_object(data))
    js_make_cstring(vm, result, "[Object RegExp]");
  else
    to_string(vm, (const RegExpData *)data, result);
  return 1;
}

static int exec_row(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *result, JsValue *args,
                    int32_t)
{
  exec(vm, state_of(info), (RegExpData *)data, args, result);
  return 1;
}

static int test_row(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *result, JsValue *args,
                    int32_t)
{
  test(vm, state_of(info), (RegExpData *)data, args, result);
  return 1;
}

static int compile_row(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args,
                       int32_t)
{
  if (js_argument_count(args) < 1) {
    *result = js_boolean(0);
    return 1;
  }
  if (args[1].tag != VT_STRING)
    js_to_string(vm, &args[1], &args[1]);
  JsValue *letters = js_argument(args, 2);
  if (letters && letters->tag != VT_STRING)
    js_to_string(vm, letters, letters);
  *result = js_boolean(compile_pattern(vm, (RegExpData *)data, args[1].u.string,
                                       flags_of(letters ? letters->u.string : nullptr)));
  return 1;
}

/* The static properties answer on the class object and on instances alike;
 * every write to them is accepted and ignored. */
static int group_text(JsVM *vm, JsBuiltinInfo *info, void *, JsValue *value, int32_t k)
{
  static_text(vm, state_of(info), (uint32_t)k, 0, 0, value);
  return 1;
}

static int last_input(JsVM *, JsBuiltinInfo *info, void *, JsValue *value, int32_t)
{
  *value = state_of(info)->last_input;
  return 1;
}

enum { LAST_MATCH, LEFT_CONTEXT, RIGHT_CONTEXT };

static int match_text(JsVM *vm, JsBuiltinInfo *info, void *, JsValue *value, int32_t part)
{
  static_text(vm, state_of(info), 0, part == LEFT_CONTEXT, part == RIGHT_CONTEXT, value);
  return 1;
}

static int last_paren_text(JsVM *vm, JsBuiltinInfo *info, void *, JsValue *value, int32_t)
{
  RegExpContext *context = state_of(info);
  uint32_t length =
      context->last_input.tag == VT_STRING ? context->last_input.u.string->length : 0;
  uint32_t k = last_paren(context->pairs, length);
  if (k)
    static_text(vm, context, k, 0, 0, value);
  else
    *value = js_null();
  return 1;
}

/* Instance properties: lastIndex takes integers (other writes are ignored),
 * the others are read-only. */
static int get_last_index(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  *value = js_integer(((const RegExpData *)data)->last_index);
  return 1;
}

static int set_last_index(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  if (value->tag == VT_INTEGER)
    ((RegExpData *)data)->last_index = value->u.integer;
  return 1;
}

static int source(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  js_make_cstring(vm, value, ((const RegExpData *)data)->pattern);
  return 1;
}

static int flag(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t bit)
{
  *value = js_boolean((((const RegExpData *)data)->flags & (uint32_t)bit) != 0);
  return 1;
}

enum { INSTANCE_PROPERTY = JS_MEMBER_INSTANCE | JS_MEMBER_IGNORE_WRITE };

static const JsMember REGEXP_MEMBERS[] = {
  JS_CONSTANT("$1", group_text, 1), JS_CONSTANT("$2", group_text, 2),
  JS_CONSTANT("$3", group_text, 3), JS_CONSTANT("$4", group_text, 4),
  JS_CONSTANT("$5", group_text, 5), JS_CONSTANT("$6", group_text, 6),
  JS_CONSTANT("$7", group_text, 7), JS_CONSTANT("$8", group_text, 8),
  JS_CONSTANT("$9", group_text, 9),
  JS_CONSTANT("$_", last_input, 0),
  JS_CONSTANT("input", last_input, 0),
  JS_CONSTANT("lastMatch", match_text, LAST_MATCH),
  JS_CONSTANT("lastParen", last_paren_text, 0),
  JS_CONSTANT("leftContext", match_text, LEFT_CONTEXT),
  JS_PROPERTY("multiline", flag, nullptr, FLAG_MULTILINE, INSTANCE_PROPERTY),
  JS_CONSTANT("rightContext", match_text, RIGHT_CONTEXT),
  JS_PROPERTY("global", flag, nullptr, FLAG_GLOBAL, INSTANCE_PROPERTY),
  JS_PROPERTY("ignoreCase", flag, nullptr, FLAG_IGNORE_CASE, INSTANCE_PROPERTY),
  JS_PROPERTY("lastIndex", get_last_index, set_last_index, 0, JS_MEMBER_INSTANCE),
  JS_PROPERTY("source", source, nullptr, 0, INSTANCE_PROPERTY),
  JS_INSTANCE_METHOD("compile", compile_row, 0),
  JS_INSTANCE_METHOD("exec", exec_row, 0),
  JS_INSTANCE_METHOD("test", test_row, 0),
  JS_METHOD("toString", to_string_row, 0),
};

static void init_state(JsVM *vm, void *state)
{
  RegExpContext *context = (RegExpContext *)state;
  context->index_name = js_intern_cstring(vm, "index");
  context->input_name = js_intern_cstring(vm, "input");
  context->last_input = js_undefined();
  for (int32_t &position : context->pairs)
    position = -1;
}

static const JsClassDefinition REGEXP_CLASS = {
  "RegExp", 0, 0, JS_MEMBERS(REGEXP_MEMBERS), call, construct, destroy, mark, nullptr, nullptr,
  sizeof(RegExpContext), init_state, nullptr,
};

void js_register_regexp(JsVM *vm)
{
  js_define_class(vm, &REGEXP_CLASS);
}
