#ifndef VOSCA_COMPILER_LEXER_H
#define VOSCA_COMPILER_LEXER_H

#include <stdint.h>

struct JsVM;
struct JsCompiler;

/* Keywords in token-kind order from 133; the parser uses some of them, the
 * others are reserved and give syntax errors where they stand. */
#define JS_KEYWORD_TABLE(X) \
  X(BREAK, "break") X(CONTINUE, "continue") X(DELETE, "delete") X(ELSE, "else") \
  X(FOR, "for") X(FUNCTION, "function") X(IF, "if") X(IN, "in") X(NEW, "new") \
  X(RETURN, "return") X(THIS, "this") X(TYPEOF, "typeof") X(VAR, "var") \
  X(VOID, "void") X(WHILE, "while") X(WITH, "with") X(CASE, "case") \
  X(CATCH, "catch") X(CLASS, "class") X(CONST, "const") X(DEBUGGER, "debugger") \
  X(DEFAULT, "default") X(DO, "do") X(ENUM, "enum") X(EXPORT, "export") \
  X(EXTENDS, "extends") X(FINALLY, "finally") X(IMPORT, "import") X(SUPER, "super") \
  X(SWITCH, "switch") X(THROW, "throw") X(TRY, "try") X(NULL, "null") \
  X(TRUE, "true") X(FALSE, "false")

/* Multi-character operators in token-kind order from 168. Every prefix of an
 * operator is itself an operator or a single character, so the longest match
 * is found by extending one byte at a time. */
#define JS_OPERATOR_TABLE(X) \
  X(EQ, "==") X(NE, "!=") X(LE, "<=") X(GE, ">=") X(LOGICAL_AND, "&&") \
  X(LOGICAL_OR, "||") X(INCREMENT, "++") X(DECREMENT, "--") X(MUL_ASSIGN, "*=") \
  X(DIV_ASSIGN, "/=") X(MOD_ASSIGN, "%=") X(ADD_ASSIGN, "+=") X(SUB_ASSIGN, "-=") \
  X(AND_ASSIGN, "&=") X(XOR_ASSIGN, "^=") X(OR_ASSIGN, "|=") X(SHL_ASSIGN, "<<=") \
  X(SHL, "<<") X(SHR, ">>") X(USHR, ">>>") X(SHR_ASSIGN, ">>=") \
  X(USHR_ASSIGN, ">>>=") X(STRICT_EQ, "===") X(STRICT_NE, "!==")

/* Token kinds: below 128 a single character (its byte as a signed 8-bit
 * number), then these. */
enum JsTokenKind {
  TOK_END = 128,
  TOK_INTEGER = 129,
  TOK_FLOAT = 130,
  TOK_STRING = 131,
  TOK_NAME = 132,
#define JS_TOKEN_ENUM(name, text) TOK_##name,
  JS_KEYWORD_TABLE(JS_TOKEN_ENUM)
  JS_OPERATOR_TABLE(JS_TOKEN_ENUM)
#undef JS_TOKEN_ENUM
  TOK_LIMIT
};
static_assert(TOK_BREAK == 133 && TOK_FALSE == 167, "keyword kinds 133..167");
static_assert(TOK_EQ == 168 && TOK_STRICT_NE == 191, "operator kinds 168..191");

enum { JS_KEYWORD_COUNT = TOK_FALSE - TOK_BREAK + 1, JS_KEYWORD_BUCKETS = 32 };

struct JsToken {
  int32_t kind;
  union {
    int32_t integer;     /* TOK_INTEGER */
    double number;       /* TOK_FLOAT */
    char *text;          /* TOK_STRING, TOK_NAME: NUL-terminated, engine heap */
  } value;
  int32_t line;          /* where the token starts; TOK_END: the current line */
};

enum { JS_REGEXP_GLOBAL = 1, JS_REGEXP_IGNORE_CASE = 2, JS_REGEXP_MULTILINE = 4 };

struct JsRegExpLiteral {
  char *pattern;         /* NUL-terminated, engine heap */
  int32_t flags;         /* JS_REGEXP_* */
};

/* Adds the keywords missing from the machine's table (built once per machine). */
void js_fill_keyword_table(JsVM *vm);

/* Tokens are records of a ring in the compiler, so a token stays valid
 * until the lexer has read this many more; the parser copies what it keeps
 * across further parsing. */
enum { JS_TOKEN_RING = 4 };

/* The next token of the compiler's source stream. */
JsToken *js_lex_next(JsCompiler *compiler);
/* The body and flags of a regular-expression literal whose opening "/" the
 * parser has consumed. */
JsRegExpLiteral *js_lex_regexp(JsCompiler *compiler);

#endif
