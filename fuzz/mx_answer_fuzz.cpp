// libFuzzer entry for the reader of DNS answers: any input is the answer
// that mxfind received. Every record read must hold a name of at most 253
// bytes of text (255 in labels).
#include <cstdlib>

#include "net/net_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  for (const MxRecord &record : net_read_mx_answer(data, size))
    if (record.name.size() > DNS_MAX_NAME_TEXT)
      abort();
  return 0;
}
