#ifndef VOSCA_COMPILER_PARSER_H
#define VOSCA_COMPILER_PARSER_H

#include <stdint.h>

struct JsCompiler;
struct JsRegExpLiteral;

/* Syntax-tree node kinds. Lists are chains through `next`; a list called
 * reversed starts with the last item of the source. */
enum JsNodeKind {
  NODE_COMMA = 0,          /* left, right */
  NODE_ASSIGN = 1,         /* op (token kind or "="), left = target, right = value */
  NODE_CONDITIONAL = 2,    /* left = condition, right = then, third = else */
  NODE_LOGICAL = 3,        /* op 172 or 173, left, right */
  NODE_BITWISE = 4,        /* op '&' '|' '^', left, right */
  NODE_EQUALITY = 5,       /* op 168 169 190 191, left, right */
  NODE_RELATIONAL = 6,     /* op '<' '>' 170 171, left, right */
  NODE_SHIFT = 7,          /* op 185 186 187, left, right */
  NODE_MULTIPLICATIVE = 8, /* op '*' '/' '%', left, right */
  NODE_ADDITIVE = 9,       /* op '+' '-', left, right */
  NODE_THIS = 10,
  NODE_NULL = 11,
  NODE_TRUE = 12,
  NODE_FALSE = 13,
  NODE_IDENTIFIER = 14,    /* name */
  NODE_FLOAT = 15,         /* number */
  NODE_INTEGER = 16,       /* integer */
  NODE_STRING = 17,        /* name = text */
  NODE_CALL = 18,          /* count, left = callee, right = arguments (reversed) */
  NODE_MEMBER = 19,        /* name, left = object */
  NODE_INDEX = 20,         /* left = object, right = index */
  NODE_NEW = 21,           /* count, left = constructor, right = arguments (reversed) */
  NODE_POSTFIX = 26,       /* op 174 or 175, left = operand */
  NODE_PREFIX = 27,        /* op '!' '+' '-' '~' 135 144 146 174 175, left = operand */
  NODE_REGEXP = 28,        /* regexp */
  NODE_ARRAY = 29,         /* count, right = elements (reversed; a hole is NODE_EMPTY) */
  NODE_OBJECT = 30,        /* count, right = properties (reversed NODE_EMPTY nodes) */
  NODE_BLOCK = 31,         /* right = statements */
  NODE_NESTED_FUNCTION = 32, /* name = enclosing internal name, left = the definition */
  NODE_VAR = 33,           /* op = global flag, count, right = declarators */
  NODE_EMPTY = 34,         /* also switch clause, catch clause, object property */
  NODE_EXPRESSION = 35,    /* left = expression */
  NODE_IF = 36,            /* left = condition, right = then, third = else */
  NODE_WHILE = 37,         /* left = condition, right = body */
  NODE_FOR = 38,           /* fourth = declarators, count, left = initializer,
                              third = condition, fifth = update, right = body */
  NODE_FOR_IN = 39,        /* fourth = declarator, left = target, third = object, right = body */
  NODE_CONTINUE = 40,      /* name = label or null */
  NODE_BREAK = 41,         /* name = label or null */
  NODE_RETURN = 42,        /* left = value or null */
  NODE_WITH = 43,          /* left = object, right = body */
  NODE_TRY = 44,           /* extra_line = after the body, count = after the handlers,
                              right = body, third = catch clauses, fifth = finally */
  NODE_THROW = 45,         /* left = value */
  NODE_DO = 46,            /* left = condition, right = body */
  NODE_SWITCH = 47,        /* extra_line = closing brace, left = discriminant, right = clauses */
  NODE_LABELED = 48,       /* name = label, right = statement */
  NODE_FUNCTION = 49,      /* extra_line = body brace, op = uses-arguments flag, name = internal,
                              name2 = declared, third = parameters, right = body */
  NODE_KIND_COUNT = 50,
  NODE_DECLARATOR = 254    /* name, left = initializer or null */
};

/* The parts that a NODE_EMPTY carries inside larger constructs:
 *   switch clause   left = case expression (null for default), right = statements,
 *                   extra_line = line of the clause's last token
 *   catch clause    name = variable, left = condition or null, right = body
 *   object property op = key token kind (129, 131, 132), integer or name = key,
 *                   left = value */

/* Static type hints; the same numbers are the constant kinds of the image. */
enum JsTypeHint {
  HINT_UNKNOWN = 0, HINT_NULL = 1, HINT_BOOLEAN = 2, HINT_INTEGER = 3, HINT_STRING = 4,
  HINT_FLOAT = 5, HINT_ARRAY = 6, HINT_OBJECT = 7, HINT_REGEXP = 11
};

/* 64 bytes: two unions hold the slots that no node kind uses together. */
struct JsNode {
  uint8_t kind;            /* JsNodeKind */
  uint8_t hint;            /* JsTypeHint */
  int16_t op;
  int32_t line;
  int32_t count;
  int32_t extra_line;
  union {
    double number;
    int32_t integer;
    JsRegExpLiteral *regexp;
    const char *name2;
    JsNode *fourth;
  };
  union {
    const char *name;
    JsNode *fifth;
  };
  JsNode *left;
  JsNode *right;
  JsNode *third;
  JsNode *next;
};
static_assert(sizeof(JsNode) <= 64, "a node fits the 64-byte heap class");

/* Deepest nesting of statements and expressions the parser accepts; deeper
 * source is a syntax error instead of an exhausted process stack. */
enum { JS_PARSE_DEPTH_LIMIT = 200 };

/* Fills the compiler's function list and main statement list. */
void js_parse_program(JsCompiler *compiler);

#endif
