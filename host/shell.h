#ifndef VOSCA_HOST_SHELL_H
#define VOSCA_HOST_SHELL_H

struct JsVM;

/* Shell: starting programs, opening documents with their programs, special
 * folders, recent documents, the recycle bin, environment variables and
 * the desktop wallpaper. No instance data: the class object and its
 * instances alike; every property name is accepted and nothing is kept. */
void js_register_shell(JsVM *vm);

#endif
