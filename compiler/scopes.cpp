/*
 * Keeps the compiler's compile-time scopes as a stack of JsScope records linked through parent,
 * each a hash table of named entries whose memory comes from js_function_alloc. js_open_scope and
 * js_close_scope must pair up, because closing only pops to the parent. Locals declared in an
 * inner scope continue the parent's slot numbers, so sibling scopes reuse the same slots.
 * js_lookup walks from the innermost scope outward. js_locals_needed separately walks a parsed
 * statement list to find how many local slots it can occupy at once.
 */
#include "compiler/scopes.h"

#include <string.h>

#include "compiler/assembler.h"
#include "compiler/compiler.h"
#include "engine/symbols.h"

void js_open_scope(JsCompiler *compiler)
{
  JsScope *scope = (JsScope *)js_function_alloc(compiler, sizeof(JsScope));
  scope->parent = compiler->scope;
  // Starting at the parent's next_local puts inner locals above every slot still live outside, and
  // closing the scope hands those slots to the next sibling.
  scope->next_local = scope->parent ? scope->parent->next_local : 0;
  compiler->scope = scope;
}

// Pops to the parent without freeing anything, so every call must pair with an earlier
// js_open_scope.
void js_close_scope(JsCompiler *compiler) { compiler->scope = compiler->scope->parent; }

enum { SCOPE_CHAINS_INITIAL = 8 };

static uint32_t name_hash(const char *name)
{
  return js_name_hash(name, (uint32_t)strlen(name));
}

static void grow_scope(JsCompiler *compiler, JsScope *scope)
{
  // Starts at 8 chains, then quadruples to 32 and 128. Entries are relinked into the new table
  // rather than copied, so pointers already returned by js_declare stay valid.
  uint32_t count = scope->chains ? scope->chain_count * 4 : (uint32_t)SCOPE_CHAINS_INITIAL;
  JsScopeEntry **chains =
    (JsScopeEntry **)js_function_alloc(compiler, count * (uint32_t)sizeof(JsScopeEntry *));
  for (uint32_t i = 0; i < scope->chain_count; i++) {
    for (JsScopeEntry *entry = scope->chains[i]; entry;) {
      JsScopeEntry *next = entry->next;
      uint32_t chain = name_hash(entry->name) % count;
      entry->next = chains[chain];
      chains[chain] = entry;
      entry = next;
    }
  }
  scope->chains = chains;
  scope->chain_count = count;
}

JsScopeEntry *js_declare(JsCompiler *compiler, const char *name, int32_t kind, int32_t slot,
                             int32_t line)
{
  JsScope *scope = compiler->scope;
  // The table grows before the search, so it keeps at most two entries per chain on average. With
  // 16 entries in 8 chains, the next declaration moves to 32 chains, even when that name is
  // already present.
  if (!scope->chains || scope->entry_count >= 2 * scope->chain_count)
    grow_scope(compiler, scope);
  uint32_t chain = name_hash(name) % scope->chain_count;
  for (JsScopeEntry *entry = scope->chains[chain]; entry; entry = entry->next) {
    if (strcmp(entry->name, name) != 0)
      continue;
    // A repeated name with the same kind keeps its first slot and line; only a change of kind,
    // such as a local over an argument, replaces them.
    if (entry->kind != kind) {
      entry->kind = kind;
      entry->slot = slot;
      entry->line = line;
    }
    return entry;
  }
  JsScopeEntry *entry = (JsScopeEntry *)js_function_alloc(compiler, sizeof(JsScopeEntry));
  entry->name = name;
  entry->kind = kind;
  entry->slot = slot;
  entry->line = line;
  entry->next = scope->chains[chain];
  scope->chains[chain] = entry;
  scope->entry_count++;
  return entry;
}

int32_t js_declare_local(JsCompiler *compiler, const char *name, int32_t line)
{
  // next_local advances even when the name is already a local of this scope. js_declare then
  // returns the first entry, so the caller gets the earlier slot back.
  int32_t slot = compiler->scope->next_local++;
  if (slot >= JS_SHORT_OPERAND_MAX)
    js_compile_error(compiler, line, "too many local variables");
  JsScopeEntry *entry = js_declare(compiler, name, SCOPE_LOCAL, slot, line);
  // locals_used keeps the highest slot plus one seen so far, across all scopes of the compiler.
  if (entry->slot + 1 > compiler->locals_used)
    compiler->locals_used = entry->slot + 1;
  return entry->slot;
}

JsScopeEntry *js_lookup(JsCompiler *compiler, const char *name)
{
  // The hash is computed once; each scope takes it modulo its own chain count.
  uint32_t hash = name_hash(name);
  for (JsScope *scope = compiler->scope; scope; scope = scope->parent) {
    if (!scope->chains)
      continue;
    for (JsScopeEntry *entry = scope->chains[hash % scope->chain_count]; entry;
         entry = entry->next) {
      if (strcmp(entry->name, name) == 0) {
        // Only a found name counts a use, and the innermost declaration hides outer ones.
        entry->uses++;
        return entry;
      }
    }
  }
  return nullptr;
}

/* ---- local slots ---- */

static int32_t var_count(const JsNode *node)
{
  // Only local var statements take slots; a nonzero op marks a global declaration, which needs
  // none.
  return node && node->kind == NODE_VAR && !node->op ? node->count : 0;
}

static int32_t max_of(int32_t a, int32_t b) { return a > b ? a : b; }

/* Slots a statement declares in the current scope (own) and the most its
 * nested scopes need on top of them (nested). */
static void statement_needs(JsNode *node, int32_t *own, int32_t *nested)
{
  *own = 0;
  *nested = 0;
  if (!node)
    return;
  int32_t o, n;
  switch (node->kind) {
  case NODE_VAR:
    *own = var_count(node);
    break;
  case NODE_BLOCK:
    *nested = js_locals_needed(node->right);
    break;
  case NODE_IF:
    *own = var_count(node->right) + var_count(node->third);
    statement_needs(node->right, &o, &n);
    *nested = n;
    statement_needs(node->third, &o, &n);
    *nested = max_of(*nested, n);
    break;
  case NODE_WHILE:
  case NODE_DO:
  case NODE_WITH:
    *own = var_count(node->right);
    statement_needs(node->right, &o, nested);
    break;
  case NODE_LABELED:
    statement_needs(node->right, own, nested);
    break;
  case NODE_SWITCH:
    // Clause statements share the switch's scope, so their own slots add up across all clauses,
    // while their nested needs take the maximum.
    for (JsNode *clause = node->right; clause; clause = clause->next) {
      for (JsNode *statement = clause->right; statement; statement = statement->next) {
        statement_needs(statement, &o, &n);
        *own += o;
        *nested = max_of(*nested, n);
      }
    }
    break;
  case NODE_FOR:
    *own = var_count(node->right);
    statement_needs(node->right, &o, &n);
    *nested = node->count + n;
    break;
  case NODE_FOR_IN:
    *own = var_count(node->right);
    statement_needs(node->right, &o, &n);
    *nested = (node->fourth ? 1 : 0) + n;
    break;
  case NODE_TRY:
    *own = var_count(node->right) + var_count(node->fifth) + (node->third ? 1 : 0);
    statement_needs(node->right, &o, &n);
    *nested = n;
    statement_needs(node->fifth, &o, &n);
    *nested = max_of(*nested, n);
    for (JsNode *clause = node->third; clause; clause = clause->next) {
      *own += var_count(clause->right);
      statement_needs(clause->right, &o, &n);
      *nested = max_of(*nested, n);
    }
    break;
  default:
    break;
  }
}

// Example: var a, b; { var c; } { var d, e; } gives own 2 and nested max(1, 2), so 4 slots,
// because the two blocks reuse the same slots.
int32_t js_locals_needed(JsNode *list)
{
  int32_t own_total = 0, nested_most = 0;
  for (JsNode *statement = list; statement; statement = statement->next) {
    int32_t own, nested;
    statement_needs(statement, &own, &nested);
    own_total += own;
    nested_most = max_of(nested_most, nested);
  }
  return own_total + nested_most;
}
