// libFuzzer entry for POP3 listings: any input is a LIST or UIDL reply,
// read in both forms. Every entry must carry a message number of 1 or
// more, and every id 1 to 70 characters without white space.
#include <cctype>
#include <cstdlib>

#include "net/mail_protocol.h"

static void check(const MailListingEntry &entry, int ids)
{
  if (entry.number < 1 || entry.number > (uint32_t)INT32_MAX)
    abort();
  if (!ids)
    return;
  if (entry.id.empty() || entry.id.size() > MAIL_UID_MAX)
    abort();
  for (char c : entry.id)
    if (isspace((unsigned char)c))
      abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  const char *data = (const char *)bytes;
  for (int ids = 0; ids <= 1; ++ids) {
    for (const MailListingEntry &entry : mail_parse_listing(data, size, ids))
      check(entry, ids);
    MailListingEntry entry;
    if (mail_parse_listing_reply(data, size, ids, &entry))
      check(entry, ids);
  }
  return 0;
}
