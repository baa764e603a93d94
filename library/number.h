#ifndef VOSCA_LIBRARY_NUMBER_H
#define VOSCA_LIBRARY_NUMBER_H

struct JsVM;

/* The Number class: serves integers, floats and NaN, with the number
 * constants and the formatting methods. */
void js_register_number(JsVM *vm);

#endif
