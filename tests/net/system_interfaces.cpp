/*
 * Writes the system's interfaces, addresses, masks, default gateways and hardware addresses as
 * text for the tests to compare. Each function fetches its own sorted copy of the IP helper tables
 * through table(), which returns a zeroed table on failure, so a failed fetch reads as no entries.
 * The listing joins each interface row to its address rows and its default route by interface
 * index.
 */
#include "tests/net/system_interfaces.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

std::string dotted(DWORD address) {
  in_addr a;
  a.s_addr = address;
  // inet_ntoa writes into a shared static buffer. Turning the result into a std::string at once
  // keeps it from being overwritten by the next call.
  return inet_ntoa(a);
}

// A table of the IP helper, sorted, in a buffer of its own.
template <typename Table, typename Get>
std::vector<uint8_t> table(Get get) {
  ULONG size = 0;
  get(nullptr, &size, TRUE);
  // A size of zero still gets a whole Table, so dwNumEntries can be read.
  std::vector<uint8_t> buffer(size ? size : sizeof(Table));
  if (get(reinterpret_cast<Table *>(buffer.data()), &size, TRUE) != NO_ERROR)
    buffer.assign(sizeof(Table), 0);
  return buffer;
}

// The names of RFC 1213's ifType values that IPConfig knows.
const char *typeName(DWORD type) {
  static const std::pair<DWORD, const char *> names[] = {
      {1, "other"}, {6, "ethernet"}, {9, "token ring"}, {15, "fddi"},
      {23, "ppp"}, {24, "loopback"}, {28, "slip"}};
  for (const auto &name : names)
    if (name.first == type) return name.second;
  // Any other type gives an empty name.
  return "";
}

}  // namespace

std::string systemInterfaceListing() {
  auto ifBuffer = table<MIB_IFTABLE>(GetIfTable);
  auto addressBuffer = table<MIB_IPADDRTABLE>(GetIpAddrTable);
  auto routeBuffer = table<MIB_IPFORWARDTABLE>(GetIpForwardTable);
  const auto *interfaces = reinterpret_cast<const MIB_IFTABLE *>(ifBuffer.data());
  const auto *addresses = reinterpret_cast<const MIB_IPADDRTABLE *>(addressBuffer.data());
  const auto *routes = reinterpret_cast<const MIB_IPFORWARDTABLE *>(routeBuffer.data());
  std::string listing = std::to_string(interfaces->dwNumEntries);
  for (DWORD i = 0; i < interfaces->dwNumEntries; ++i) {
    const MIB_IFROW &row = interfaces->table[i];
    std::string ips, masks, gateway;
    int found = 0;
    for (DWORD a = 0; a < addresses->dwNumEntries; ++a)
      if (addresses->table[a].dwIndex == row.dwIndex && found++ < 2) {
        ips += (ips.empty() ? "" : ",") + dotted(addresses->table[a].dwAddr);
        masks += (masks.empty() ? "" : ",") + dotted(addresses->table[a].dwMask);
      }
    for (DWORD r = 0; r < routes->dwNumEntries; ++r)
      if (routes->table[r].dwForwardDest == 0 && routes->table[r].dwForwardIfIndex == row.dwIndex)
        gateway = dotted(routes->table[r].dwForwardNextHop);
    const char *description = reinterpret_cast<const char *>(row.bDescr);
    listing += "\n" + std::string(typeName(row.dwType)) + "|" + ips + "|" + masks + "|" + gateway +
               "|" + std::string(description, strnlen(description, row.dwDescrLen));
  }
  return listing;
}

std::string systemHardwareAddresses() {
  auto ifBuffer = table<MIB_IFTABLE>(GetIfTable);
  const auto *interfaces = reinterpret_cast<const MIB_IFTABLE *>(ifBuffer.data());
  std::string text;
  for (DWORD i = 0; i < interfaces->dwNumEntries; ++i) {
    const MIB_IFROW &row = interfaces->table[i];
    if (i) text += " ";
    // At most 16 bytes are written, as two upper-case hex digits each with hyphens between them,
    // for example 00-1A-2B.
    for (DWORD b = 0; b < row.dwPhysAddrLen && b < 16; ++b) {
      char byte[4];
      // byte holds "-XX" and its NUL.
      snprintf(byte, sizeof byte, b ? "-%02X" : "%02X", row.bPhysAddr[b]);
      text += byte;
    }
  }
  return text;
}
