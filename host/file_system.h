#ifndef VOSCA_HOST_FILE_SYSTEM_H
#define VOSCA_HOST_FILE_SYSTEM_H

struct JsVM;

/* The file-system entry class, bound under both globals Folder and File: one
 * file or directory by its normalised path, with its attributes, sizes and
 * times, copying, moving, removing and listing. */
void js_register_file_system(JsVM *vm);

#endif
