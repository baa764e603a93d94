#ifndef VOSCA_HOST_DRIVE_H
#define VOSCA_HOST_DRIVE_H

#include <stdint.h>

struct JsVM;

/* The Drive class: a logical drive by its root and the volume queries. */
void js_register_drive(JsVM *vm);

/* Disk space of the volume of `root` (null: the current directory's), by
 * the extended query or, when that fails, from the cluster counts. 0 when
 * neither answers. */
struct DiskSpace {
  uint64_t available; /* to the calling user */
  uint64_t free;
  uint64_t total;
};
int js_disk_space(const char *root, DiskSpace *space);

#endif
