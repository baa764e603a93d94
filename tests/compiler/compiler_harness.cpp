/*
 * Gives each test one VM and drives the compiler's text entry point in three ways. compile keeps
 * the image bytes, listing writes the listing to a file in a per-harness temporary directory and
 * reads it back, and code flattens that listing into one "|"-joined line. tokens skips the driver:
 * it fills a compiler record by hand, runs only the lexer, and catches lexer failures through
 * setjmp. The directory is removed with the harness.
 */
#include "tests/compiler/compiler_harness.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler/compiler.h"
#include "compiler/driver.h"
#include "compiler/stream.h"
#include "engine/heap.h"
#include "engine/vm.h"

CompilerHarness::CompilerHarness() : vm_(js_vm_create(0))
{
  // Gives each harness in the process its own directory, for example vosca-compiler-test-0, then
  // -1.
  static int counter = 0;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("vosca-compiler-test-" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  directory_ = dir.string();
}

CompilerHarness::~CompilerHarness()
{
  js_vm_destroy(vm_);
  std::error_code ignored;
  // With the error_code overload, a failed removal is ignored and the destructor never throws.
  std::filesystem::remove_all(directory_, ignored);
}

std::string CompilerHarness::temp_path(const char *name) const
{
  return (std::filesystem::path(directory_) / name).string();
}

std::string read_file_text(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool CompilerHarness::compile(const std::string &source, uint32_t flags)
{
  JsStream *image = js_compile_text(vm_, source.c_str(), flags, nullptr, nullptr);
  // Cleared before the null check, so a failed compile leaves image() empty instead of holding the
  // previous image.
  image_.clear();
  if (!image)
    return false;
  image_.assign(image->data, image->data + image->length);
  return true;
}

std::string CompilerHarness::messages() const { return js_compile_messages(vm_); }

std::string CompilerHarness::listing(const std::string &source, uint32_t flags)
{
  std::string path = temp_path("listing.asm");
  // Removing the old file ensures the text read back was written by this compile.
  std::filesystem::remove(path);
  if (!js_compile_text(vm_, source.c_str(), flags, path.c_str(), nullptr))
    return "";
  return read_file_text(path);
}

std::string CompilerHarness::code(const std::string &source, uint32_t flags)
{
  std::string text = listing(source, flags);
  std::string result;
  std::string line;
  bool first = true;
  // Loops one past the end with a supplied line feed, so a last line without a line end is still
  // flushed.
  for (size_t i = 0; i <= text.size(); i++) {
    char ch = i < text.size() ? text[i] : '\n';
    if (ch == '\r')
      continue;
    if (ch != '\n') {
      line += ch == '\t' ? ' ' : ch;
      continue;
    }
    // first drops the header line, and empty lines such as the blank before each label are
    // skipped. For example, "\tmin_args\t\t3\r\n" becomes " min_args  3", trimmed to "min_args
    // 3".
    if (!first && !line.empty()) {
      size_t start = line.find_first_not_of(' ');
      if (!result.empty())
        result += "|";
      result += line.substr(start);
    }
    first = false;
    line.clear();
  }
  return result;
}

static std::string describe(const JsToken *token)
{
  char text[64];
  switch (token->kind) {
  case TOK_END: return "end";
  case TOK_INTEGER: return "i:" + std::to_string(token->value.integer);
  case TOK_FLOAT:
    snprintf(text, sizeof text, "f:%g", token->value.number);
    return text;
  case TOK_STRING: return std::string("s:") + token->value.text;
  case TOK_NAME: return std::string("n:") + token->value.text;
  default: break;
  }
  static const char *const keywords[] = {
#define KEYWORD_TEXT(name, text) text,
    JS_KEYWORD_TABLE(KEYWORD_TEXT)
#undef KEYWORD_TEXT
  };
  static const char *const operators[] = {
#define OPERATOR_TEXT(name, text) text,
    JS_OPERATOR_TABLE(OPERATOR_TEXT)
#undef OPERATOR_TEXT
  };
  // Keyword and operator kinds form contiguous ranges, so the X-macro tables are indexed by kind
  // minus the range's first kind. Other kinds are single characters.
  if (token->kind >= TOK_BREAK && token->kind <= TOK_FALSE)
    return std::string("k:") + keywords[token->kind - TOK_BREAK];
  if (token->kind >= TOK_EQ && token->kind < TOK_LIMIT)
    return std::string("o:") + operators[token->kind - TOK_EQ];
  return "c:" + std::string(1, (char)token->kind);
}

/* Runs the lexer alone on a compiler record made like the driver makes it. */
static bool lex_all(JsCompiler *compiler, std::vector<std::string> *out)
{
  jmp_buf failure;
  // A lexer failure jumps to compiler->failure and lands here, returning false; tokens then
  // reports the messages.
  compiler->failure = &failure;
  if (setjmp(failure) != 0)
    return false;
  for (;;) {
    JsToken *token = js_lex_next(compiler);
    out->push_back(describe(token));
    if (token->kind == TOK_END)
      return true;
    // A '/' right after '=' starts a regular expression, so it is re-read with js_lex_regexp. Its
    // entry becomes "r:", the pattern, "/" and the flags number.
    if (token->kind == '/' && out->size() >= 2 && (*out)[out->size() - 2] == "c:=") {
      JsRegExpLiteral *regexp = js_lex_regexp(compiler);
      out->back() = std::string("r:") + regexp->pattern + "/" + std::to_string(regexp->flags);
    }
  }
}

std::vector<std::string> CompilerHarness::tokens(const std::string &source, uint32_t flags)
{
  JsCompiler *compiler = (JsCompiler *)js_alloc(vm_, sizeof(JsCompiler));
  compiler->vm = vm_;
  compiler->source = js_stream_open_text(vm_, source.c_str());
  compiler->messages = js_stream_open_memory(vm_);
  compiler->warn_line_terminator = (flags & COMPILE_WARN_LINE_TERMINATOR) != 0;
  js_fill_keyword_table(vm_);
  std::vector<std::string> out;
  lex_all(compiler, &out);
  // Appends a zero byte so the memory stream's data reads as a C string; with no messages it gives
  // "" and nothing is added.
  js_stream_write(compiler->messages, "", 1);
  std::string messages = (const char *)compiler->messages->data;
  if (!messages.empty())
    out.push_back(messages);
  return out;
}
