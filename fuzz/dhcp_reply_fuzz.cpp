// libFuzzer entry for the reader of the DHCP device's reply: any input is
// the reply. The list never passes its capacity nor holds an address twice.
#include <algorithm>
#include <cstdlib>

#include "net/net_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint32_t> servers;
  net_read_dhcp_dns_servers(data, size, &servers, 16);
  if (servers.size() > 16)
    abort();
  std::sort(servers.begin(), servers.end());
  if (std::adjacent_find(servers.begin(), servers.end()) != servers.end())
    abort();
  return 0;
}
