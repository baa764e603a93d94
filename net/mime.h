#ifndef VOSCA_NET_MIME_H
#define VOSCA_NET_MIME_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

/* MIME messages: composing a message from its header fields and parts into
 * a file, parsing a complete message held in a file back into fields and
 * part positions, and the transfer encodings. Portable; the Mail class and
 * the SMTP and POP3 clients use it.
 *
 * Part positions are byte offsets into the storage file of the message.
 * The encoded data of a part runs from `start` to `end` and excludes the
 * line break that begins the following boundary delimiter, so the bytes a
 * composition records for a part are exactly the bytes a parse of the same
 * text finds for it. */

enum MailEncoding { MAIL_BINARY = 0, MAIL_QUOTED_PRINTABLE = 1, MAIL_BASE64 = 2 };

enum { MAIL_PART_TEXT_SIZE = 260 }; /* contentType and name: up to 259 bytes and a NUL */

struct MailPart {
  int32_t encoding;
  char contentType[MAIL_PART_TEXT_SIZE];
  /* an attachment's file name; for an HTML item the name, "*", content id */
  char name[MAIL_PART_TEXT_SIZE];
  int32_t start; /* -1: absent */
  int32_t end;
};

/* A part is present when 0 <= start < end. */
inline int mail_part_present(const MailPart *part)
{
  return part->start >= 0 && part->start < part->end;
}

struct MailLayout {
  int32_t attachmentCount;
  MailPart textPart;
  int32_t htmlItemCount;
  MailPart htmlPart;
  MailPart *htmlItems;   /* htmlItemCount records */
  MailPart *attachments; /* attachmentCount records */
};

/* One message: the storage file holds either a complete message or, while
 * dirty after a body change, the body alone. Header values are owned
 * NUL-terminated texts or null when unset. */
struct MailMessage {
  FILE *storage;
  MailLayout *layout;
  char *from, *replyTo, *to, *subject, *cc, *bcc, *date;
  int32_t priority;
  int32_t dirty;
};

/* The header fields of a message, by index. */
enum MailHeaderField {
  MAIL_FROM, MAIL_REPLY_TO, MAIL_TO, MAIL_SUBJECT, MAIL_CC, MAIL_BCC, MAIL_DATE, MAIL_HEADER_FIELDS
};
char **mail_header_field(MailMessage *message, int field);

/* What ComposeMailBody adds to the message; null members add nothing. An
 * HTML item is given as path, "*", content id. */
struct MailAdditions {
  const char *text;
  size_t textLength;
  const char *html;
  size_t htmlLength;
  const char *htmlItem;
  const char *attachment;
};

/* A new message on a fresh storage file (null when none can be made):
 * empty layout, no header values, priority 0, not dirty. */
MailMessage *mail_message_new();
void mail_message_free(MailMessage *message);

/* An anonymous file in the user's temporary folder, open for update and
 * removed when closed; null when none can be made. */
FILE *mail_temporary_file();

MailLayout *mail_layout_new();
void mail_layout_free(MailLayout *layout);

/* The header block of the message, as WriteMailHeaders writes it. A value
 * holding a line break is left out (one line would become several). */
std::string mail_header_text(const MailMessage *message);
void WriteMailHeaders(const MailMessage *message, FILE *out);

/* Writes the MIME body of the message, with the additions, to `out` (not
 * the storage, whose parts it copies) from its current position, after the
 * header block when the caller wrote one first, and points the layout at
 * the parts' offsets in `out`, which then replaces the storage. */
void ComposeMailBody(MailMessage *message, FILE *out, const MailAdditions *additions);

/* Replaces the header values and the layout from the complete message in
 * the storage. */
void ParseMailText(MailMessage *message);

/* Replaces the storage's contents by the whole of `source` (from its
 * start), the storage cut to that length. */
void mail_replace_storage(MailMessage *message, FILE *source);
/* The whole contents of a file, read from its start. */
std::string mail_file_contents(FILE *file);
/* The decoded bytes of a part of the storage ("" when absent). */
std::string mail_decode_part(FILE *storage, const MailPart *part);

/* Transfer encodings. */
std::string mail_quoted_printable_encode(const char *text, size_t length);
std::string mail_quoted_printable_decode(const char *data, size_t length);
/* Base64 in lines of 76 characters, each ended by CR LF. */
std::string mail_base64_encode_lines(const char *data, size_t length);
std::string mail_base64_encode(const char *data, size_t length);
std::string mail_base64_decode(const char *data, size_t length);
/* A header value with its encoded words decoded. */
std::string mail_decode_header_value(const std::string &value);

/* The charset label of the system's ANSI code page. */
const char *mail_charset();
/* The content type of a file by its extension. */
std::string mail_content_type(const char *path);

#endif
