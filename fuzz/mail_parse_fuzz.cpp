// libFuzzer entry for the MIME parser: any input is the message in the
// storage of a Mail object. It is parsed, every part is decoded, and the
// header block written from the parsed values must hold line breaks only
// as whole CR LF pairs of its own lines.
#include <cstdlib>
#include <cstring>

#include "net/mime.h"

static void decode_all(MailMessage *message)
{
  const MailLayout *layout = message->layout;
  mail_decode_part(message->storage, &layout->textPart);
  mail_decode_part(message->storage, &layout->htmlPart);
  for (int32_t i = 0; i < layout->htmlItemCount; ++i)
    mail_decode_part(message->storage, &layout->htmlItems[i]);
  for (int32_t i = 0; i < layout->attachmentCount; ++i)
    mail_decode_part(message->storage, &layout->attachments[i]);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  MailMessage *message = mail_message_new();
  if (!message)
    return 0;
  fwrite(data, 1, size, message->storage);
  ParseMailText(message);
  decode_all(message);
  std::string headers = mail_header_text(message);
  size_t pairs = 0;
  for (size_t at = 0; (at = headers.find("\r\n", at)) != std::string::npos; at += 2)
    ++pairs;
  size_t breaks = 0;
  for (char c : headers)
    breaks += c == '\r' || c == '\n';
  if (breaks != 2 * pairs)
    abort();
  mail_message_free(message);
  return 0;
}
