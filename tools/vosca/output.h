#ifndef VOSCA_TOOLS_VOSCA_OUTPUT_H
#define VOSCA_TOOLS_VOSCA_OUTPUT_H

#include <cstddef>

// Where the tool's text goes: the script's trace output and results to
// stdout, errors and warnings to stderr. A write to stdout that fails (a
// full disk, a closed pipe) is remembered: it ends the running script and
// the tool then fails with the reason.

// JsHostWrite routines (the context is unused).
int writeStdout(void *context, const char *bytes, size_t length);
int writeStderr(void *context, const char *bytes, size_t length);

// An error or message text on stderr, given a line end when it has none.
void writeError(const char *text);

// True once a write to stdout failed.
bool stdoutFailed();

// Flushes stdout; false when a write to it failed, now or before.
bool flushStdout();

// Flushes stdout; false, with the reason on stderr, when anything written
// there was lost.
bool finishStdout();

#endif
