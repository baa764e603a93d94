/*
 * Handles the text side of SMTP and POP3 exchanges. It decides when a buffered reply is whole,
 * reads reply codes and AUTH mechanisms, and turns header address lists into envelope addresses.
 * It also turns a message file into dot-stuffed DATA lines without Bcc headers, and parses POP3
 * listings and dot-terminated retrievals. Every function is stateless except the MailDataLines and
 * MailDotDecoder routines. Those must be begun first and then called in order, and their state
 * carries over between calls, so the decoder accepts input in chunks of any size.
 */
#include "net/mail_protocol.h"

#include <ctype.h>
#include <string.h>

static int ends_with_line_break(const char *data, size_t length)
{
  // Only an exact CR LF pair at the end counts.
  return length >= 2 && data[length - 2] == '\r' && data[length - 1] == '\n';
}

/* The first occurrence of `pattern` in the bytes, ignoring case. */
static const char *find_caseless(const char *data, size_t length, const char *pattern)
{
  // A naive scan. An empty pattern matches at the start, even when the data is empty.
  size_t n = strlen(pattern);
  for (size_t at = 0; at + n <= length; ++at) {
    size_t i = 0;
    while (i < n && tolower((unsigned char)data[at + i]) == tolower((unsigned char)pattern[i]))
      ++i;
    if (i == n)
      return data + at;
  }
  return nullptr;
}

static int equal_caseless(const char *a, size_t length, const char *b)
{
  // Equal lengths plus a match at offset 0 means the whole texts are equal.
  return strlen(b) == length && find_caseless(a, length, b) == a;
}

/* ---- SMTP ---- */

int mail_smtp_reply_complete(const char *data, size_t length, size_t capacity)
{
  // A full buffer counts as complete, so the caller stops waiting for more.
  if (length >= capacity)
    return 1;
  if (!ends_with_line_break(data, length))
    return 0;
  size_t start = 0;
  // This finds the start of the last line, and the final CR LF is excluded by the bound. For
  // "250-a\r\n250 b\r\n", start points at "250 b". A space after the code ends the reply, while a
  // "-" means more lines will follow.
  for (size_t at = 0; at + 2 < length; ++at)
    if (data[at] == '\r' && data[at + 1] == '\n')
      start = at + 2;
  return start + 3 < length && data[start + 3] == ' ';
}

int32_t mail_reply_code(const char *data, size_t length)
{
  int32_t code = 0;
  // At most 9 digits are read, so the value stays below 2^31. Text that does not start with a
  // digit gives 0.
  for (size_t i = 0; i < length && i < 9 && isdigit((unsigned char)data[i]); ++i)
    code = code * 10 + (data[i] - '0');
  return code;
}

unsigned mail_auth_mechanisms(const char *reply, size_t length)
{
  // Covers both the space and "=" forms, on both final and continuation lines. Every pattern is 9
  // bytes long, which the +9 below relies on.
  static const char *const LINES[] = {"250 AUTH ", "250-AUTH ", "250 AUTH=", "250-AUTH="};
  const char *found = nullptr;
  for (const char *line : LINES)
    if ((found = find_caseless(reply, length, line)))
      break;
  // The match must start a line, either at the very start of the reply or right after a CR LF.
  if (!found || (found != reply && (found - reply < 2 || found[-2] != '\r' || found[-1] != '\n')))
    return 0;
  const char *at = found + 9, *end = reply + length;
  const char *line_end = find_caseless(at, (size_t)(end - at), "\r\n");
  if (line_end)
    end = line_end;
  unsigned mechanisms = 0;
  // Words are split on spaces and unknown names are skipped. "250-AUTH LOGIN PLAIN XOAUTH2" gives
  // LOGIN|PLAIN.
  while (at < end) {
    const char *word = at;
    while (at < end && *at != ' ')
      ++at;
    size_t n = (size_t)(at - word);
    if (equal_caseless(word, n, "login"))
      mechanisms |= MAIL_AUTH_LOGIN;
    else if (equal_caseless(word, n, "plain"))
      mechanisms |= MAIL_AUTH_PLAIN;
    else if (equal_caseless(word, n, "cram-md5"))
      mechanisms |= MAIL_AUTH_CRAM_MD5;
    while (at < end && *at == ' ')
      ++at;
  }
  return mechanisms;
}

std::string mail_envelope_address(const std::string &text)
{
  // "Ann <a@x>" gives "a@x". Text with no "<" is returned whole. With a "<" but no ">", everything
  // after the "<" is returned.
  size_t open = text.find('<');
  size_t start = open == std::string::npos ? 0 : open + 1;
  size_t close = text.find('>', start);
  return text.substr(start, close == std::string::npos ? std::string::npos : close - start);
}

std::vector<std::string> mail_envelope_addresses(const char *list)
{
  std::vector<std::string> addresses;
  if (!list || !*list)
    return addresses;
  std::string text = list;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // On the last piece comma is npos, so comma - start wraps and substr takes the rest. "A
    // <a@x>,b@y" gives "a@x" and "b@y".
    addresses.push_back(mail_envelope_address(text.substr(start, comma - start)));
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return addresses;
}

void mail_data_lines_begin(MailDataLines *lines, FILE *in)
{
  lines->in = in;
  lines->inHeader = 1;
  lines->skipping = 0;
}

/* One line of the file without its line end; 0 at the end of the file. */
static int read_line(FILE *in, std::string *line, size_t *consumed)
{
  // CR, LF and CR LF each end a line. consumed counts the line's bytes including its ending. A
  // last line with no ending still returns 1, and an empty read returns 0.
  line->clear();
  *consumed = 0;
  int c;
  while ((c = getc(in)) != EOF) {
    ++*consumed;
    if (c == '\n')
      return 1;
    if (c == '\r') {
      int next = getc(in);
      if (next == '\n')
        ++*consumed;
      else if (next != EOF)
        ungetc(next, in);
      return 1;
    }
    line->push_back((char)c);
  }
  return *consumed > 0;
}

int mail_data_next_line(MailDataLines *lines, std::string *wire, size_t *consumed)
{
  std::string line;
  while (read_line(lines->in, &line, consumed)) {
    // The header ends at the first empty line. Only a non-folded line can change skipping, so
    // folded continuation lines of a Bcc field are dropped along with it.
    if (lines->inHeader) {
      if (line.empty()) {
        lines->inHeader = 0;
      } else {
        int folded = line[0] == ' ' || line[0] == '\t';
        if (!folded)
          lines->skipping = line.size() >= 4 && equal_caseless(line.data(), 4, "bcc:");
        if (lines->skipping)
          continue;
      }
    }
    wire->clear();
    // Dot-stuffing: a leading "." is doubled so the server never mistakes the line for the end of
    // the data.
    if (!line.empty() && line[0] == '.')
      wire->push_back('.');
    wire->append(line);
    wire->append("\r\n");
    return 1;
  }
  return 0;
}

/* ---- POP3 ---- */

int mail_pop3_positive(const char *data, size_t length)
{
  // The comparison is case-sensitive.
  return length >= 3 && memcmp(data, "+OK", 3) == 0;
}

int mail_pop3_line_complete(const char *data, size_t length)
{
  return ends_with_line_break(data, length);
}

int mail_pop3_listing_complete(const char *data, size_t length)
{
  if (length <= 4 || !ends_with_line_break(data, length))
    return 0;
  // An "-ERR" reply is complete at its first line end. A positive reply waits for the CR LF . CR
  // LF terminator.
  return !mail_pop3_positive(data, length) || memcmp(data + length - 5, "\r\n.\r\n", 5) == 0;
}

/* A decimal number after optional white space and sign, as a scanf "%d"
 * reads one but clamped to the 32-bit range; 0 when there is none. */
static int read_number(const char **at, const char *end, int32_t *number)
{
  const char *p = *at;
  while (p < end && isspace((unsigned char)*p))
    ++p;
  int negative = p < end && (*p == '-' || *p == '+') ? *p++ == '-' : 0;
  if (p == end || !isdigit((unsigned char)*p))
    return 0;
  int64_t value = 0;
  // Digits are still consumed after the value passes INT32_MAX, but it stops growing.
  // "99999999999" gives INT32_MAX and "-99999999999" gives INT32_MIN.
  for (; p < end && isdigit((unsigned char)*p); ++p)
    if (value <= INT32_MAX)
      value = value * 10 + (*p - '0');
  if (value > INT32_MAX)
    value = negative ? (int64_t)INT32_MAX + 1 : INT32_MAX;
  *number = (int32_t)(negative ? -value : value);
  *at = p;
  return 1;
}

/* A word after optional white space, as a scanf "%70s" reads one. */
static int read_word(const char **at, const char *end, std::string *word)
{
  const char *p = *at;
  while (p < end && isspace((unsigned char)*p))
    ++p;
  const char *start = p;
  // At most MAIL_UID_MAX bytes are taken. A longer word is cut there, and the rest stays unread.
  while (p < end && !isspace((unsigned char)*p) && (size_t)(p - start) < MAIL_UID_MAX)
    ++p;
  if (p == start)
    return 0;
  word->assign(start, (size_t)(p - start));
  *at = p;
  return 1;
}

static int read_entry(const char *at, const char *end, int ids, MailListingEntry *entry)
{
  int32_t number;
  // Message numbers below 1 are refused.
  if (!read_number(&at, end, &number) || number < 1)
    return 0;
  entry->number = (uint32_t)number;
  entry->size = 0;
  entry->id.clear();
  return ids ? read_word(&at, end, &entry->id) : read_number(&at, end, &entry->size);
}

std::vector<MailListingEntry> mail_parse_listing(const char *data, size_t length, int ids)
{
  std::vector<MailListingEntry> entries;
  const char *end = data + length;
  for (const char *line = data; line < end;) {
    const char *line_end = find_caseless(line, (size_t)(end - line), "\r\n");
    if (!line_end)
      line_end = end;
    size_t n = (size_t)(line_end - line);
    MailListingEntry entry;
    // Lines that contain "+OK" anywhere are skipped, and so is the lone "." terminator line. "1
    // 1200" gives number 1 and size 1200, or id "1200" when ids is set.
    if (!find_caseless(line, n, "+OK") && !(n == 1 && *line == '.') &&
        read_entry(line, line_end, ids, &entry))
      entries.push_back(entry);
    line = line_end == end ? end : line_end + 2;
  }
  return entries;
}

int mail_parse_listing_reply(const char *data, size_t length, int ids, MailListingEntry *entry)
{
  // Reads a single-message reply such as "+OK 2 1200".
  return mail_pop3_positive(data, length) && read_entry(data + 3, data + length, ids, entry);
}

/* Where the decoder stands in the received text. */
enum DotState {
  DOT_STATUS,     /* in the status line being dropped */
  DOT_STATUS_CR,  /* ... after a CR there */
  DOT_LINE_START, /* at the start of a message line */
  DOT_DOT,        /* after the first "." of a line, which is never stored */
  DOT_DOT_CR,     /* after ".\r" at the start of a line */
  DOT_IN_LINE,
  DOT_CR,         /* after a CR inside a line */
  DOT_DONE        /* the terminator has arrived */
};

void mail_dot_decoder_begin(MailDotDecoder *decoder, int skipStatus)
{
  // With skipStatus set, everything up to the first CR LF, which is the status line, is dropped.
  decoder->state = skipStatus ? DOT_STATUS : DOT_LINE_START;
}

int mail_dot_decode(MailDotDecoder *decoder, const char *data, size_t length, std::string *out)
{
  int state = decoder->state;
  // Decoding stops at the terminator, and any bytes after it are ignored.
  // "+OK\r\nhi\r\n..x\r\n.\r\n" yields "hi\r\n.x\r\n".
  for (size_t i = 0; i < length && state != DOT_DONE; ++i) {
    char c = data[i];
    switch (state) {
    case DOT_STATUS: state = c == '\r' ? DOT_STATUS_CR : DOT_STATUS; break;
    case DOT_STATUS_CR:
      // A CR followed by anything other than LF keeps the decoder inside the status line.
      state = c == '\n' ? DOT_LINE_START : c == '\r' ? DOT_STATUS_CR : DOT_STATUS;
      break;
    case DOT_LINE_START:
      if (c == '.') {
        state = DOT_DOT;
        break;
      }
      out->push_back(c);
      state = c == '\r' ? DOT_CR : DOT_IN_LINE;
      break;
    case DOT_DOT:
      /* a CR here may begin the terminator's line end: held back */
      if (c == '\r') {
        state = DOT_DOT_CR;
        break;
      }
      out->push_back(c);
      state = DOT_IN_LINE;
      break;
    case DOT_DOT_CR:
      if (c == '\n') {
        state = DOT_DONE;
        break;
      }
      // ".\r" followed by something other than LF was not the terminator, so the held-back CR is
      // put back in front of that byte.
      out->push_back('\r');
      out->push_back(c);
      state = c == '\r' ? DOT_CR : DOT_IN_LINE;
      break;
    case DOT_IN_LINE:
      out->push_back(c);
      state = c == '\r' ? DOT_CR : DOT_IN_LINE;
      break;
    case DOT_CR:
      out->push_back(c);
      state = c == '\n' ? DOT_LINE_START : c == '\r' ? DOT_CR : DOT_IN_LINE;
      break;
    }
  }
  decoder->state = state;
  return state == DOT_DONE;
}
