#ifndef VOSCA_LIBRARY_OBJECT_H
#define VOSCA_LIBRARY_OBJECT_H

struct JsVM;

/* The Object class: serves objects; Object(x) and new Object(x) convert to
 * object. */
void js_register_object(JsVM *vm);

#endif
