#ifndef VOSCA_HOST_DIALOGS_H
#define VOSCA_HOST_DIALOGS_H

#include <stddef.h>

struct JsVM;

/* Dialogs: the system's message box and its standard dialogs (open and
 * save file, colour, font, folder). */
void js_register_dialogs(JsVM *vm);

/* The folder browser, kept in a source of its own because the shell's
 * headers bring the automation types (host/README.md). Starts at `initial`
 * (null: the system's choice) and browses computers when `computers` is
 * set; on 1 `path` holds the chosen item's file-system path. 0 when
 * cancelled or when the item has none. */
int js_browse_for_folder(void *owner, const char *title, const char *initial, int computers,
                         char *path, size_t path_size);

#endif
