// libFuzzer entry for composing from a parsed message: any input is parsed
// as a message, then composed again (headers and body) and parsed once
// more. The recomposed message must hold the same parts with the same
// decoded bytes: composing copies every part it was given.
#include <cstdlib>
#include <string>
#include <vector>

#include "net/mime.h"

static std::string part_bytes(MailMessage *message, const MailPart *part)
{
  return mail_decode_part(message->storage, part);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  MailMessage *message = mail_message_new();
  FILE *out = mail_temporary_file();
  if (!message || !out) {
    mail_message_free(message);
    if (out)
      fclose(out);
    return 0;
  }
  fwrite(data, 1, size, message->storage);
  ParseMailText(message);
  const MailLayout *layout = message->layout;
  std::string text = part_bytes(message, &layout->textPart);
  std::string html = part_bytes(message, &layout->htmlPart);
  int32_t items = layout->htmlItemCount, attachments = layout->attachmentCount;
  std::vector<std::string> parts;
  for (int32_t i = 0; i < items; ++i)
    parts.push_back(part_bytes(message, &layout->htmlItems[i]));
  for (int32_t i = 0; i < attachments; ++i)
    parts.push_back(part_bytes(message, &layout->attachments[i]));

  WriteMailHeaders(message, out);
  ComposeMailBody(message, out, nullptr);
  mail_replace_storage(message, out);
  fclose(out);
  ParseMailText(message);
  layout = message->layout;
  if (layout->htmlItemCount != items || layout->attachmentCount != attachments ||
      part_bytes(message, &layout->textPart) != text ||
      part_bytes(message, &layout->htmlPart) != html)
    abort();
  for (int32_t i = 0; i < items; ++i)
    if (part_bytes(message, &layout->htmlItems[i]) != parts[(size_t)i])
      abort();
  for (int32_t i = 0; i < attachments; ++i)
    if (part_bytes(message, &layout->attachments[i]) != parts[(size_t)(items + i)])
      abort();
  mail_message_free(message);
  return 0;
}
