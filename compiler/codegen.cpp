/*
 * Translates the parsed tree of every function and of the top-level statements into the
 * assembler's instruction list, one emit call per stack-machine instruction. js_generate_program
 * drives it, calling js_write_function before each function is generated and once more at the end,
 * so each call flushes what the previous generation left in the list. Statements and expressions
 * recurse through generate_statement and generate_expression, while left-leaning operator chains
 * are walked iteratively. A stack of JsControl entries records break and continue targets, the
 * with and try nesting and the operand-stack values each construct holds, so jumps out of
 * constructs unwind correctly. Names resolve through js_lookup to argument slots, local slots or
 * globals by name.
 */
#include "compiler/codegen.h"

#include <string.h>

#include "compiler/assembler.h"
#include "compiler/compiler.h"
#include "compiler/scopes.h"
#include "engine/symbols.h"

/* Deepest expression nesting generated recursively. Chains of binary and
 * logical operators and of commas are generated iteratively; what remains
 * is bounded by the parser's nesting limit, except long chains of member
 * accesses and calls, which this limit turns into an error. */
enum { GENERATE_DEPTH_LIMIT = 1000 };

// Statements and expressions call one another recursively, so these are declared before their
// first use.
static void generate_statement(JsCompiler *compiler, JsNode *node);
static void generate_statements(JsCompiler *compiler, JsNode *list);
static void generate_expression(JsCompiler *compiler, JsNode *node);

/* ---- control stack ---- */

static JsControl *push_control(JsCompiler *compiler, JsInstr *break_label, JsInstr *continue_label,
                               const char *label_name, int32_t held_values)
{
  // The entry becomes the innermost one; held_values is the number of operand-stack values the
  // construct keeps for its whole extent, which a break or continue leaving it must pop.
  JsControl *control = (JsControl *)js_function_alloc(compiler, sizeof(JsControl));
  control->break_label = break_label;
  control->continue_label = continue_label;
  control->label_name = label_name;
  control->held_values = held_values;
  control->outer = compiler->control;
  compiler->control = control;
  return control;
}

static void pop_control(JsCompiler *compiler) { compiler->control = compiler->control->outer; }

// with_count is bumped on whatever entry is innermost when a with statement starts, so any
// enclosing entry with a nonzero count means name lookups may be captured by a with object.
static bool inside_with(JsCompiler *compiler)
{
  for (JsControl *control = compiler->control; control; control = control->outer)
    if (control->with_count > 0)
      return true;
  return false;
}

/* ---- emission helpers ---- */

/* Byte operands carry at most 127: larger counts are split into steps. */
static void emit_count(JsCompiler *compiler, int32_t opcode, int32_t line, int32_t count)
{
  // Example: a count of 300 emits operands 127, 127 and 46; a count of zero or less emits nothing
  // at all.
  while (count > JS_BYTE_OPERAND_MAX) {
    js_emit_integer(compiler, opcode, line, JS_BYTE_OPERAND_MAX);
    count -= JS_BYTE_OPERAND_MAX;
  }
  if (count > 0)
    js_emit_integer(compiler, opcode, line, count);
}

static void emit_pops(JsCompiler *compiler, int32_t line, int32_t count)
{
  // A single value uses the operand-less pop; any other count goes through emit_count, so a count
  // of zero emits nothing.
  if (count == 1)
    js_emit(compiler, JSOP_POP, line);
  else
    emit_count(compiler, JSOP_POP_N, line, count);
}

static void emit_integer(JsCompiler *compiler, int32_t line, int32_t value)
{
  // Indexed by the value, so it is only read after the 0..3 range check below; other values carry
  // the integer in a const_i operand.
  static const int32_t small[] = {JSOP_CONST_I0, JSOP_CONST_I1, JSOP_CONST_I2, JSOP_CONST_I3};
  if (value >= 0 && value <= 3)
    js_emit(compiler, small[value], line);
  else
    js_emit_integer(compiler, JSOP_CONST_I, line, value);
}

/* An argument count: const_i0..const_i3, else a constant of the pool. */
static void emit_count_value(JsCompiler *compiler, int32_t line, int32_t value)
{
  // Counts above 3, and negative values, use JSOP_CONST with an integer operand rather than
  // const_i.
  if (value >= 0 && value <= 3)
    emit_integer(compiler, line, value);
  else
    js_emit_integer(compiler, JSOP_CONST, line, value);
}

// Thin wrappers so the generator reads in terms of labels, placement and jumps.
static JsInstr *new_label(JsCompiler *compiler) { return js_new_label(compiler); }
static void place(JsCompiler *compiler, JsInstr *label, int32_t line)
{
  js_place_label(compiler, label, line);
}
static void jump(JsCompiler *compiler, int32_t opcode, int32_t line, JsInstr *label)
{
  js_emit_jump(compiler, opcode, line, label);
}

/* condition; iffalse (iffalse_b for a boolean hint) to the label */
static void branch_unless(JsCompiler *compiler, JsNode *condition, JsInstr *label)
{
  generate_expression(compiler, condition);
  // The _B branch form is chosen only when the compiler enables boolean branches and the
  // condition's hint marks it as yielding a boolean; otherwise the general form is used.
  bool boolean = compiler->boolean_branches && condition->hint == HINT_BOOLEAN;
  jump(compiler, boolean ? JSOP_IFFALSE_B : JSOP_IFFALSE, condition->line, label);
}

/* ---- value access ---- */

static void load_name(JsCompiler *compiler, const char *name, int32_t line)
{
  // Arguments and locals are addressed by slot number; a name with no scope entry is a global
  // addressed by its text, with the _W variant whenever a with statement encloses the code.
  JsScopeEntry *entry = js_lookup(compiler, name);
  if (entry && entry->kind == SCOPE_ARGUMENT)
    js_emit_integer(compiler, JSOP_LOAD_ARG, line, entry->slot);
  else if (entry)
    js_emit_integer(compiler, JSOP_LOAD_LOCAL, line, entry->slot);
  else
    js_emit_text(compiler, inside_with(compiler) ? JSOP_LOAD_GLOBAL_W : JSOP_LOAD_GLOBAL, line,
                 name);
}

static void store_name(JsCompiler *compiler, const char *name, int32_t line)
{
  // Same resolution as load_name, so a name loads and stores through the same kind of slot or
  // global.
  JsScopeEntry *entry = js_lookup(compiler, name);
  if (entry && entry->kind == SCOPE_ARGUMENT)
    js_emit_integer(compiler, JSOP_STORE_ARG, line, entry->slot);
  else if (entry)
    js_emit_integer(compiler, JSOP_STORE_LOCAL, line, entry->slot);
  else
    js_emit_text(compiler, inside_with(compiler) ? JSOP_STORE_GLOBAL_W : JSOP_STORE_GLOBAL, line,
                 name);
}

/* Targets are identifiers, member accesses and index accesses (the parser
 * rejects stores into anything else). */
static void load_target(JsCompiler *compiler, JsNode *target)
{
  // Member and index accesses push their object, and for index also the key, then read; any other
  // node is just evaluated, which generate_call relies on for callees that are neither identifiers
  // nor members.
  switch (target->kind) {
  case NODE_IDENTIFIER:
    load_name(compiler, target->name, target->line);
    break;
  case NODE_MEMBER:
    generate_expression(compiler, target->left);
    js_emit_text(compiler, JSOP_LOAD_PROPERTY, target->line, target->name);
    break;
  case NODE_INDEX:
    generate_expression(compiler, target->left);
    generate_expression(compiler, target->right);
    js_emit(compiler, JSOP_LOAD_ARRAY, target->line);
    break;
  default:
    generate_expression(compiler, target);
    break;
  }
}

static void store_target(JsCompiler *compiler, JsNode *target)
{
  // Expects the value already on the stack; the object and, for index, the key are pushed above
  // it, matching the value-object-key layout that store_property and store_array take.
  switch (target->kind) {
  case NODE_IDENTIFIER:
    store_name(compiler, target->name, target->line);
    break;
  case NODE_MEMBER:
    generate_expression(compiler, target->left);
    js_emit_text(compiler, JSOP_STORE_PROPERTY, target->line, target->name);
    break;
  case NODE_INDEX:
    generate_expression(compiler, target->left);
    generate_expression(compiler, target->right);
    js_emit(compiler, JSOP_STORE_ARRAY, target->line);
    break;
  default:
    js_compile_error(compiler, target->line, "invalid assignment target");
  }
}

/* ---- expressions ---- */

static int32_t binary_opcode(const JsNode *node)
{
  // Compound-assignment tokens map to the opcode of their plain operator, so a += b and a + b
  // share JSOP_ADD. Logical operators and commas never reach here; unknown operators yield
  // JSOP_NOP.
  switch (node->op) {
  case '&': return JSOP_AND;
  case '|': return JSOP_OR;
  case '^': return JSOP_XOR;
  case TOK_EQ: return JSOP_CMP_EQ;
  case TOK_NE: return JSOP_CMP_NE;
  case TOK_STRICT_EQ: return JSOP_CMP_SEQ;
  case TOK_STRICT_NE: return JSOP_CMP_SNE;
  case '<': return JSOP_CMP_LT;
  case '>': return JSOP_CMP_GT;
  case TOK_LE: return JSOP_CMP_LE;
  case TOK_GE: return JSOP_CMP_GE;
  case TOK_SHL: case TOK_SHL_ASSIGN: return JSOP_TSHIFT_LEFT;
  case TOK_SHR: case TOK_SHR_ASSIGN: return JSOP_TSHIFT_RIGHT;
  case TOK_USHR: case TOK_USHR_ASSIGN: return JSOP_TSHIFT_RRIGHT;
  case '+': case TOK_ADD_ASSIGN: return JSOP_ADD;
  case '-': case TOK_SUB_ASSIGN: return JSOP_SUB;
  case '*': case TOK_MUL_ASSIGN: return JSOP_MUL;
  case '/': case TOK_DIV_ASSIGN: return JSOP_DIV;
  case '%': case TOK_MOD_ASSIGN: return JSOP_MOD;
  case TOK_AND_ASSIGN: return JSOP_AND;
  case TOK_XOR_ASSIGN: return JSOP_XOR;
  case TOK_OR_ASSIGN: return JSOP_OR;
  default: return JSOP_NOP;
  }
}

/* Kinds whose left operand may be a long chain of the same kind. */
static int32_t chain_family(int32_t kind)
{
  // Every kind from NODE_BITWISE to NODE_ADDITIVE counts as one family, so a mixed chain such as a
  // * b + c - d is walked as a single chain; this depends on those kinds being contiguous in the
  // node-kind enumeration. Commas and logical operators each form their own family.
  if (kind >= NODE_BITWISE && kind <= NODE_ADDITIVE)
    return NODE_BITWISE;
  return kind;
}

static void generate_chain_link(JsCompiler *compiler, JsNode *node)
{
  // Each link assumes its left operand's value is already on top of the stack and leaves its own
  // value in its place.
  int32_t line = node->line;
  switch (node->kind) {
  case NODE_COMMA:
    // The comma discards the left value and leaves the right one as the result.
    js_emit(compiler, JSOP_POP, line);
    generate_expression(compiler, node->right);
    break;
  case NODE_LOGICAL: {
    /* L; dup; branch past R when L decides; pop; R */
    JsInstr *end = new_label(compiler);
    // The hint examined is the left operand's, since that is the value the branch tests.
    bool boolean = compiler->boolean_branches && node->left->hint == HINT_BOOLEAN;
    // The duplicate is consumed by the branch; when the branch is taken, the original left value
    // stays as the result, otherwise it is popped and the right operand replaces it.
    js_emit(compiler, JSOP_DUP, line);
    if (node->op == TOK_LOGICAL_AND)
      jump(compiler, boolean ? JSOP_IFFALSE_B : JSOP_IFFALSE, line, end);
    else
      jump(compiler, boolean ? JSOP_IFTRUE_B : JSOP_IFTRUE, line, end);
    js_emit(compiler, JSOP_POP, line);
    generate_expression(compiler, node->right);
    place(compiler, end, line);
    break;
  }
  default:
    generate_expression(compiler, node->right);
    js_emit(compiler, binary_opcode(node), line);
    break;
  }
}

/* A left-leaning chain of binary operators, logical operators or commas,
 * generated without recursion along the chain: the leftmost operand, then
 * each link from the innermost out. */
static void generate_chain(JsCompiler *compiler, JsNode *node)
{
  // The node itself always belongs to its family, so length is at least one and the allocation is
  // never empty.
  int32_t family = chain_family(node->kind);
  uint32_t length = 0;
  JsNode *leftmost = node;
  // Example: for a - b - c, node is (a - b) - c; the walk passes it and (a - b) and stops at a,
  // giving length 2.
  for (; chain_family(leftmost->kind) == family; leftmost = leftmost->left)
    length++;
  JsNode **chain = (JsNode **)js_function_alloc(compiler, length * (uint32_t)sizeof(JsNode *));
  uint32_t i = 0;
  // chain[0] is the outermost link and the last entry is the innermost, so the loop below runs
  // from the end of the array back to the start.
  for (JsNode *n = node; n != leftmost; n = n->left)
    chain[i++] = n;
  // Only the leftmost operand and each right operand recurse, so the depth no longer grows with
  // the length of the chain. For a - b - c this emits a, then b and sub, then c and sub.
  generate_expression(compiler, leftmost);
  while (i > 0)
    generate_chain_link(compiler, chain[--i]);
}

/* Drops the callee slot, the count and the arguments under the result. */
static void emit_call_cleanup(JsCompiler *compiler, int32_t line, int32_t count)
{
  // The two extra values are the callee slot and the argument count pushed after the arguments.
  // Example: f(x, y) drops 4 values; 200 arguments drop 202, split into apop 127 and apop 75.
  emit_count(compiler, JSOP_APOP, line, count + 2);
}

static void generate_arguments(JsCompiler *compiler, JsNode *reversed, int32_t count, int32_t line)
{
  // Arguments are pushed in the order of the list the parser stored, and the count goes on top of
  // them.
  for (JsNode *argument = reversed; argument; argument = argument->next)
    generate_expression(compiler, argument);
  emit_count_value(compiler, line, count);
}

static void generate_call(JsCompiler *compiler, JsNode *node)
{
  // The stack is built as arguments, count and then the callee, which is the layout JSR and
  // CALL_METHOD work on.
  generate_arguments(compiler, node->right, node->count, node->line);
  JsNode *callee = node->left;
  if (callee->kind == NODE_IDENTIFIER) {
    load_name(compiler, callee->name, callee->line);
    // Inside a with statement the call names the callee as well, through JSR_W.
    if (inside_with(compiler))
      js_emit_text(compiler, JSOP_JSR_W, node->line, callee->name);
    else
      js_emit(compiler, JSOP_JSR, node->line);
  } else if (callee->kind == NODE_MEMBER) {
    // For a method call only the object is pushed; CALL_METHOD carries the property name, and the
    // object fills the callee slot that the cleanup drops.
    generate_expression(compiler, callee->left);
    js_emit_text(compiler, JSOP_CALL_METHOD, node->line, callee->name);
  } else {
    load_target(compiler, callee);
    js_emit(compiler, JSOP_JSR, node->line);
  }
  emit_call_cleanup(compiler, node->line, node->count);
}

/* With the arguments, their count and the constructor pushed: new leaves
 * [object, result]; swap and apop keep only the object. */
static void construct(JsCompiler *compiler, int32_t line, int32_t count)
{
  js_emit(compiler, JSOP_NEW, line);
  js_emit(compiler, JSOP_SWAP, line);
  emit_call_cleanup(compiler, line, count);
}

static void generate_array(JsCompiler *compiler, JsNode *node)
{
  for (JsNode *element = node->right; element; element = element->next) {
    // Holes such as the middle of [1,,3] are pushed as undefined so every position holds a value.
    if (element->kind == NODE_EMPTY)
      js_emit(compiler, JSOP_CONST_UNDEFINED, element->line);
    else
      generate_expression(compiler, element);
  }
  // The element count is pushed negated and straight through JSOP_CONST, not through
  // emit_count_value, while the cleanup below uses the positive count. Example: [1,,3] pushes
  // three values, then const -3, Array, new, swap and apop 5.
  js_emit_integer(compiler, JSOP_CONST, node->line, -node->count);
  js_emit_text(compiler, JSOP_LOAD_GLOBAL, node->line, "Array");
  construct(compiler, node->line, node->count);
}

static void generate_object(JsCompiler *compiler, JsNode *node)
{
  // The object is made by calling Object with no arguments, exactly as construct does for a new
  // with a zero count.
  js_emit(compiler, JSOP_CONST_I0, node->line);
  js_emit_text(compiler, JSOP_LOAD_GLOBAL, node->line, "Object");
  construct(compiler, node->line, 0);
  for (JsNode *property = node->right; property; property = property->next) {
    // Stack trace per property: [obj] becomes [obj, obj] after dup, [obj, obj, value] after the
    // value, and [obj, value, obj] after swap, which is the value-object layout of the stores;
    // each store consumes its operands and leaves [obj] for the next property.
    js_emit(compiler, JSOP_DUP, property->line);
    generate_expression(compiler, property->left);
    js_emit(compiler, JSOP_SWAP, property->line);
    // Integer and string keys go through store_array with the key pushed; any other key is a name
    // carried as the property operand.
    if (property->op == TOK_INTEGER) {
      emit_integer(compiler, property->line, property->integer);
      js_emit(compiler, JSOP_STORE_ARRAY, property->line);
    } else if (property->op == TOK_STRING) {
      js_emit_text(compiler, JSOP_CONST, property->line, property->name);
      js_emit(compiler, JSOP_STORE_ARRAY, property->line);
    } else {
      js_emit_text(compiler, JSOP_STORE_PROPERTY, property->line, property->name);
    }
  }
}

static void generate_assignment(JsCompiler *compiler, JsNode *node)
{
  // A plain assignment evaluates only the right side; a compound one first reads the target's
  // current value and then applies the operator's opcode.
  if (node->op == '=') {
    generate_expression(compiler, node->right);
  } else {
    load_target(compiler, node->left);
    generate_expression(compiler, node->right);
    js_emit(compiler, binary_opcode(node), node->line);
  }
  // The duplicate survives the store and becomes the value of the assignment expression.
  js_emit(compiler, JSOP_DUP, node->line);
  store_target(compiler, node->left);
}

static void generate_prefix(JsCompiler *compiler, JsNode *node)
{
  JsNode *operand = node->left;
  int32_t line = node->line;
  switch (node->op) {
  case TOK_INCREMENT:
  case TOK_DECREMENT:
    // Prefix forms leave the new value: the sum is duplicated before the store consumes one copy.
    load_target(compiler, operand);
    js_emit(compiler, JSOP_CONST_I1, line);
    js_emit(compiler, node->op == TOK_INCREMENT ? JSOP_ADD : JSOP_SUB, line);
    js_emit(compiler, JSOP_DUP, line);
    store_target(compiler, operand);
    break;
  case '!':
    generate_expression(compiler, operand);
    js_emit(compiler, JSOP_NOT, line);
    break;
  case '-':
    generate_expression(compiler, operand);
    js_emit(compiler, JSOP_NEG, line);
    break;
  case '+':
    generate_expression(compiler, operand);
    break;
  case '~':
    generate_expression(compiler, operand);
    // Bitwise not is computed as an exclusive or with -1.
    js_emit_integer(compiler, JSOP_CONST, line, -1);
    js_emit(compiler, JSOP_XOR, line);
    break;
  case TOK_TYPEOF:
    generate_expression(compiler, operand);
    js_emit(compiler, JSOP_TYPEOF, line);
    break;
  case TOK_VOID:
    // void still evaluates its operand for its effects, then replaces the value with undefined.
    generate_expression(compiler, operand);
    js_emit(compiler, JSOP_POP, line);
    js_emit(compiler, JSOP_CONST_UNDEFINED, line);
    break;
  case TOK_DELETE:
    if (operand->kind == NODE_MEMBER) {
      generate_expression(compiler, operand->left);
      js_emit_text(compiler, JSOP_DELETE_PROPERTY, line, operand->name);
    } else if (operand->kind == NODE_INDEX) {
      generate_expression(compiler, operand->left);
      generate_expression(compiler, operand->right);
      js_emit(compiler, JSOP_DELETE_ARRAY, line);
    } else if (operand->kind == NODE_IDENTIFIER) {
      // A bare name is deleted through the _W form, with null pushed in the place an object would
      // otherwise occupy.
      js_emit(compiler, JSOP_CONST_NULL, line);
      js_emit_text(compiler, JSOP_DELETE_PROPERTY_W, line, operand->name);
    } else {
      js_compile_error(compiler, line, "invalid delete operand");
    }
    break;
  default:
    break;
  }
}

static void generate_expression_node(JsCompiler *compiler, JsNode *node)
{
  int32_t line = node->line;
  switch (node->kind) {
  case NODE_COMMA:
  case NODE_LOGICAL:
  case NODE_BITWISE:
  case NODE_EQUALITY:
  case NODE_RELATIONAL:
  case NODE_SHIFT:
  case NODE_MULTIPLICATIVE:
  case NODE_ADDITIVE:
    generate_chain(compiler, node);
    break;
  case NODE_ASSIGN:
    generate_assignment(compiler, node);
    break;
  case NODE_CONDITIONAL: {
    // Same shape as the if statement: the condition jumps to otherwise when false, and the then
    // branch jumps over the else branch to end.
    JsInstr *otherwise = new_label(compiler);
    JsInstr *end = new_label(compiler);
    branch_unless(compiler, node->left, otherwise);
    generate_expression(compiler, node->right);
    jump(compiler, JSOP_JMP, line, end);
    place(compiler, otherwise, line);
    generate_expression(compiler, node->third);
    place(compiler, end, line);
    break;
  }
  case NODE_THIS:
    // Argument slot 0 holds the receiver; parameters start at slot 2.
    js_emit_integer(compiler, JSOP_LOAD_ARG, line, 0);
    break;
  case NODE_NULL:
    js_emit(compiler, JSOP_CONST_NULL, line);
    break;
  case NODE_TRUE:
    js_emit(compiler, JSOP_CONST_TRUE, line);
    break;
  case NODE_FALSE:
    js_emit(compiler, JSOP_CONST_FASLE, line);
    break;
  case NODE_IDENTIFIER:
    load_name(compiler, node->name, line);
    break;
  case NODE_FLOAT:
    js_emit_float(compiler, line, node->number);
    break;
  case NODE_INTEGER:
    emit_integer(compiler, line, node->integer);
    break;
  case NODE_STRING:
    js_emit_text(compiler, JSOP_CONST, line, node->name);
    break;
  case NODE_REGEXP:
    js_emit_regexp(compiler, line, node->regexp);
    break;
  case NODE_CALL:
    generate_call(compiler, node);
    break;
  case NODE_MEMBER:
  case NODE_INDEX:
    load_target(compiler, node);
    break;
  case NODE_NEW:
    generate_arguments(compiler, node->right, node->count, line);
    generate_expression(compiler, node->left);
    construct(compiler, line, node->count);
    break;
  case NODE_POSTFIX:
    // The duplicate made before adding keeps the old value as the result, unlike the prefix form,
    // which duplicates after adding.
    load_target(compiler, node->left);
    js_emit(compiler, JSOP_DUP, line);
    js_emit(compiler, JSOP_CONST_I1, line);
    js_emit(compiler, node->op == TOK_INCREMENT ? JSOP_ADD : JSOP_SUB, line);
    store_target(compiler, node->left);
    break;
  case NODE_PREFIX:
    generate_prefix(compiler, node);
    break;
  case NODE_ARRAY:
    generate_array(compiler, node);
    break;
  case NODE_OBJECT:
    generate_object(compiler, node);
    break;
  default:
    /* Only expression kinds reach here; anything else pushes undefined so
     * that the operand stack stays balanced. */
    js_emit(compiler, JSOP_CONST_UNDEFINED, line);
    break;
  }
}

static void generate_expression(JsCompiler *compiler, JsNode *node)
{
  // The counter is kept for the whole recursion and decremented on the way out, so it measures the
  // current nesting, not the total number of nodes.
  if (++compiler->generate_depth > GENERATE_DEPTH_LIMIT)
    js_compile_error(compiler, node->line, "expression too complex");
  generate_expression_node(compiler, node);
  compiler->generate_depth--;
}

/* ---- statements ---- */

static void generate_var(JsCompiler *compiler, JsNode *node)
{
  for (JsNode *declarator = node->right; declarator; declarator = declarator->next) {
    // With op nonzero the declarations are global and addressed by name; otherwise each name gets
    // a local slot even when it has no initializer.
    int32_t slot = 0;
    if (!node->op)
      slot = js_declare_local(compiler, declarator->name, declarator->line);
    // A declarator without an initializer emits no code at all.
    if (!declarator->left)
      continue;
    generate_expression(compiler, declarator->left);
    if (node->op)
      js_emit_text(compiler, JSOP_STORE_GLOBAL, declarator->line, declarator->name);
    else
      js_emit_integer(compiler, JSOP_STORE_LOCAL, declarator->line, slot);
  }
}

static bool is_loop(const JsNode *node)
{
  return node->kind == NODE_WHILE || node->kind == NODE_DO || node->kind == NODE_FOR ||
         node->kind == NODE_FOR_IN;
}

/* A loop's control entry carries the name of the label that stands directly
 * before the loop, so that a labeled continue continues that loop. */
static void generate_loop(JsCompiler *compiler, JsNode *node, const char *label_name)
{
  // In every loop the continue label is where the next iteration's test or update starts, and the
  // break label follows the whole loop.
  int32_t line = node->line;
  switch (node->kind) {
  case NODE_WHILE: {
    JsInstr *top = new_label(compiler);
    JsInstr *end = new_label(compiler);
    // The condition is tested before each pass, including the first, and continue returns to this
    // test.
    place(compiler, top, line);
    branch_unless(compiler, node->left, end);
    push_control(compiler, end, top, label_name, 0);
    generate_statement(compiler, node->right);
    pop_control(compiler);
    jump(compiler, JSOP_JMP, line, top);
    place(compiler, end, line);
    break;
  }
  case NODE_DO: {
    JsInstr *top = new_label(compiler);
    // The body runs before the first test, so continue goes to next, which is placed just before
    // the condition, not to top.
    JsInstr *next = new_label(compiler);
    JsInstr *end = new_label(compiler);
    place(compiler, top, line);
    push_control(compiler, end, next, label_name, 0);
    generate_statement(compiler, node->right);
    pop_control(compiler);
    place(compiler, next, line);
    generate_expression(compiler, node->left);
    bool boolean = compiler->boolean_branches && node->left->hint == HINT_BOOLEAN;
    jump(compiler, boolean ? JSOP_IFTRUE_B : JSOP_IFTRUE, node->left->line, top);
    place(compiler, end, line);
    break;
  }
  case NODE_FOR: {
    // Declarations in the initializer get their own scope, closed after the loop; they are
    // generated through a zeroed NODE_VAR whose op is 0, so they become locals.
    bool scoped = node->fourth != nullptr;
    if (scoped) {
      js_open_scope(compiler);
      JsNode var = {};
      var.kind = NODE_VAR;
      var.right = node->fourth;
      generate_var(compiler, &var);
    } else if (node->left) {
      // A plain initializer expression runs once and its value is discarded.
      generate_expression(compiler, node->left);
      js_emit(compiler, JSOP_POP, node->left->line);
    }
    JsInstr *top = new_label(compiler);
    JsInstr *end = new_label(compiler);
    JsInstr *next = new_label(compiler);
    place(compiler, top, line);
    if (node->third) {
      branch_unless(compiler, node->third, end);
    } else {
      // A missing condition is emitted as a constant true tested by a conditional branch, so the
      // loop only ends through break, return or throw.
      js_emit(compiler, JSOP_CONST_TRUE, line);
      jump(compiler, compiler->boolean_branches ? JSOP_IFFALSE_B : JSOP_IFFALSE, line, end);
    }
    push_control(compiler, end, next, label_name, 0);
    generate_statement(compiler, node->right);
    pop_control(compiler);
    place(compiler, next, line);
    // The update runs at next, so continue also runs it, and its value is discarded.
    if (node->fifth) {
      generate_expression(compiler, node->fifth);
      js_emit(compiler, JSOP_POP, node->fifth->line);
    }
    jump(compiler, JSOP_JMP, line, top);
    place(compiler, end, line);
    if (scoped)
      js_close_scope(compiler);
    break;
  }
  case NODE_FOR_IN: {
    JsNode *declarator = node->fourth;
    int32_t slot = 0;
    // A declared loop variable gets a scoped local slot; its initializer, if any, is stored once
    // before the walk begins.
    if (declarator) {
      js_open_scope(compiler);
      slot = js_declare_local(compiler, declarator->name, declarator->line);
      if (declarator->left) {
        generate_expression(compiler, declarator->left);
        js_emit_integer(compiler, JSOP_STORE_LOCAL, declarator->line, slot);
      }
    }
    JsInstr *top = new_label(compiler);
    JsInstr *exhausted = new_label(compiler);
    JsInstr *done = new_label(compiler);
    JsInstr *next = new_label(compiler);
    generate_expression(compiler, node->third);
    // Builds [collection, 0, collection, 0]: the lower pair is kept across the loop, and the upper
    // pair is what NTH takes at top.
    js_emit(compiler, JSOP_DUP, line);
    js_emit(compiler, JSOP_CONST_I0, line);
    js_emit(compiler, JSOP_SWAP, line);
    js_emit(compiler, JSOP_CONST_I0, line);
    place(compiler, top, line);
    // The branch consumes the test result and leaves one value above the kept pair; on a hit that
    // value is stored into the loop variable, and on exhaustion it is popped at exhausted.
    js_emit(compiler, JSOP_NTH, line);
    jump(compiler, JSOP_IFFALSE_B, line, exhausted);
    if (declarator)
      js_emit_integer(compiler, JSOP_STORE_LOCAL, line, slot);
    else
      store_target(compiler, node->left);
    /* The collection and the position stay on the operand stack. */
    push_control(compiler, done, next, label_name, 2);
    generate_statement(compiler, node->right);
    pop_control(compiler);
    place(compiler, next, line);
    // Advances the position by one; the dup, roll and swap steps then rebuild the four-value
    // layout of collection and position pairs that top saw on the first pass.
    js_emit(compiler, JSOP_CONST_I1, line);
    js_emit(compiler, JSOP_ADD, line);
    js_emit(compiler, JSOP_DUP, line);
    js_emit_integer(compiler, JSOP_ROLL, line, -3);
    js_emit(compiler, JSOP_DUP, line);
    js_emit_integer(compiler, JSOP_ROLL, line, 4);
    js_emit(compiler, JSOP_SWAP, line);
    jump(compiler, JSOP_JMP, line, top);
    place(compiler, exhausted, line);
    js_emit(compiler, JSOP_POP, line);
    // A break lands here with only the collection and position left, and both paths drop that
    // pair.
    place(compiler, done, line);
    js_emit_integer(compiler, JSOP_POP_N, line, 2);
    if (declarator)
      js_close_scope(compiler);
    break;
  }
  default:
    break;
  }
}

static void generate_jump_statement(JsCompiler *compiler, JsNode *node)
{
  bool is_break = node->kind == NODE_BREAK;
  JsControl *target = compiler->control;
  // A labeled jump looks for the entry carrying that label name; an unlabeled break takes the
  // nearest entry with a break label, and an unlabeled continue the nearest with a continue label.
  for (; target; target = target->outer) {
    if (node->name) {
      if (target->label_name && strcmp(target->label_name, node->name) == 0)
        break;
    } else if (is_break ? target->break_label != nullptr : target->continue_label != nullptr) {
      break;
    }
  }
  if (!target || !(is_break ? target->break_label : target->continue_label))
    js_compile_error(compiler, compiler->line, is_break ? "invalid break" : "invalid continue");
  int32_t withs = 0, tries = 0, held = 0;
  // With and try counts include the target's own entry, since a with or try started directly
  // inside a loop's body is counted on the loop's entry and must also be unwound.
  for (JsControl *control = compiler->control;; control = control->outer) {
    withs += control->with_count;
    tries += control->try_count;
    if (control == target)
      break;
    /* Values of the constructs left behind; the target's own values are
     * handled at its break and continue labels. */
    held += control->held_values;
    if (control->in_finally)
      js_compile_error(compiler, node->line, "break and continue can't leave a finally statement");
  }
  // Unwinding order is with objects, then try handlers, then held operand values, and only then
  // the jump.
  emit_count(compiler, JSOP_WITH_POP, node->line, withs);
  emit_count(compiler, JSOP_TRY_POP, node->line, tries);
  if (held > 0)
    emit_pops(compiler, node->line, held);
  jump(compiler, JSOP_JMP, node->line, is_break ? target->break_label : target->continue_label);
}

static void generate_return(JsCompiler *compiler, JsNode *node)
{
  int32_t tries = 0;
  // A return leaves every construct of the function, so the handlers of all enclosing entries are
  // popped; with counts are not counted here.
  for (JsControl *control = compiler->control; control; control = control->outer)
    tries += control->try_count;
  emit_count(compiler, JSOP_TRY_POP, node->line, tries);
  // A return without an expression returns undefined.
  if (node->left)
    generate_expression(compiler, node->left);
  else
    js_emit(compiler, JSOP_CONST_UNDEFINED, node->line);
  js_emit(compiler, JSOP_RETURN, node->line);
}

static void generate_switch(JsCompiler *compiler, JsNode *node)
{
  int32_t count = 0;
  for (JsNode *clause = node->right; clause; clause = clause->next)
    count++;
  JsInstr *end = new_label(compiler);
  // The discriminant stays on the stack for every test, held as 1 value by the entry, and is
  // popped once at end; break jumps there, while continue skips this entry because its continue
  // label is null.
  generate_expression(compiler, node->left);
  push_control(compiler, end, nullptr, nullptr, 1);
  // One spare entry beyond the clause count is allocated in each array.
  JsNode **clauses = (JsNode **)js_function_alloc(compiler, (uint32_t)(count + 1) * sizeof(JsNode *));
  JsInstr **tests = (JsInstr **)js_function_alloc(compiler, (uint32_t)(count + 1) * sizeof(JsInstr *));
  JsInstr **bodies = (JsInstr **)js_function_alloc(compiler, (uint32_t)(count + 1) * sizeof(JsInstr *));
  JsInstr *default_label = nullptr;
  int32_t i = 0;
  for (JsNode *clause = node->right; clause; clause = clause->next, i++) {
    clauses[i] = clause;
    bool is_default = clause->left == nullptr;
    // Clause 0 is reached by falling in from the discriminant, so its test and body need no label,
    // except a default at 0, whose test label is where the last failing test jumps.
    if (i > 0 || is_default)
      tests[i] = new_label(compiler);
    if (i > 0)
      bodies[i] = new_label(compiler);
    if (is_default)
      default_label = tests[i];
  }
  for (i = 0; i < count; i++) {
    JsNode *clause = clauses[i];
    bool is_default = clause->left == nullptr;
    JsInstr *failure;
    if (i + 1 < count) {
      int32_t next = i + 1;
      // A failing test skips a default that is not the last clause, so default is tried only after
      // every case. Example: case 1, default, case 2 — case 1 fails to case 2's test, and case 2
      // fails to the default.
      if (clauses[next]->left == nullptr && next + 1 < count)
        next++;
      failure = tests[next];
    } else {
      // The last test fails to the default when there is one elsewhere; a failing default, or no
      // default at all, ends the switch.
      failure = default_label && !is_default ? default_label : end;
    }
    // Each body ends by jumping into the next clause's body, which gives fall-through; the last
    // body jumps to end.
    JsInstr *fall_through = i + 1 < count ? bodies[i + 1] : end;
    if (!is_default) {
      if (i > 0)
        place(compiler, tests[i], clause->line);
      // The discriminant is duplicated before each strict comparison so it survives for the next
      // test.
      js_emit(compiler, JSOP_DUP, clause->line);
      generate_expression(compiler, clause->left);
      js_emit(compiler, JSOP_CMP_SEQ, clause->line);
      jump(compiler, JSOP_IFFALSE_B, clause->line, failure);
    } else {
      // A leading default first jumps to the first case test; when it is the only clause, failure
      // is end and its body just runs.
      if (i == 0 && failure != end)
        jump(compiler, JSOP_JMP, clause->line, failure);
      place(compiler, tests[i], clause->line);
    }
    if (i > 0)
      place(compiler, bodies[i], clause->line);
    generate_statements(compiler, clause->right);
    jump(compiler, JSOP_JMP, clause->extra_line, fall_through);
  }
  pop_control(compiler);
  place(compiler, end, node->extra_line);
  js_emit(compiler, JSOP_POP, node->extra_line);
}

static void generate_try(JsCompiler *compiler, JsNode *node)
{
  int32_t line = node->line;
  JsInstr *finally_label = new_label(compiler);
  JsInstr *handler = new_label(compiler);
  JsInstr *clause_failure = new_label(compiler);
  JsInstr *after_clauses = new_label(compiler);
  JsInstr *handled = new_label(compiler);

  // Layout reaching finally_label: [false] after a normal try body, or [exception, true] when an
  // exception is still pending; the code after the finally block throws only in the second case.
  jump(compiler, JSOP_TRY_PUSH, line, handler);
  JsControl *owner = compiler->control;
  // The handler is counted on the enclosing entry while the body is generated, so break, continue
  // and return inside it pop the handler first.
  owner->try_count++;
  generate_statement(compiler, node->right);
  owner->try_count--;
  js_emit_integer(compiler, JSOP_TRY_POP, node->extra_line, 1);
  js_emit(compiler, JSOP_CONST_FASLE, node->extra_line);
  jump(compiler, JSOP_JMP, node->extra_line, finally_label);

  // The handler starts with the raised exception on the stack, as the swaps below rely on.
  place(compiler, handler, node->extra_line);
  if (node->third) {
    int32_t catch_line = node->third->line;
    /* [handled flag, exception] stay on the operand stack during the clauses */
    js_emit(compiler, JSOP_CONST_FASLE, catch_line);
    js_emit(compiler, JSOP_SWAP, catch_line);
    // A second handler covers the clauses, so an exception raised in a catch body or condition
    // reaches clause_failure.
    jump(compiler, JSOP_TRY_PUSH, catch_line, clause_failure);
    owner->try_count++;
    push_control(compiler, nullptr, nullptr, nullptr, 2);
    JsInstr *test = new_label(compiler);
    for (JsNode *clause = node->third; clause; clause = clause->next) {
      JsInstr *next_test = clause->next ? new_label(compiler) : after_clauses;
      JsInstr *body = new_label(compiler);
      place(compiler, test, clause->line);
      js_open_scope(compiler);
      // Each clause binds its name to a fresh local in its own scope, holding a copy of the
      // exception.
      int32_t slot = js_declare_local(compiler, clause->name, clause->line);
      js_emit(compiler, JSOP_DUP, clause->line);
      js_emit_integer(compiler, JSOP_STORE_LOCAL, clause->line, slot);
      if (clause->left) {
        /* An exception raised by the condition counts as no match. */
        JsInstr *raised = new_label(compiler);
        jump(compiler, JSOP_TRY_PUSH, clause->line, raised);
        compiler->control->try_count++;
        // The condition's handler is counted on the clauses' entry, which is innermost here.
        generate_expression(compiler, clause->left);
        compiler->control->try_count--;
        js_emit_integer(compiler, JSOP_TRY_POP, clause->line, 1);
        bool boolean = compiler->boolean_branches && clause->left->hint == HINT_BOOLEAN;
        jump(compiler, boolean ? JSOP_IFFALSE_B : JSOP_IFFALSE, clause->line, next_test);
        jump(compiler, JSOP_JMP, clause->line, body);
        place(compiler, raised, clause->line);
        // Drops the value left when the condition raised, then tries the next clause.
        js_emit(compiler, JSOP_POP, clause->line);
        jump(compiler, JSOP_JMP, clause->line, next_test);
      }
      place(compiler, body, clause->line);
      // Rewrites [flag, exception] to [true, exception]: swap, pop the old flag, push true, swap
      // back.
      js_emit(compiler, JSOP_SWAP, clause->line);
      js_emit(compiler, JSOP_POP, clause->line);
      js_emit(compiler, JSOP_CONST_TRUE, clause->line);
      js_emit(compiler, JSOP_SWAP, clause->line);
      generate_statement(compiler, clause->right);
      js_close_scope(compiler);
      jump(compiler, JSOP_JMP, clause->line, after_clauses);
      test = next_test;
    }
    pop_control(compiler);
    owner->try_count--;
    int32_t end_line = node->third->extra_line;
    place(compiler, after_clauses, end_line);
    // Pops the clause handler and tests the flag: unhandled exceptions go to finally as
    // [exception, true] to be thrown again, handled ones become [false].
    js_emit_integer(compiler, JSOP_TRY_POP, end_line, 1);
    js_emit(compiler, JSOP_SWAP, end_line);
    jump(compiler, JSOP_IFTRUE_B, end_line, handled);
    js_emit(compiler, JSOP_CONST_TRUE, end_line);
    jump(compiler, JSOP_JMP, end_line, finally_label);
    place(compiler, handled, end_line);
    js_emit(compiler, JSOP_POP, end_line);
    js_emit(compiler, JSOP_CONST_FASLE, end_line);
    jump(compiler, JSOP_JMP, end_line, finally_label);
    place(compiler, clause_failure, end_line);
    // A failure inside the clauses arrives with the new exception on top of [flag, exception];
    // dropping the two below leaves the new exception, which then falls into the const true below.
    js_emit_integer(compiler, JSOP_APOP, end_line, 2);
  }
  // Only the handler paths fall in here; the normal path has already jumped to finally_label.
  js_emit(compiler, JSOP_CONST_TRUE, node->count);
  place(compiler, finally_label, node->count);
  if (node->fifth) {
    // The marker entry makes break or continue out of the finally block a compile error; it has no
    // labels, so jumps leaving it go on to outer entries.
    JsControl *marker = push_control(compiler, nullptr, nullptr, nullptr, 0);
    marker->in_finally = 1;
    generate_statement(compiler, node->fifth);
    pop_control(compiler);
  }
  JsInstr *no_exception = new_label(compiler);
  // The flag left below the finally block decides whether the pending exception beneath it is
  // thrown again.
  jump(compiler, JSOP_IFFALSE_B, node->count, no_exception);
  js_emit(compiler, JSOP_THROW, node->count);
  place(compiler, no_exception, node->count);
}

static void generate_labeled(JsCompiler *compiler, JsNode *node)
{
  JsInstr *start = new_label(compiler);
  JsInstr *end = new_label(compiler);
  // A labeled loop hands its label name to generate_loop, so break and continue with that label
  // find the loop's own labels; any other statement gets its own entry, with break jumping to end.
  bool loop = is_loop(node->right);
  if (!loop)
    push_control(compiler, end, start, node->name, 0);
  place(compiler, start, node->line);
  if (loop)
    generate_loop(compiler, node->right, node->name);
  else
    generate_statement(compiler, node->right);
  if (!loop)
    pop_control(compiler);
  place(compiler, end, node->line);
}

static void generate_statement(JsCompiler *compiler, JsNode *node)
{
  int32_t line = node->line;
  switch (node->kind) {
  case NODE_EXPRESSION:
    generate_expression(compiler, node->left);
    // An expression statement discards its value.
    js_emit(compiler, JSOP_POP, line);
    break;
  case NODE_BLOCK:
    js_open_scope(compiler);
    generate_statements(compiler, node->right);
    js_close_scope(compiler);
    break;
  case NODE_VAR:
    generate_var(compiler, node);
    break;
  case NODE_NESTED_FUNCTION:
    // Stack layout is value then object: the global named by node->left->name is stored as
    // property name2 of the global named by node->name.
    js_emit_text(compiler, JSOP_LOAD_GLOBAL, line, node->left->name);
    js_emit_text(compiler, JSOP_LOAD_GLOBAL, line, node->name);
    js_emit_text(compiler, JSOP_STORE_PROPERTY, line, node->left->name2);
    break;
  case NODE_IF: {
    JsInstr *otherwise = new_label(compiler);
    JsInstr *end = new_label(compiler);
    branch_unless(compiler, node->left, otherwise);
    generate_statement(compiler, node->right);
    jump(compiler, JSOP_JMP, line, end);
    place(compiler, otherwise, line);
    if (node->third)
      generate_statement(compiler, node->third);
    place(compiler, end, line);
    break;
  }
  case NODE_WHILE:
  case NODE_DO:
  case NODE_FOR:
  case NODE_FOR_IN:
    generate_loop(compiler, node, nullptr);
    break;
  case NODE_LABELED:
    generate_labeled(compiler, node);
    break;
  case NODE_WITH:
    generate_expression(compiler, node->left);
    js_emit(compiler, JSOP_WITH_PUSH, line);
    // Counted on the innermost entry so that break, continue and jumps out of the with pop its
    // object.
    compiler->control->with_count++;
    generate_statement(compiler, node->right);
    compiler->control->with_count--;
    js_emit_integer(compiler, JSOP_WITH_POP, line, 1);
    break;
  case NODE_THROW:
    generate_expression(compiler, node->left);
    js_emit(compiler, JSOP_THROW, line);
    break;
  case NODE_RETURN:
    generate_return(compiler, node);
    break;
  case NODE_BREAK:
  case NODE_CONTINUE:
    generate_jump_statement(compiler, node);
    break;
  case NODE_SWITCH:
    generate_switch(compiler, node);
    break;
  case NODE_TRY:
    generate_try(compiler, node);
    break;
  default:
    break;
  }
}

static void generate_statements(JsCompiler *compiler, JsNode *list)
{
  for (JsNode *statement = list; statement; statement = statement->next)
    generate_statement(compiler, statement);
}

/* ---- functions and the main program ---- */

/* Emits `locals` after the prologue; its count is settled at the end. */
static JsInstr *begin_locals(JsCompiler *compiler, int32_t line, int32_t slots)
{
  // locals_used is reset for each function and grows as slots are handed out.
  compiler->locals_used = 0;
  // The returned element is patched later by finish_locals with the final count.
  return js_emit_integer(compiler, JSOP_LOCALS, line, slots);
}

/* The counted need covers every slot the generator hands out; the larger of
 * the two is kept all the same, so no store can reach past the frame. */
static void finish_locals(JsCompiler *compiler, JsInstr *before, JsInstr *locals)
{
  // Keeps the larger of the precomputed estimate and the slots actually handed out.
  int32_t slots = locals->operand.integer > compiler->locals_used ? locals->operand.integer
                                                                   : compiler->locals_used;
  if (slots > JS_SHORT_OPERAND_MAX)
    js_compile_error(compiler, locals->line, "too many local variables");
  locals->operand.integer = slots;
  locals->stack_effect = slots;
  // A function needing no locals loses the instruction; it is unlinked as the element after
  // `before`, which relies on locals having been emitted right after it.
  if (slots == 0)
    js_unlink_after(compiler, before);
}

static void emit_arguments_object(JsCompiler *compiler, const char *function_name, int32_t line)
{
  int32_t slot = js_declare_local(compiler, "arguments", line);
  JsInstr *loop = new_label(compiler);
  JsInstr *end = new_label(compiler);
  // Same shape as construct with a zero count: an Object is made and stored into the new arguments
  // local.
  js_emit(compiler, JSOP_CONST_I0, line);
  js_emit_text(compiler, JSOP_LOAD_GLOBAL, line, "Object");
  js_emit(compiler, JSOP_NEW, line);
  js_emit(compiler, JSOP_SWAP, line);
  js_emit_integer(compiler, JSOP_APOP, line, 2);
  js_emit_integer(compiler, JSOP_STORE_LOCAL, line, slot);
  // A loop index starts at 0 and is compared with argument slot 1, which the prologue also loads
  // as the argument count.
  js_emit(compiler, JSOP_CONST_I0, line);
  place(compiler, loop, line);
  js_emit(compiler, JSOP_DUP, line);
  js_emit_integer(compiler, JSOP_LOAD_ARG, line, 1);
  js_emit(compiler, JSOP_CMP_GE, line);
  jump(compiler, JSOP_IFTRUE_B, line, end);
  // Trace: [i] becomes [i, i, argument] via add_2_i and load_nth_arg, then [i, argument, obj, i]
  // through the swaps and load, and store_array leaves [i] before add_1_i advances it.
  js_emit(compiler, JSOP_DUP, line);
  js_emit(compiler, JSOP_DUP, line);
  // Parameters live in argument slots from 2, so the index is shifted by add_2_i before
  // load_nth_arg.
  js_emit(compiler, JSOP_ADD_2_I, line);
  js_emit(compiler, JSOP_LOAD_NTH_ARG, line);
  js_emit(compiler, JSOP_SWAP, line);
  js_emit_integer(compiler, JSOP_LOAD_LOCAL, line, slot);
  js_emit(compiler, JSOP_SWAP, line);
  js_emit(compiler, JSOP_STORE_ARRAY, line);
  js_emit(compiler, JSOP_ADD_1_I, line);
  jump(compiler, JSOP_JMP, line, loop);
  place(compiler, end, line);
  // At the end the index equals the argument count and becomes the object's length; callee is set
  // to the global named after the function.
  js_emit_integer(compiler, JSOP_LOAD_LOCAL, line, slot);
  js_emit_text(compiler, JSOP_STORE_PROPERTY, line, "length");
  js_emit_text(compiler, JSOP_LOAD_GLOBAL, line, function_name);
  js_emit_integer(compiler, JSOP_LOAD_LOCAL, line, slot);
  js_emit_text(compiler, JSOP_STORE_PROPERTY, line, "callee");
}

static void generate_function(JsCompiler *compiler, JsNode *function)
{
  int32_t line = function->line;
  /* Byte operands: min_args carries 2 + the parameter count. */
  if (function->count + 2 > JS_BYTE_OPERAND_MAX)
    js_compile_error(compiler, line, "too many formal parameters");
  js_open_scope(compiler);
  int32_t slot = 2;
  for (JsNode *parameter = function->third; parameter; parameter = parameter->next)
    js_declare(compiler, parameter->name, SCOPE_ARGUMENT, slot++, parameter->line);
  js_emit_function_start(compiler, function->name, line);
  // The prologue pushes argument slot 1 adjusted by add_2_i, then min_args with 2 plus the
  // declared parameter count.
  js_emit_integer(compiler, JSOP_LOAD_ARG, line, 1);
  js_emit(compiler, JSOP_ADD_2_I, line);
  JsInstr *prologue_end = js_emit_integer(compiler, JSOP_MIN_ARGS, line, 2 + function->count);
  // One extra slot is reserved when op asks for the arguments object.
  int32_t slots = js_locals_needed(function->right) + (function->op ? 1 : 0);
  JsInstr *locals = begin_locals(compiler, line, slots);
  if (function->op)
    emit_arguments_object(compiler, function->name, line);
  generate_statements(compiler, function->right);
  int32_t end_line = line;
  // The implicit return is attributed to the line of the last statement, or the function's line
  // when the body is empty.
  for (JsNode *statement = function->right; statement; statement = statement->next)
    end_line = statement->line;
  // Falling off the end of the body returns undefined.
  js_emit(compiler, JSOP_CONST_UNDEFINED, end_line);
  js_emit(compiler, JSOP_RETURN, end_line);
  // Settled before the scope closes, with the min_args element as the anchor for unlinking an
  // unused locals instruction.
  finish_locals(compiler, prologue_end, locals);
  js_close_scope(compiler);
}

static void generate_main(JsCompiler *compiler, JsNode *statements);

void js_generate_program(JsCompiler *compiler)
{
  // Each js_write_function call writes what the list holds from the previous generation; the final
  // call, with false, writes the last function generated.
  for (JsNode *function = compiler->functions; function; function = function->next) {
    js_write_function(compiler, true);
    generate_function(compiler, function);
  }
  JsNode *statements = compiler->statements;
  // The main program is only generated when there are top-level statements.
  if (statements) {
    js_write_function(compiler, true);
    generate_main(compiler, statements);
  }
  js_write_function(compiler, false);
}

static void generate_main(JsCompiler *compiler, JsNode *statements)
{
  JsInstr *start = js_emit_function_start(compiler, ".main", statements->line);
  JsInstr *locals = begin_locals(compiler, statements->line, js_locals_needed(statements));
  generate_statements(compiler, statements);
  // When the program ends in an expression statement, its trailing pop is removed so that value
  // stays as the program's result; otherwise undefined is pushed.
  if (compiler->list.last->opcode == JSOP_POP)
    js_remove_last(compiler);
  else
    js_emit(compiler, JSOP_CONST_UNDEFINED, compiler->list.last->line);
  // The function-start element is the anchor, since locals was emitted directly after it.
  finish_locals(compiler, start, locals);
}
