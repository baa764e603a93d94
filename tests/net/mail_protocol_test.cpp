// The protocol text of the mail clients without sockets: SMTP reply
// completeness and codes, AUTH lines, envelope addresses, the lines DATA
// sends, POP3 listings and the dot handling of received messages, each cut
// at every byte as receives may cut it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "net/mail_protocol.h"
#include "net/mime.h"

namespace {

// Wraps mail_smtp_reply_complete with a default capacity of 1024 bytes, so only the full-buffer
// cases below pass a capacity of their own.
int smtpComplete(const std::string &data, size_t capacity = 1024)
{
  return mail_smtp_reply_complete(data.data(), data.size(), capacity);
}

TEST(SmtpReply, CompleteAfterTheLastLineOfAReply)
{
  EXPECT_TRUE(smtpComplete("220 ready\r\n"));
  EXPECT_TRUE(smtpComplete("250-one\r\n250-two\r\n250 three\r\n"));
  // Lines with "-" after the code are continuations: the reply stays open until a line with a
  // space after the code ends in CR LF.
  EXPECT_FALSE(smtpComplete("250-one\r\n250-two\r\n"));
  EXPECT_FALSE(smtpComplete("250 no line end"));
  EXPECT_FALSE(smtpComplete("250 cut\r"));
  // A bare code with no separator after it is not taken as the last line of a reply, and neither
  // is an empty buffer.
  EXPECT_FALSE(smtpComplete("250\r\n"));
  EXPECT_FALSE(smtpComplete(""));
  // a full buffer ends the read whatever it holds
  EXPECT_TRUE(smtpComplete(std::string(512, 'x'), 512));
  // One byte short of the capacity, text without any line end keeps the read going; at 512 of 512
  // bytes the read ends even though no reply line was seen.
  EXPECT_FALSE(smtpComplete(std::string(511, 'x'), 512));
}

TEST(SmtpReply, CodeIsTheLeadingDigits)
{
  // Each reply paired with the code expected from its leading digits.
  struct Case {
    const char *reply;
    int32_t code;
  } cases[] = {{"250 ok\r\n", 250}, {"354 go on\r\n", 354}, {"", 0}, {"x250", 0},
               {"99999999999999", 999999999}, {"5", 5}};
  for (const Case &c : cases)
    EXPECT_EQ(mail_reply_code(c.reply, strlen(c.reply)), c.code) << c.reply;
}

TEST(SmtpReply, AdvertisedMechanisms)
{
  // Each EHLO reply paired with the bitmask of MAIL_AUTH_ flags expected from its AUTH line.
  struct Case {
    const char *reply;
    unsigned mechanisms;
  } cases[] = {
    {"250-host\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n", MAIL_AUTH_LOGIN | MAIL_AUTH_PLAIN},
    {"250-host\r\n250-AUTH CRAM-MD5 LOGIN\r\n250 HELP\r\n", MAIL_AUTH_CRAM_MD5 | MAIL_AUTH_LOGIN},
    {"250-host\r\n250 AUTH=cram-md5 DIGEST-MD5\r\n", MAIL_AUTH_CRAM_MD5},
    {"250-host\r\n250-auth  plain   xoauth2\r\n250 OK\r\n", MAIL_AUTH_PLAIN},
    {"250-AUTH PLAIN\r\n", MAIL_AUTH_PLAIN},
    {"250-host\r\n250 HELP\r\n", 0},
    // only at the start of a line
    {"250-host says 250-AUTH PLAIN\r\n", 0},
    // "250 AUTH " is looked for first, wherever it stands
    {"250-AUTH LOGIN\r\n250-x 250 AUTH PLAIN\r\n", 0},
    {"250-AUTH ", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mail_auth_mechanisms(c.reply, strlen(c.reply)), c.mechanisms) << c.reply;
}

TEST(Envelope, AddressBetweenTheBracketsOrThePiece)
{
  struct Case {
    // Each From or To text paired with the envelope address expected from it.
    const char *text, *address;
  } cases[] = {
    {"Ann Example <ann@vosca.test>", "ann@vosca.test"},
    {"bob@vosca.test", "bob@vosca.test"},
    {" bob@vosca.test", " bob@vosca.test"},
    {"<carol@vosca.test", "carol@vosca.test"},
    // a ">" ends the address: nothing after it becomes a MAIL parameter
    {"ann@vosca.test> SIZE=1", "ann@vosca.test"},
    {"x <a@b> y <c@d>", "a@b"},
    {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mail_envelope_address(c.text), c.address) << c.text;
  // The list is split at commas without trimming, so the second address keeps the blank that
  // followed the comma.
  EXPECT_EQ(mail_envelope_addresses("Ann <ann@vosca.test>, bob@vosca.test"),
            (std::vector<std::string>{"ann@vosca.test", " bob@vosca.test"}));
  EXPECT_TRUE(mail_envelope_addresses("").empty());
  // A null list is accepted and yields no addresses, the same as an empty one.
  EXPECT_TRUE(mail_envelope_addresses(nullptr).empty());
}

// Every line DATA would send for a message text, with the bytes each took.
std::vector<std::pair<std::string, size_t>> dataLines(const std::string &text)
{
  // The line reader works from a FILE, so the message text is staged in a temporary file first.
  FILE *file = mail_temporary_file();
  fwrite(text.data(), 1, text.size(), file);
  // Rewinds after the write so the reader starts at the first byte of the message.
  fseek(file, 0, SEEK_SET);
  MailDataLines lines;
  mail_data_lines_begin(&lines, file);
  std::vector<std::pair<std::string, size_t>> out;
  std::string wire;
  size_t consumed;
  // Each call gives one wire line plus the number of source bytes it stood for, and returns false
  // once the file is exhausted.
  while (mail_data_next_line(&lines, &wire, &consumed))
    out.emplace_back(wire, consumed);
  fclose(file);
  return out;
}

TEST(DataLines, EveryLineEndBecomesCrLfAndLeadingDotsDouble)
{
  using Lines = std::vector<std::pair<std::string, size_t>>;
  // CR LF, a lone LF and a lone CR each end a line, and consumed counts the source line end as it
  // was. So "b\n" took 2 bytes, and the final "d" with no line end took 1 but is still sent with
  // CR LF.
  EXPECT_EQ(dataLines("S: x\r\n\r\na\r\nb\nc\rd"),
            (Lines{{"S: x\r\n", 6}, {"\r\n", 2}, {"a\r\n", 3}, {"b\r\n", 2}, {"c\r\n", 2},
                   {"d\r\n", 1}}));
  // a "." after a bare line end cannot end the data and smuggle commands
  EXPECT_EQ(dataLines("\r\nx\n.\nQUIT\r.\r\n..\r\n"),
            (Lines{{"\r\n", 2}, {"x\r\n", 2}, {"..\r\n", 2}, {"QUIT\r\n", 5}, {"..\r\n", 3},
                   {"...\r\n", 4}}));
  EXPECT_EQ(dataLines(""), Lines{});
  // A lone CR just before a CR LF ends an empty line of its own. That gives three empty lines that
  // took 2, 1 and 2 bytes.
  EXPECT_EQ(dataLines("\r\n\r\r\n"), (Lines{{"\r\n", 2}, {"\r\n", 1}, {"\r\n", 2}}));
}

TEST(DataLines, BlindCopiesLeaveTheHeaderBlockOnly)
{
  std::string sent;
  // BCC lines are matched in any case and dropped together with their folded continuation lines,
  // whether those start with a blank or a tab. Once the blank line ends the header block, a BCC
  // line in the body passes through.
  for (const auto &line : dataLines("From: a\r\nBCC: hidden@x,\r\n more@x\r\nbcc:x\r\n\tfold\r\n"
                                    "To: b\r\nCc: c\r\n\r\nBCC: in the body\r\n"))
    sent += line.first;
  EXPECT_EQ(sent, "From: a\r\nTo: b\r\nCc: c\r\n\r\nBCC: in the body\r\n");
}

TEST(Pop3Reply, CompletenessOfLinesAndListings)
{
  auto listing = [](const std::string &s) { return mail_pop3_listing_complete(s.data(), s.size()); };
  // A positive listing is complete only after its ".\r\n" terminator line. A negative reply is
  // complete after its single line, but "-E" is too short to count as one.
  EXPECT_TRUE(listing("+OK\r\n.\r\n"));
  EXPECT_TRUE(listing("+OK 2 messages\r\n1 120\r\n2 340\r\n.\r\n"));
  EXPECT_FALSE(listing("+OK 2 messages\r\n1 120\r\n"));
  EXPECT_FALSE(listing("+OK 2 messages\r\n1 120\r\n.\r"));
  EXPECT_TRUE(listing("-ERR no\r\n"));
  EXPECT_FALSE(listing("-E\r\n"));
  EXPECT_TRUE(mail_pop3_line_complete("+OK\r\n", 5));
  // A POP3 line is complete only once it ends in CR LF; a bare LF does not end it.
  EXPECT_FALSE(mail_pop3_line_complete("+OK\n", 4));
  EXPECT_TRUE(mail_pop3_positive("+OK", 3));
  // Only the full "+OK" marks a positive reply; a cut "+O" does not.
  EXPECT_FALSE(mail_pop3_positive("+O", 2));
  EXPECT_FALSE(mail_pop3_positive("-ERR", 4));
}

// Renders each listing entry as "number=value;", where the value is the unique id when ids is set
// and the size otherwise.
std::string listingText(const std::string &reply, int ids)
{
  std::string out;
  for (const MailListingEntry &entry : mail_parse_listing(reply.data(), reply.size(), ids))
    out += std::to_string(entry.number) + "=" + (ids ? entry.id : std::to_string(entry.size)) + ";";
  return out;
}

TEST(Pop3Listing, LinesByMessageNumber)
{
  EXPECT_EQ(listingText("+OK 2 messages (460 octets)\r\n1 120\r\n2 340\r\n.\r\n", 0),
            "1=120;2=340;");
  EXPECT_EQ(listingText("+OK\r\n1 abc\r\n3 x-y\r\n.\r\n", 1), "1=abc;3=x-y;");
  // numbers below 1, words, missing fields and huge numbers
  EXPECT_EQ(listingText("+OK\r\n0 5\r\n-3 7\r\nx 9\r\n4\r\n 5  50 \r\n"
                        "99999999999 1\r\n6 99999999999\r\n.\r\n",
                        0),
            "5=50;2147483647=1;6=2147483647;");
  std::string longId(200, 'u');
  // An id longer than MAIL_UID_MAX is cut to MAIL_UID_MAX characters, not rejected.
  EXPECT_EQ(listingText("+OK\r\n1 " + longId + "\r\n.\r\n", 1),
            "1=" + std::string(MAIL_UID_MAX, 'u') + ";");
  // Both empty input and a listing with no entries give no entries.
  EXPECT_EQ(listingText("", 0), "");
  EXPECT_EQ(listingText("+OK\r\n.\r\n", 0), "");
}

TEST(Pop3Listing, SingleLineForms)
{
  MailListingEntry entry;
  const char size[] = "+OK 2 340\r\n";
  ASSERT_TRUE(mail_parse_listing_reply(size, strlen(size), 0, &entry));
  EXPECT_EQ(entry.number, 2u);
  EXPECT_EQ(entry.size, 340);
  const char id[] = "+OK 2 QhdPYR:00WBw1Ph7x7\r\n";
  ASSERT_TRUE(mail_parse_listing_reply(id, strlen(id), 1, &entry));
  EXPECT_EQ(entry.id, "QhdPYR:00WBw1Ph7x7");
  // Rejected single-line replies: a missing value, a negative status, a non-numeric or zero
  // message number, and a status cut short.
  for (const char *bad : {"+OK 2\r\n", "-ERR 2 3\r\n", "+OK x 3\r\n", "+OK 0 3\r\n", "+O"})
    EXPECT_FALSE(mail_parse_listing_reply(bad, strlen(bad), 0, &entry)) << bad;
}

// The text a decoder gives for a received reply cut into the given pieces,
// and whether the terminator was seen.
std::pair<std::string, bool> decode(const std::vector<std::string> &pieces)
{
  MailDotDecoder decoder;
  mail_dot_decoder_begin(&decoder, 1);
  std::string out;
  bool done = false;
  for (const std::string &piece : pieces) {
    std::string step;
    // Each call appends the text freed by that piece and returns whether the terminator has been
    // seen. The result kept is that of the last piece, so the decoder must keep answering true for
    // pieces after the terminator, including an empty one.
    done = mail_dot_decode(&decoder, piece.data(), piece.size(), &step);
    out += step;
  }
  return {out, done};
}

TEST(DotDecoder, MessageTextWhereverTheReceivesCutIt)
{
  struct Case {
    const char *reply, *text;
  } cases[] = {
    {"+OK 0 octets\r\n.\r\n", ""},
    {"+OK\r\nline\r\n.\r\n", "line\r\n"},
    {"+OK\r\n..starts with a dot\r\n...\r\n..\r\nend\r\n.\r\n", ".starts with a dot\r\n..\r\n.\r\nend\r\n"},
    {"+OK\r\n.\rx\r\n.x\r\n\r\n.\r\n", "\rx\r\nx\r\n\r\n"},
    {"+OK\r\na\r\r\n.\r\n", "a\r\r\n"},
    {"+OK\r\na.\r\n.\r\n", "a.\r\n"},
    // whatever follows the terminator is not message text
    {"+OK\r\na\r\n.\r\n+OK next\r\n", "a\r\n"},
  };
  for (const Case &c : cases) {
    std::string reply = c.reply;
    EXPECT_EQ(decode({reply}), std::make_pair(std::string(c.text), true)) << c.reply;
    // Cuts run from 0 to the full length inclusive, so the first piece and, at the end, the second
    // piece are each empty once. The decoder has to carry a partial status line, a partial dot and
    // a partial line end across pieces.
    for (size_t cut = 0; cut <= reply.size(); ++cut)
      EXPECT_EQ(decode({reply.substr(0, cut), reply.substr(cut)}),
                std::make_pair(std::string(c.text), true))
          << c.reply << " cut at " << cut;
    // Last pass: one byte per piece, the finest split a receive could make.
    std::vector<std::string> bytes;
    for (char ch : reply)
      bytes.push_back(std::string(1, ch));
    EXPECT_EQ(decode(bytes), std::make_pair(std::string(c.text), true)) << c.reply;
  }
}

TEST(DotDecoder, UnfinishedTextIsNotComplete)
{
  // None of these has a CR LF terminator: the status line alone, text with no "." line, a "." not
  // yet followed by CR LF, and a "." line whose ends are bare LFs.
  for (const char *reply : {"+OK", "+OK\r\n", "+OK\r\nline\r\n", "+OK\r\nline\r\n.", "+OK\r\n.\r",
                            "+OK\r\nx\n.\n"})
    EXPECT_FALSE(decode({reply}).second) << reply;
}

}  // namespace
