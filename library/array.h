#ifndef VOSCA_LIBRARY_ARRAY_H
#define VOSCA_LIBRARY_ARRAY_H

struct JsVM;

/* The Array class: serves array values, with the constructor, the length
 * rules of the sparse array and the stable sort. */
void js_register_array(JsVM *vm);

#endif
