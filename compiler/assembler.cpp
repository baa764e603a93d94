/*
 * Collects compiled instructions as a linked list of JsInstr elements, optimises each function's
 * part of it, and writes the result into four in-memory sections that js_write_image joins into
 * one image. The js_emit functions append elements, and labels are made by js_new_label and
 * appended later by js_place_label. js_write_function then runs peephole, jump-threading,
 * dead-store and dead-code passes before it assigns offsets and writes code, constants, the
 * function table and line info. js_begin_code must open the sections first, and js_write_image
 * comes last. The list may hold several functions at once, because a function's dead stores can
 * depend on the functions after it. The constant pool is shared by all functions, so equal
 * constants get one index.
 */
#include "compiler/assembler.h"

#include <string.h>
#include <time.h>

#include "compiler/compiler.h"
#include "compiler/lexer.h"
#include "compiler/stream.h"
#include "engine/heap.h"
#include "engine/symbols.h"

/* ---- building the list ---- */

static JsInstr *new_instr(JsCompiler *compiler, int32_t opcode, int32_t line)
{
  JsInstr *instr = (JsInstr *)js_function_alloc(compiler, sizeof(JsInstr));
  instr->opcode = opcode;
  instr->line = line;
  // Markers (JS_FUNCTION_START and above) are not looked up in the opcode table and get no size or
  // stack effect here.
  if (opcode < JS_FUNCTION_START) {
    const JsOpcodeInfo *info = js_opcode_info((uint32_t)opcode);
    instr->size = info->length;
    instr->stack_effect = info->stack_effect;
  }
  return instr;
}

static void append(JsCompiler *compiler, JsInstr *instr)
{
  JsInstrList *list = &compiler->list;
  instr->previous = list->last;
  if (list->last)
    list->last->next = instr;
  else
    list->first = instr;
  // before_last is tracked so that js_remove_last can drop the last element without walking the
  // list.
  list->before_last = list->last;
  list->last = instr;
}

JsInstr *js_emit(JsCompiler *compiler, int32_t opcode, int32_t line)
{
  JsInstr *instr = new_instr(compiler, opcode, line);
  append(compiler, instr);
  return instr;
}

JsInstr *js_emit_integer(JsCompiler *compiler, int32_t opcode, int32_t line, int32_t value)
{
  JsInstr *instr = new_instr(compiler, opcode, line);
  instr->operand_kind = OPERAND_INTEGER;
  instr->operand.integer = value;
  // The stack effect grows with the operand. For example, an effect_per_n of -1 with value 3 adds
  // -3 to the base effect.
  instr->stack_effect += js_opcode_info((uint32_t)opcode)->effect_per_n * value;
  append(compiler, instr);
  return instr;
}

JsInstr *js_emit_text(JsCompiler *compiler, int32_t opcode, int32_t line, const char *text)
{
  JsInstr *instr = new_instr(compiler, opcode, line);
  instr->operand_kind = OPERAND_TEXT;
  instr->operand.text = text;
  append(compiler, instr);
  return instr;
}

JsInstr *js_emit_float(JsCompiler *compiler, int32_t line, double value)
{
  JsInstr *instr = new_instr(compiler, JSOP_CONST, line);
  instr->operand_kind = OPERAND_FLOAT;
  instr->operand.number = value;
  append(compiler, instr);
  return instr;
}

JsInstr *js_emit_regexp(JsCompiler *compiler, int32_t line, JsRegExpLiteral *regexp)
{
  JsInstr *instr = new_instr(compiler, JSOP_CONST, line);
  instr->operand_kind = OPERAND_REGEXP;
  instr->operand.regexp = regexp;
  append(compiler, instr);
  return instr;
}

JsInstr *js_emit_jump(JsCompiler *compiler, int32_t opcode, int32_t line, JsInstr *label)
{
  JsInstr *instr = new_instr(compiler, opcode, line);
  instr->operand_kind = OPERAND_LABEL;
  instr->operand.label = label;
  append(compiler, instr);
  return instr;
}

JsInstr *js_new_label(JsCompiler *compiler)
{
  // The label is not appended here, so jumps may refer to it before js_place_label puts it in the
  // list. Its number from label_counter is its name .L<n> in listings.
  JsInstr *label = new_instr(compiler, JS_LABEL, 0);
  label->operand_kind = OPERAND_INTEGER;
  label->operand.integer = compiler->label_counter++;
  return label;
}

void js_place_label(JsCompiler *compiler, JsInstr *label, int32_t line)
{
  label->line = line;
  append(compiler, label);
}

JsInstr *js_emit_function_start(JsCompiler *compiler, const char *name, int32_t line)
{
  JsInstr *start = new_instr(compiler, JS_FUNCTION_START, line);
  start->operand_kind = OPERAND_TEXT;
  start->operand.text = name;
  append(compiler, start);
  // Records where the current function begins; js_write_function starts its passes there.
  compiler->function_start = start;
  return start;
}

/* Finds the last two elements again after elements were removed. */
static void find_list_end(JsInstrList *list)
{
  list->last = nullptr;
  list->before_last = nullptr;
  for (JsInstr *instr = list->first; instr; instr = instr->next) {
    list->before_last = list->last;
    list->last = instr;
  }
}

void js_remove_last(JsCompiler *compiler)
{
  JsInstrList *list = &compiler->list;
  if (!list->last)
    return;
  // Cuts the last element. The new before_last is read from the previous link of the new last
  // element.
  if (list->before_last)
    list->before_last->next = nullptr;
  else
    list->first = nullptr;
  list->last = list->before_last;
  list->before_last = list->last ? list->last->previous : nullptr;
}

void js_unlink_after(JsCompiler *compiler, JsInstr *before)
{
  JsInstr *removed = before->next;
  if (!removed)
    return;
  before->next = removed->next;
  if (removed->next)
    removed->next->previous = before;
  JsInstrList *list = &compiler->list;
  // Keeps the last and before_last pointers in step when the removed element was one of them.
  if (list->last == removed) {
    list->last = before;
    list->before_last = before->previous;
  } else if (list->before_last == removed) {
    list->before_last = before;
  }
}

/* ---- classification ---- */

static bool is_jump(const JsInstr *instr)
{
  const JsOpcodeInfo *info = js_opcode_info((uint32_t)instr->opcode);
  // A null opcode info counts as no jump.
  return info && js_is_jump(info);
}

/* JS_BRANCH_IF_TRUE or JS_BRANCH_IF_FALSE for a conditional jump. */
static uint32_t branch_of(const JsInstr *instr)
{
  const JsOpcodeInfo *info = js_opcode_info((uint32_t)instr->opcode);
  return info ? info->branch : (uint32_t)JS_BRANCH_NONE;
}

static bool is_marker(const JsInstr *instr)
{
  return instr->opcode == JS_LABEL || instr->opcode == JS_FUNCTION_START;
}

/* ---- pass 1: peephole ---- */

/* The search for the pop that matches a dup stops after this many
 * elements, so that long straight runs of pushes stay linear. */
enum { DUP_SEARCH_LIMIT = 1024 };

static bool ends_dup_search(const JsInstr *instr)
{
  // The search ends at control transfers, calls, a nested dup, try pops and throws, because the
  // stack depth can no longer be followed past them.
  if (is_jump(instr) || is_marker(instr))
    return true;
  switch (instr->opcode) {
  case JSOP_JSR: case JSOP_NEW: case JSOP_CALL_METHOD: case JSOP_RETURN:
  case JSOP_DUP: case JSOP_TRY_POP: case JSOP_THROW:
    return true;
  default:
    return false;
  }
}

/* An assignment used as a statement: value; dup; store...; pop. */
static void drop_redundant_copy(JsInstr *before_dup)
{
  // depth starts at 2: the value and its copy. Take value; dup; a store with effect -1; pop. The
  // store brings depth to 1 and a pop follows, so both the pop and the dup are unlinked, leaving
  // value; store.
  JsInstr *dup = before_dup->next;
  int32_t depth = 2;
  int32_t steps = 0;
  for (JsInstr *x = dup->next; x && x->next && steps < DUP_SEARCH_LIMIT; x = x->next, steps++) {
    if (ends_dup_search(x))
      return;
    if (x->stack_effect != 0) {
      depth += x->stack_effect;
      if (depth <= 0)
        return;
    }
    // The pop is checked after x's effect is applied. At depth 1 only the copy made by the dup has
    // been consumed, so the pop would drop the original value.
    if (x->next->opcode == JSOP_POP && depth == 1) {
      x->next = x->next->next;
      before_dup->next = dup->next;
      return;
    }
  }
}

static void make_jump(JsInstr *instr, JsInstr *target)
{
  instr->opcode = JSOP_JMP;
  // Size 5 is set directly, not read from the opcode table.
  instr->size = 5;
  instr->stack_effect = 0;
  instr->operand_kind = OPERAND_LABEL;
  instr->operand.label = target;
}

static void peephole(JsInstr *function_start)
{
  for (JsInstr *e = function_start; e; e = e->next) {
    if (e->next && e->next->opcode == JSOP_DUP)
      drop_redundant_copy(e);
    JsInstr *a = e->next;
    JsInstr *b = a ? a->next : nullptr;
    if (!b)
      continue;
    // An APOP followed by a POP merges into one POP_N with the count one higher; for example, apop
    // 3; pop becomes pop_n 4. The byte limit keeps the operand encodable.
    if (a->opcode == JSOP_APOP && b->opcode == JSOP_POP &&
        a->operand.integer < JS_BYTE_OPERAND_MAX) {
      a->opcode = JSOP_POP_N;
      a->operand.integer++;
      a->stack_effect--;
      a->next = b->next;
      continue;
    }
    uint32_t branch = branch_of(b);
    if (branch == JS_BRANCH_NONE)
      continue;
    bool tests_false = branch == JS_BRANCH_IF_FALSE;
    bool is_true = a->opcode == JSOP_CONST_TRUE;
    if (!is_true && a->opcode != JSOP_CONST_FASLE)
      continue;
    // A constant true before a branch-if-false, or false before a branch-if-true, never jumps, so
    // both elements go. The other pairings always jump, so the constant becomes a plain JMP and
    // the branch goes.
    if (is_true == tests_false) {
      e->next = b->next;                /* never taken: both go */
    } else {
      make_jump(a, b->operand.label);   /* always taken */
      a->next = b->next;
    }
  }
}

/* ---- pass 2: jump threading ---- */

static JsInstr *first_instruction_at(JsInstr *label)
{
  JsInstr *instr = label;
  while (instr && is_marker(instr))
    instr = instr->next;
  return instr;
}

static void thread_jumps(JsInstr *function_start)
{
  // Each jump moves by one hop: if the first real instruction at its label is a JMP, it takes that
  // JMP's label instead.
  for (JsInstr *instr = function_start; instr; instr = instr->next) {
    if (!is_jump(instr))
      continue;
    JsInstr *target = first_instruction_at(instr->operand.label);
    if (target && target->opcode == JSOP_JMP)
      instr->operand.label = target->operand.label;
  }
}

/* ---- pass 3: dead local stores ---- */

static uint32_t slot_bit(int32_t slot) { return slot >= 0 && slot < 32 ? 1u << slot : 0; }

static void rebuild_previous(JsCompiler *compiler)
{
  JsInstr *previous = nullptr;
  for (JsInstr *instr = compiler->list.first; instr; instr = instr->next) {
    instr->previous = previous;
    previous = instr;
  }
}

/* One backward walk over a function; true when a jump target changed.
 * `locals_at_end`: the locals live after the last element of the list. */
static bool liveness_walk(JsInstr *start, JsInstr *last, uint32_t locals_at_end)
{
  bool changed = false;
  // Backward walk: the live set of an element is that of its next element plus its own load, minus
  // its own store. The element after a function's end is the next function's start, so later
  // functions feed earlier ones.
  for (JsInstr *instr = last;; instr = instr->previous) {
    uint32_t args = instr->next ? instr->next->live_args : 0;
    uint32_t locals = instr->next ? instr->next->live_locals : locals_at_end;
    switch (instr->opcode) {
    case JSOP_LOAD_LOCAL: locals |= slot_bit(instr->operand.integer); break;
    case JSOP_STORE_LOCAL: locals &= ~slot_bit(instr->operand.integer); break;
    case JSOP_LOAD_ARG: args |= slot_bit(instr->operand.integer); break;
    case JSOP_STORE_ARG: args &= ~slot_bit(instr->operand.integer); break;
    default:
      // A jump also keeps alive what is live at its target. Flagging the label makes the walk
      // compare that label's new sets when it reaches it; a difference there means a backward jump
      // saw stale values and another walk is needed.
      if (is_jump(instr)) {
        locals |= instr->operand.label->live_locals;
        instr->operand.label->changed = 1;
      }
      break;
    }
    if (instr->changed) {
      if (instr->live_args != args || instr->live_locals != locals)
        changed = true;
      instr->changed = 0;
    }
    instr->live_args = args;
    instr->live_locals = locals;
    if (instr == start)
      return changed;
  }
}

static uint32_t locals_live_at_handlers(JsInstr *start)
{
  uint32_t locals = 0;
  for (JsInstr *instr = start->next; instr && instr->opcode != JS_FUNCTION_START;
       instr = instr->next)
    if (instr->opcode == JSOP_TRY_PUSH)
      locals |= instr->operand.label->live_locals;
  return locals;
}

static void compute_liveness(JsCompiler *compiler, uint32_t locals_at_end)
{
  rebuild_previous(compiler);
  JsInstr *last = nullptr;
  for (JsInstr *instr = compiler->list.first; instr; instr = instr->next) {
    instr->live_args = 0;
    instr->live_locals = 0;
    instr->changed = 0;
    last = instr;
  }
  /* Functions from the last to the first; each until its walk is stable. */
  while (last) {
    JsInstr *start = last;
    while (start->previous && start->opcode != JS_FUNCTION_START)
      start = start->previous;
    while (liveness_walk(start, last, locals_at_end)) {
    }
    last = start->previous;
  }
}

/* Counts the stores of a local that is loaded at once and then dead, and
 * removes them when asked. */
static uint32_t dead_stores(JsCompiler *compiler, bool remove)
{
  uint32_t count = 0;  /* A handler may read any local its try body stored before the throw, so
   * the locals live at the handlers of a function are never dropped. */
  uint32_t handler_locals = 0;
  JsInstr *before = nullptr;
  for (JsInstr *instr = compiler->list.first; instr;) {
    if (instr->opcode == JS_FUNCTION_START)
      handler_locals = locals_live_at_handlers(instr);
    JsInstr *load = instr->next;
    // Matches store_local n directly followed by load_local n. If n is dead after the load, the
    // pair cancels: the value simply stays on the stack, so both elements go.
    if (instr->opcode == JSOP_STORE_LOCAL && load && load->opcode == JSOP_LOAD_LOCAL &&
        load->operand.integer == instr->operand.integer && instr->operand.integer < 32) {
      // After the last element nothing counts as live except handler locals.
      uint32_t live_after = (load->next ? load->next->live_locals : 0) | handler_locals;
      if (!(live_after & slot_bit(instr->operand.integer))) {
        count++;
        if (!remove) {
          before = instr;
          instr = instr->next;
          continue;
        }
        // Only next links are fixed here; remove_dead_code rebuilds the previous links later.
        if (before)
          before->next = load->next;
        else
          compiler->list.first = load->next;
        instr = load->next;
        continue;
      }
    }
    before = instr;
    instr = instr->next;
  }
  return count;
}

/* ---- pass 4: dead code ---- */

static bool remove_dead_code_round(JsCompiler *compiler)
{
  bool changed = false;
  JsInstrList *list = &compiler->list;
  // stack_effect serves as a targeted flag for labels in this round: it is cleared on every label,
  // then set on each jump's label.
  for (JsInstr *instr = list->first; instr; instr = instr->next)
    if (instr->opcode == JS_LABEL)
      instr->stack_effect = 0;
  for (JsInstr *instr = list->first; instr; instr = instr->next)
    if (is_jump(instr))
      instr->operand.label->stack_effect = 1;

  JsInstr *before = nullptr;
  for (JsInstr *instr = list->first; instr; instr = instr->next) {
    // A label that no jump targets is dropped, unless it is the last element of the list.
    while (instr->opcode == JS_LABEL && !instr->stack_effect && instr->next) {
      instr = instr->next;
      if (before)
        before->next = instr;
      else
        list->first = instr;
      changed = true;
    }
    before = instr;
  }

  // Everything after a RETURN or JMP up to the next label or function start cannot be reached, so
  // it is cut.
  for (JsInstr *instr = list->first; instr; instr = instr->next) {
    if (instr->opcode != JSOP_RETURN && instr->opcode != JSOP_JMP)
      continue;
    JsInstr *after = instr->next;
    while (after && !is_marker(after)) {
      after = after->next;
      changed = true;
    }
    instr->next = after;
  }

  before = nullptr;
  for (JsInstr *instr = list->first; instr;) {
    // A JMP straight to the label right after it does nothing and is dropped.
    if (instr->opcode == JSOP_JMP && instr->next == instr->operand.label) {
      if (before)
        before->next = instr->next;
      else
        list->first = instr->next;
      instr = instr->next;
      changed = true;
      continue;
    }
    before = instr;
    instr = instr->next;
  }
  return changed;
}

/* The passes act on each function alone, except that the locals live at
 * the start of a function count as live at the end of the one before it:
 * the dead stores of a function may depend on the functions after it. */
static void remove_dead_code(JsCompiler *compiler)
{
  // Rounds repeat because one removal can expose another. For example, dropping a jump can leave
  // its label with no jump.
  while (remove_dead_code_round(compiler)) {
  }
  rebuild_previous(compiler);
  find_list_end(&compiler->list);
}

/* Whether the dead stores of the functions on the list are the same
 * whatever the functions after them hold, that is with every local and with
 * none live after them (more live locals only keep stores); the liveness
 * left gives those stores. */
static bool dead_stores_settled(JsCompiler *compiler)
{
  // With nothing live at the end, the most stores are dead. With every local live, the fewest are.
  // Equal counts mean later functions cannot change the result. The liveness left from the second
  // run is the one js_write_function then uses.
  compute_liveness(compiler, 0);
  uint32_t most = dead_stores(compiler, false);
  if (most == 0)
    return true;
  compute_liveness(compiler, ~0u);
  return dead_stores(compiler, false) == most;
}

static void assign_offsets(JsCompiler *compiler)
{
  // code_offset carries over between functions, so offsets count from the start of the whole code
  // section.
  uint32_t offset = compiler->code_offset;
  for (JsInstr *instr = compiler->list.first; instr; instr = instr->next) {
    instr->offset = offset;
    offset += (uint32_t)instr->size;
  }
  compiler->code_offset = offset;
}

/* ---- listing ---- */

static void write_quoted(JsStream *out, const char *text, char quote)
{
  // Tab, newline, form feed and carriage return are written as a backslash and a letter. The quote
  // character and backslash get a backslash in front; for example, a"b with quote '"' becomes
  // a\"b.
  for (const char *p = text; *p; p++) {
    char escaped[3] = {'\\', *p, 0};
    switch (*p) {
    case '\t': escaped[1] = 't'; break;
    case '\n': escaped[1] = 'n'; break;
    case '\f': escaped[1] = 'f'; break;
    case '\r': escaped[1] = 'r'; break;
    default:
      if (*p != quote && *p != '\\') {
        js_stream_write(out, p, 1);
        continue;
      }
      break;
    }
    js_stream_write(out, escaped, 2);
  }
}

static void write_flags(JsStream *out, int32_t flags)
{
  if (flags & JS_REGEXP_GLOBAL)
    js_stream_write(out, "g", 1);
  if (flags & JS_REGEXP_IGNORE_CASE)
    js_stream_write(out, "i", 1);
  if (flags & JS_REGEXP_MULTILINE)
    js_stream_write(out, "m", 1);
}

static void write_listing(JsCompiler *compiler, JsStream *out)
{
  for (JsInstr *instr = compiler->list.first; instr; instr = instr->next) {
    if (instr->opcode == JS_FUNCTION_START) {
      js_stream_format(out, "sss", "\r\n", instr->operand.text, ":\r\n");
      continue;
    }
    if (instr->opcode == JS_LABEL) {
      js_stream_format(out, "sas", ".L", instr->operand.integer, ":\r\n");
      continue;
    }
    const JsOpcodeInfo *info = js_opcode_info((uint32_t)instr->opcode);
    // Opcodes listed as JS_LISTING_LF have no operand column and end with "\n" alone, unlike the
    // "\r\n" after other lines.
    if (info->listing == JS_LISTING_LF) {
      js_stream_format(out, "sss", "\t", info->mnemonic, "\n");
      continue;
    }
    js_stream_format(out, "ss", "\t", info->mnemonic);
    const char *tabs = info->listing == JS_LISTING_TAB ? "\t" : "\t\t";
    switch (instr->operand_kind) {
    case OPERAND_INTEGER:
      js_stream_format(out, "sa", tabs, instr->operand.integer);
      break;
    case OPERAND_FLOAT:
      js_stream_format(out, "sf", tabs, instr->operand.number);
      break;
    case OPERAND_TEXT:
      js_stream_format(out, "s", tabs);
      if (instr->opcode == JSOP_CONST) {
        js_stream_write(out, "\"", 1);
        write_quoted(out, instr->operand.text, '"');
        js_stream_write(out, "\"", 1);
      } else {
        js_stream_format(out, "s", instr->operand.text);
      }
      break;
    case OPERAND_REGEXP:
      js_stream_format(out, "ss", tabs, "/");
      write_quoted(out, instr->operand.regexp->pattern, '/');
      js_stream_write(out, "/", 1);
      write_flags(out, instr->operand.regexp->flags);
      break;
    case OPERAND_LABEL:
      js_stream_format(out, "ssa", tabs, ".L", instr->operand.label->operand.integer);
      break;
    default:
      break;
    }
    js_stream_format(out, "s", "\r\n");
  }
}

/* ---- constant pool ---- */

struct JsConstantEntry {
  // Key bytes are compared together with kind and flags, so equal text used as a string and as a
  // symbol gets two indices.
  const void *key;
  uint32_t key_length;
  int32_t kind;
  int32_t flags;           /* regular expressions */
  uint32_t index;
  JsConstantEntry *next;
};

enum { CONSTANT_CHAINS_INITIAL = 257 };
/* Constant kinds are the operand kinds, plus the symbols of names. */
enum { CONSTANT_SYMBOL = 10 };

static void grow_pool(JsCompiler *compiler)
{
  JsConstantPool *pool = &compiler->pool;
  // The chain count goes from 0 to 257, then 2n+1: 515, 1031, and so on. Every entry is rehashed
  // into the new array.
  uint32_t count = pool->chain_count ? pool->chain_count * 2 + 1 : (uint32_t)CONSTANT_CHAINS_INITIAL;
  JsConstantEntry **chains =
    (JsConstantEntry **)js_compiler_alloc(compiler, count * (uint32_t)sizeof(JsConstantEntry *));
  for (uint32_t i = 0; i < pool->chain_count; i++) {
    for (JsConstantEntry *entry = pool->chains[i]; entry;) {
      JsConstantEntry *next = entry->next;
      uint32_t chain = js_name_hash((const char *)entry->key, entry->key_length) % count;
      entry->next = chains[chain];
      chains[chain] = entry;
      entry = next;
    }
  }
  pool->chains = chains;
  pool->chain_count = count;
}

/* The index of a constant, and whether it was new (its bytes are then
 * appended to the constant section by the caller). A new entry keeps the
 * key itself when it lives as long as the compilation, else a copy. */
static uint32_t constant_index(JsCompiler *compiler, int32_t kind, const void *key,
                               uint32_t key_length, int32_t flags, bool key_lasts, bool *is_new)
{
  JsConstantPool *pool = &compiler->pool;
  // With no chains yet, count and chain_count are both 0, so the first call always grows the pool.
  // After that, growth comes once there are twice as many entries as chains.
  if (pool->count >= pool->chain_count * 2)
    grow_pool(compiler);
  uint32_t chain = js_name_hash((const char *)key, key_length) % pool->chain_count;
  for (JsConstantEntry *entry = pool->chains[chain]; entry; entry = entry->next) {
    if (entry->kind == kind && entry->flags == flags && entry->key_length == key_length &&
        memcmp(entry->key, key, key_length) == 0) {
      *is_new = false;
      return entry->index;
    }
  }
  JsConstantEntry *entry = (JsConstantEntry *)js_compiler_alloc(compiler, sizeof(JsConstantEntry));
  if (!key_lasts) {
    void *copy = js_compiler_alloc(compiler, key_length);
    memcpy(copy, key, key_length);
    key = copy;
  }
  entry->key = key;
  entry->key_length = key_length;
  entry->kind = kind;
  entry->flags = flags;
  // Indices are handed out in first-use order, which matches the order of the bytes appended to
  // the constant section.
  entry->index = pool->count++;
  entry->next = pool->chains[chain];
  pool->chains[chain] = entry;
  *is_new = true;
  return entry->index;
}

static uint32_t symbol_constant(JsCompiler *compiler, JsStream *constants, const char *name)
{
  bool is_new;
  uint32_t length = (uint32_t)strlen(name);
  uint32_t index = constant_index(compiler, CONSTANT_SYMBOL, name, length, 0, true, &is_new);
  if (is_new) {
    js_stream_format(constants, "c", CONSTANT_SYMBOL);
    js_stream_write(constants, name, length + 1);
  }
  return index;
}

static uint32_t value_constant(JsCompiler *compiler, JsStream *constants, const JsInstr *instr)
{
  bool is_new;
  uint32_t index;
  switch (instr->operand_kind) {
  case OPERAND_INTEGER: {
    char text[16];
    // An integer is keyed by its decimal text; for example, 42 becomes "42" of length 2. The kind
    // keeps it apart from the string "42". The key sits in a local buffer, so it is copied.
    snprintf(text, sizeof text, "%d", (int)instr->operand.integer);
    uint32_t length = (uint32_t)strlen(text);
    index = constant_index(compiler, OPERAND_INTEGER, text, length, 0, false, &is_new);
    if (is_new)
      js_stream_format(constants, "cl", 3, (uint32_t)instr->operand.integer);
    return index;
  }
  case OPERAND_FLOAT:
    // A float is keyed by its 8 raw bytes. Those bytes live in the instruction, whose memory is
    // reset after each function, so they are copied.
    index = constant_index(compiler, OPERAND_FLOAT, &instr->operand.number, 8, 0, false, &is_new);
    if (is_new)
      js_stream_format(constants, "cd", 5, instr->operand.number);
    return index;
  case OPERAND_REGEXP: {
    const JsRegExpLiteral *regexp = instr->operand.regexp;
    uint32_t length = (uint32_t)strlen(regexp->pattern);
    index = constant_index(compiler, OPERAND_REGEXP, regexp->pattern, length, regexp->flags, true,
                           &is_new);
    if (is_new)
      js_stream_format(constants, "ccx", 11, regexp->flags, regexp->pattern, length);
    return index;
  }
  default: {
    uint32_t length = (uint32_t)strlen(instr->operand.text);
    index = constant_index(compiler, OPERAND_TEXT, instr->operand.text, length, 0, true, &is_new);
    if (is_new)
      js_stream_format(constants, "cx", 4, instr->operand.text, length);
    return index;
  }
  }
}

/* ---- image ---- */

static void write_code(JsCompiler *compiler, JsStream *code, JsStream *constants)
{
  for (JsInstr *instr = compiler->list.first; instr; instr = instr->next) {
    if (is_marker(instr))
      continue;
    const JsOpcodeInfo *info = js_opcode_info((uint32_t)instr->opcode);
    uint32_t operand = 0;
    switch (info->operand) {
    case JS_OPERAND_JUMP:
      // A jump operand is measured from the end of the jump. A jump at 100 of size 5 to a label at
      // 90 gives 90 - 105 = -15, kept in a uint32_t.
      operand = instr->operand.label->offset - (instr->offset + (uint32_t)instr->size);
      break;
    case JS_OPERAND_CONST:
      // Constants enter the pool only here, as code is written, so constant indices follow code
      // order.
      operand = value_constant(compiler, constants, instr);
      break;
    case JS_OPERAND_SYMBOL:
      operand = symbol_constant(compiler, constants, instr->operand.text);
      break;
    default:
      operand = (uint32_t)instr->operand.integer;
      break;
    }
    // The opcode number comes first; js_encode_operand returns how many operand bytes follow it.
    uint8_t bytes[5] = {info->number};
    js_stream_write(code, bytes, 1 + js_encode_operand(bytes + 1, info->operand, operand));
  }
}

static void write_function_table(JsCompiler *compiler, JsStream *table)
{
  for (JsInstr *instr = compiler->list.first; instr; instr = instr->next) {
    if (instr->opcode != JS_FUNCTION_START)
      continue;
    // Each function is written as its null-terminated name followed by its code offset.
    js_stream_write(table, instr->operand.text, (uint32_t)strlen(instr->operand.text) + 1);
    js_stream_format(table, "l", instr->offset);
    compiler->function_count_written++;
  }
}

static void write_debug(JsCompiler *compiler, JsStream *debug)
{
  for (JsInstr *instr = compiler->list.first; instr; instr = instr->next) {
    // A line entry is written only when the line changes. debug_line carries over between
    // functions, and each entry holds the offset at the end of the instruction.
    if (is_marker(instr) || instr->line == compiler->debug_line)
      continue;
    js_stream_format(debug, "cll", 2, instr->offset + (uint32_t)instr->size,
                     (uint32_t)instr->line);
    compiler->debug_line = instr->line;
  }
}

static void write_little_endian(JsStream *out, uint32_t value)
{
  // Least significant byte first: 0x12345678 is written as 78 56 34 12.
  uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16),
                      (uint8_t)(value >> 24)};
  js_stream_write(out, bytes, 4);
}

/* Readers ignore the upper 24 bits of a section kind word; they carry a
 * number from a generator seeded with the time of each image write. */
static uint32_t next_random(uint32_t *state)
{
  *state ^= *state << 13;
  *state ^= *state >> 17;
  *state ^= *state << 5;
  // A xorshift step with shifts 13, 17 and 5. The seed has its low bit set and so is nonzero, and
  // the state never becomes zero.
  return *state;
}

// Four tag bytes, 12 bytes for each of four sections, and the closing 4-byte word make 56.
enum { IMAGE_HEADER_SIZE = 56 };
enum { SECTION_CODE, SECTION_CONSTANTS, SECTION_FUNCTIONS, SECTION_DEBUG };

void js_begin_code(JsCompiler *compiler, JsStream *listing)
{
  for (JsStream *&section : compiler->sections)
    section = js_stream_open_memory(compiler->vm);
  /* the function count, set when the table is complete */
  js_stream_format(compiler->sections[SECTION_FUNCTIONS], "l", 0u);
  if (compiler->debug_info) {
    const char *name = compiler->source->name;
    js_stream_format(compiler->sections[SECTION_DEBUG], "cx", 1, name, (uint32_t)strlen(name));
  }
  compiler->listing = listing;
  if (listing)
    js_stream_format(listing, "s", "; -*- asm -*-\r\n");
}

void js_write_function(JsCompiler *compiler, bool another_follows)
{
  JsInstrList *list = &compiler->list;
  JsInstr *start = compiler->function_start;
  if (!start)
    return;
  compiler->function_start = nullptr;
  // Peephole and jump threading touch only the new function, starting at its start element.
  peephole(start);
  thread_jumps(start);
  /* The passes see the start of the next function after this one, as they
   * would on a list of the whole program; it is not written here. */
  if (another_follows) {
    // This temporary start marker gives the last function a following element, so liveness flows
    // across it as it would between real functions.
    append(compiler, new_instr(compiler, JS_FUNCTION_START, 0));
    /* A function whose dead stores wait for the functions after it keeps
     * its list, and so do all after it, until the last one is known. */
    if (compiler->functions_waiting || !dead_stores_settled(compiler)) {
      // Once one function waits, every later one waits too, until a function settles or the last
      // one arrives. Then all of them are handled together.
      compiler->functions_waiting = true;
      js_remove_last(compiler);
      return;
    }
  } else {
    // For the final function, nothing is live after the end.
    compute_liveness(compiler, 0);
  }
  dead_stores(compiler, true);
  remove_dead_code(compiler);
  if (another_follows)
    js_remove_last(compiler);
  if (compiler->listing)
    write_listing(compiler, compiler->listing);
  assign_offsets(compiler);
  JsStream **sections = compiler->sections;
  write_code(compiler, sections[SECTION_CODE], sections[SECTION_CONSTANTS]);
  write_function_table(compiler, sections[SECTION_FUNCTIONS]);
  if (compiler->debug_info)
    write_debug(compiler, sections[SECTION_DEBUG]);
  *list = JsInstrList{};
  compiler->functions_waiting = false;
  js_function_memory_reset(compiler);
}

JsStream *js_write_image(JsCompiler *compiler)
{
  JsStream **sections = compiler->sections;
  uint32_t count = compiler->function_count_written;
  // The function count is patched into the placeholder most significant byte first, unlike the
  // little-endian header words.
  for (int i = 0; i < 4; i++)
    sections[SECTION_FUNCTIONS]->data[i] = (uint8_t)(count >> (24 - 8 * i));

  JsStream *image = js_stream_open_memory(compiler->vm);
  uint32_t size = IMAGE_HEADER_SIZE;
  for (uint32_t kind = 0; kind < JS_IMAGE_SECTIONS; kind++)
    size += sections[kind]->length;
  js_stream_reserve(image, size);
  js_stream_write(image, "VS1b", 4);
  uint32_t random = (uint32_t)time(nullptr) | 1u;
  uint32_t offset = IMAGE_HEADER_SIZE;
  for (uint32_t kind = 0; kind < JS_IMAGE_SECTIONS; kind++) {
    // Each section gets three header words: a kind word with random upper 24 bits and the kind in
    // the low byte, its offset from the image start, and its length. The first section starts at
    // offset 56.
    write_little_endian(image, (next_random(&random) & 0xFFFFFF00u) | kind);
    write_little_endian(image, offset);
    write_little_endian(image, sections[kind]->length);
    offset += sections[kind]->length;
  }
  // A word of all ones ends the section headers, and the section bytes follow in kind order.
  write_little_endian(image, 0xFFFFFFFFu);
  for (uint32_t kind = 0; kind < JS_IMAGE_SECTIONS; kind++)
    js_stream_write(image, sections[kind]->data, sections[kind]->length);
  return image;
}
