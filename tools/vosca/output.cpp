#include "tools/vosca/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The errno of the first failed write to stdout, 0 while none failed.
int stdoutError = 0;

void noteStdoutFailure() {
  if (!stdoutError) stdoutError = errno ? errno : EIO;
}

}  // namespace

int writeStdout(void *, const char *bytes, size_t length) {
  if (stdoutError) return 0;
  if (fwrite(bytes, 1, length, stdout) == length) return 1;
  noteStdoutFailure();
  return 0;
}

int writeStderr(void *, const char *bytes, size_t length) {
  // what the script printed so far comes first
  flushStdout();
  return fwrite(bytes, 1, length, stderr) == length;
}

void writeError(const char *text) {
  size_t length = strlen(text);
  writeStderr(nullptr, text, length);
  if (length == 0 || text[length - 1] != '\n') fputc('\n', stderr);
}

bool stdoutFailed() { return stdoutError != 0; }

bool flushStdout() {
  errno = 0;
  if (fflush(stdout) != 0 || ferror(stdout)) noteStdoutFailure();
  return !stdoutError;
}

bool finishStdout() {
  if (flushStdout()) return true;
  fprintf(stderr, "vosca: can't write to standard output: %s\n", strerror(stdoutError));
  return false;
}
