#ifndef VOSCA_LIBRARY_GLOBALS_H
#define VOSCA_LIBRARY_GLOBALS_H

struct JsVM;

/* The global values NaN and Infinity and the global functions parseInt, parseFloat,
 * escape, unescape, isNaN, isFinite and trace. */
void js_register_globals(JsVM *vm);

#endif
