// MIME messages: every composition case, with contents that stress the
// encoders, is composed, written out, parsed back and compared field by
// field and byte by byte; then the parser on hand-written messages and the
// faults it must not have.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/mime.h"

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct FileCloser {
  void operator()(FILE *f) const { if (f) fclose(f); }
};

// Every byte value from the given one up to 255. Starting at 1 leaves out the zero byte, which the
// quoted-printable encoder treats as the end of the text.
std::string allBytes(int from)
{
  std::string s;
  for (int c = from; c < 256; ++c)
    s += (char)c;
  return s;
}

std::string pseudoRandom(size_t n, uint32_t seed)
{
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    // A linear congruential step. The byte is taken from bit 16 upward because the low bits of
    // such a generator repeat with short periods. The same seed always gives the same bytes.
    seed = seed * 1103515245u + 12345u;
    s[i] = (char)(seed >> 16);
  }
  return s;
}

// A scratch file of the given bytes in the temporary folder, removed at the
// end of the test.
class ScratchFiles {
 public:
  // Removes every path handed out, including ones whose open failed; remove then simply fails.
  ~ScratchFiles()
  {
    for (const std::string &path : paths_)
      remove(path.c_str());
  }
  std::string make(const std::string &name, const std::string &bytes)
  {
    // Uses TMPDIR first. On Windows it then tries TEMP and falls back to the current folder.
    // Elsewhere an unset or empty TMPDIR falls back to /tmp.
    const char *folder = getenv("TMPDIR");
#ifdef _WIN32
    if (!folder)
      folder = getenv("TEMP");
    std::string path = std::string(folder ? folder : ".") + "\\" + name;
#else
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/" + name;
#endif
    FILE *f = fopen(path.c_str(), "wb");
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions that
    // return void.
    EXPECT_NE(f, nullptr) << path;
    if (f) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    paths_.push_back(path);
    return path;
  }

 private:
  std::vector<std::string> paths_;
};

struct Message {
  // Owns a MailMessage from creation to mail_message_free in the destructor.
  MailMessage *m = mail_message_new();
  Message() { EXPECT_NE(m, nullptr); }
  ~Message() { mail_message_free(m); }
  void set(int field, const std::string &value)
  {
    // The slot holds a heap string. The old value is freed before a strdup copy replaces it, so
    // the slot owns its string.
    char **slot = mail_header_field(m, field);
    free(*slot);
    *slot = strdup(value.c_str());
  }
  // Can be null for a field never set; expectSameHeaders treats null as empty.
  const char *get(int field) { return *mail_header_field(m, field); }
  // The complete message: headers and body, which also become the storage.
  std::string complete(const MailAdditions *additions = nullptr)
  {
    FILE *out = mail_temporary_file();
    // Headers go first, then the body. The local handle is closed once the message has taken the
    // file as storage, and the text is read back from m->storage.
    WriteMailHeaders(m, out);
    ComposeMailBody(m, out, additions);
    mail_replace_storage(m, out);
    fclose(out);
    return mail_file_contents(m->storage);
  }
  void load(const std::string &text)
  {
    FILE *in = mail_temporary_file();
    fwrite(text.data(), 1, text.size(), in);
    mail_replace_storage(m, in);
    fclose(in);
    // ParseMailText reads the storage, so the storage has to be replaced first.
    ParseMailText(m);
  }
  void body(const MailAdditions &additions)
  {
    // Composes only the body. The round-trip test calls this once per HTML item and once per
    // attachment and expects all of them afterwards, so each composition keeps the parts the
    // previous storage held.
    FILE *out = mail_temporary_file();
    ComposeMailBody(m, out, &additions);
    mail_replace_storage(m, out);
    fclose(out);
  }
  // Decodes one part of the layout from the storage using the range recorded for it.
  std::string text() { return mail_decode_part(m->storage, &m->layout->textPart); }
  std::string html() { return mail_decode_part(m->storage, &m->layout->htmlPart); }
  std::string attachment(int i) { return mail_decode_part(m->storage, &m->layout->attachments[i]); }
  std::string item(int i) { return mail_decode_part(m->storage, &m->layout->htmlItems[i]); }
};

// ---- the storage file ----

// The storage lives in the user's temporary folder (never the root of a
// drive) and is gone once closed.
TEST(MimeStorage, TemporaryFolderAndRemovedWhenClosed)
{
#ifdef _WIN32
  char base[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof base, base), 0u);
  // Points TMP at a fresh subfolder so that the only .tmp files there are the storage's own.
  std::string folder = std::string(base) + "vosca-mime-storage";
  _mkdir(folder.c_str());
  char saved[MAX_PATH] = "";
  DWORD had = GetEnvironmentVariableA("TMP", saved, sizeof saved);
  SetEnvironmentVariableA("TMP", folder.c_str());
  auto count = [&folder]() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.tmp").c_str(), &found);
    int n = 0;
    if (search != INVALID_HANDLE_VALUE) {
      do ++n; while (FindNextFileA(search, &found));
      FindClose(search);
    }
    return n;
  };
  FILE *file = mail_temporary_file();
  // Restores TMP right after the file is created. When TMP was unset, passing null removes it
  // again.
  SetEnvironmentVariableA("TMP", had ? saved : nullptr);
  ASSERT_NE(file, nullptr);
  // One file exists while the storage is open and none after fclose, so closing removes it.
  EXPECT_EQ(count(), 1);
  fputs("message", file);
  fclose(file);
  EXPECT_EQ(count(), 0);
  _rmdir(folder.c_str());
#else
  char pattern[] = "/tmp/vosca-mime-storage.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string folder = pattern;
  const char *had = getenv("TMPDIR");
  std::string saved = had ? had : "";
  setenv("TMPDIR", folder.c_str(), 1);
  FILE *file = mail_temporary_file();
  if (had)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_NE(file, nullptr);
  // /proc/self/fd shows the path behind the descriptor. readlink does not add a terminating zero,
  // so only the n bytes it returned are used.
  char link[512] = "";
  std::string self = "/proc/self/fd/" + std::to_string(fileno(file));
  ssize_t n = readlink(self.c_str(), link, sizeof link - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(link, (size_t)n).rfind(folder + "/", 0), 0u) << link;
  fclose(file);
  EXPECT_EQ(rmdir(folder.c_str()), 0);  // empty: nothing was left behind
#endif
}

// ---- encoders and decoders ----

TEST(MimeEncoding, QuotedPrintableFollowsTheLineRules)
{
  std::string line(100, 'x');
  std::string encoded = mail_quoted_printable_encode(line.data(), line.size());
  // The encoder breaks lines with "=" and CR LF after 73 characters and ends the text with a soft
  // break too, so 100 characters become lines of 73 and 27.
  EXPECT_EQ(encoded, std::string(73, 'x') + "=\r\n" + std::string(27, 'x') + "=\r\n");
  // A blank or tab just before a line feed is kept, followed by "=" and a line feed ahead of the
  // original one, so the whitespace no longer ends a line.
  EXPECT_EQ(mail_quoted_printable_encode("a \nb\t\nc", 7), "a =\n\nb\t=\n\nc=\r\n");
  // "=" and bytes outside the printable range become "=" and two uppercase hex digits. A CR LF
  // stays a hard line end, with no soft break added.
  EXPECT_EQ(mail_quoted_printable_encode("=\x01\xff\r\n", 5), "=3D=01=FF\r\n");
  EXPECT_EQ(mail_quoted_printable_encode("ab\0cd", 5), "ab=\r\n");  // a zero byte ends the text
}

TEST(MimeEncoding, QuotedPrintableDecoderKeepsWhatIsNoEscape)
{
  // Valid escapes decode, and soft breaks are removed after either CR LF or LF. An escape cut
  // short, one in lowercase hex or one with a non-hex digit is kept as it was. A decoded zero byte
  // ends the output, so "x=00y" gives "x".
  struct Case { std::string in, out; } cases[] = {
    {"a=41b", "aAb"},        {"a=\r\nb", "ab"},     {"a=\nb", "ab"},
    {"a=4", "a=4"},          {"a=3d", "a=3d"},      {"a=G1b", "a=G1b"},
    {"x=00y", "x"},          {"end=\r\n", "end"},   {"=", "="},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mail_quoted_printable_decode(c.in.data(), c.in.size()), c.out) << c.in;
}

TEST(MimeEncoding, Base64LinesAndStrayBytes)
{
  std::string data = pseudoRandom(200, 7);
  // 200 bytes give 268 base64 characters, which make three lines of 76 and one of 40, each ending
  // in CR LF.
  std::string lines = mail_base64_encode_lines(data.data(), data.size());
  size_t at = 0, count = 0;
  for (size_t next; (next = lines.find("\r\n", at)) != std::string::npos; at = next + 2, ++count)
    EXPECT_LE(next - at, 76u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(lines.substr(0, 78).find("\r\n"), 76u);
  // The decoder skips the CR LF line ends and gives back all 200 bytes.
  EXPECT_EQ(mail_base64_decode(lines.data(), lines.size()), data);
  // blanks, a tab and high bytes between the characters carry no data
  std::string stray = "SGVs bG8\t\xe9gd2\x80 9y bGQ=garbage";
  // Decoding stops at the "=" padding, so the text after it adds nothing.
  EXPECT_EQ(mail_base64_decode(stray.data(), stray.size()), "Hello world");
  // Missing padding is accepted. A single leftover character carries only 6 bits, so it yields no
  // byte.
  EXPECT_EQ(mail_base64_decode("QQ", 2), "A");
  EXPECT_EQ(mail_base64_decode("QUI", 3), "AB");
  EXPECT_EQ(mail_base64_decode("Q", 1), "");
}

TEST(MimeEncoding, EncodedWordsOfAHeaderValue)
{
  // Each header value paired with the text expected after its encoded words are decoded.
  struct Case { const char *in, *out; } cases[] = {
    {"plain text", "plain text"},
    {"=?iso-8859-1?B?SGVsbG8=?=", "Hello"},
    // a Q word whose text begins with an escape
    {"=?utf-8?Q?=C3=A9t=C3=A9?= ok", "\xc3\xa9t\xc3\xa9 ok"},
    // every word, blanks between adjacent words dropped, underscores as blanks
    {"Re: =?iso-8859-1?q?a_b?= =?iso-8859-1?B?Yw==?= d", "Re: a bc d"},
    {"=?x?Q?=5F?=", "_"},
    {"a =?broken", "a =?broken"},
    {"=?x?Z?abc?= =?x?Q?ok?=", "=?x?Z?abc?= ok"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mail_decode_header_value(c.in), c.out) << c.in;
}

TEST(MimeEncoding, ContentTypeByExtension)
{
  EXPECT_EQ(mail_content_type("noextension"), "application/octet-stream");
  // the extension of the file name, never of a folder
  EXPECT_EQ(mail_content_type("C:\\some.folder\\file"), "application/octet-stream");
  EXPECT_EQ(mail_content_type("dir.d/file"), "application/octet-stream");
#ifndef _WIN32
  // On non-Windows systems backslashes still separate folders, and the extension is matched
  // regardless of case.
  EXPECT_EQ(mail_content_type("C:\\x.y\\photo.JPG"), "image/jpeg");
  EXPECT_EQ(mail_content_type("page.html"), "text/html");
  EXPECT_STREQ(mail_charset(), "iso-8859-1");
#endif
}

// ---- composition round trips ----

const std::vector<std::string> &texts()
{
  // Bodies that stress the encoders: empty, every nonzero byte, lines on either side of the
  // 73-character break, a high byte near a break, trailing blanks and tabs, "=" signs that look
  // like escapes, dots at line starts, and both kinds of final line end.
  static const std::vector<std::string> values = {
    "",
    allBytes(1),
    std::string(72, 'a') + "\n" + std::string(73, 'b') + "\n" + std::string(74, 'c'),
    std::string(71, 'd') + "\xe9" + std::string(5, 'e'),
    "blank \ntab\t\ncr blank \r\nend blank ",
    "= ==\n=41=\r\n=",
    ".\n.dot\r\n..\n.",
    "ends with a line feed\n",
    "ends with CR LF\r\n",
  };
  return values;
}

const std::vector<std::string> &subjects()
{
  // Subject cases: empty, short, two long runs one character apart, and every nonzero byte once or
  // twice.
  static const std::vector<std::string> values = {
    "", "Hello", std::string(54, 's'), std::string(55, 't'), allBytes(1), allBytes(1) + allBytes(1),
  };
  return values;
}

void expectSameHeaders(Message &a, Message &b)
{
  // An unset field and an empty one compare equal, since both become "".
  for (int field = 0; field < MAIL_HEADER_FIELDS; ++field) {
    std::string want = a.get(field) ? a.get(field) : "";
    std::string got = b.get(field) ? b.get(field) : "";
    EXPECT_EQ(got, want) << "field " << field;
  }
}

TEST(MimeRoundTrip, TextAndSubjects)
{
  // Every subject is combined with every body text.
  for (const std::string &subject : subjects()) {
    for (const std::string &text : texts()) {
      Message a;
      a.set(MAIL_FROM, "Sender <s@example.org>");
      a.set(MAIL_TO, "r@example.org, Other <o@example.org>");
      a.set(MAIL_SUBJECT, subject);
      a.set(MAIL_CC, "c@example.org");
      a.set(MAIL_DATE, "Tue, 15 Dec 2026 10:00:00 +0000");
      a.m->priority = 1;
      MailAdditions add = {};
      add.text = text.data();
      add.textLength = text.size();
      std::string whole = a.complete(&add);
      // Checks the composer's own storage before any parse, then the parse of the written text.
      EXPECT_EQ(a.text(), text);
      Message b;
      b.load(whole);
      expectSameHeaders(a, b);
      EXPECT_EQ(b.m->priority, 1);
      EXPECT_EQ(b.text(), text) << whole;
      EXPECT_EQ(b.m->layout->attachmentCount, 0);
      EXPECT_FALSE(mail_part_present(&b.m->layout->htmlPart));
      // every header line stays within its line, long subjects fold
      size_t at = 0;
      // The line check stops at the first blank line, so only header lines are measured.
      size_t headerEnd = whole.find("\r\n\r\n");
      for (size_t next; (next = whole.find("\r\n", at)) != std::string::npos && next < headerEnd;
           at = next + 2)
        EXPECT_LE(next - at, 120u) << whole.substr(at, next - at);
      // composed again unchanged, the parts read the same
      EXPECT_EQ(b.complete(), b.complete());
      EXPECT_EQ(b.text(), text);
    }
  }
}

// The structures by what the message holds: text, HTML text, HTML items
// and attachments, each with contents that matter.
struct Shape {
  // Whether the message has a plain text part and an HTML part.
  bool text, html;
  // How many HTML items and attachments it carries.
  int items, attachments;
};

TEST(MimeRoundTrip, EveryStructureWithAttachmentsOfEverySize)
{
  ScratchFiles files;
  // Attachment contents: empty, one byte, 57 bytes, which fill exactly one 76-character base64
  // line, 58 bytes, which spill one byte onto the next, and every byte value twice.
  const std::vector<std::string> datas = {
    "", "x", pseudoRandom(57, 1), pseudoRandom(58, 2), allBytes(0) + allBytes(0),
  };
  std::vector<std::string> paths;
  for (size_t i = 0; i < datas.size(); ++i)
    paths.push_back(files.make("vosca-mime-" + std::to_string(i) + ".bin", datas[i]));
  // Each shape is composed, parsed back and compared, covering text and HTML with and without
  // items and attachments.
  const Shape shapes[] = {
    {true, false, 0, 0}, {false, false, 0, 0}, {true, true, 0, 0}, {false, true, 0, 0},
    {true, true, 2, 0},  {false, false, 2, 0}, {true, false, 0, 5}, {false, false, 0, 1},
    {true, true, 0, 2},  {true, true, 3, 5},   {false, false, 1, 1}, {false, true, 1, 0},
  };
  const std::string text = texts()[4], html = "<p>" + texts()[2] + "</p>";
  for (const Shape &shape : shapes) {
    SCOPED_TRACE(testing::Message()
                 << shape.text << shape.html << shape.items << shape.attachments);
    Message a;
    a.set(MAIL_FROM, "f@example.org");
    MailAdditions add = {};
    if (shape.text) {
      add.text = text.data();
      add.textLength = text.size();
    }
    if (shape.html) {
      add.html = html.data();
      add.htmlLength = html.size();
    }
    a.body(add);
    std::vector<std::string> itemNames;
    for (int i = 0; i < shape.items; ++i) {
      // An item is given as a path, "*" and a content id. After the parse its name is the file
      // name, "*" and the id, and the paths cycle through the data files.
      std::string given = paths[(size_t)i % paths.size()] + "*id" + std::to_string(i) + "@x";
      MailAdditions item = {};
      item.htmlItem = given.c_str();
      a.body(item);
    }
    for (int i = 0; i < shape.attachments; ++i) {
      MailAdditions attachment = {};
      attachment.attachment = paths[(size_t)i % paths.size()].c_str();
      a.body(attachment);
    }
    std::string whole = a.complete();
    Message b;
    b.load(whole);
    EXPECT_EQ(b.text(), shape.text ? text : "");
    EXPECT_EQ(b.html(), shape.html ? html : "");
    // ASSERT here because the loops below index the item and attachment arrays by these counts.
    ASSERT_EQ(b.m->layout->htmlItemCount, shape.items);
    ASSERT_EQ(b.m->layout->attachmentCount, shape.attachments);
    for (int i = 0; i < shape.items; ++i) {
      EXPECT_EQ(b.item(i), datas[(size_t)i % datas.size()]);
      std::string name = b.m->layout->htmlItems[i].name;
      EXPECT_EQ(name, "vosca-mime-" + std::to_string(i % datas.size()) + ".bin*id" +
                          std::to_string(i) + "@x");
      EXPECT_STREQ(b.m->layout->htmlItems[i].contentType, "application/octet-stream");
    }
    for (int i = 0; i < shape.attachments; ++i) {
      EXPECT_EQ(b.attachment(i), datas[(size_t)i % datas.size()]);
      EXPECT_STREQ(b.m->layout->attachments[i].name,
                   ("vosca-mime-" + std::to_string(i % datas.size()) + ".bin").c_str());
    }
    // the layout a composition records reads what a parse finds
    for (int i = 0; i < shape.attachments; ++i) {
      // The start and end offsets the composer recorded must equal the ones the parser finds in
      // the same text.
      EXPECT_EQ(a.m->layout->attachments[i].start, b.m->layout->attachments[i].start);
      EXPECT_EQ(a.m->layout->attachments[i].end, b.m->layout->attachments[i].end);
    }
    // recomposing keeps every part, and removing the first record moves the rest down
    if (shape.attachments > 1) {
      // Shifts the later records down over the first one, then shortens the count, so the next
      // composition leaves out the first attachment.
      memmove(&b.m->layout->attachments[0], &b.m->layout->attachments[1],
              sizeof(MailPart) * (size_t)(shape.attachments - 1));
      --b.m->layout->attachmentCount;
      Message c;
      c.load(b.complete());
      ASSERT_EQ(c.m->layout->attachmentCount, shape.attachments - 1);
      // With the first record gone, the new first attachment holds the contents of the second data
      // file.
      EXPECT_EQ(c.attachment(0), datas[1]);
      EXPECT_EQ(c.text(), shape.text ? text : "");
    }
  }
}

TEST(MimeRoundTrip, SeveralMegabyteAttachment)
{
  ScratchFiles files;
  // 3 MiB plus 7 bytes leaves one byte over a multiple of three, so the base64 encoding ends in
  // padding.
  std::string data = pseudoRandom(3 * 1024 * 1024 + 7, 99);
  std::string path = files.make("vosca-mime-large.bin", data);
  Message a;
  MailAdditions text = {};
  text.text = "see the attachment";
  text.textLength = strlen(text.text);
  a.body(text);
  MailAdditions attachment = {};
  attachment.attachment = path.c_str();
  a.body(attachment);
  Message b;
  b.load(a.complete());
  ASSERT_EQ(b.m->layout->attachmentCount, 1);
  // Compares with operator== inside EXPECT_TRUE so a failure does not print megabytes of data.
  EXPECT_TRUE(b.attachment(0) == data);
  EXPECT_EQ(b.text(), "see the attachment");
}

TEST(MimeRoundTrip, MissingFileGivesAnEmptyRecord)
{
  Message a;
  MailAdditions attachment = {};
  // The folder does not exist, so the file cannot be read.
  attachment.attachment = "no such folder/none.bin";
  a.body(attachment);
  Message b;
  b.load(a.complete());
  ASSERT_EQ(b.m->layout->attachmentCount, 1);
  // The record is still written, with empty contents and the last path component as its name.
  EXPECT_EQ(b.attachment(0), "");
  EXPECT_STREQ(b.m->layout->attachments[0].name, "none.bin");
}

// ---- headers and structure ----

TEST(MimeHeaders, OrderAndDefaults)
{
  Message a;
  a.set(MAIL_FROM, "f");
  a.set(MAIL_REPLY_TO, "r");
  a.set(MAIL_BCC, "b");
  a.set(MAIL_SUBJECT, "Hi");
  // From and To are always written, with two blanks when unset. Reply-To and BCC appear only when
  // set. Even an ASCII subject is sent as a base64 encoded word, while an empty one stays plain.
  // MIME-Version, X-Mailer and X-Priority, which defaults to 0, always follow.
  EXPECT_EQ(mail_header_text(a.m),
            "From: f\r\nTo:  \r\nReply-To: r\r\nBCC: b\r\nSubject: =?iso-8859-1?B?SGk=?=\r\n"
            "MIME-Version: 1.0\r\nX-Mailer: Norvik.Vosca\r\nX-Priority: 0\r\n");
  Message none;
  EXPECT_EQ(mail_header_text(none.m), "From:  \r\nTo:  \r\nSubject: \r\nMIME-Version: 1.0\r\n"
                                      "X-Mailer: Norvik.Vosca\r\nX-Priority: 0\r\n");
}

TEST(MimeHeaders, ValuesWithLineBreaksAreLeftOut)
{
  Message b;
  // The Q word decodes to a value holding CR LF, and the bare LF keeps the next line inside the
  // Date value. Both values therefore contain a line break, and neither may reach the header text.
  b.load("From: a@x\r\nTo: =?x?Q?t=0D=0ABcc:_evil@x?=\r\nDate: d\nX-Evil: 1\r\n\r\nbody");
  std::string headers = mail_header_text(b.m);
  EXPECT_EQ(headers.find("evil"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("Date"), std::string::npos) << headers;
  EXPECT_NE(headers.find("From: a@x\r\n"), std::string::npos);
}

TEST(MimeHeaders, StructureOfTheSimpleCases)
{
  Message a;
  MailAdditions add = {};
  add.text = "t";
  add.textLength = 1;
  std::string only = a.complete(&add);
  // A text-only message is a single part: quoted-printable in the default charset, ending with a
  // soft break.
  EXPECT_EQ(only.find("multipart"), std::string::npos);
  EXPECT_NE(only.find("X-Priority: 0\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n"
                      "Content-Transfer-Encoding: quoted-printable\r\n\r\nt=\r\n"),
            std::string::npos);
  add.html = "h";
  add.htmlLength = 1;
  std::string both = a.complete(&add);
  // With HTML as well, an outer multipart/related declaring the alternative type comes first, then
  // an inner related part, then the alternative part, in that order.
  size_t outer = both.find("Content-Type: multipart/related;\r\n\ttype=\"multipart/alternative\";");
  size_t inner = both.find("Content-Type: multipart/related;\r\n\tboundary=");
  size_t alternative = both.find("Content-Type: multipart/alternative;");
  EXPECT_NE(outer, std::string::npos);
  EXPECT_LT(outer, inner);
  EXPECT_LT(inner, alternative);
  EXPECT_NE(both.find("This is a multi-part message in MIME format.\r\n\r\n"
                      "--====_NORVIK_MAIL_PART_"),
            std::string::npos);
}

// ---- parsing ----

TEST(MimeParse, HeaderLookupAndFirstMatchRules)
{
  Message b;
  // Header names match in any case, and a folded line is joined with a blank while the blanks
  // inside it are kept. In the mixed body, the first text/html part is the HTML and a named plain
  // part with a Content-ID becomes an HTML item. The first unnamed plain part is the text, and the
  // rest become attachments.
  b.load("Reply-To: r@x\r\nto: t@x\r\nSubject: a\r\n\tfolded  line\r\nX-Priority: 2 (High)\r\n"
         "Content-Type: multipart/mixed; boundary=BB; charset=x\r\n\r\n"
         "preamble\r\n--BB\r\nContent-Type: text/html\r\n\r\n<h>\r\n"
         "--BB\r\nContent-Type: text/plain; name=\"pic.txt\"\r\nContent-ID: <c1>\r\n\r\nitem\r\n"
         "--BB\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
         "--BB\r\nContent-Type: image/png\r\n"
         "Content-Disposition: attachment; filename=\"a.png\"\r\n"
         "Content-Transfer-Encoding: BASE64\r\n\r\naGk=\r\n"
         "--BB\r\n\r\nno headers\r\n"
         "--BB\r\nContent-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nnameless\r\n"
         "--BB--");
  EXPECT_STREQ(b.get(MAIL_TO), "t@x");
  EXPECT_STREQ(b.get(MAIL_REPLY_TO), "r@x");
  EXPECT_STREQ(b.get(MAIL_SUBJECT), "a folded  line");
  EXPECT_EQ(b.m->priority, 2);
  EXPECT_EQ(b.html(), "<h>");
  EXPECT_EQ(b.text(), "plain");
  ASSERT_EQ(b.m->layout->htmlItemCount, 1);
  // The item name is the part's name, "*" and the Content-ID without its angle brackets.
  EXPECT_STREQ(b.m->layout->htmlItems[0].name, "pic.txt*c1");
  EXPECT_EQ(b.item(0), "item");
  ASSERT_EQ(b.m->layout->attachmentCount, 3);
  EXPECT_STREQ(b.m->layout->attachments[0].name, "a.png");
  EXPECT_EQ(b.attachment(0), "hi");
  // Unnamed attachments are named "attachment" and their 1-based position among the attachments. A
  // part with no headers defaults to text/plain.
  EXPECT_STREQ(b.m->layout->attachments[1].name, "attachment 2");
  EXPECT_EQ(b.attachment(1), "no headers");
  EXPECT_STREQ(b.m->layout->attachments[1].contentType, "text/plain");
  EXPECT_STREQ(b.m->layout->attachments[2].name, "attachment 3");
  EXPECT_EQ(b.attachment(2), "nameless");
}

TEST(MimeParse, LongTypeAndNameAreCut)
{
  std::string longName(400, 'n'), longType = "application/" + std::string(400, 't');
  Message b;
  b.load("Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: " + longType +
         "; name=\"" + longName + "\"\r\n\r\ndata\r\n--B--\r\n");
  ASSERT_EQ(b.m->layout->attachmentCount, 1);
  // The 412-character type and the 400-character name are each cut to 259 characters, while the
  // contents are still read.
  EXPECT_EQ(strlen(b.m->layout->attachments[0].contentType), 259u);
  EXPECT_EQ(std::string(b.m->layout->attachments[0].name), longName.substr(0, 259));
  EXPECT_EQ(b.attachment(0), "data");
}

TEST(MimeParse, DeepNestingAndDamagedStructure)
{
  std::string deep;
  // Five thousand multiparts, each nested inside the one before. The parse still returns, and the
  // innermost plain text is not taken as the message text.
  for (int i = 0; i < 5000; ++i)
    deep += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
            std::to_string(i) + "\r\n";
  deep += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
  Message b;
  b.load(deep);
  EXPECT_EQ(b.text(), "");
  // delimiters beyond an entity's end do not belong to it
  b.load("Content-Type: multipart/mixed; boundary=A\r\n\r\n--A\r\n"
         "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n\r\nx\r\n--A\r\n\r\ny\r\n--B\r\n"
         "\r\nz\r\n--B--\r\n");
  // The inner entity ends at the outer "--A", so the "--B" lines after it fall inside the second
  // outer part, and nothing is recorded as an attachment.
  EXPECT_EQ(b.m->layout->attachmentCount, 0);
  // Text with no blank line is all headers, so there are no parts.
  b.load("no blank line");
  EXPECT_EQ(b.m->layout->attachmentCount, 0);
  // Reloading replaces both the storage and the layout, so nothing from the earlier message
  // remains.
  b.load("");
  EXPECT_EQ(b.text(), "");
}

}  // namespace
