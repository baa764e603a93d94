#ifndef VOSCA_COMPILER_SCOPES_H
#define VOSCA_COMPILER_SCOPES_H

#include <stdint.h>

struct JsCompiler;
struct JsNode;

enum JsScopeEntryKind { SCOPE_ARGUMENT = 1, SCOPE_LOCAL = 2 };

struct JsScopeEntry {
  const char *name;        /* the declaring node's, which outlives the scope */
  int32_t kind;            /* JsScopeEntryKind */
  int32_t slot;
  int32_t line;
  int32_t uses;
  JsScopeEntry *next;
};

/* A compile-time scope: entries chained by name hash. The chains are made
 * on the first declaration (most blocks declare nothing), few at first, and
 * grow with the entries, so that large sources stay small and fast. */
struct JsScope {
  JsScopeEntry **chains;   /* null while empty */
  uint32_t chain_count;
  uint32_t entry_count;
  int32_t next_local;      /* copied from the parent when opened */
  JsScope *parent;
};

/* Opens a scope inside the current one; its locals continue the parent's
 * slot numbers. */
void js_open_scope(JsCompiler *compiler);
void js_close_scope(JsCompiler *compiler);
/* Declares a name in the current scope; a name declared again keeps its
 * entry, which takes the new kind, slot and line when the kind changes. */
JsScopeEntry *js_declare(JsCompiler *compiler, const char *name, int32_t kind, int32_t slot,
                         int32_t line);
/* Declares a local in the current scope and returns its slot. */
int32_t js_declare_local(JsCompiler *compiler, const char *name, int32_t line);
/* The innermost entry of a name, its use counted; null when undeclared. */
JsScopeEntry *js_lookup(JsCompiler *compiler, const char *name);

/* Local slots a statement list needs: what it declares itself plus the
 * most any of its nested scopes needs on top. */
int32_t js_locals_needed(JsNode *list);

#endif
