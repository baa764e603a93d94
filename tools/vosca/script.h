#ifndef VOSCA_TOOLS_VOSCA_SCRIPT_H
#define VOSCA_TOOLS_VOSCA_SCRIPT_H

#include <cstddef>

#include "engine/vosca.h"

// Running a script the tool was given. Source is compiled first, so that
// compiler warnings (when shown) come before the script's own output. Each
// returns 1 when the run completed, else 0 with the text in
// js_error_message.

// A script file: a compiled image or source, chosen as js_eval_file does.
int runFile(JsInterp *interp, const char *path, bool compilerWarnings);
// Source text in memory.
int runSource(JsInterp *interp, const char *bytes, size_t length, bool compilerWarnings);
// Script bytes in memory: a compiled image when they start like one, else
// source text.
int runBytes(JsInterp *interp, const char *bytes, size_t length, bool compilerWarnings);

// Warnings of the last compilation to stderr.
void writeCompilerWarnings(JsInterp *interp);

#endif
