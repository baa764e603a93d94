#include "tools/vosca/prompt.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/vosca_host.h"
#include "tools/vosca/output.h"
#include "tools/vosca/script.h"

namespace {

const char kPrompt[] = "> ";
const char kContinuationPrompt[] = ">> ";

// One line of standard input with its line feed; false at the end of input.
bool readLine(std::string *line) {
  line->clear();
  char block[1024];
  while (fgets(block, sizeof block, stdin)) {
    line->append(block);
    if (line->back() == '\n') break;
  }
  return !line->empty();
}

bool blank(const std::string &text) {
  for (char c : text)
    if (!isspace((unsigned char)c)) return false;
  return true;
}

// Runs one entry and shows its value or its error.
void runEntry(JsInterp *interp, const std::string &entry, bool compilerWarnings) {
  if (!runSource(interp, entry.data(), entry.size(), compilerWarnings)) {
    if (!stdoutFailed()) writeError(js_error_message(interp));
  } else if (!js_host_result_is_undefined(interp) &&
             !js_host_write_result(interp, writeStdout, nullptr) && !stdoutFailed()) {
    writeError(js_error_message(interp));
  }
}

}  // namespace

bool entryUnfinished(const std::string &text) {
  int depth = 0;
  // a "/" here starts a regular expression rather than dividing
  bool operandExpected = true;
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char c = text[i], next = i + 1 < n ? text[i + 1] : '\0';
    if (isspace((unsigned char)c)) continue;
    if (c == '/' && next == '/') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && next == '*') {
      size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) return true;
      i = end + 1;
      continue;
    }
    if (c == '"' || c == '\'' || (c == '/' && operandExpected)) {
      // a string, or a regular expression whose "/" inside a class [...]
      // does not end it
      bool inClass = false;
      for (++i; i < n; ++i) {
        if (text[i] == '\\') ++i;
        else if (c == '/' && text[i] == '\n') return false;  // the compiler will say
        else if (c == '/' && text[i] == '[') inClass = true;
        else if (c == '/' && text[i] == ']') inClass = false;
        else if (text[i] == c && !inClass) break;
      }
      if (i >= n) return c != '/';
      operandExpected = false;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') --depth;
    operandExpected = !(isalnum((unsigned char)c) || c == '_' || c == '$' || c == ')' || c == ']');
  }
  return depth > 0;
}

int runPrompt(JsInterp *interp, bool compilerWarnings) {
  std::string entry, line;
  for (;;) {
    const char *prompt = entry.empty() ? kPrompt : kContinuationPrompt;
    writeStdout(nullptr, prompt, strlen(prompt));
    if (!flushStdout() || !readLine(&line)) break;
    entry += line;
    if (entryUnfinished(entry)) continue;
    if (!blank(entry)) runEntry(interp, entry, compilerWarnings);
    entry.clear();
  }
  // an entry left unfinished at the end of input still shows its error
  if (!blank(entry)) runEntry(interp, entry, compilerWarnings);
  writeStdout(nullptr, "\n", 1);
  return 0;
}
