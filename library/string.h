#ifndef VOSCA_LIBRARY_STRING_H
#define VOSCA_LIBRARY_STRING_H

struct JsVM;

/* The String class: serves string values, with String(v), new String(v),
 * the byte-wise methods and the HTML wrappers. */
void js_register_string(JsVM *vm);

#endif
