#ifndef VOSCA_HOST_SYSINFO_H
#define VOSCA_HOST_SYSINFO_H

#include <stddef.h>
#include <stdint.h>

struct JsVM;

/* SysInfo: the machine and the logged-on user (names, Windows version,
 * folders, work area, memory, processor clock) and the ends of a logon
 * session. No instance data: the class object and its instances alike. */
void js_register_sysinfo(JsVM *vm);

/* The version text of a version record: the family name (none for systems
 * after XP), " major.minor.build " (minor two digits, the low 16 bits of the
 * build four) and the service-pack text. */
void js_windows_version_text(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build,
                             const char *service_pack, char *text, size_t size);

#endif
