// libFuzzer entry for the reader of ICMP echo replies: any input is a
// packet that the raw socket received.
#include "net/net_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  EchoReply reply;
  net_read_echo_reply(data, size, &reply);
  return 0;
}
