#ifndef VOSCA_TESTS_COMPILER_HARNESS_H
#define VOSCA_TESTS_COMPILER_HARNESS_H

#include <stdint.h>

#include <string>
#include <vector>

struct JsVM;

/* A machine for the compiler tests, and helpers that compile a text and
 * return what the compiler produced. */
class CompilerHarness {
public:
  CompilerHarness();
  ~CompilerHarness();
  CompilerHarness(const CompilerHarness &) = delete;
  CompilerHarness &operator=(const CompilerHarness &) = delete;

  JsVM *vm() const { return vm_; }

  /* Compiles the text; true when an image came out. */
  bool compile(const std::string &source, uint32_t flags = 0);
  const std::vector<uint8_t> &image() const { return image_; }
  std::string messages() const;
  /* The listing of the text ("" when it does not compile). */
  std::string listing(const std::string &source, uint32_t flags = 0);
  /* The listing without its first line and with the function bodies only:
   * lines joined by "|", tabs as spaces, line ends dropped. */
  std::string code(const std::string &source, uint32_t flags = 0);

  /* The tokens of a text as short descriptions ("i:97", "n:abc", "k:if",
   * "o:>>=", "c:(", "s:text", "f:0.5", "end"), or the messages when the
   * lexer stops with an error ("error: ..." as the last element). */
  std::vector<std::string> tokens(const std::string &source, uint32_t flags = 0);

  std::string temp_path(const char *name) const;

private:
  JsVM *vm_;
  std::vector<uint8_t> image_;
  std::string directory_;
};

std::string read_file_text(const std::string &path);

#endif
