#ifndef VOSCA_HOST_APPLICATION_H
#define VOSCA_HOST_APPLICATION_H

struct JsVM;

/* The application functions: getMainWnd, getAppDir, getMovies,
 * setWindowless, readProfile, writeProfile and processMsg, which reach the
 * program embedding the interpreter through its shell operations. */
void js_register_application(JsVM *vm);

#endif
