#ifndef VOSCA_NET_IPCONFIG_H
#define VOSCA_NET_IPCONFIG_H

#include <stdint.h>

#include <vector>

struct JsVM;
struct JsValue;

/* The machine's network interfaces as the MIB-II tables of the system's
 * SNMP extension agent describe them, and the configured DNS servers.
 * Addresses are IPv4 addresses in network order, as the agent and the
 * registry give them. */

enum { INTERFACE_HARDWARE_SIZE = 16, INTERFACE_DESCRIPTION_SIZE = 256 };

struct InterfaceRecord {
  uint32_t index;
  uint32_t type;
  uint32_t addressCount; /* 0 to 2 */
  uint32_t addresses[2];
  uint32_t maskCount;
  uint32_t masks[2];
  uint32_t hasGateway;
  uint32_t gateway;
  uint32_t hardwareLength; /* at most INTERFACE_HARDWARE_SIZE */
  uint8_t hardwareAddress[INTERFACE_HARDWARE_SIZE];
  char description[INTERFACE_DESCRIPTION_SIZE]; /* cut at 255 bytes */
};

struct InterfaceTable {
  uint32_t count;
  InterfaceRecord *records;
};

/* The table of the interfaces the agent reports, count 0 when it cannot be
 * read; null only when memory fails. Freed by FreeInterfaces. */
InterfaceTable *DiscoverInterfaces(void);
void FreeInterfaces(InterfaceTable *table);

/* The configured DNS servers in the order the system's settings list them
 * (empty when none are found). */
std::vector<uint32_t> FindDnsServers(void);

/* The IPConfig class: one interface table per object. */
void js_register_ipconfig(JsVM *vm);

/* *target becomes a new IPConfig object owning the table; null (and the
 * table freed) when the IPConfig global is not the class. */
void js_new_ipconfig(JsVM *vm, JsValue *target, InterfaceTable *table);

#endif
