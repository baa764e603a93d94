/*
 * Builds and parses MIME messages kept in an unnamed temporary storage file, and supplies the
 * encoders and decoders they use. ComposeMailBody writes a body to an output stream, copying
 * existing parts from storage by their byte ranges and recording their new ranges in the
 * MailLayout. mail_replace_storage can copy such output over the storage. ParseMailText reads the
 * storage back, fills the header fields and rebuilds the layout by walking nested multipart
 * entities. Parts are [start, end) byte ranges, -1 when absent, decoded on demand by
 * mail_decode_part.
 */
#include "net/mime.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

/* Entities nest no deeper than this: each level searches its own range
 * again, so the walk stays linear in the message size. */
enum { MAIL_MAX_DEPTH = 64 };

/* Subject bytes per encoded word: 72 base64 characters. */
static const size_t SUBJECT_WORD_BYTES = 54;

/* Bytes of input per base64 line of 76 characters. */
static const size_t BASE64_LINE_BYTES = 57;

// Indexed by the encoding value stored in a part, in the order binary, quoted-printable, base64.
static const char *const ENCODING_NAMES[] = {"binary", "quoted-printable", "base64"};

static const char BASE64_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* ---- files ---- */

FILE *mail_temporary_file()
{
#ifdef _WIN32
  /* The run-time library's anonymous temporary file goes to the root of
   * the current drive, which an ordinary user may not write to. */
  char folder[MAX_PATH + 1], name[MAX_PATH];
  // GetTempFileNameA with 0 both picks a unique name and creates the file. CREATE_ALWAYS reopens
  // it unshared with delete-on-close, so it vanishes once its last handle closes. When that open
  // fails, the empty file just created is removed by name.
  DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH || !GetTempFileNameA(folder, "vml", 0, name))
    return nullptr;
  HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileA(name);
    return nullptr;
  }
  // After success the run-time descriptor owns the handle, and after _fdopen the FILE owns both,
  // so fclose releases everything; _close on failure also closes the handle.
  int descriptor = _open_osfhandle((intptr_t)handle, _O_RDWR | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE *file = _fdopen(descriptor, "w+b");
  if (!file)
    _close(descriptor);
  return file;
#else
  const char *folder = getenv("TMPDIR");
  std::string name = std::string(folder && *folder ? folder : "/tmp") + "/vosca-mail-XXXXXX";
  // mkstemp replaces XXXXXX to make a unique name and creates the file. Unlinking it at once
  // leaves it reachable only through the descriptor, so it disappears when closed.
  int descriptor = mkstemp(&name[0]);
  if (descriptor < 0)
    return nullptr;
  unlink(name.c_str());
  FILE *file = fdopen(descriptor, "w+b");
  if (!file)
    close(descriptor);
  return file;
#endif
}

static void truncate_file(FILE *file, int64_t length)
{
  // Buffered writes are flushed first, so a later flush cannot write past the new length.
  fflush(file);
#ifdef _WIN32
  _chsize_s(_fileno(file), length);
#else
  if (ftruncate(fileno(file), (off_t)length) != 0)
    return;
#endif
}

std::string mail_file_contents(FILE *file)
{
  std::string contents;
  // Flushes pending writes and reads from the start, leaving the position at the end. A read error
  // ends the text early, as fread returning 0 does.
  fflush(file);
  fseek(file, 0, SEEK_SET);
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
    contents.append(buffer, got);
  return contents;
}

// Overwrites the storage from its start with all of source, then truncates it to the copied
// length, so a shorter new message leaves no tail of the old one. Both files' positions are moved.
void mail_replace_storage(MailMessage *message, FILE *source)
{
  fflush(source);
  fseek(source, 0, SEEK_SET);
  fseek(message->storage, 0, SEEK_SET);
  char buffer[65536];
  size_t got;
  int64_t length = 0;
  while ((got = fread(buffer, 1, sizeof buffer, source)) > 0) {
    fwrite(buffer, 1, got, message->storage);
    length += (int64_t)got;
  }
  truncate_file(message->storage, length);
}

static std::string read_range(FILE *storage, int32_t start, int32_t end)
{
  std::string bytes;
  // Gives an empty text for a negative start or an empty or reversed range. A short read, such as
  // a range past the end of the file, shrinks the result to the bytes actually read.
  if (start < 0 || end <= start)
    return bytes;
  bytes.resize((size_t)(end - start));
  fflush(storage);
  fseek(storage, start, SEEK_SET);
  bytes.resize(fread(&bytes[0], 1, bytes.size(), storage));
  return bytes;
}

/* ---- encodings ---- */

std::string mail_quoted_printable_encode(const char *text, size_t length)
{
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(length + length / 8 + 8);
  int line = 0, previous = -1;
  // Stops at the first NUL, even within length. Printable ASCII except "=", blanks, tabs and CR
  // pass through; any other byte becomes "=" and two upper-case hex digits, e.g. "=" gives "=3D"
  // and 0xE9 gives "=E9".
  for (size_t i = 0; i < length && text[i]; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\n') {
      /* a blank before a line end would be lost in transport */
      if (previous == ' ' || previous == '\t')
        out += "=\n";
      out += '\n';
      line = 0;
    } else if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t' || c == '\r') {
      out += (char)c;
      line += 1;
    } else {
      out += '=';
      out += HEX[c >> 4];
      out += HEX[c & 15];
      line += 3;
    }
    // Before this check a line holds at most 72 counted characters. Adding an escape gives at most
    // 75, and the soft break's "=" brings it to 76.
    if (line >= 73) {
      out += "=\r\n";
      line = 0;
    }
    previous = c;
  }
  // A non-empty last line is also ended with a soft break.
  if (line > 0)
    out += "=\r\n";
  return out;
}

// Only upper-case digits count, so "=3d" is not decoded and passes through as text.
static int upper_hex_digit(unsigned char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string mail_quoted_printable_decode(const char *data, size_t length)
{
  std::string out;
  out.reserve(length);
  size_t i = 0;
  // Single pass: "=" with two upper-case hex digits becomes that byte, "=" CR LF and "=" LF are
  // removed as soft breaks, and any other "=" is kept, e.g. "a=3Db" gives "a=b".
  while (i < length) {
    char c = data[i];
    if (c != '=') {
      out += c;
      ++i;
      continue;
    }
    if (i + 2 >= length) {
      /* an "=" among the last two bytes: the rest as it is, unless it is a
       * soft line break ending in a bare line feed */
      if (!(i + 1 < length && data[i + 1] == '\n'))
        out.append(data + i, length - i);
      break;
    }
    int high = upper_hex_digit((unsigned char)data[i + 1]);
    int low = upper_hex_digit((unsigned char)data[i + 2]);
    if (high >= 0 && low >= 0) {
      out += (char)(high * 16 + low);
      i += 3;
    } else if (data[i + 1] == '\r' && data[i + 2] == '\n') {
      i += 3;
    } else if (data[i + 1] == '\n') {
      /* the soft line break the encoder puts before a line feed */
      i += 2;
    } else {
      out += '=';
      ++i;
    }
  }
  // The output ends at its first NUL, whether decoded or literal; e.g. "ab=00cd" gives "ab".
  size_t zero = out.find('\0');
  if (zero != std::string::npos)
    out.resize(zero);
  return out;
}

static void base64_group(std::string &out, const unsigned char *in, size_t n)
{
  // Packs 1 to 3 bytes into 24 bits and emits four characters, with "=" in place of each missing
  // byte; e.g. "M" gives "TQ==".
  uint32_t bits = (uint32_t)in[0] << 16 | (n > 1 ? (uint32_t)in[1] << 8 : 0) | (n > 2 ? in[2] : 0);
  out += BASE64_ALPHABET[bits >> 18 & 63];
  out += BASE64_ALPHABET[bits >> 12 & 63];
  out += n > 1 ? BASE64_ALPHABET[bits >> 6 & 63] : '=';
  out += n > 2 ? BASE64_ALPHABET[bits & 63] : '=';
}

std::string mail_base64_encode(const char *data, size_t length)
{
  std::string out;
  // No line breaks are added; the output has 4 characters per started group of 3 bytes.
  out.reserve((length + 2) / 3 * 4);
  const unsigned char *bytes = (const unsigned char *)data;
  for (size_t i = 0; i < length; i += 3)
    base64_group(out, bytes + i, length - i < 3 ? length - i : 3);
  return out;
}

std::string mail_base64_encode_lines(const char *data, size_t length)
{
  std::string out;
  // Each 57-byte slice becomes exactly 76 characters plus CR LF, so the reserve counts 78 bytes
  // per started slice.
  out.reserve((length + 56) / 57 * 78);
  for (size_t i = 0; i < length; i += BASE64_LINE_BYTES) {
    size_t n = length - i < BASE64_LINE_BYTES ? length - i : BASE64_LINE_BYTES;
    out += mail_base64_encode(data + i, n);
    out += "\r\n";
  }
  return out;
}

static int base64_value(unsigned char c)
{
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  // Any other byte, including "=", gives -1.
  return -1;
}

/* Bytes outside the alphabet (line breaks, blanks, anything a gateway
 * added) carry no data and are skipped. */
std::string mail_base64_decode(const char *data, size_t length)
{
  std::string out;
  out.reserve(length / 4 * 3 + 3);
  uint32_t bits = 0;
  int count = 0;
  // Decoding stops at the first "=", so anything after the padding is ignored.
  for (size_t i = 0; i < length && data[i] != '='; ++i) {
    int value = base64_value((unsigned char)data[i]);
    if (value < 0)
      continue;
    bits = bits << 6 | (uint32_t)value;
    if (++count == 4) {
      out += (char)(bits >> 16);
      out += (char)(bits >> 8);
      out += (char)bits;
      bits = 0;
      count = 0;
    }
  }
  // Two leftover characters give one byte and three give two. A single leftover carries fewer than
  // 8 bits and is dropped. E.g. "TQ" is shifted to 24 bits and yields "M".
  if (count >= 2) {
    bits <<= 6 * (4 - count);
    out += (char)(bits >> 16);
    if (count == 3)
      out += (char)(bits >> 8);
  }
  return out;
}

std::string mail_decode_part(FILE *storage, const MailPart *part)
{
  // A part that mail_part_present rejects gives empty text. Binary or any other encoding value
  // returns the stored bytes unchanged.
  if (!mail_part_present(part))
    return std::string();
  std::string data = read_range(storage, part->start, part->end);
  switch (part->encoding) {
  case MAIL_QUOTED_PRINTABLE: return mail_quoted_printable_decode(data.data(), data.size());
  case MAIL_BASE64: return mail_base64_decode(data.data(), data.size());
  default: return data;
  }
}

/* ---- text helpers ---- */

static int equal_ignoring_case(const char *a, const char *b, size_t length)
{
  // Both texts must hold at least length bytes; no NUL stops the comparison.
  for (size_t i = 0; i < length; ++i)
    if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i]))
      return 0;
  return 1;
}

static int same_text(const std::string &a, const char *b)
{
  // Compares whole texts: same length and same letters regardless of case, e.g. "Base64" matches
  // "base64".
  return a.size() == strlen(b) && equal_ignoring_case(a.data(), b, a.size());
}

/* The first occurrence of needle, compared without regard to case, that
 * lies whole within [from, to) of text; npos when none. */
static size_t find_ignoring_case(const std::string &text, const std::string &needle, size_t from,
                                 size_t to)
{
  if (to > text.size())
    to = text.size();
  size_t n = needle.size();
  if (n == 0 || from >= to || to - from < n)
    return std::string::npos;
  unsigned char first = (unsigned char)needle[0];
  int lower = tolower(first), upper = toupper(first);
  const char *base = text.data();
  for (size_t i = from; i + n <= to;) {
    // Candidate starts are found with memchr for both cases of the first byte, and the earlier of
    // the two is taken before the full comparison. The span to - n + 1 - i keeps every candidate's
    // match inside [from, to).
    const char *hit = (const char *)memchr(base + i, lower, to - n + 1 - i);
    if (upper != lower) {
      const char *other = (const char *)memchr(base + i, upper, to - n + 1 - i);
      if (!hit || (other && other < hit))
        hit = other;
    }
    if (!hit)
      break;
    i = (size_t)(hit - base);
    if (equal_ignoring_case(base + i, needle.data(), n))
      return i;
    ++i;
  }
  return std::string::npos;
}

static void copy_bounded(char *target, const std::string &text)
{
  // Truncates to MAIL_PART_TEXT_SIZE - 1 bytes and always adds the NUL.
  size_t n = text.size() < MAIL_PART_TEXT_SIZE - 1 ? text.size() : MAIL_PART_TEXT_SIZE - 1;
  memcpy(target, text.data(), n);
  target[n] = 0;
}

static std::string trim_blanks(const std::string &text)
{
  // Only spaces are trimmed, not tabs; header_value turns tabs into spaces before it calls this.
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return std::string();
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

/* ---- header values ---- */

/* The value of header `name` (with its colon and blank) of the entity whose
 * header block is [start, header_end), the entity ending at `end`: folded
 * lines joined, tabs as blanks, outer blanks removed. False when absent or
 * empty. */
static bool header_value(const std::string &text, size_t start, size_t header_end, size_t end,
                         const char *name, std::string *value)
{
  size_t name_length = strlen(name);
  size_t line = start;
  // Tries the name at each line start of the header block, moving past the next CR LF each time.
  // The scan gives up when no further line starts inside the block.
  while (line < header_end) {
    if (line + name_length <= end && equal_ignoring_case(text.data() + line, name, name_length))
      break;
    size_t next = text.find("\r\n", line);
    if (next == std::string::npos || next + 2 >= header_end)
      return false;
    line = next + 2;
  }
  if (line >= header_end)
    return false;
  size_t from = line + name_length, to = end;
  // The value runs to the first CR LF that is not followed by a blank or tab, so folded lines are
  // included; e.g. "Subject: a\r\n b\r\nTo:" gives "a b".
  for (size_t at = from; (at = text.find("\r\n", at)) != std::string::npos && at + 2 <= end;
       at += 2) {
    if (at + 2 >= end || (text[at + 2] != ' ' && text[at + 2] != '\t')) {
      to = at;
      break;
    }
  }
  /* values are C texts: a NUL byte ends one */
  const char *zero = (const char *)memchr(text.data() + from, 0, to - from);
  if (zero)
    to = (size_t)(zero - text.data());
  std::string raw;
  raw.reserve(to - from);
  for (size_t i = from; i < to; ++i) {
    // Only CR LF pairs are removed; the blank that starts each continuation line stays as the
    // joining space.
    if (text[i] == '\r' && i + 1 < to && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    raw += text[i] == '\t' ? ' ' : text[i];
  }
  *value = trim_blanks(raw);
  return !value->empty();
}

static std::string up_to_semicolon(const std::string &value)
{
  // E.g. "text/plain; charset=x" gives "text/plain".
  return trim_blanks(value.substr(0, value.find(';')));
}

/* A parameter such as boundary="x" or name=x of a header value. An
 * unquoted value ends at a ";" or blank, as parameter values do. */
static bool header_parameter(const std::string &value, const char *name, std::string *out)
{
  std::string key = name;
  // Each occurrence of the name, in any case, is tried, and one not followed by "=" after optional
  // spaces is skipped. E.g. 'multipart/mixed; boundary="a b"' gives "a b". A quoted value without
  // a closing quote runs to the end of the value.
  for (size_t at = 0; (at = find_ignoring_case(value, key, at, value.size())) != std::string::npos;
       ++at) {
    size_t i = at + key.size();
    while (i < value.size() && value[i] == ' ')
      ++i;
    if (i >= value.size() || value[i] != '=')
      continue;
    ++i;
    while (i < value.size() && value[i] == ' ')
      ++i;
    if (i < value.size() && value[i] == '"') {
      size_t close = value.find('"', i + 1);
      *out = value.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    } else {
      size_t stop = value.find_first_of("; ", i);
      *out = value.substr(i, stop == std::string::npos ? std::string::npos : stop - i);
    }
    return true;
  }
  return false;
}

/* Every encoded word of the value is decoded, and blanks between two
 * adjacent encoded words are dropped; the charset name is not used, the
 * bytes pass unchanged. The end of a word is searched after its encoded
 * text begins: a Q-encoded text may itself begin with "=". */
std::string mail_decode_header_value(const std::string &value)
{
  enum { MAX_CHARSET = 75 };
  std::string out;
  size_t i = 0;
  bool after_word = false;
  while (i < value.size()) {
    size_t open = value.find("=?", i);
    if (open == std::string::npos) {
      out.append(value, i, std::string::npos);
      break;
    }
    size_t mark = value.find('?', open + 2);
    // A word needs a charset of at most 75 characters, then "?", Q or B and "?". The value[mark +
    // 1] test rejects the NUL that strchr would also find in its string.
    bool word = mark != std::string::npos && mark - open - 2 <= MAX_CHARSET &&
                mark + 2 < value.size() && value[mark + 2] == '?' &&
                strchr("QqBb", value[mark + 1]) && value[mark + 1];
    size_t close = word ? value.find("?=", mark + 3) : std::string::npos;
    // Text that only looks like the start of a word is copied up to and including its "=?", and
    // the scan resumes after it.
    if (close == std::string::npos) {
      out.append(value, i, open + 2 - i);
      i = open + 2;
      after_word = false;
      continue;
    }
    std::string gap = value.substr(i, open - i);
    // Whitespace between two decoded words is dropped; other gaps are kept, e.g. "=?x?Q?a?=
    // =?x?Q?b?=" gives "ab".
    if (!(after_word && gap.find_first_not_of(" \t") == std::string::npos))
      out += gap;
    std::string encoded = value.substr(mark + 3, close - mark - 3);
    if (toupper((unsigned char)value[mark + 1]) == 'Q') {
      // Q encoding writes spaces as underscores, so these are restored before the quoted-printable
      // step.
      for (char &c : encoded)
        if (c == '_')
          c = ' ';
      out += mail_quoted_printable_decode(encoded.data(), encoded.size());
    } else {
      out += mail_base64_decode(encoded.data(), encoded.size());
    }
    i = close + 2;
    after_word = true;
  }
  return out;
}

/* ---- system facts ---- */

const char *mail_charset()
{
#ifdef _WIN32
  // Maps the system's ANSI code page to the charset named in outgoing text. Pages not listed, and
  // every non-Windows build, get iso-8859-1.
  switch (GetACP()) {
  case 932: return "iso-2022-jp";
  case 936: return "gb2312";
  case 949: return "iso-2022-kr";
  case 950: return "big5";
  case 1250: return "iso-8859-2";
  case 1251: return "iso-8859-5";
  default: return "iso-8859-1";
  }
#else
  return "iso-8859-1";
#endif
}

/* The file name of a path: the text after its last folder separator. */
static const char *file_name_of(const char *path)
{
  // Both separators count on every platform, e.g. "dir\sub/b.txt" gives "b.txt".
  const char *name = path;
  for (const char *p = path; *p; ++p)
    if (*p == '\\' || *p == '/')
      name = p + 1;
  return name;
}

std::string mail_content_type(const char *path)
{
  static const char FALLBACK[] = "application/octet-stream";
  // The extension is searched in the file name only, so a dot in a folder name is never taken for
  // one. It keeps its dot, e.g. ".png".
  const char *extension = strrchr(file_name_of(path), '.');
  if (!extension)
    return FALLBACK;
#ifdef _WIN32
  HKEY key;
  // Reads the Content Type value under the extension's key in HKEY_CLASSES_ROOT. One byte of the
  // buffer is held back so the text can be terminated even if the stored value lacks its NUL.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, extension, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return FALLBACK;
  char type[64];
  DWORD size = sizeof type - 1, kind = 0;
  LONG status = RegQueryValueExA(key, "Content Type", nullptr, &kind, (BYTE *)type, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || kind != REG_SZ || size == 0)
    return FALLBACK;
  type[size] = 0;
  // The returned std::string copies the local array before it goes out of scope.
  return type[0] ? type : FALLBACK;
#else
  static const char *const TYPES[][2] = {
    {".txt", "text/plain"},  {".htm", "text/html"},        {".html", "text/html"},
    {".css", "text/css"},    {".xml", "text/xml"},         {".gif", "image/gif"},
    {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},      {".png", "image/png"},
    {".bmp", "image/bmp"},   {".pdf", "application/pdf"},  {".zip", "application/zip"},
    {".wav", "audio/wav"},   {".mp3", "audio/mpeg"},
  };
  size_t length = strlen(extension);
  // Matches need the exact length and ignore case, so ".PNG" is found but ".pngx" is not.
  for (const auto &row : TYPES)
    if (strlen(row[0]) == length && equal_ignoring_case(row[0], extension, length))
      return row[1];
  return FALLBACK;
#endif
}

static void make_boundary(char *boundary, size_t size)
{
  // Rises with every call, so two boundaries made in the same millisecond by one process still
  // differ. The process id and clock keep boundaries apart across processes and runs.
  static uint32_t sequence;
#ifdef _WIN32
  unsigned process = (unsigned)GetCurrentProcessId(), ticks = (unsigned)GetTickCount();
#else
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  unsigned process = (unsigned)getpid();
  unsigned ticks = (unsigned)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
#endif
  snprintf(boundary, size, "====_NORVIK_MAIL_PART_%X.%X.%X_====", process, ticks, ++sequence);
}

/* ---- messages and layouts ---- */

static void clear_part(MailPart *part)
{
  // Zeroes name and type and marks the range absent with -1 at both ends.
  memset(part, 0, sizeof *part);
  part->start = part->end = -1;
}

MailLayout *mail_layout_new()
{
  // The item and attachment arrays start null with zero counts, which append_part's realloc
  // accepts.
  MailLayout *layout = (MailLayout *)calloc(1, sizeof(MailLayout));
  if (!layout)
    return nullptr;
  clear_part(&layout->textPart);
  clear_part(&layout->htmlPart);
  return layout;
}

void mail_layout_free(MailLayout *layout)
{
  if (!layout)
    return;
  free(layout->htmlItems);
  free(layout->attachments);
  free(layout);
}

static MailPart *append_part(MailPart **records, int32_t *count)
{
  // Grows the array by one record per call; on failure the old array and count stay valid. A
  // pointer returned earlier is invalidated by the next append.
  MailPart *grown = (MailPart *)realloc(*records, sizeof(MailPart) * (size_t)(*count + 1));
  if (!grown)
    return nullptr;
  *records = grown;
  MailPart *part = &grown[(*count)++];
  clear_part(part);
  return part;
}

char **mail_header_field(MailMessage *message, int field)
{
  // field must be 0 to MAIL_HEADER_FIELDS - 1, in the order From, Reply-To, To, Subject, CC, BCC,
  // Date; ParseMailText's name table follows this order.
  char **fields[MAIL_HEADER_FIELDS] = {&message->from, &message->replyTo, &message->to,
                                       &message->subject, &message->cc, &message->bcc,
                                       &message->date};
  return fields[field];
}

MailMessage *mail_message_new()
{
  MailMessage *message = (MailMessage *)calloc(1, sizeof(MailMessage));
  if (!message)
    return nullptr;
  message->storage = mail_temporary_file();
  message->layout = mail_layout_new();
  // mail_message_free copes with a partly built record, so it can release whatever was made.
  if (!message->storage || !message->layout) {
    mail_message_free(message);
    return nullptr;
  }
  return message;
}

void mail_message_free(MailMessage *message)
{
  if (!message)
    return;
  if (message->storage)
    fclose(message->storage);
  mail_layout_free(message->layout);
  for (int i = 0; i < MAIL_HEADER_FIELDS; ++i)
    free(*mail_header_field(message, i));
  free(message);
}

/* ---- writing ---- */

static bool usable_header(const char *value)
{
  // Values containing CR or LF are refused, so a field cannot add header lines of its own.
  return value && *value && !strpbrk(value, "\r\n");
}

std::string mail_header_text(const MailMessage *message)
{
  std::string out;
  auto line = [&out](const char *name, const char *value) {
    out += name;
    out += value;
    out += "\r\n";
  };
  // From and To are always written, with a single blank when unusable; the other fields only when
  // usable.
  line("From: ", usable_header(message->from) ? message->from : " ");
  line("To: ", usable_header(message->to) ? message->to : " ");
  if (usable_header(message->replyTo))
    line("Reply-To: ", message->replyTo);
  if (usable_header(message->cc))
    line("CC: ", message->cc);
  if (usable_header(message->bcc))
    line("BCC: ", message->bcc);
  // The subject needs no line-break check because it goes out base64-encoded. E.g. a 60-byte
  // subject gives two words of 54 and 6 bytes, the second on a folded line.
  if (message->subject && *message->subject) {
    /* one encoded word per 54 bytes, further words on folded lines */
    const char *charset = mail_charset();
    size_t length = strlen(message->subject);
    out += "Subject: ";
    for (size_t at = 0; at < length; at += SUBJECT_WORD_BYTES) {
      if (at > 0)
        out += "\r\n ";
      size_t n = length - at < SUBJECT_WORD_BYTES ? length - at : SUBJECT_WORD_BYTES;
      out += "=?";
      out += charset;
      out += "?B?";
      out += mail_base64_encode(message->subject + at, n);
      out += "?=";
    }
    out += "\r\n";
  } else {
    out += "Subject: \r\n";
  }
  if (usable_header(message->date))
    line("Date: ", message->date);
  out += "MIME-Version: 1.0\r\nX-Mailer: Norvik.Vosca\r\n";
  char priority[32];
  snprintf(priority, sizeof priority, "%d", (int)message->priority);
  line("X-Priority: ", priority);
  return out;
}

void WriteMailHeaders(const MailMessage *message, FILE *out)
{
  // Writes at the stream's current position; ComposeMailBody later starts its ranges from the
  // offset this leaves.
  std::string text = mail_header_text(message);
  fwrite(text.data(), 1, text.size(), out);
}

namespace {

/* One composition: the output and its position, the storage the existing
 * parts are copied from, and the records added by this composition with
 * the files they come from. */
struct Composer {
  MailMessage *message;
  FILE *out;
  // Offset in out of the next byte, started from ftell and advanced by every write, so the
  // recorded part ranges are offsets in out.
  int64_t position;
  int32_t new_item;       /* index of the added HTML item, -1 when none */
  int32_t new_attachment; /* index of the added attachment, -1 when none */
  // Files that the new HTML item and the new attachment are read from.
  std::string item_path, attachment_path;

  void write(const char *bytes, size_t length)
  {
    // Every byte of the composition passes through here, so position stays equal to out's offset.
    fwrite(bytes, 1, length, out);
    position += (int64_t)length;
  }
  void write(const std::string &text) { write(text.data(), text.size()); }

  void copy_part(MailPart *part)
  {
    // Copies the part's old bytes from storage and moves its range to the new place in out. An
    // absent part becomes an empty range at the current position. A short file ends the copy
    // early, and the range covers only what was written.
    int32_t start = (int32_t)position;
    if (mail_part_present(part)) {
      fflush(message->storage);
      fseek(message->storage, part->start, SEEK_SET);
      char buffer[65536];
      int64_t left = part->end - part->start;
      while (left > 0) {
        size_t got = fread(buffer, 1, left < (int64_t)sizeof buffer ? (size_t)left : sizeof buffer,
                           message->storage);
        if (got == 0)
          break;
        write(buffer, got);
        left -= (int64_t)got;
      }
    }
    part->start = start;
    part->end = (int32_t)position;
  }

  // A delimiter line opens each part; the closing line adds "--" and a blank line after the last
  // part.
  void delimiter(const char *boundary) { write("--" + std::string(boundary) + "\r\n"); }
  void closing(const char *boundary) { write("--" + std::string(boundary) + "--\r\n\r\n"); }

  void text_headers(const char *type, int32_t encoding)
  {
    char line[160];
    snprintf(line, sizeof line, "Content-Type: %s; charset=\"%s\"\r\n", type, mail_charset());
    write(line, strlen(line));
    // The blank line that ends the part headers is written here, so the body follows directly.
    write("Content-Transfer-Encoding: " + std::string(ENCODING_NAMES[encoding]) + "\r\n\r\n");
  }

  /* A text or HTML body: the new text in quoted-printable, or the existing
   * part's bytes, or nothing. */
  void body(MailPart *part, const char *type, const char *text, size_t length)
  {
    // New text replaces the part and is always quoted-printable. Otherwise the stored part keeps
    // its encoding, and a missing one is announced as binary and written empty.
    if (text) {
      part->encoding = MAIL_QUOTED_PRINTABLE;
      strcpy(part->contentType, type);
      text_headers(type, part->encoding);
      part->start = (int32_t)position;
      write(mail_quoted_printable_encode(text, length));
      part->end = (int32_t)position;
    } else {
      text_headers(type, mail_part_present(part) ? part->encoding : MAIL_BINARY);
      copy_part(part);
    }
  }

  void file_data(MailPart *part, const std::string &path)
  {
    part->start = (int32_t)position;
    FILE *file = fopen(path.c_str(), "rb");
    if (file) {
      // The buffer holds a whole number of 57-byte slices, so the base64 lines of successive reads
      // join without short lines in between. A file that cannot be opened gives an empty range.
      char buffer[BASE64_LINE_BYTES * 1024];
      size_t got;
      while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        write(mail_base64_encode_lines(buffer, got));
      fclose(file);
    }
    part->end = (int32_t)position;
  }

  /* The HTML items or the attachments, each after a delimiter line of the
   * boundary, then the boundary's closing line. */
  void records(const char *boundary, MailPart *parts, int32_t count, int32_t added,
               const std::string &added_path, bool items)
  {
    for (int32_t i = 0; i < count; ++i) {
      MailPart *part = &parts[i];
      std::string name = part->name, last_line;
      if (items) {
        // An item name holds the file name and, after "*", its content id; without "*" the whole
        // name also serves as the id. E.g. "logo.png*img1" gives name "logo.png" and Content-ID
        // <img1>.
        size_t star = name.find('*');
        std::string id = star == std::string::npos ? name : name.substr(star + 1);
        name = name.substr(0, star);
        last_line = "Content-ID: <" + id + ">";
      } else {
        last_line = "Content-Disposition: attachment; filename=\"" + name + "\"";
      }
      delimiter(boundary);
      write("Content-Type: " + std::string(part->contentType) + "; name=\"" + name +
            "\"\r\nContent-Transfer-Encoding: " + ENCODING_NAMES[part->encoding] + "\r\n" +
            last_line + "\r\n\r\n");
      // Only the record added by this composition is read from its file; every other record is
      // copied from storage.
      if (i == added)
        file_data(part, added_path);
      else
        copy_part(part);
      write("\r\n", 2);
    }
    closing(boundary);
  }

  void items(const char *boundary)
  {
    MailLayout *layout = message->layout;
    records(boundary, layout->htmlItems, layout->htmlItemCount, new_item, item_path, true);
  }

  void attachments(const char *boundary)
  {
    MailLayout *layout = message->layout;
    records(boundary, layout->attachments, layout->attachmentCount, new_attachment,
            attachment_path, false);
  }

  void alternative(const MailAdditions *additions)
  {
    // Text comes first, then HTML. body writes headers for each even when there is no data, so
    // both alternatives always appear.
    char boundary[80];
    make_boundary(boundary, sizeof boundary);
    write("Content-Type: multipart/alternative;\r\n\tboundary=\"" + std::string(boundary) +
          "\"\r\n\r\n");
    delimiter(boundary);
    body(&message->layout->textPart, "text/plain", additions->text, additions->textLength);
    write("\r\n", 2);
    delimiter(boundary);
    body(&message->layout->htmlPart, "text/html", additions->html, additions->htmlLength);
    write("\r\n", 2);
    closing(boundary);
  }

  void nested_related(const MailAdditions *additions, const char *boundary)
  {
    // Opens the related container whose first part is the alternative pair; the caller writes the
    // items and the closing line.
    write("Content-Type: multipart/related;\r\n\tboundary=\"" + std::string(boundary) +
          "\";\r\n\ttype=\"multipart/alternative\"\r\n\r\n");
    delimiter(boundary);
    alternative(additions);
  }
};

} // namespace

// Text before the first delimiter, for readers without MIME support.
static const char PREAMBLE[] = "This is a multi-part message in MIME format.\r\n\r\n";

/* A new record for a file: its type from the extension, its name from the
 * file name (for an HTML item with "*" and the content id kept). */
static MailPart *add_file_record(MailPart **records, int32_t *count, const std::string &path,
                                 const std::string &suffix)
{
  // New records are base64 and carry only type and name; file_data sets their range when it writes
  // them.
  MailPart *part = append_part(records, count);
  if (!part)
    return nullptr;
  part->encoding = MAIL_BASE64;
  copy_bounded(part->contentType, mail_content_type(path.c_str()));
  copy_bounded(part->name, file_name_of(path.c_str()) + suffix);
  return part;
}

void ComposeMailBody(MailMessage *message, FILE *out, const MailAdditions *additions)
{
  // A null additions means nothing new: the existing parts are rewritten in their new places.
  static const MailAdditions NONE = {};
  if (!additions)
    additions = &NONE;
  MailLayout *layout = message->layout;
  // Ranges start from out's current offset, so they account for any headers written before the
  // body.
  Composer composer{message, out, ftell(out), -1, -1, std::string(), std::string()};
  if (additions->htmlItem) {
    std::string given = additions->htmlItem;
    // The HTML item is given as path or path*id, and only the part before "*" is opened as a file.
    size_t star = given.find('*');
    composer.item_path = given.substr(0, star);
    std::string suffix = star == std::string::npos ? std::string() : given.substr(star);
    if (add_file_record(&layout->htmlItems, &layout->htmlItemCount, composer.item_path, suffix))
      composer.new_item = layout->htmlItemCount - 1;
  }
  if (additions->attachment) {
    composer.attachment_path = additions->attachment;
    if (add_file_record(&layout->attachments, &layout->attachmentCount, composer.attachment_path,
                        std::string()))
      composer.new_attachment = layout->attachmentCount - 1;
  }
  // E.g. text plus one attachment: mixed is true and related and html are false, which gives
  // multipart/mixed with the text part and then the attachment.
  bool mixed = layout->attachmentCount > 0;
  bool related = layout->htmlItemCount > 0;
  bool html = additions->html || mail_part_present(&layout->htmlPart);

  char outer[80], inner[80];
  make_boundary(outer, sizeof outer);
  if (!mixed && !html && !related) {
    /* one text part: the message ends with its data */
    composer.body(&layout->textPart, "text/plain", additions->text, additions->textLength);
    // No HTML is written on this path, so any stored HTML part is dropped from the layout.
    clear_part(&layout->htmlPart);
    return;
  }
  // With attachments the outer container is mixed; without them it is related, holding the
  // alternative pair and the items.
  if (mixed)
    composer.write("Content-Type: multipart/mixed;\r\n\tboundary=\"" + std::string(outer) +
                   "\"\r\n\r\n");
  else
    composer.write("Content-Type: multipart/related;\r\n\ttype=\"multipart/alternative\";\r\n"
                   "\tboundary=\"" + std::string(outer) + "\"\r\n\r\n");
  composer.write(PREAMBLE, strlen(PREAMBLE));
  composer.delimiter(outer);
  if (mixed && !html && !related) {
    composer.body(&layout->textPart, "text/plain", additions->text, additions->textLength);
    composer.write("\r\n", 2);
    // As in the single-text case, an HTML part that is not written is dropped from the layout.
    clear_part(&layout->htmlPart);
    composer.attachments(outer);
  } else if (!mixed && related) {
    /* HTML items without an HTML text get an empty one */
    composer.alternative(additions);
    composer.items(outer);
  } else {
    make_boundary(inner, sizeof inner);
    composer.nested_related(additions, inner);
    composer.items(inner);
    composer.attachments(outer);
  }
}

/* ---- parsing ---- */

namespace {

// Holds the whole storage text and the layout being filled. entity, multipart and leaf recurse
// through nested multiparts and record each leaf's body range.
struct Walker {
  const std::string &text;
  MailLayout *layout;

  void entity(size_t start, size_t end, int depth)
  {
    /* the line break ending a boundary delimiter line may begin the blank
     * line of an entity without headers, and the one beginning the next
     * delimiter may end the blank line of an entity without a body */
    size_t from = start >= 2 ? start - 2 : start;
    size_t blank = find_ignoring_case(text, "\r\n\r\n", from, end + 2);
    // An entity without any blank line is ignored and records nothing.
    if (blank == std::string::npos)
      return;
    // Clamped to end, so an entity without a body gets an empty range.
    size_t body = blank + 4 < end ? blank + 4 : end;
    std::string type_value, type;
    if (header_value(text, start, body, end, "Content-Type: ", &type_value))
      type = up_to_semicolon(type_value);
    else
      type = "text/plain"; /* the default of a part without a type */
    size_t slash = type.find('/');
    // E.g. "Multipart/Mixed" counts as multipart; a type without "/" is compared whole.
    if (same_text(type.substr(0, slash), "multipart")) {
      multipart(type_value, body, end, depth);
      return;
    }
    leaf(type, type_value, start, body, end);
  }

  void multipart(const std::string &type_value, size_t body, size_t end, int depth)
  {
    std::string boundary;
    // Past depth 64, or without a boundary or with an empty one, the multipart and everything in
    // it are skipped.
    if (depth >= MAIL_MAX_DEPTH || !header_parameter(type_value, "boundary", &boundary) ||
        boundary.empty())
      return;
    // Delimiters include the CR LF before them, so the first search starts two bytes before the
    // body to find one on the body's first line.
    std::string delimiter = "\r\n--" + boundary + "\r\n";
    std::string closing = "\r\n--" + boundary + "--";
    size_t at = find_ignoring_case(text, delimiter, body >= 2 ? body - 2 : 0, end);
    while (at != std::string::npos) {
      size_t next = find_ignoring_case(text, delimiter, at + 1, end);
      // Each part ends where the next delimiter begins. The last one ends at the closing delimiter
      // and is dropped when there is none.
      if (next == std::string::npos) {
        size_t close = find_ignoring_case(text, closing, at + 1, end);
        if (close != std::string::npos)
          entity(at + delimiter.size(), close, depth + 1);
        return;
      }
      entity(at + delimiter.size(), next, depth + 1);
      at = next;
    }
  }

  void leaf(const std::string &type, const std::string &type_value, size_t start, size_t body,
            size_t end)
  {
    std::string disposition_value, disposition, encoding_value, name, content_id;
    if (header_value(text, start, body, end, "Content-Disposition: ", &disposition_value))
      disposition = up_to_semicolon(disposition_value);
    bool has_name = header_parameter(type_value, "name", &name);
    int32_t encoding = MAIL_BINARY;
    if (header_value(text, start, body, end, "Content-Transfer-Encoding: ", &encoding_value)) {
      if (same_text(encoding_value, "quoted-printable"))
        encoding = MAIL_QUOTED_PRINTABLE;
      else if (same_text(encoding_value, "base64"))
        encoding = MAIL_BASE64;
    }
    bool attachment = same_text(disposition, "attachment");
    bool html_found = layout->htmlPart.start >= 0;
    MailPart *part;
    // The first non-attachment text/html becomes the HTML body. The first other non-attachment
    // text part becomes the text body, unless it is named after an HTML body. Named
    // non-attachments after an HTML body are HTML items, and everything else is an attachment.
    if (!attachment && same_text(type, "text/html") && !html_found) {
      part = &layout->htmlPart;
      copy_bounded(part->contentType, "text/html");
    } else if (!attachment && type.size() >= 5 && equal_ignoring_case(type.data(), "text/", 5) &&
               layout->textPart.start < 0 && !(has_name && html_found)) {
      part = &layout->textPart;
      copy_bounded(part->contentType, type);
    } else if (!attachment && has_name && html_found) {
      part = append_part(&layout->htmlItems, &layout->htmlItemCount);
      if (!part)
        return;
      copy_bounded(part->contentType, type.empty() ? "application/octet-stream" : type);
      std::string id;
      if (header_value(text, start, body, end, "Content-ID: ", &id)) {
        // Angle brackets around the id are removed, e.g. "<img1@x>" gives "img1@x". The id is kept
        // after "*" in the name, the form the composer splits.
        size_t open = id.find('<'), close = id.rfind('>');
        if (open != std::string::npos && close != std::string::npos && close > open)
          id = id.substr(open + 1, close - open - 1);
        name += "*" + id;
      }
      copy_bounded(part->name, name);
    } else {
      part = append_part(&layout->attachments, &layout->attachmentCount);
      if (!part)
        return;
      copy_bounded(part->contentType, type.empty() ? "application/octet-stream" : type);
      // Without a name or filename, an attachment is named by its position, e.g. "attachment 2"
      // for the second, since append_part has already counted it.
      if (!has_name && !header_parameter(disposition_value, "filename", &name)) {
        char numbered[32];
        snprintf(numbered, sizeof numbered, "attachment %d", (int)layout->attachmentCount);
        name = numbered;
      }
      copy_bounded(part->name, name);
    }
    part->encoding = encoding;
    // The range covers the still-encoded body, which mail_decode_part decodes later.
    part->start = (int32_t)body;
    part->end = (int32_t)end;
  }
};

} // namespace

void ParseMailText(MailMessage *message)
{
  static const char *const NAMES[MAIL_HEADER_FIELDS] = {
    "From: ", "Reply-To: ", "To: ", "Subject: ", "CC: ", "BCC: ", "Date: ",
  };
  // Old fields and layout are freed first, so values from an earlier parse never survive into this
  // one.
  for (int i = 0; i < MAIL_HEADER_FIELDS; ++i) {
    char **field = mail_header_field(message, i);
    free(*field);
    *field = nullptr;
  }
  mail_layout_free(message->layout);
  message->layout = mail_layout_new();

  std::string text = mail_file_contents(message->storage);
  // The header block ends after the first blank line, or at the end of a text without one.
  size_t blank = text.find("\r\n\r\n");
  size_t header_end = blank == std::string::npos ? text.size() : blank + 4;
  std::string value;
  for (int i = 0; i < MAIL_HEADER_FIELDS; ++i) {
    if (!header_value(text, 0, header_end, text.size(), NAMES[i], &value))
      continue;
    std::string decoded = mail_decode_header_value(value);
    *mail_header_field(message, i) = strdup(decoded.c_str());
  }
  // Defaults to 3 without an X-Priority field. strtoll reads the leading number, e.g. "1
  // (Highest)" gives 1, and values outside the int32_t range are clamped.
  message->priority = 3;
  if (header_value(text, 0, header_end, text.size(), "X-Priority: ", &value)) {
    long long priority = strtoll(value.c_str(), nullptr, 10);
    message->priority = priority > INT32_MAX ? INT32_MAX
                        : priority < INT32_MIN ? INT32_MIN
                                               : (int32_t)priority;
  }
  // Offsets are stored as int32_t, so a text of INT32_MAX bytes or more gets no parts. A failed
  // layout allocation also skips the walk.
  if (message->layout && text.size() < (size_t)INT32_MAX)
    Walker{text, message->layout}.entity(0, text.size(), 0);
}
