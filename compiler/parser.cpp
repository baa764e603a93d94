/*
 * Builds syntax trees from the token stream with recursive descent, allocating each node through
 * js_compiler_alloc. The single lookahead token sits in compiler->lookahead: peek fetches it
 * lazily, and consume clears it and records its line in compiler->line, which the line-break rules
 * for statement ends, postfix operators, labels and return compare against. Expressions descend
 * from assignment through conditional, the binary precedence table, prefix, postfix and member
 * forms down to primaries. Function definitions are appended to compiler->functions as they
 * finish, and top-level statements to compiler->statements by js_parse_program. Syntax errors do
 * not return, and enter/leave bound the recursion depth.
 */
#include "compiler/parser.h"

#include <stdio.h>
#include <string.h>

#include "compiler/compiler.h"
#include "compiler/lexer.h"

/* ---- tokens ---- */

static JsToken *peek(JsCompiler *compiler)
{
  // At most one token is held. Because the lexer reuses a ring of JS_TOKEN_RING records, the
  // returned pointer stays valid only until that many further tokens are read.
  if (!compiler->lookahead)
    compiler->lookahead = js_lex_next(compiler);
  return compiler->lookahead;
}

static int32_t peek_kind(JsCompiler *compiler) { return peek(compiler)->kind; }

static JsToken *consume(JsCompiler *compiler)
{
  JsToken *token = peek(compiler);
  // compiler->line becomes the line of the last consumed token, not of the next one;
  // statement_end, parse_postfix, parse_jump and parse_return compare the next token's line
  // against it to detect line breaks.
  compiler->lookahead = nullptr;
  compiler->line = token->line;
  // Every consumed name token "arguments" is counted, including parameters and function names;
  // parse_function compares the count before and after a function to set its flag.
  if (token->kind == TOK_NAME && strcmp(token->value.text, "arguments") == 0)
    compiler->arguments_seen++;
  return token;
}

static bool accept(JsCompiler *compiler, int32_t kind)
{
  // Returns false without consuming, so callers can test several alternatives in turn.
  if (peek_kind(compiler) != kind)
    return false;
  consume(compiler);
  return true;
}

[[noreturn]] static void syntax_error_at(JsCompiler *compiler, int32_t line, const char *message)
{
  js_compile_error(compiler, line, "syntax error: %s", message);
}

// Reports at the line of the last consumed token; syntax_error_at is used where the offending
// token is still only peeked and sits on a later line.
[[noreturn]] static void syntax_error(JsCompiler *compiler, const char *message)
{
  syntax_error_at(compiler, compiler->line, message);
}

static void expect(JsCompiler *compiler, int32_t kind, const char *message)
{
  if (!accept(compiler, kind))
    syntax_error(compiler, message);
}

/* Nesting bound: every recursive path of the grammar passes through a
 * statement, an assignment expression, a prefix operator or "new". */
static void enter(JsCompiler *compiler)
{
  // Every enter is paired with a leave on normal return; the error path skips leave because syntax
  // errors do not return.
  if (++compiler->parse_depth > JS_PARSE_DEPTH_LIMIT)
    syntax_error(compiler, "nesting too deep");
}

static void leave(JsCompiler *compiler) { compiler->parse_depth--; }

static JsNode *new_node(JsCompiler *compiler, int32_t kind, int32_t line)
{
  JsNode *node = (JsNode *)js_compiler_alloc(compiler, sizeof(JsNode));
  node->kind = kind;
  node->line = line;
  return node;
}

static JsNode *new_binary(JsCompiler *compiler, int32_t kind, int32_t op, JsNode *left,
                          JsNode *right, int32_t line)
{
  JsNode *node = new_node(compiler, kind, line);
  node->op = op;
  node->left = left;
  node->right = right;
  return node;
}

/* A list with its tail, appended in source order. */
struct NodeList {
  JsNode *head;
  JsNode *tail;
  int32_t count;
};

static void list_append(NodeList *list, JsNode *node)
{
  // Appending through the tail keeps source order in constant time per node.
  if (list->tail)
    list->tail->next = node;
  else
    list->head = node;
  list->tail = node;
  list->count++;
}

static bool is_name(JsCompiler *compiler) { return peek_kind(compiler) == TOK_NAME; }

static JsNode *parse_expression(JsCompiler *compiler);
static JsNode *parse_assignment(JsCompiler *compiler);
static JsNode *parse_unary(JsCompiler *compiler);
static JsNode *parse_statement(JsCompiler *compiler);
static JsNode *parse_function(JsCompiler *compiler);

static JsNode *require(JsNode *node, JsCompiler *compiler, const char *message)
{
  // Parse functions return nullptr without consuming when the next token cannot start their
  // construct; require turns that into a syntax error where a construct is mandatory.
  if (!node)
    syntax_error(compiler, message);
  return node;
}

/* ---- statement end ---- */

static void statement_end(JsCompiler *compiler)
{
  JsToken *next = peek(compiler);
  // Semicolon insertion: without ";", the statement may end only at "}", at the end of input, or
  // when the next token is on a later line. So "a = 1 b = 2" on one line fails, while the same on
  // two lines is accepted and counted in line_break_ends.
  if (next->kind == ';') {
    consume(compiler);
    return;
  }
  if (next->kind != '}' && next->kind != TOK_END && next->line == compiler->line)
    js_compile_error(compiler, compiler->line, "missing ;");
  if (compiler->warn_semicolon)
    js_compile_warning(compiler, compiler->line, "missing ;");
  compiler->line_break_ends++;
}

/* ---- expressions ---- */

/* Arguments in reversed order, so the generator pushes the last one first. */
static JsNode *parse_arguments(JsCompiler *compiler, int32_t *count)
{
  JsNode *reversed = nullptr;
  *count = 0;
  // "f()" yields nullptr with count 0. A trailing comma, as in "f(a,)", reaches parse_assignment
  // on ")" and fails with "invalid expression".
  if (accept(compiler, ')'))
    return nullptr;
  for (;;) {
    JsNode *argument = require(parse_assignment(compiler), compiler, "invalid expression");
    // Prepending reverses the order: "f(a, b, c)" yields c, b, a with count 3.
    argument->next = reversed;
    reversed = argument;
    (*count)++;
    if (accept(compiler, ')'))
      return reversed;
    if (!accept(compiler, ','))
      syntax_error(compiler, "missing ) after argument list");
  }
}

static JsNode *parse_array_literal(JsCompiler *compiler, int32_t line)
{
  JsNode *node = new_node(compiler, NODE_ARRAY, line);
  node->hint = HINT_ARRAY;
  // Holes are produced from these flags. "[1,,2]" yields three elements with an empty one in the
  // middle; "[1,]" yields 1 and a trailing empty element (count 2); "[,]" yields two empty
  // elements; "[]" adds nothing.
  bool after_separator = true;  /* just after "[" or a "," */
  bool last_was_comma = false;
  for (;;) {
    int32_t kind = peek_kind(compiler);
    JsNode *element = nullptr;
    if (kind == ']') {
      consume(compiler);
      if (last_was_comma && node->count > 0)
        element = new_node(compiler, NODE_EMPTY, compiler->line);
    } else if (kind == ',') {
      consume(compiler);
      if (after_separator)
        element = new_node(compiler, NODE_EMPTY, compiler->line);
      after_separator = true;
      last_was_comma = true;
    } else {
      element = require(parse_assignment(compiler), compiler, "invalid expression");
      // An element must be followed by "," or "]"; the error names the line of that next token.
      JsToken *after = peek(compiler);
      if (after->kind != ',' && after->kind != ']')
        syntax_error_at(compiler, after->line, "missing ] after element list");
      after_separator = false;
      last_was_comma = false;
    }
    if (element) {
      // Elements are prepended, so node->right lists them last first, like call arguments.
      element->next = node->right;
      node->right = element;
      node->count++;
    }
    if (kind == ']')
      return node;
  }
}

static JsNode *parse_object_literal(JsCompiler *compiler, int32_t line)
{
  JsNode *node = new_node(compiler, NODE_OBJECT, line);
  node->hint = HINT_OBJECT;
  if (accept(compiler, '}'))
    return node;
  for (;;) {
    JsToken *key = peek(compiler);
    // Floats and keywords are rejected as keys; keywords are their own token kinds, so "{if: 1}"
    // is an error.
    if (key->kind != TOK_INTEGER && key->kind != TOK_STRING && key->kind != TOK_NAME)
      syntax_error_at(compiler, key->line, "invalid property id");
    consume(compiler);
    JsNode *property = new_node(compiler, NODE_EMPTY, key->line);
    // Each property is a NODE_EMPTY node whose op holds the key's token kind, with the key in
    // integer or name and the value in left; properties are prepended like array elements.
    property->op = key->kind;
    if (key->kind == TOK_INTEGER)
      property->integer = key->value.integer;
    else
      property->name = key->value.text;
    expect(compiler, ':', "missing : after property id");
    property->left = require(parse_assignment(compiler), compiler, "invalid expression");
    property->next = node->right;
    node->right = property;
    node->count++;
    if (accept(compiler, ',')) {
      // A trailing comma before "}" is accepted, as in "{a: 1,}".
      if (accept(compiler, '}'))
        return node;
      continue;
    }
    if (accept(compiler, '}'))
      return node;
    syntax_error(compiler, "missing } after property list");
  }
}

static JsNode *parse_primary(JsCompiler *compiler)
{
  JsToken *token = peek(compiler);
  int32_t line = token->line;
  JsNode *node;
  switch (token->kind) {
  case '(':
    consume(compiler);
    node = require(parse_expression(compiler), compiler, "invalid expression");
    expect(compiler, ')', "invalid expression");
    return node;
  // The lexer returned "/" as a single character; once it is consumed the lookahead is empty, so
  // js_lex_regexp reads the pattern straight from the source. Any peek before that call would lex
  // the pattern as ordinary tokens.
  case '/':
    consume(compiler);
    node = new_node(compiler, NODE_REGEXP, line);
    node->hint = HINT_REGEXP;
    node->regexp = js_lex_regexp(compiler);
    return node;
  case '[':
    consume(compiler);
    return parse_array_literal(compiler, line);
  case '{':
    consume(compiler);
    return parse_object_literal(compiler, line);
  case TOK_INTEGER:
    consume(compiler);
    node = new_node(compiler, NODE_INTEGER, line);
    node->hint = HINT_INTEGER;
    // Reading the token after consume is sound because no further token has been lexed, so its
    // ring record is intact.
    node->integer = token->value.integer;
    return node;
  case TOK_FLOAT:
    consume(compiler);
    node = new_node(compiler, NODE_FLOAT, line);
    node->hint = HINT_FLOAT;
    node->number = token->value.number;
    return node;
  case TOK_STRING:
    consume(compiler);
    node = new_node(compiler, NODE_STRING, line);
    node->hint = HINT_STRING;
    // Only the text pointer is kept; the text lives on the engine heap, so it outlives the token's
    // ring record.
    node->name = token->value.text;
    return node;
  case TOK_NAME:
    consume(compiler);
    node = new_node(compiler, NODE_IDENTIFIER, line);
    node->name = token->value.text;
    return node;
  case TOK_THIS:
    consume(compiler);
    return new_node(compiler, NODE_THIS, line);
  case TOK_NULL:
    consume(compiler);
    node = new_node(compiler, NODE_NULL, line);
    node->hint = HINT_NULL;
    return node;
  case TOK_TRUE:
  case TOK_FALSE:
    consume(compiler);
    node = new_node(compiler, token->kind == TOK_TRUE ? NODE_TRUE : NODE_FALSE, line);
    node->hint = HINT_BOOLEAN;
    return node;
  // Tokens that cannot start a primary, including "function", return nullptr unconsumed for the
  // caller to handle.
  default:
    return nullptr;
  }
}

/* Member and index suffixes; with calls allowed also "(" arguments ")". */
static JsNode *parse_suffixes(JsCompiler *compiler, JsNode *node, bool calls)
{
  // With calls off, "new a.b(c)" gives the arguments to the new node rather than to a call of a.b.
  for (;;) {
    int32_t kind = peek_kind(compiler);
    if (kind == '.') {
      consume(compiler);
      JsToken *name = peek(compiler);
      if (name->kind != TOK_NAME)
        syntax_error_at(compiler, name->line, "illegal identifier");
      consume(compiler);
      // The member's line is that of the name token just consumed.
      JsNode *member = new_node(compiler, NODE_MEMBER, compiler->line);
      member->name = name->value.text;
      member->left = node;
      node = member;
    } else if (kind == '[') {
      consume(compiler);
      JsNode *index = new_node(compiler, NODE_INDEX, compiler->line);
      index->left = node;
      index->right = require(parse_expression(compiler), compiler, "invalid expression");
      expect(compiler, ']', "missing ] in index expression");
      node = index;
    } else if (kind == '(' && calls) {
      consume(compiler);
      JsNode *call = new_node(compiler, NODE_CALL, compiler->line);
      call->left = node;
      call->right = parse_arguments(compiler, &call->count);
      node = call;
    } else {
      return node;
    }
  }
}

static JsNode *parse_member(JsCompiler *compiler)
{
  JsNode *node;
  // Chained "new" recurses here, so enter bounds it. In "new X()()" the first argument list
  // belongs to new and parse_postfix then takes the second as a call.
  if (peek_kind(compiler) == TOK_NEW) {
    enter(compiler);
    consume(compiler);
    node = new_node(compiler, NODE_NEW, compiler->line);
    node->left = require(parse_member(compiler), compiler, "invalid expression");
    if (accept(compiler, '('))
      node->right = parse_arguments(compiler, &node->count);
    leave(compiler);
  } else {
    node = parse_primary(compiler);
    if (!node)
      return nullptr;
  }
  return parse_suffixes(compiler, node, false);
}

static bool is_reference(const JsNode *node)
{
  // Only identifiers, member accesses and index accesses can be stored into or deleted.
  return node->kind == NODE_IDENTIFIER || node->kind == NODE_MEMBER || node->kind == NODE_INDEX;
}

/* Increments, decrements and assignments store into their operand; anything
 * else would leave the operand stack unbalanced. */
static void require_reference(JsCompiler *compiler, const JsNode *node, int32_t line)
{
  if (!is_reference(node))
    syntax_error_at(compiler, line, "invalid assignment target");
}

static JsNode *parse_postfix(JsCompiler *compiler)
{
  JsNode *node = parse_member(compiler);
  if (!node)
    return nullptr;
  node = parse_suffixes(compiler, node, true);
  JsToken *token = peek(compiler);
  if (token->kind != TOK_INCREMENT && token->kind != TOK_DECREMENT)
    return node;
  // A postfix operator must share the line of the operand's last token: "a\n++b" parses as "a"
  // followed by the statement "++b".
  if (token->line != compiler->line) {
    if (compiler->warn_semicolon)
      js_compile_warning(compiler, token->line, "missing ;");
    return node;
  }
  consume(compiler);
  // The check runs after consuming, so errors such as "1++" are reported at the operator's line.
  require_reference(compiler, node, token->line);
  JsNode *postfix = new_node(compiler, NODE_POSTFIX, token->line);
  postfix->op = token->kind;
  postfix->left = node;
  return postfix;
}

static JsNode *parse_unary(JsCompiler *compiler)
{
  JsToken *token = peek(compiler);
  switch (token->kind) {
  case '!': case '+': case '-': case '~':
  case TOK_DELETE: case TOK_TYPEOF: case TOK_VOID: case TOK_INCREMENT: case TOK_DECREMENT:
    break;
  default:
    return parse_postfix(compiler);
  }
  // Prefix operators are right-recursive, so "- - x" nests two prefix nodes, and enter bounds long
  // chains.
  enter(compiler);
  consume(compiler);
  int32_t kind = token->kind;
  int32_t line = token->line;
  JsNode *node = new_node(compiler, NODE_PREFIX, line);
  node->op = kind;
  node->left = require(parse_unary(compiler), compiler, "invalid expression");
  // delete takes only a reference; typeof, void and the arithmetic prefixes accept any operand.
  if (kind == TOK_INCREMENT || kind == TOK_DECREMENT)
    require_reference(compiler, node->left, line);
  else if (kind == TOK_DELETE && !is_reference(node->left))
    syntax_error_at(compiler, line, "invalid delete operand");
  leave(compiler);
  return node;
}

/* One binary level, from the lowest precedence up: its node kind and operators. */
struct BinaryLevel {
  int32_t kind;
  // Unused slots stay zero and are skipped when the map is built; at most four operators share a
  // level.
  int32_t operators[5];
};

// The index in this table is the precedence level, 0 for "||" up to 9 for "*", "/" and "%". TOK_IN
// appears at no level, so an expression stops before "in", which parse_for relies on.
static const BinaryLevel binary_levels[] = {
  {NODE_LOGICAL, {TOK_LOGICAL_OR}},
  {NODE_LOGICAL, {TOK_LOGICAL_AND}},
  {NODE_BITWISE, {'|'}},
  {NODE_BITWISE, {'^'}},
  {NODE_BITWISE, {'&'}},
  {NODE_EQUALITY, {TOK_EQ, TOK_NE, TOK_STRICT_EQ, TOK_STRICT_NE}},
  {NODE_RELATIONAL, {'<', '>', TOK_LE, TOK_GE}},
  {NODE_SHIFT, {TOK_SHL, TOK_SHR, TOK_USHR}},
  {NODE_ADDITIVE, {'+', '-'}},
  {NODE_MULTIPLICATIVE, {'*', '/', '%'}},
};
enum { BINARY_LEVEL_COUNT = sizeof binary_levels / sizeof binary_levels[0] };

/* Level of every token kind, so that each expression asks in one step. */
struct BinaryLevelMap {
  int8_t level_of[TOK_LIMIT];
  BinaryLevelMap()
  {
    // Every kind defaults to -1, meaning not a binary operator.
    memset(level_of, -1, sizeof level_of);
    for (int32_t level = 0; level < BINARY_LEVEL_COUNT; level++)
      for (int32_t op : binary_levels[level].operators)
        if (op)
          level_of[op] = (int8_t)level;
  }
};

/* The level whose operator the token is, or -1. */
static int32_t binary_level_of(int32_t kind)
{
  // The map is built on the first call as a function-local static. Negative kinds, which are
  // single bytes above 127, and kinds at or beyond TOK_LIMIT give -1.
  static const BinaryLevelMap map;
  return kind >= 0 && kind < TOK_LIMIT ? map.level_of[kind] : -1;
}

/* Operators of `lowest` and above, left-associative. The right operand of
 * each takes only higher levels, so the recursion deepens once per operator
 * of rising precedence rather than once per level. */
static JsNode *parse_binary(JsCompiler *compiler, int32_t lowest)
{
  // Trace of "a - b * c - d" from level 0: after a, "-" (level 8) parses its right side from level
  // 9, which takes b * c and stops at the second "-"; the loop then folds (a - b*c) - d, keeping
  // left associativity.
  JsNode *left = parse_unary(compiler);
  if (!left)
    return nullptr;
  for (;;) {
    int32_t level = binary_level_of(peek_kind(compiler));
    if (level < lowest)
      return left;
    // The token is copied, because parsing the right operand reads further tokens and can
    // overwrite this ring record.
    JsToken op = *consume(compiler);
    JsNode *right = level + 1 < BINARY_LEVEL_COUNT ? parse_binary(compiler, level + 1)
                                                    : parse_unary(compiler);
    require(right, compiler, "invalid expression");
    int32_t kind = binary_levels[level].kind;
    JsNode *node = new_binary(compiler, kind, op.kind, left, right, op.line);
    // Equality and relational results are always boolean, but "||" and "&&" yield one of their
    // operands, so they count as boolean only when both operands do.
    if (kind == NODE_EQUALITY || kind == NODE_RELATIONAL)
      node->hint = HINT_BOOLEAN;
    else if (kind == NODE_LOGICAL && left->hint == HINT_BOOLEAN && right->hint == HINT_BOOLEAN)
      node->hint = HINT_BOOLEAN;
    left = node;
  }
}

static JsNode *parse_conditional(JsCompiler *compiler)
{
  JsNode *condition = parse_binary(compiler, 0);
  if (!condition || peek_kind(compiler) != '?')
    return condition;
  JsNode *node = new_node(compiler, NODE_CONDITIONAL, consume(compiler)->line);
  node->left = condition;
  // Both branches are assignment expressions, so "c ? a = 1 : b = 2" parses, while a comma needs
  // parentheses.
  node->right = require(parse_assignment(compiler), compiler, "invalid expression");
  expect(compiler, ':', "missing : in conditional expression");
  node->third = require(parse_assignment(compiler), compiler, "invalid expression");
  return node;
}

static bool is_assignment_operator(int32_t kind)
{
  // This relies on token order: "*=" through "<<=" are contiguous, while "<<", ">>" and ">>>"
  // separate ">>=" and ">>>=" from that range.
  return kind == '=' || (kind >= TOK_MUL_ASSIGN && kind <= TOK_SHL_ASSIGN) ||
         kind == TOK_SHR_ASSIGN || kind == TOK_USHR_ASSIGN;
}

static JsNode *parse_assignment(JsCompiler *compiler)
{
  enter(compiler);
  JsNode *left = parse_conditional(compiler);
  if (!left) {
    leave(compiler);
    return nullptr;
  }
  // For node kinds outside this set the operator is left unconsumed and the caller meets it as the
  // next token; require_reference then narrows the rest, so "[1] = 2" fails with "invalid
  // assignment target".
  bool assignable = (left->kind >= NODE_THIS && left->kind <= NODE_NEW) ||
                    left->kind == NODE_REGEXP || left->kind == NODE_ARRAY;
  // Copied by value, since parsing the right side reads further tokens.
  JsToken op = *peek(compiler);
  if (!assignable || !is_assignment_operator(op.kind)) {
    leave(compiler);
    return left;
  }
  consume(compiler);
  require_reference(compiler, left, op.line);
  // Recursion makes assignment right-associative: "a = b = c" stores c into b, then the result
  // into a.
  JsNode *value = parse_assignment(compiler);
  // A function expression is accepted only directly after "=": it is parsed into the function
  // list, and the value becomes an identifier naming it, set at the line of its body's "{".
  // Elsewhere, as in "f(function(){})", it fails as an invalid expression.
  if (!value && op.kind == '=' && peek_kind(compiler) == TOK_FUNCTION) {
    JsNode *function = parse_function(compiler);
    value = new_node(compiler, NODE_IDENTIFIER, function->extra_line);
    value->name = function->name;
  }
  require(value, compiler, "invalid expression");
  leave(compiler);
  return new_binary(compiler, NODE_ASSIGN, op.kind, left, value, op.line);
}

static JsNode *parse_expression(JsCompiler *compiler)
{
  JsNode *node = parse_assignment(compiler);
  if (!node)
    return nullptr;
  // The comma operator is left-associative: "a, b, c" yields ((a, b), c).
  while (peek_kind(compiler) == ',') {
    int32_t line = consume(compiler)->line;
    JsNode *right = require(parse_assignment(compiler), compiler, "invalid expression");
    node = new_binary(compiler, NODE_COMMA, ',', node, right, line);
  }
  return node;
}

/* ---- functions ---- */

static const char *generated_name(JsCompiler *compiler)
{
  char text[32];
  // The names run "@F_0", "@F_1" and so on, per compiler; the text is copied into compiler storage
  // because the buffer is local.
  snprintf(text, sizeof text, "@F_%d", (int)compiler->generated_names++);
  return js_compiler_strdup(compiler, text);
}

static JsNode *parse_block_body(JsCompiler *compiler, int32_t line);

/* Parses a function declaration or expression and appends its definition to
 * the function list; returns the definition. */
static JsNode *parse_function(JsCompiler *compiler)
{
  // Captured before the keyword is consumed, so "arguments" counts from the function's name, its
  // parameters and its body, including nested functions' bodies.
  uint32_t arguments_before = compiler->arguments_seen;
  consume(compiler);
  JsNode *function = new_node(compiler, NODE_FUNCTION, compiler->line);
  if (is_name(compiler)) {
    function->name2 = consume(compiler)->value.text;
    function->line = compiler->line;
    // name2 is the source name and name is the entry's name in the function list: a top-level
    // named function keeps its own, while a nested or anonymous one gets a generated name. In
    // "function f(){ function g(){} }", f stays f and g becomes "@F_0" if no name was generated
    // before.
    function->name = compiler->nesting ? generated_name(compiler) : function->name2;
  } else {
    function->name2 = generated_name(compiler);
    function->name = function->name2;
  }
  // The entry lives on this stack frame and links to the enclosing function; it must be restored
  // before returning, which happens after the function is appended.
  JsNameStackEntry nesting = {function->name, compiler->nesting};
  compiler->nesting = &nesting;

  expect(compiler, '(', "missing ( before formal parameters");
  NodeList parameters = {};
  while (peek_kind(compiler) != ')') {
    JsToken *name = peek(compiler);
    // Parameters must be plain names: "(a,)" and "(a, 1)" fail as illegal identifiers, and "(a b)"
    // fails at the missing ")".
    if (name->kind != TOK_NAME)
      syntax_error_at(compiler, name->line, "illegal identifier");
    consume(compiler);
    JsNode *parameter = new_node(compiler, NODE_IDENTIFIER, name->line);
    parameter->name = name->value.text;
    list_append(&parameters, parameter);
    if (accept(compiler, ',')) {
      JsToken *after = peek(compiler);
      if (after->kind != TOK_NAME)
        syntax_error_at(compiler, after->line, "illegal identifier");
    } else if (peek_kind(compiler) != ')') {
      syntax_error(compiler, "missing ) after formal parameters");
    }
  }
  // The loop exits only on ")", so this expect always succeeds here.
  expect(compiler, ')', "missing ) after formal parameters");
  function->third = parameters.head;
  function->count = parameters.count;

  // The body must be a block; enter bounds function nesting as well as statement nesting.
  if (peek_kind(compiler) != '{')
    syntax_error(compiler, "invalid function body");
  JsToken *brace = consume(compiler);
  function->extra_line = brace->line;
  enter(compiler);
  function->right = parse_block_body(compiler, brace->line);
  leave(compiler);
  function->op = compiler->arguments_seen != arguments_before;

  // A function is appended only after its body, so nested functions come before their enclosing
  // function in the list.
  if (compiler->functions_tail)
    compiler->functions_tail->next = function;
  else
    compiler->functions = function;
  compiler->functions_tail = function;
  compiler->function_count++;
  compiler->nesting = nesting.outer;
  return function;
}

/* ---- statements ---- */

/* Statements up to the closing "}" of a block whose "{" was consumed. */
static JsNode *parse_block_body(JsCompiler *compiler, int32_t line)
{
  NodeList statements = {};
  // An empty block yields nullptr. Otherwise statements are read until one cannot start, which for
  // "}" happens when the expression path returns nullptr, and then "}" is required.
  if (!accept(compiler, '}')) {
    for (;;) {
      JsNode *statement = parse_statement(compiler);
      if (!statement)
        break;
      // The first statement takes the line of the block's "{" in place of its own.
      if (statements.count == 0)
        statement->line = line;
      list_append(&statements, statement);
    }
    expect(compiler, '}', "missing } after block");
  }
  return statements.head;
}

static JsNode *parse_declarators(JsCompiler *compiler, int32_t *count)
{
  NodeList declarators = {};
  /* names separated by commas: a name after a declarator without a comma
   * starts the next statement (‘var a = 1\nf()’) */
  while (is_name(compiler)) {
    JsToken *name = consume(compiler);
    JsNode *declarator = new_node(compiler, NODE_DECLARATOR, name->line);
    declarator->name = name->value.text;
    // The initializer is a single assignment expression, so a comma ends the declarator rather
    // than forming a comma expression.
    if (accept(compiler, '='))
      declarator->left = require(parse_assignment(compiler), compiler,
                                 "invalid variable initialization");
    list_append(&declarators, declarator);
    // "var a, b = 1, c" yields three declarators. A bare "var" yields nullptr and count 0, and the
    // callers report the missing name.
    if (!accept(compiler, ','))
      break;
    if (!is_name(compiler))
      syntax_error(compiler, "illegal identifier");
  }
  *count = declarators.count;
  return declarators.head;
}

static JsNode *parse_condition(JsCompiler *compiler)
{
  expect(compiler, '(', "missing ( before condition");
  JsNode *condition = require(parse_expression(compiler), compiler, "invalid condition expression");
  expect(compiler, ')', "missing ) after condition");
  return condition;
}

static JsNode *require_statement(JsCompiler *compiler, const char *message)
{
  return require(parse_statement(compiler), compiler, message);
}

static JsNode *parse_for(JsCompiler *compiler, int32_t line)
{
  expect(compiler, '(', "missing ( after for");
  JsNode *declarators = nullptr;
  JsNode *initializer = nullptr;
  int32_t declarator_count = 0;
  // Defaults to the line of "(", used for the error when an empty head meets "in".
  int32_t initializer_line = compiler->line;
  if (peek_kind(compiler) == TOK_VAR) {
    consume(compiler);
    // Declarator initializers stop before "in", so "for (var a in o)" and "for (var a = b in o)"
    // both reach the for-in branch with one declarator.
    declarators = parse_declarators(compiler, &declarator_count);
    if (!declarators)
      syntax_error(compiler, "missing variable name");
  } else if (peek_kind(compiler) != ';') {
    initializer_line = peek(compiler)->line;
    initializer = require(parse_expression(compiler), compiler,
                          "invalid for-loop initializer or for-in expression");
  }
  JsNode *node;
  // Three-clause form: declarators in fourth with their count, an expression initializer in left,
  // the condition in third and the update in fifth; each clause may be empty.
  if (accept(compiler, ';')) {
    node = new_node(compiler, NODE_FOR, line);
    node->fourth = declarators;
    node->count = declarator_count;
    node->left = initializer;
    if (peek_kind(compiler) != ';')
      node->third = require(parse_expression(compiler), compiler,
                            "invalid for-loop condition expression");
    expect(compiler, ';', "missing ; after for-loop condition");
    if (peek_kind(compiler) != ')')
      node->fifth = require(parse_expression(compiler), compiler,
                            "invalid for-loop control expression");
  } else if (accept(compiler, TOK_IN)) {
    node = new_node(compiler, NODE_FOR_IN, line);
    if (declarators) {
      if (declarator_count > 1)
        syntax_error(compiler, "more than one variable declaration");
      node->fourth = declarators;
    } else {
      // Without "var" the for-in target must be a plain identifier, so "for (a.b in o)" fails.
      if (!initializer || initializer->kind != NODE_IDENTIFIER)
        syntax_error_at(compiler, initializer ? initializer->line : initializer_line,
                        "illegal identifier");
      node->left = initializer;
    }
    node->third = require(parse_expression(compiler), compiler, "invalid expression");
  } else {
    syntax_error(compiler, "missing ; after for-loop initializer");
  }
  expect(compiler, ')', "missing ) after for-loop control");
  node->right = require_statement(compiler, "invalid statement");
  return node;
}

static JsNode *parse_switch(JsCompiler *compiler, int32_t line)
{
  expect(compiler, '(', "missing ( before switch expression");
  JsNode *node = new_node(compiler, NODE_SWITCH, line);
  node->left = require(parse_expression(compiler), compiler, "invalid switch expression");
  expect(compiler, ')', "missing ) after switch expression");
  expect(compiler, '{', "missing { before switch body");
  NodeList clauses = {};
  int32_t defaults = 0;
  for (;;) {
    // Tokens are consumed directly: after "{" and after each clause the next token must be "}",
    // "case" or "default", and anything else fails at that token's line.
    JsToken *token = consume(compiler);
    if (token->kind == '}')
      break;
    // Each clause is a NODE_EMPTY node with the case expression in left (none for default), its
    // statements in right, and in extra_line the line where the clause ends.
    JsNode *clause = new_node(compiler, NODE_EMPTY, token->line);
    if (token->kind == TOK_CASE) {
      clause->left = require(parse_expression(compiler), compiler, "invalid case expression");
    } else if (token->kind == TOK_DEFAULT) {
      defaults++;
    } else {
      syntax_error(compiler, "missing } after switch block");
    }
    JsToken *colon = peek(compiler);
    if (colon->kind != ':')
      syntax_error_at(compiler, colon->line, "missing : after case label");
    consume(compiler);
    NodeList statements = {};
    for (;;) {
      int32_t kind = peek_kind(compiler);
      // A clause's statements run until the next label or the closing "}", so fall-through is kept
      // as separate clauses.
      if (kind == '}' || kind == TOK_CASE || kind == TOK_DEFAULT)
        break;
      list_append(&statements, require_statement(compiler, "invalid statement"));
    }
    clause->right = statements.head;
    clause->extra_line = compiler->line;
    list_append(&clauses, clause);
  }
  // Defaults may appear in any position; a second one is reported only after the whole body is
  // read.
  if (defaults > 1)
    js_compile_error(compiler, compiler->line, "more than one switch default");
  node->extra_line = compiler->line;
  node->right = clauses.head;
  return node;
}

static JsNode *parse_try(JsCompiler *compiler, int32_t line)
{
  JsNode *node = new_node(compiler, NODE_TRY, line);
  // The try body is any statement, not only a block.
  node->right = require_statement(compiler, "invalid statement");
  node->extra_line = compiler->line;
  JsToken *next = peek(compiler);
  if (next->kind != TOK_CATCH && next->kind != TOK_FINALLY)
    syntax_error_at(compiler, next->line, "missing catch or finally after try");
  NodeList clauses = {};
  // Several catch clauses may follow, each naming its variable and optionally guarded, as in
  // "catch (e if cond)", with the guard kept in left.
  while (accept(compiler, TOK_CATCH)) {
    JsNode *clause = new_node(compiler, NODE_EMPTY, compiler->line);
    expect(compiler, '(', "missing ( before catch");
    JsToken *name = peek(compiler);
    if (name->kind != TOK_NAME)
      syntax_error_at(compiler, name->line, "missing identifier in catch");
    clause->name = consume(compiler)->value.text;
    if (accept(compiler, TOK_IF))
      clause->left = require(parse_expression(compiler), compiler, "invalid statement");
    expect(compiler, ')', "missing ) after catch");
    clause->right = require_statement(compiler, "invalid statement");
    list_append(&clauses, clause);
  }
  // Only the first clause carries extra_line, set to the line after the last catch.
  if (clauses.head)
    clauses.head->extra_line = compiler->line;
  node->third = clauses.head;
  if (accept(compiler, TOK_FINALLY))
    node->fifth = require_statement(compiler, "invalid statement");
  // count holds the line where the whole try statement ends, not a count.
  node->count = compiler->line;
  return node;
}

/* Continue and break take a label only from the same line. */
static JsNode *parse_jump(JsCompiler *compiler, int32_t kind, int32_t line)
{
  JsNode *node = new_node(compiler, kind, line);
  JsToken *next = peek(compiler);
  // In "break\nfoo" the name is not taken as a label and starts the next statement.
  if (next->kind == TOK_NAME && next->line == compiler->line)
    node->name = consume(compiler)->value.text;
  statement_end(compiler);
  return node;
}

static JsNode *parse_return(JsCompiler *compiler, int32_t line)
{
  JsNode *node = new_node(compiler, NODE_RETURN, line);
  JsToken *next = peek(compiler);
  if (next->kind == ';') {
    consume(compiler);
  } else if (next->line > compiler->line) {
    if (compiler->warn_semicolon)
      js_compile_warning(compiler, line, "missing ;");
  } else {
    // A value is required when the next token is on the same line and is not ";", so "{ return }"
    // on one line fails with "invalid return".
    node->left = require(parse_expression(compiler), compiler, "invalid return");
    statement_end(compiler);
  }
  return node;
}

static JsNode *parse_statement_body(JsCompiler *compiler)
{
  JsToken *token = peek(compiler);
  int32_t line = token->line;
  JsNode *node;
  switch (token->kind) {
  case '{':
    consume(compiler);
    // "{}" yields an empty statement; a "{" at statement start is always a block, never an object
    // literal.
    if (accept(compiler, '}'))
      return new_node(compiler, NODE_EMPTY, line);
    node = new_node(compiler, NODE_BLOCK, line);
    node->right = parse_block_body(compiler, line);
    return node;
  case TOK_FUNCTION: {
    // The enclosing name is read before parse_function pushes the new one. A function statement
    // outside any function is kept only in the function list; inside one it becomes a nested node
    // naming the enclosing function.
    const char *enclosing = compiler->nesting ? compiler->nesting->name : nullptr;
    JsNode *function = parse_function(compiler);
    if (!enclosing)
      return new_node(compiler, NODE_EMPTY, line);
    node = new_node(compiler, NODE_NESTED_FUNCTION, line);
    node->name = enclosing;
    node->left = function;
    return node;
  }
  case TOK_VAR:
    consume(compiler);
    node = new_node(compiler, NODE_VAR, line);
    node->right = parse_declarators(compiler, &node->count);
    if (!node->right)
      syntax_error_at(compiler, line, "missing variable name");
    statement_end(compiler);
    return node;
  case TOK_IF:
    consume(compiler);
    node = new_node(compiler, NODE_IF, line);
    node->left = parse_condition(compiler);
    node->right = require_statement(compiler, "invalid statement");
    // The nearest "if" takes the "else", because the inner statement is parsed first.
    if (accept(compiler, TOK_ELSE))
      node->third = require_statement(compiler, "invalid statement");
    return node;
  case TOK_DO:
    consume(compiler);
    node = new_node(compiler, NODE_DO, line);
    node->right = require_statement(compiler, "invalid statement");
    expect(compiler, TOK_WHILE, "missing while after do-loop body");
    node->left = parse_condition(compiler);
    // "do" ends with the usual statement end, so more code after "while (c)" on the same line
    // needs ";".
    statement_end(compiler);
    return node;
  case TOK_WHILE:
    consume(compiler);
    node = new_node(compiler, NODE_WHILE, line);
    node->left = parse_condition(compiler);
    node->right = require_statement(compiler, "invalid statement");
    return node;
  case TOK_FOR:
    consume(compiler);
    return parse_for(compiler, line);
  case ';':
    consume(compiler);
    return new_node(compiler, NODE_EMPTY, line);
  case TOK_CONTINUE:
  case TOK_BREAK:
    consume(compiler);
    return parse_jump(compiler, token->kind == TOK_BREAK ? NODE_BREAK : NODE_CONTINUE, line);
  case TOK_RETURN:
    consume(compiler);
    return parse_return(compiler, line);
  case TOK_SWITCH:
    consume(compiler);
    return parse_switch(compiler, line);
  case TOK_WITH:
    consume(compiler);
    node = new_node(compiler, NODE_WITH, line);
    expect(compiler, '(', "missing ( before with-statement object");
    node->left = require(parse_expression(compiler), compiler, "invalid with-statement object");
    expect(compiler, ')', "missing ) after with-statement object");
    node->right = require_statement(compiler, "invalid with block");
    return node;
  case TOK_TRY:
    consume(compiler);
    return parse_try(compiler, line);
  case TOK_THROW:
    consume(compiler);
    node = new_node(compiler, NODE_THROW, line);
    node->left = require(parse_expression(compiler), compiler, "invalid throw");
    statement_end(compiler);
    return node;
  default:
    break;
  }
  JsNode *expression = parse_expression(compiler);
  if (!expression)
    return nullptr;
  JsToken *next = peek(compiler);
  // A label needs an identifier followed by ":" on the same line; otherwise this is an expression
  // statement.
  if (expression->kind == NODE_IDENTIFIER && next->kind == ':' &&
      next->line == expression->line) {
    consume(compiler);
    node = new_node(compiler, NODE_LABELED, expression->line);
    node->name = expression->name;
    node->right = require_statement(compiler, "invalid label");
    return node;
  }
  statement_end(compiler);
  node = new_node(compiler, NODE_EXPRESSION, expression->line);
  node->left = expression;
  return node;
}

static JsNode *parse_statement(JsCompiler *compiler)
{
  enter(compiler);
  JsNode *node = parse_statement_body(compiler);
  leave(compiler);
  return node;
}

void js_parse_program(JsCompiler *compiler)
{
  while (peek_kind(compiler) != TOK_END) {
    // Top-level function declarations go only to the function list and add no statement.
    if (peek_kind(compiler) == TOK_FUNCTION) {
      parse_function(compiler);
      continue;
    }
    JsNode *statement = parse_statement(compiler);
    // A token that cannot start a statement, such as a stray "}", ends parsing with an error here.
    if (!statement)
      syntax_error(compiler, "invalid statement");
    // op marks var statements at the top level; var statements inside blocks or functions do not
    // get this mark here.
    if (statement->kind == NODE_VAR)
      statement->op = 1;
    if (compiler->statements_tail)
      compiler->statements_tail->next = statement;
    else
      compiler->statements = statement;
    compiler->statements_tail = statement;
    compiler->statement_count++;
  }
}
