#ifndef VOSCA_LIBRARY_FUNCTION_H
#define VOSCA_LIBRARY_FUNCTION_H

struct JsVM;

/* The Function class: serves script functions; new Function(p1, ..., body)
 * evaluates "function (p1, ...) {body}" as a new unit. */
void js_register_function_class(JsVM *vm);

#endif
