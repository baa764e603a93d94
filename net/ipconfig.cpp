/*
 * Builds a table of network interfaces by querying the MIB-II SNMP extension agent, which is
 * loaded at run time. It also finds the configured DNS servers, from the registry or from the DHCP
 * virtual device, and exposes the table to scripts as IPConfig objects. DiscoverInterfaces walks
 * the interface table first, so that the later walks of the address and route tables can attach
 * addresses, masks and a default gateway to the records by interface index. Each walk reuses one
 * varbind list whose names the agent advances with every GET-NEXT. A table is owned by the
 * IPConfig instance that js_new_ipconfig binds it to, and that instance's destroy callback frees
 * it.
 */
#include "net/ipconfig.h"

#include <winsock2.h>
#include <windows.h>
#include <snmp.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "engine/builtin.h"
#include "net/net_parsers.h"
#include "net/run_time_library.h"
#include "net/winsock.h"

/* The MIB-II agent: the extension agent's query and the allocator of the
 * SNMP utility library, with which the agent replaces the names and values
 * of the varbinds it answers. */
struct SnmpAgent {
  HMODULE mib;
  HMODULE utilities;
  PFNSNMPEXTENSIONQUERY query;
  decltype(&SnmpUtilOidCpy) copyOid;
  decltype(&SnmpUtilAsnAnyFree) freeValue;
  decltype(&SnmpUtilVarBindFree) freeVarBind;
};

// Both libraries must load and all four routines must be found. The initialisation routine is
// optional and gets the current tick as the agent's start time. On failure, the handles already
// loaded stay in the struct for close_agent, and the zeroing leaves the others null.
static int open_agent(SnmpAgent *agent)
{
  memset(agent, 0, sizeof *agent);
  agent->mib = LoadLibraryA("inetmib1.dll");
  agent->utilities = LoadLibraryA("snmpapi.dll");
  if (!agent->mib || !agent->utilities ||
      !js_look_up_routine(agent->mib, "SnmpExtensionQuery", &agent->query) ||
      !js_look_up_routine(agent->utilities, "SnmpUtilOidCpy", &agent->copyOid) ||
      !js_look_up_routine(agent->utilities, "SnmpUtilAsnAnyFree", &agent->freeValue) ||
      !js_look_up_routine(agent->utilities, "SnmpUtilVarBindFree", &agent->freeVarBind))
    return 0;
  PFNSNMPEXTENSIONINIT init;
  if (js_look_up_routine(agent->mib, "SnmpExtensionInit", &init)) {
    HANDLE trap_event = nullptr;
    AsnObjectIdentifier region = {0, nullptr};
    init(GetTickCount(), &trap_event, &region);
  }
  return 1;
}

static void close_agent(SnmpAgent *agent)
{
  if (agent->mib)
    FreeLibrary(agent->mib);
  if (agent->utilities)
    FreeLibrary(agent->utilities);
}

/* Object identifiers of MIB-II (RFC 1213) below 1.3.6.1.2.1. */
#define MIB2 1, 3, 6, 1, 2, 1
enum { COLUMN_OID_LENGTH = 10 }; /* a table column: MIB2, table, entry, column */
// The object itself serves as the GET-NEXT start; the instance below, with its final 0, is the one
// that holds the value.
static UINT IF_NUMBER[] = {MIB2, 2, 1};
static UINT IF_NUMBER_INSTANCE[] = {MIB2, 2, 1, 0};
// Column numbers within an ifTable entry. IF_TABLE lists them in this order, so a row's varbind i
// belongs to the i-th of these columns.
enum { IF_INDEX = 1, IF_DESCR = 2, IF_TYPE = 3, IF_SPEED = 5, IF_PHYS_ADDRESS = 6, IF_OPER_STATUS = 8 };
static UINT IF_TABLE[][COLUMN_OID_LENGTH] = {
  {MIB2, 2, 2, 1, IF_INDEX}, {MIB2, 2, 2, 1, IF_DESCR}, {MIB2, 2, 2, 1, IF_TYPE},
  {MIB2, 2, 2, 1, IF_SPEED}, {MIB2, 2, 2, 1, IF_PHYS_ADDRESS}, {MIB2, 2, 2, 1, IF_OPER_STATUS},
};
static UINT IP_ADDR_TABLE[][COLUMN_OID_LENGTH] = {
  {MIB2, 4, 20, 1, 1}, /* ipAdEntAddr */
  {MIB2, 4, 20, 1, 2}, /* ipAdEntIfIndex */
  {MIB2, 4, 20, 1, 3}, /* ipAdEntNetMask */
};
static UINT IP_ROUTE_TABLE[][COLUMN_OID_LENGTH] = {
  {MIB2, 4, 21, 1, 1}, /* ipRouteDest */
  {MIB2, 4, 21, 1, 2}, /* ipRouteIfIndex */
  {MIB2, 4, 21, 1, 7}, /* ipRouteNextHop */
};
// The name must be strictly longer than the prefix, so a bare column OID with no row index after
// it does not count as inside the column.
static int oid_begins_with(const AsnObjectIdentifier *oid, const UINT *prefix, UINT length)
{
  return oid->idLength > length && oid->ids && memcmp(oid->ids, prefix, length * sizeof(UINT)) == 0;
}

/* <0, 0 or >0 as a precedes, equals or follows b in the MIB's order. */
static int compare_oids(const std::vector<UINT> &a, const AsnObjectIdentifier *b)
{
  // Compares component by component; when one OID is a prefix of the other, the shorter comes
  // first. Example: the ifIndex column (10 ids) against its row 1.3.6.1.2.1.2.2.1.1.5 gives -1.
  size_t common = std::min(a.size(), (size_t)b->idLength);
  for (size_t i = 0; i < common; ++i)
    if (a[i] != b->ids[i])
      return a[i] < b->ids[i] ? -1 : 1;
  return a.size() < b->idLength ? -1 : a.size() > b->idLength;
}

/* A list of varbinds whose names start at the given OIDs, owned by the
 * utility library's allocator as the agent expects. */
struct VarBinds {
  // Room for six columns, the width of the widest table walked (ifTable).
  SnmpVarBind list[6];
  SnmpVarBindList header;
};

static int make_varbinds(const SnmpAgent *agent, VarBinds *binds, AsnObjectIdentifier *starts,
                         UINT count)
{
  // len is set before the copies, so free_varbinds visits all count entries even after a failed
  // copy; entries not yet copied are still zero.
  memset(binds, 0, sizeof *binds);
  binds->header.list = binds->list;
  binds->header.len = count;
  for (UINT i = 0; i < count; ++i) {
    if (!agent->copyOid(&binds->list[i].name, &starts[i]))
      return 0;
    // A request varbind carries no value.
    binds->list[i].value.asnType = ASN_NULL;
  }
  return 1;
}

static void free_varbinds(const SnmpAgent *agent, VarBinds *binds)
{
  for (UINT i = 0; i < binds->header.len; ++i)
    agent->freeVarBind(&binds->list[i]);
}

// The previous answer's values are released before each request, because the agent writes new
// ones. The names stay, so each GET-NEXT starts from the last row answered. The request fails on a
// query error or on any non-zero error status.
static int ask(const SnmpAgent *agent, BYTE request, VarBinds *binds)
{
  for (UINT i = 0; i < binds->header.len; ++i) {
    agent->freeValue(&binds->list[i].value);
    binds->list[i].value.asnType = ASN_NULL;
  }
  AsnInteger32 status = 0, index = 0;
  return agent->query(request, &binds->header, &status, &index) && status == SNMP_ERRORSTATUS_NOERROR;
}

// An INTEGER value, taken as unsigned.
static int integer_value(const AsnAny *value, uint32_t *out)
{
  if (value->asnType != ASN_INTEGER)
    return 0;
  *out = (uint32_t)value->asnValue.number;
  return 1;
}

static int address_value(const AsnAny *value, uint32_t *out)
{
  const AsnOctetString *address = &value->asnValue.address;
  if (value->asnType != ASN_IPADDRESS || address->length != 4 || !address->stream)
    return 0;
  memcpy(out, address->stream, 4);
  return 1;
}

/* The octets of a string value, at most `size` of them; 0 bytes for a
 * value of another kind. */
static uint32_t octets_value(const AsnAny *value, uint8_t *out, uint32_t size)
{
  const AsnOctetString *octets = &value->asnValue.string;
  if (value->asnType != ASN_OCTETSTRING || !octets->stream)
    return 0;
  // A longer string is cut to size, not refused.
  uint32_t length = std::min((uint32_t)octets->length, size);
  memcpy(out, octets->stream, length);
  return length;
}

/* Walks a table with GET-NEXT from its column OIDs, handing each row's
 * varbinds to `row` (which answers 0 to stop), until the first column (the
 * table's index) is left or a request fails. A later column that the agent
 * does not have answers from outside the table: its value is taken as
 * absent (null) for the row, and the other columns still count. A row must
 * follow the one before it: an agent that answered the same row again would
 * never end the walk. */
template <typename Row>
static void walk(const SnmpAgent *agent, UINT (*columns)[COLUMN_OID_LENGTH], UINT count, Row row)
{
  // Sized by the widest table; count must not exceed it.
  AsnObjectIdentifier starts[JS_COUNT(IF_TABLE)];
  for (UINT i = 0; i < count; ++i)
    starts[i] = {COLUMN_OID_LENGTH, columns[i]};
  VarBinds binds;
  if (make_varbinds(agent, &binds, starts, count)) {
    // The walk starts from the bare first column, so the first row answered must sort after it.
    std::vector<UINT> previous(columns[0], columns[0] + COLUMN_OID_LENGTH);
    while (ask(agent, SNMP_PDU_GETNEXT, &binds)) {
      const AsnObjectIdentifier *first = &binds.list[0].name;
      // The walk ends when the index column's answer lies outside that column, meaning the agent
      // has moved past the table, or when it does not sort after the previous row.
      if (!oid_begins_with(first, columns[0], COLUMN_OID_LENGTH) || compare_oids(previous, first) >= 0)
        break;
      // A later column's varbind outside its own column gets a null value, so the row's readers
      // find it absent and leave the field zero.
      for (UINT i = 1; i < count; ++i)
        if (!oid_begins_with(&binds.list[i].name, columns[i], COLUMN_OID_LENGTH)) {
          agent->freeValue(&binds.list[i].value);
          binds.list[i].value.asnType = ASN_NULL;
        }
      if (!row(binds.list))
        break;
      // Remembers the row just handled; the next answer must follow it.
      previous.assign(first->ids, first->ids + first->idLength);
    }
  }
  free_varbinds(agent, &binds);
}

/* ifNumber.0. Some agents answer the GET-NEXT on ifNumber with the first
 * row of ifTable: their answer is recognised by its name and ifNumber.0 is
 * then asked for directly. */
static uint32_t interface_number(const SnmpAgent *agent)
{
  // 4 ids: ifNumber.0 has one id more than ifNumber.
  const UINT length = JS_COUNT(IF_NUMBER_INSTANCE);
  // Two attempts are made: a GET-NEXT from ifNumber, then a GET of ifNumber.0. The first whose
  // answer is exactly ifNumber.0 with an integer value wins; when neither does, the result is 0.
  AsnObjectIdentifier asked[2] = {{length - 1, IF_NUMBER}, {length, IF_NUMBER_INSTANCE}};
  const BYTE requests[2] = {SNMP_PDU_GETNEXT, SNMP_PDU_GET};
  for (int i = 0; i < 2; ++i) {
    VarBinds binds;
    uint32_t number = 0;
    // The pointer points into binds' fixed list, so it stays valid through make_varbinds.
    const AsnObjectIdentifier *answered = &binds.list[0].name;
    bool found = make_varbinds(agent, &binds, &asked[i], 1) && ask(agent, requests[i], &binds) &&
                 answered->idLength == length && answered->ids &&
                 memcmp(answered->ids, IF_NUMBER_INSTANCE, sizeof IF_NUMBER_INSTANCE) == 0 &&
                 integer_value(&binds.list[0].value, &number);
    free_varbinds(agent, &binds);
    if (found)
      return number;
  }
  return 0;
}

static InterfaceRecord *record_of(InterfaceTable *table, uint32_t index)
{
  // Linear search by ifIndex; gives the first record with that index, or null.
  for (uint32_t i = 0; i < table->count; ++i)
    if (table->records[i].index == index)
      return &table->records[i];
  return nullptr;
}

InterfaceTable *DiscoverInterfaces(void)
{
  // Zeroed, so it starts as an empty table with no records. It is returned empty when the agent
  // cannot be opened, and null only when this allocation fails.
  InterfaceTable *table = (InterfaceTable *)calloc(1, sizeof(InterfaceTable));
  if (!table)
    return nullptr;
  SnmpAgent agent;
  if (open_agent(&agent)) {
    // The ifTable walk stops once this many records exist; when ifNumber could not be read the
    // number is 0 and no record is made.
    uint32_t number = interface_number(&agent);
    /* records are made as rows arrive, so that a wrong count costs nothing */
    walk(&agent, IF_TABLE, JS_COUNT(IF_TABLE), [&](SnmpVarBind *row) {
      if (table->count >= number)
        return 0;
      // Grows by one record per row; a failed realloc keeps the records made so far and ends the
      // walk.
      InterfaceRecord *grown = (InterfaceRecord *)realloc(
          table->records, sizeof(InterfaceRecord) * (table->count + 1));
      if (!grown)
        return 0;
      table->records = grown;
      InterfaceRecord *record = &grown[table->count++];
      memset(record, 0, sizeof *record);
      // Row positions follow IF_TABLE: 0 ifIndex, 1 ifDescr, 2 ifType, 4 ifPhysAddress. Speed and
      // operational status are fetched but not stored, and a value the agent did not give leaves
      // its field zero.
      integer_value(&row[0].value, &record->index);
      integer_value(&row[2].value, &record->type);
      // One byte less than the field, so the zeroed last byte stays as the terminator.
      octets_value(&row[1].value, (uint8_t *)record->description, INTERFACE_DESCRIPTION_SIZE - 1);
      record->hardwareLength =
          octets_value(&row[4].value, record->hardwareAddress, INTERFACE_HARDWARE_SIZE);
      return 1;
    });
    walk(&agent, IP_ADDR_TABLE, JS_COUNT(IP_ADDR_TABLE), [&](SnmpVarBind *row) {
      uint32_t address, index, mask;
      // Rows without a usable address, index or mask are skipped, and the walk goes on.
      if (!address_value(&row[0].value, &address) || !integer_value(&row[1].value, &index) ||
          !address_value(&row[2].value, &mask))
        return 1;
      InterfaceRecord *record = record_of(table, index);
      // At most two addresses per interface. The mask count grows with the address count, so
      // masks[i] belongs to addresses[i].
      if (record && record->addressCount < 2) {
        record->addresses[record->addressCount++] = address;
        record->masks[record->maskCount++] = mask;
      }
      return 1;
    });
    walk(&agent, IP_ROUTE_TABLE, JS_COUNT(IP_ROUTE_TABLE), [&](SnmpVarBind *row) {
      uint32_t destination, index, next_hop;
      if (!address_value(&row[0].value, &destination) || !integer_value(&row[1].value, &index) ||
          !address_value(&row[2].value, &next_hop) || destination != 0)
        return 1;
      if (InterfaceRecord *record = record_of(table, index)) {
        record->hasGateway = 1;
        record->gateway = next_hop;
      }
      return 1;
    });
  }
  // Runs even after a failed open_agent, freeing whichever library did load.
  close_agent(&agent);
  return table;
}

void FreeInterfaces(InterfaceTable *table)
{
  // Accepts null, and frees the records array before the table.
  if (table)
    free(table->records);
  free(table);
}

/* DNS servers. */

static const char TCPIP_PARAMETERS[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\parameters";
// The most servers taken on the 9x family, whether from the registry or from the DHCP device.
enum { DHCP_DNS_CAPACITY = 16 };

/* The addresses of a "NameServer" text value: pieces between blanks,
 * commas, semicolons and tabs. A piece that is no address is left out: it
 * would read as the broadcast address. */
static void add_name_servers(HKEY key, const char *subkey, std::vector<uint32_t> *servers)
{
  HKEY opened;
  if (RegOpenKeyExA(key, subkey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
    return;
  DWORD type = 0, size = 0;
  // The first call only asks for the size; size >= 2 excludes an empty text, which is only its
  // terminator.
  if (RegQueryValueExA(opened, "NameServer", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size >= 2) {
    // One byte more than reported, so the text is terminated even when the stored value is not.
    std::string text(size + 1, '\0');
    if (RegQueryValueExA(opened, "NameServer", nullptr, &type, (BYTE *)&text[0], &size) ==
        ERROR_SUCCESS) {
      text.resize(strnlen(text.c_str(), size));
      static const char separators[] = " ,;\t";
      size_t at = text.find_first_not_of(separators);
      while (at != std::string::npos) {
        size_t end = text.find_first_of(separators, at);
        std::string piece = text.substr(at, end == std::string::npos ? end : end - at);
        uint32_t address = inet_addr(piece.c_str());
        if (address != INADDR_NONE || piece == "255.255.255.255")
          servers->push_back(address);
        at = end == std::string::npos ? end : text.find_first_not_of(separators, end);
      }
    }
  }
  RegCloseKey(opened);
}

/* The NT family: the transient servers, the stack's own, then each
 * interface's in the order the registry enumerates them; nothing is
 * removed twice listed. */
static std::vector<uint32_t> nt_dns_servers(void)
{
  std::vector<uint32_t> servers;
  // The transient servers are read before the parameters key is opened.
  add_name_servers(HKEY_LOCAL_MACHINE, (std::string(TCPIP_PARAMETERS) + "\\Transient").c_str(),
                   &servers);
  HKEY parameters;
  // When the parameters key cannot be opened the result is empty, even when transient servers were
  // found.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, TCPIP_PARAMETERS, 0, KEY_READ, &parameters) !=
      ERROR_SUCCESS)
    return std::vector<uint32_t>();
  // An empty subkey name opens the parameters key itself.
  add_name_servers(parameters, "", &servers);
  HKEY interfaces;
  if (RegOpenKeyExA(parameters, "Interfaces", 0, KEY_READ, &interfaces) == ERROR_SUCCESS) {
    char name[261];
    // RegEnumKeyExA both reads and writes length, so it is reset before each call; the enumeration
    // ends at the first index that fails.
    DWORD length = sizeof name;
    for (DWORD i = 0; RegEnumKeyExA(interfaces, i, name, &length, nullptr, nullptr, nullptr,
                                    nullptr) == ERROR_SUCCESS;
         ++i, length = sizeof name)
      add_name_servers(interfaces, name, &servers);
    RegCloseKey(interfaces);
  }
  RegCloseKey(parameters);
  return servers;
}

/* The Windows 9x family: the stack's servers, or else those the DHCP
 * virtual device learnt, at most 16. */
static std::vector<uint32_t> dhcp_device_dns_servers(void)
{
  std::vector<uint32_t> servers;
  HANDLE device = INVALID_HANDLE_VALUE;
  // Tries the device under two names and keeps the first that opens.
  for (const char *path : {"\\\\.\\VDHCP", "\\\\.\\VDHCP.VXD"}) {
    device = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (device != INVALID_HANDLE_VALUE)
      break;
  }
  if (device == INVALID_HANDLE_VALUE)
    return servers;
  uint32_t needed = 0;
  DWORD returned = 0;
  // The first call offers only four bytes. The driver is expected to fail with
  // ERROR_BUFFER_OVERFLOW and to write the size it needs, which then sizes the second call.
  if (!DeviceIoControl(device, 1, nullptr, 0, &needed, sizeof needed, &returned, nullptr) &&
      GetLastError() == ERROR_BUFFER_OVERFLOW && needed > 0) {
    std::vector<uint8_t> reply(needed);
    // The parser reads no more than the bytes actually returned and adds at most DHCP_DNS_CAPACITY
    // servers.
    if (DeviceIoControl(device, 1, nullptr, 0, reply.data(), needed, &returned, nullptr))
      net_read_dhcp_dns_servers(reply.data(), std::min<size_t>(returned, needed), &servers,
                                DHCP_DNS_CAPACITY);
  }
  CloseHandle(device);
  return servers;
}

static std::vector<uint32_t> nine_x_dns_servers(void)
{
  std::vector<uint32_t> servers;
  HKEY stack;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\VxD\\MSTCP", 0,
                    KEY_READ, &stack) != ERROR_SUCCESS)
    return servers;
  add_name_servers(stack, "", &servers);
  RegCloseKey(stack);
  // The registry's list is cut to the same limit as the device's, and the device is asked only
  // when the registry gives none.
  if (servers.size() > DHCP_DNS_CAPACITY)
    servers.resize(DHCP_DNS_CAPACITY);
  return servers.empty() ? dhcp_device_dns_servers() : servers;
}

std::vector<uint32_t> FindDnsServers(void)
{
  js_winsock_start(); /* for inet_addr */
  OSVERSIONINFOA version;
  memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  // Only dwPlatformId is used: the NT family reads the TCP/IP registry tree, and any other
  // platform takes the 9x paths.
  GetVersionExA(&version);
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT ? nt_dns_servers() : nine_x_dns_servers();
}

/* The IPConfig class. */

enum IPConfigMethod { IF_TYPE_NAME, IF_IP, IF_IP_MASK, IF_DEFAULT_GATEWAY, IF_MAC, IF_DESC };

static void dotted(JsVM *vm, JsValue *target, uint32_t address)
{
  const uint8_t *b = (const uint8_t *)&address;
  char text[16];
  snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  js_make_cstring(vm, target, text);
}

static void dotted_array(JsVM *vm, JsValue *target, const uint32_t *addresses, uint32_t count)
{
  js_make_array(vm, target, 0);
  for (uint32_t i = 0; i < count; ++i) {
    JsValue text;
    dotted(vm, &text, addresses[i]);
    js_array_put(vm, target, &text, i);
  }
}

static const char *type_name(uint32_t type)
{
  // Names for the interface type numbers listed here; any other number yields an empty string.
  switch (type) {
  case 1: return "other";
  case 6: return "ethernet";
  case 9: return "token ring";
  case 15: return "fddi";
  case 23: return "ppp";
  case 24: return "loopback";
  case 28: return "slip";
  default: return "";
  }
}

static int get_count(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  *value = data ? js_integer((int32_t)((InterfaceTable *)data)->count) : js_undefined();
  return 1;
}

static int method(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args,
                  int32_t which)
{
  const InterfaceTable *table = (const InterfaceTable *)data;
  // args[1] is the interface's position in the table, 0 to ifNum - 1, not its SNMP ifIndex.
  JsValue *index = js_argument(args, 1);
  *result = js_null();
  // An index that is not an integer or is out of range answers null.
  if (!index || index->tag != VT_INTEGER || index->u.integer < 0 ||
      (uint32_t)index->u.integer >= table->count)
    return 1;
  const InterfaceRecord *record = &table->records[index->u.integer];
  switch (which) {
  case IF_TYPE_NAME: js_make_cstring(vm, result, type_name(record->type)); break;
  case IF_IP: dotted_array(vm, result, record->addresses, record->addressCount); break;
  case IF_IP_MASK: dotted_array(vm, result, record->masks, record->maskCount); break;
  case IF_DEFAULT_GATEWAY:
    // An interface with no default route gives an empty string rather than null.
    if (record->hasGateway)
      dotted(vm, result, record->gateway);
    else
      js_make_cstring(vm, result, "");
    break;
  case IF_MAC: {
    std::string text;
    for (uint32_t i = 0; i < record->hardwareLength; ++i) {
      char byte[4];
      // Upper-case pairs joined by hyphens: bytes 0, 26, 43 give "00-1A-2B". An interface with no
      // hardware address gives an empty string.
      snprintf(byte, sizeof byte, i ? "-%02X" : "%02X", record->hardwareAddress[i]);
      text += byte;
    }
    js_make_string(vm, result, text.data(), (uint32_t)text.size());
    break;
  }
  case IF_DESC:
    // strnlen bounds the read in case the description fills the whole field.
    js_make_string(vm, result, record->description,
                   (uint32_t)strnlen(record->description, INTERFACE_DESCRIPTION_SIZE));
    break;
  }
  return 1;
}

/* new IPConfig() has no table: it answers no method, as the class object. */
static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  js_bind_instance(vm, result, info, nullptr);
}

// Frees the table the instance owns; FreeInterfaces accepts the null of an instance without a
// table.
static void destroy(JsBuiltinInfo *, void *data)
{
  FreeInterfaces((InterfaceTable *)data);
}

static const JsMember IPCONFIG_MEMBERS[] = {
  JS_CONSTANT("ifNum", get_count, 0),
  JS_INSTANCE_METHOD("ifType", method, IF_TYPE_NAME),
  JS_INSTANCE_METHOD("ifIP", method, IF_IP),
  JS_INSTANCE_METHOD("ifIPMask", method, IF_IP_MASK),
  JS_INSTANCE_METHOD("ifDefaultGateway", method, IF_DEFAULT_GATEWAY),
  JS_INSTANCE_METHOD("ifMac", method, IF_MAC),
  JS_INSTANCE_METHOD("ifDesc", method, IF_DESC),
  JS_METHOD("toString", js_member_object_text, 0),
};

/* Not callable as a function; useful objects come from Inet.getIPConfig. */
static const JsClassDefinition IPCONFIG_CLASS = {
  "IPConfig", 0, 0, JS_MEMBERS(IPCONFIG_MEMBERS), nullptr, construct, destroy, nullptr,
  nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_ipconfig(JsVM *vm)
{
  js_define_class(vm, &IPCONFIG_CLASS);
}

void js_new_ipconfig(JsVM *vm, JsValue *target, InterfaceTable *table)
{
  JsValue ipconfig;
  // The class info comes from the global IPConfig object, so the new instance belongs to the
  // registered class.
  js_get_global(vm, "IPConfig", &ipconfig);
  // When the table is null or the global no longer holds this class, the table is freed and the
  // result is null, so the function takes ownership of the table in every case.
  if (!table || ipconfig.tag != VT_BUILTIN ||
      js_class_definition(ipconfig.u.instance->info) != &IPCONFIG_CLASS) {
    FreeInterfaces(table);
    *target = js_null();
    return;
  }
  // From here on, the instance owns the table, and its destroy callback frees it.
  js_bind_instance(vm, target, ipconfig.u.instance->info, table);
}
