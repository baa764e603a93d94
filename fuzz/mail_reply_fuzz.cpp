// libFuzzer entry for what the mail clients read from a server before
// they trust it: SMTP reply completeness, reply codes and AUTH lines, POP3
// reply checks, and received message text. The first byte chooses where
// the rest is cut into two receives: the dot decoder must give the same
// text and the same end wherever the cut falls.
#include <cstdlib>
#include <string>

#include "net/mail_protocol.h"

static std::pair<std::string, int> decode(const char *data, size_t size, size_t cut)
{
  MailDotDecoder decoder;
  mail_dot_decoder_begin(&decoder, 1);
  std::string text;
  int done = mail_dot_decode(&decoder, data, cut, &text);
  if (!done)
    done = mail_dot_decode(&decoder, data + cut, size - cut, &text);
  return {text, done};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  if (size == 0)
    return 0;
  size_t cut = bytes[0];
  const char *data = (const char *)bytes + 1;
  --size;
  if (cut > size)
    cut = size;
  mail_smtp_reply_complete(data, size, 512);
  mail_reply_code(data, size);
  unsigned mechanisms = mail_auth_mechanisms(data, size);
  if (mechanisms & ~(unsigned)(MAIL_AUTH_LOGIN | MAIL_AUTH_PLAIN | MAIL_AUTH_CRAM_MD5))
    abort();
  mail_pop3_positive(data, size);
  mail_pop3_line_complete(data, size);
  mail_pop3_listing_complete(data, size);
  std::pair<std::string, int> whole = decode(data, size, size);
  if (whole.first.size() > size || decode(data, size, cut) != whole)
    abort();
  return 0;
}
