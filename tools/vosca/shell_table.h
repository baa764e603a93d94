// The shell operations the tool hands its interpreter on Windows, so that
// the application functions and the Window class know what the tool has:
// its own module, and no main window, movies or profile.
#pragma once

struct JsInterp;

void handShellOperations(JsInterp *interp);
// Before the interpreter is destroyed.
void withdrawShellOperations(JsInterp *interp);
