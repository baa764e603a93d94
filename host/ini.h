#ifndef VOSCA_HOST_INI_H
#define VOSCA_HOST_INI_H

struct JsVM;

/* The Ini class: a profile (INI) file, read and written through the
 * system's profile functions. */
void js_register_ini(JsVM *vm);

#endif
