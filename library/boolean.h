#ifndef VOSCA_LIBRARY_BOOLEAN_H
#define VOSCA_LIBRARY_BOOLEAN_H

struct JsVM;

/* The Boolean class: serves boolean values; constructing one yields a plain
 * boolean. */
void js_register_boolean(JsVM *vm);

#endif
