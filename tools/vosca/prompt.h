#ifndef VOSCA_TOOLS_VOSCA_PROMPT_H
#define VOSCA_TOOLS_VOSCA_PROMPT_H

#include <string>

#include "engine/vosca.h"

// The interactive session: reads entries from standard input, runs each in
// the one interpreter of the session and prints its value (nothing for
// undefined); errors and warnings go to stderr and the session goes on. An
// entry that leaves a bracket, a string or a comment open continues on the
// next line. The end of input ends the session. Returns the exit status
// (output lost on stdout is left to the caller to report).
int runPrompt(JsInterp *interp, bool compilerWarnings);

// True while a source text leaves a parenthesis, bracket or brace, a string
// literal or a comment open; it then needs more lines before it can
// compile. Regular-expression literals are told from divisions by what
// stands before the "/".
bool entryUnfinished(const std::string &text);

#endif
