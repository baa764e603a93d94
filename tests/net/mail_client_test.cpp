// SendMail and RecvMail under wine against exim and dovecot started by the
// harness (tests/harness/with-server smtp,pop3): every AUTH mechanism, a
// wrong password, copies and blind copies, a prepared mailbox with known
// messages; and against peers in a thread of the test that send what no
// real server sends or fall silent.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "net/mail_socket.h"
#include "tests/host/host_test.h"
#include "tests/support/test_support.h"

namespace {

// Returns an empty string when the variable is unset, so a value spliced into a script as a number
// still parses: "var pop3Port = " + "" + " + 0;" reads as unary plus on zero and gives 0.
std::string environment(const char *name)
{
  const char *value = std::getenv(name);
  return value ? value : "";
}

// The bytes of a file of the Linux side.
std::string hostFile(const std::string &unixPath)
{
  // Turns the Unix path into one on the drive that wine maps to the Linux root, for example
  // "/tmp/a" becomes "Z:\tmp\a".
  std::string path = "Z:" + unixPath;
  for (char &c : path)
    if (c == '/')
      c = '\\';
  FILE *file = fopen(path.c_str(), "rb");
  std::string bytes;
  // A marker instead of an empty string, so comparing a missing file with an expected text fails
  // visibly.
  if (!file)
    return "<missing>";
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, got);
  fclose(file);
  return bytes;
}

// Puts a CR before every LF without checking what precedes it, so "a\nb" becomes "a\r\nb" but
// "a\r\nb" would become "a\r\r\nb"; callers pass files with bare LF line ends.
std::string crlf(const std::string &text)
{
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

// A peer on a free port of 127.0.0.1 that accepts one connection and talks
// on it in a thread of its own.
class Peer {
 public:
  // The zeroed address leaves the port at 0, so bind takes any free loopback port and getsockname
  // reads back which one. The thread waits at most 20 seconds for the client and returns without
  // calling talk if none comes.
  explicit Peer(std::function<void(SOCKET)> talk)
  {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, (sockaddr *)&address, sizeof address);
    listen(listener_, 1);
    int length = sizeof address;
    getsockname(listener_, (sockaddr *)&address, &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, talk] {
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(listener_, &ready);
      timeval wait = {20, 0};
      // Winsock ignores the first argument; a result of 1 means the listener is readable, that is,
      // a connection is waiting.
      if (select(0, &ready, nullptr, nullptr, &wait) != 1)
        return;
      SOCKET s = accept(listener_, nullptr, nullptr);
      if (s == INVALID_SOCKET)
        return;
      DWORD timeout = 20000;
      // A receive timeout in milliseconds, so hear and silent return after 20 seconds even when
      // the client never sends or closes.
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char *)&timeout, sizeof timeout);
      talk(s);
      closesocket(s);
    });
  }
  // Joining first makes a Peer going out of scope wait until its talk function is done, and the
  // listener is closed only after the thread has stopped using it.
  ~Peer()
  {
    thread_.join();
    closesocket(listener_);
  }
  int port() const { return port_; }

  // One send with its result ignored; a partial send is not retried.
  static void say(SOCKET s, const std::string &text) { send(s, text.data(), (int)text.size(), 0); }
  // Each byte on its own, with pauses, so that every byte arrives in a
  // receive of its own.
  static void trickle(SOCKET s, const std::string &text)
  {
    for (char c : text) {
      send(s, &c, 1, 0);
      // The pause keeps the client from receiving several bytes at once, so it must assemble lines
      // across receives.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // One command line from the client; empty when the client closed.
  static std::string hear(SOCKET s)
  {
    // Reads byte by byte so that nothing after the CRLF is consumed; the CRLF stays in the result,
    // and a line cut by close or timeout comes back partial.
    std::string line;
    char c;
    while (recv(s, &c, 1, 0) == 1) {
      line += c;
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        break;
    }
    return line;
  }
  // Stays silent until the client goes away.
  static void silent(SOCKET s)
  {
    char c;
    // recv gives 0 when the client closes and SOCKET_ERROR on a failure or on the receive timeout;
    // either ends the loop.
    while (recv(s, &c, 1, 0) > 0) {
    }
  }

 private:
  // Read by the accepting thread and closed by the destructor only after the join.
  SOCKET listener_;
  int port_ = 0;
  std::thread thread_;
};

class MailClientTest : public HostTest {
 protected:
  void SetUp() override
  {
    HostTest::SetUp();
    password_ = environment("VOSCA_TEST_MAIL_PASSWORD");
    // Defines the script helpers shared by every test. record is the onSend and onRecv handler: it
    // stores "code:text" and returns true so a transfer goes on. shown joins and then clears the
    // events. fetch searches the mailbox from the highest number down, deletes only the first
    // match, and returns null when connect fails or nothing matches; quit makes the deletion take
    // effect, so each delivered message is removed again.
    run("var events = [];"
        "function record(code, text) { events[events.length] = code + ':' + text; return true; }"
        "function shown() { var s = events.join('|'); events = []; return s; }"
        "var password = '" + password_ + "';"
        // null reads as "undefined" in a text: shown as itself here
        "function n(value) { return value === null ? 'null' : value; }"
        "var pop3Port = " + environment("VOSCA_TEST_POP3_PORT") + " + 0;"
        "var smtpPort = " + environment("VOSCA_TEST_SMTP_PORT") + " + 0;"
        // The message of a mailbox with the given subject, deleted from it.
        "function fetch(user, subject) {"
        "  var r = new RecvMail(); r.server = '127.0.0.1'; r.port = pop3Port;"
        "  r.username = user; r.password = password;"
        "  if (!r.connect()) return null;"
        "  var count = parseInt(r.stat()), found = null;"
        "  for (var i = count; i >= 1 && !found; --i) {"
        "    var m = r.retr(i);"
        "    if (m && m.subject == subject) { found = m; r.dele(i); }"
        "  }"
        "  r.quit(); r.close(); return found;"
        "}"
        "function mail(subject) {"
        "  var m = new Mail(); m.from = 'Ann Example <ann@vosca.test>';"
        "  m.to = 'alice@vosca.test'; m.subject = subject; m.text = 'Hello,\\nAlice.\\n';"
        "  return m;"
        "}"
        "function sender(port) {"
        "  var s = new SendMail(); s.server = '127.0.0.1'; s.port = port; s.onSend = record;"
        "  return s;"
        "}");
  }
  void TearDown() override
  {
    // Restores the long timeout that some tests lower to 300 ms; gtest runs TearDown even after a
    // failed assertion.
    mail_set_socket_timeout(60000);
    HostTest::TearDown();
  }

  // The value of the named environment variable, for example the port of the server for one AUTH
  // mechanism; empty when unset.
  std::string port(const char *kind) { return environment(kind); }

  std::string password_;
};

TEST_F(MailClientTest, EachMechanismDeliversAndHidesTheCredentials)
{
  ASSERT_GT(vosca_test::serverPort("smtp"), 0) << "run through tests/harness/with-server smtp,pop3";
  // Each case pairs the port of a server with the command event expected on it; the PLAIN case
  // expects its argument shown as asterisks.
  struct Case {
    const char *portVariable, *command;
  } cases[] = {{"VOSCA_TEST_SMTP_PORT", "2:AUTH CRAM-MD5\r\n"},
               {"VOSCA_TEST_SMTP_LOGIN_PORT", "2:AUTH LOGIN\r\n"},
               {"VOSCA_TEST_SMTP_PLAIN_PORT", "2:AUTH PLAIN ********\r\n"}};
  for (const Case &c : cases) {
    // The subject is the name of the port variable, so each case's fetch finds only its own
    // message.
    run("var s = sender(" + port(c.portVariable) + "); s.username = 'alice';"
        "s.password = password; var m = mail('" + c.portVariable + "');");
    EXPECT_EQ(run("s.send(m)"), "true") << c.command;
    std::string events = run("shown()");
    EXPECT_NE(events.find(c.command), std::string::npos) << events;
    // "1:" events are server replies and "2:" events are sent commands; a 235 reply means the
    // login was accepted.
    EXPECT_NE(events.find("1:235 "), std::string::npos) << events;
    // neither the password nor anything made from it shows
    for (const char *secret : {"dm3iN0Udw8IyuwC6", "YWxpY2U", "AGFsaWNl"})
      EXPECT_EQ(events.find(secret), std::string::npos) << secret << " in " << events;
    // The text was sent with bare LF line ends and comes back with CRLF.
    EXPECT_EQ(run("var got = fetch('alice', m.subject); got ? got.from + '|' + got.to + '|' + got.text : 'none'"),
              "Ann Example <ann@vosca.test>|alice@vosca.test|Hello,\r\nAlice.\r\n");
  }
}

// Headers and every kind of part come back as they were sent: an encoded
// subject, text, HTML and a binary attachment holding every byte value.
TEST_F(MailClientTest, MessageArrivesWithItsHeadersAndParts)
{
  // Since 37 is odd, any 256 consecutive values of i give each byte value once, so the 4096 bytes
  // hold every value 16 times.
  std::string bytes;
  for (int i = 0; i < 4096; ++i)
    bytes += (char)(i * 37 % 256);
  writeFile("data.bin", bytes);
  // The text has a line holding only ".", which must be escaped on the wire to survive. In the
  // JavaScript the attachment path is dir followed by "\data.bin".
  run("var m = mail('Grüße, a long subject that takes more than one encoded word to write');"
      "m.text = 'first line\n.\nlast line'; m.html = '<p>Hello</p>';"
      "m.replyTo = 'replies@vosca.test'; m.priority = 1;"
      "m.addAttachment(dir + '\\\\data.bin');"
      "var s = sender(smtpPort); s.username = 'alice'; s.password = password;");
  ASSERT_EQ(run("s.send(m)"), "true");
  run("var got = fetch('alice', m.subject);");
  ASSERT_EQ(run("got != null"), "true");
  // escape makes the line ends visible as %0D%0A and shows that the lone dot line came back
  // unchanged.
  EXPECT_EQ(run("[got.from, got.to, got.replyTo, got.priority, got.html, escape(got.text)].join('|')"),
            "Ann Example <ann@vosca.test>|alice@vosca.test|replies@vosca.test|1|<p>Hello</p>|"
            "first%20line%0D%0A.%0D%0Alast%20line");
  EXPECT_EQ(run("got.attachmentCount + ':' + got.getAttachmentName(0)"), "1:data.bin");
  run("got.saveAttachment(0, dir + '\\\\back.bin');");
  EXPECT_EQ(readFile("back.bin"), bytes);
}

TEST_F(MailClientTest, WrongPasswordFailsTheSend)
{
  // The 535 reply must stop the transfer before MAIL FROM, so nothing reaches the mailbox.
  run("var s = sender(smtpPort); s.username = 'alice'; s.password = 'wrong';");
  EXPECT_EQ(run("s.send(mail('wrong password'))"), "false");
  std::string events = run("shown()");
  EXPECT_NE(events.find("1:535 "), std::string::npos) << events;
  EXPECT_EQ(events.find("MAIL FROM"), std::string::npos) << events;
  EXPECT_EQ(run("n(fetch('alice', 'wrong password'))"), "null");
}

// With no username set, send must go straight to MAIL without any AUTH command.
TEST_F(MailClientTest, WithoutCredentialsNoAuthAndARefusedEhloGetsHelo)
{
  run("var s = sender(smtpPort); var m = mail('no credentials');");
  EXPECT_EQ(run("s.send(m)"), "true");
  EXPECT_EQ(run("shown().indexOf('2:AUTH')"), "-1");
  EXPECT_EQ(run("fetch('alice', 'no credentials') != null"), "true");

  // The server on this port refuses EHLO with 550. The client must fall back to HELO, attempt no
  // AUTH even though credentials are set, and still deliver. The leading "|" in the search shows
  // that the 550 is not the first event.
  run("s = sender(" + port("VOSCA_TEST_SMTP_HELO_PORT") + "); s.username = 'alice';"
      "s.password = password; m = mail('helo');");
  EXPECT_EQ(run("s.send(m)"), "true");
  std::string events = run("shown()");
  EXPECT_NE(events.find("|1:550 "), std::string::npos) << events;
  EXPECT_NE(events.find("|2:HELO "), std::string::npos) << events;
  EXPECT_EQ(events.find("2:AUTH"), std::string::npos) << events;
  EXPECT_EQ(run("fetch('alice', 'helo') != null"), "true");
}

TEST_F(MailClientTest, CopiesAndBlindCopiesArriveWithoutTheBccLine)
{
  // The display name is dropped in MAIL FROM, and each To, Cc and Bcc address gets its own RCPT
  // TO.
  run("var s = sender(smtpPort); var m = mail('copies');"
      "m.cc = 'Bob <bob@vosca.test>'; m.bcc = 'carol@vosca.test';");
  EXPECT_EQ(run("s.send(m)"), "true");
  std::string events = run("shown()");
  for (const char *rcpt : {"2:RCPT TO:<alice@vosca.test>", "2:RCPT TO:<bob@vosca.test>",
                           "2:RCPT TO:<carol@vosca.test>", "2:MAIL FROM:<ann@vosca.test>\r\n"})
    EXPECT_NE(events.find(rcpt), std::string::npos) << rcpt << " in " << events;
  for (const char *user : {"alice", "bob", "carol"}) {
    run(std::string("var got = fetch('") + user + "', 'copies');");
    EXPECT_EQ(run("got != null && got.cc == 'Bob <bob@vosca.test>'"), "true") << user;
    // Upper-casing catches a Bcc header in any letter case in each recipient's copy.
    EXPECT_EQ(run("got.asText().toUpperCase().indexOf('BCC')"), "-1") << user;
  }
  // the sent Mail keeps its blind copies, as a saved file would
  EXPECT_NE(run("m.asText().indexOf('BCC: carol@vosca.test')"), "-1");
}

TEST_F(MailClientTest, EventsInTheirOrderWithProgressPerLine)
{
  // Each event's first character is its code. Runs of the same code are collapsed, so a sequence
  // 1,2,1,3,3,3,2 gives "12132". Progress events, code 3, carry a number. Their sum must equal
  // m.size, and the last one must be 0.
  run("var s = sender(smtpPort); var m = mail('events'); m.asText();");
  EXPECT_EQ(run("s.send(m)"), "true");
  run("var list = events; shown(); var codes = '', total = 0, last = '';"
      "for (var i = 0; i < list.length; ++i) {"
      "  var code = list[i].charAt(0);"
      "  if (code == '3') { total += parseInt(list[i].substring(2)); last = list[i]; }"
      "  if (codes.charAt(codes.length - 1) != code) codes += code;"
      "}");
  // greeting, EHLO, MAIL, RCPT, DATA, the lines, ".", QUIT
  EXPECT_EQ(run("codes"), "12121212132121");
  EXPECT_EQ(run("list[0].substring(0, 6)"), "1:220 ");
  EXPECT_EQ(run("last"), "3:0");
  EXPECT_EQ(run("total == m.size"), "true");
  // The last event is the reply to QUIT, so QUIT is second to last.
  EXPECT_EQ(run("list[list.length - 2]"), "2:QUIT\r\n");
  // Only removes the delivered message from the mailbox.
  run("fetch('alice', 'events')");
}

TEST_F(MailClientTest, AHandlerReturningNothingStopsTheTransfer)
{
  run("var s = sender(smtpPort); var progress = 0;"
      "s.onSend = function (code, text) { if (code == 3) { ++progress; return; } return true; };");
  EXPECT_EQ(run("s.send(mail('stopped'))"), "false");
  EXPECT_EQ(run("progress"), "1");
  EXPECT_EQ(run("n(fetch('alice', 'stopped'))"), "null");
}

TEST_F(MailClientTest, LineBreaksInEnvelopeFieldsAreRefusedBeforeConnecting)
{
  // The From header holds a lone CR followed by text shaped like an SMTP command.
  writeFile("injected.eml",
            "From: ann@vosca.test\rRCPT TO:<carol@vosca.test>\r\nTo: alice@vosca.test\r\n\r\nx\r\n");
  run("var s = sender(smtpPort); var m = new Mail(); m.load(dir + '\\\\injected.eml');");
  // a parsed header keeps a lone CR
  ASSERT_EQ(run("escape(m.from)"), "ann@vosca.test%0DRCPT%20TO%3A%3Ccarol@vosca.test%3E");
  EXPECT_EQ(run("s.send(m)"), "false");
  // No events at all, not even the greeting, shows that the refusal came before any connection.
  EXPECT_EQ(run("shown()"), "");
  // what the Mail class lets through is sent
  EXPECT_EQ(run("m = mail('x'); m.to = 'a\\r\\nb'; m.to"), "alice@vosca.test");
}

TEST_F(MailClientTest, RawConnectionReadsTheGreetingFirst)
{
  // Raw calls before connect fail, and raw calls record no events.
  run("var s = sender(smtpPort);");
  EXPECT_EQ(run("s.command('NOOP\\r\\n')"), "false");
  EXPECT_EQ(run("s.connect()"), "true");
  // The EHLO reply starts with "220 ", the greeting: connect leaves the greeting unread, and the
  // first command reads it.
  EXPECT_EQ(run("s.command('EHLO raw\\r\\n').substring(0, 4)"), "220 ");
  EXPECT_EQ(run("s.write('QUIT\\r\\n')"), "true");
  EXPECT_EQ(run("s.close(); s.write('x')"), "false");
  EXPECT_EQ(run("shown()"), "");
}

TEST_F(MailClientTest, SilentSmtpPeersTimeOut)
{
  // A 300 ms timeout keeps each silent peer short. One peer sends nothing. The other sends only
  // the first line of a multi-line greeting, so the client waits for the rest. Either way the
  // first event must be an error, code 0.
  mail_set_socket_timeout(300);
  for (const char *start : {"", "220-first line of a greeting\r\n"}) {
    Peer peer([start](SOCKET s) {
      Peer::say(s, start);
      Peer::silent(s);
    });
    EXPECT_EQ(run("sender(" + std::to_string(peer.port()) + ").send(mail('silent'))"), "false");
    std::string events = run("shown()");
    EXPECT_EQ(events.substr(0, 2), "0:") << events;
  }
  // Checks that the script host still answers after the timeouts.
  EXPECT_EQ(run("1 + 1"), "2");
  // Nothing listens on port 1, so the only event is the connect error.
  EXPECT_EQ(run("sender(1).send(mail('x')); shown()"), "0:can't connect to the smtp server");
}

TEST_F(MailClientTest, SmtpRepliesNoServerSends)
{
  struct Case {
    // Each greeting is one the client must reject: 5000 bytes without a line end, a 3000-character
    // line, or a line ending in LF alone.
    std::string greeting;
    const char *result;
  } cases[] = {
    {std::string(5000, 'x'), "false"},           // no line end at all
    {"220 " + std::string(3000, 'y') + "\r\n", "false"},  // over-long line
    {"220 hi\n", "false"},                         // no CR
  };
  mail_set_socket_timeout(300);
  for (const Case &c : cases) {
    // Captures c by reference; this is safe because the Peer is destroyed, and its thread joined,
    // before the iteration ends.
    Peer peer([&c](SOCKET s) {
      Peer::say(s, c.greeting);
      Peer::silent(s);
    });
    EXPECT_EQ(run("sender(" + std::to_string(peer.port()) + ").send(mail('odd'))"), c.result);
    run("shown()");
  }
  // a whole conversation cut at every byte
  Peer peer([](SOCKET s) {
    // Every reply arrives one byte at a time. The four replies answer EHLO, MAIL, RCPT and DATA;
    // AUTH PLAIN is offered, but the sender has no credentials, so no AUTH comes between them.
    Peer::trickle(s, "220 hi\r\n");
    for (const char *reply : {"250-host\r\n250 AUTH PLAIN\r\n", "250 ok\r\n", "250 ok\r\n",
                              "354 go\r\n"}) {
      Peer::hear(s);
      Peer::trickle(s, reply);
    }
    std::string line;
    // Skips the message lines up to the "." terminator, or up to an empty result if the client
    // closed first.
    while ((line = Peer::hear(s)) != ".\r\n" && !line.empty()) {
    }
    Peer::trickle(s, "250 queued\r\n");
    Peer::hear(s);
    Peer::trickle(s, "221 bye\r\n");
  });
  // Success shows that the client assembles each reply from many one-byte receives.
  EXPECT_EQ(run("sender(" + std::to_string(peer.port()) + ").send(mail('cut'))"), "true");
}

// ---- POP3 ----

TEST_F(MailClientTest, PreparedMailboxListsAndRetrievesByteForByte)
{
  ASSERT_GT(vosca_test::serverPort("pop3"), 0) << "run through tests/harness/with-server smtp,pop3";
  // The prepared mailbox "box" holds four messages, the third one empty. list() gives an array
  // indexed from 0, while list(n) and uidl(n) take 1-based numbers; stat() gives "count total".
  run("var r = new RecvMail(); r.server = '127.0.0.1'; r.port = pop3Port;"
      "r.username = 'box'; r.password = password; r.onRecv = record;");
  EXPECT_EQ(run("r.connect()"), "true");
  EXPECT_EQ(run("var sizes = r.list(); sizes.length + ':' + sizes[2]"), "4:0");
  EXPECT_EQ(run("r.list(2) == sizes[1] && r.list(4) == sizes[3]"), "true");
  EXPECT_EQ(run("r.stat() == '4 ' + (sizes[0] + sizes[1] + sizes[2] + sizes[3])"), "true");
  EXPECT_EQ(run("var ids = r.uidl(); ids.length + ':' + (r.uidl(3) == ids[2]) + ':' + typeof ids[0]"),
            "4:true:string");
  std::string root = environment("VOSCA_TEST_POP3_ROOT") + "/box/Maildir/cur/";
  const char *files[] = {"1000000001.M1P1.vosca:2,", "1000000002.M1P1.vosca:2,",
                         "1000000003.M1P1.vosca:2,", "1000000004.M1P1.vosca:2,"};
  for (int n = 1; n <= 4; ++n) {
    // Clearing the events before each retrieval leaves only the fourth, large retrieval in events
    // afterwards.
    run("shown(); var got = r.retr(" + std::to_string(n) + ");");
    std::string text = run("got.asText()");
    // the server sends the empty message as one blank line
    EXPECT_EQ(text, n == 3 ? "\r\n" : crlf(hostFile(root + files[n - 1]))) << n;
    if (n != 3) {
      EXPECT_EQ(run("got.size == sizes[" + std::to_string(n - 1) + "]"), "true") << n;
    }
  }
  // the large message reported its progress as it was stored
  run("var list = events; var rising = true, last = 0;"
      "for (var i = 0; i < list.length; ++i) {"
      "  var now = parseInt(list[i].substring(2)); rising = rising && now > last; last = now;"
      "}");
  EXPECT_EQ(run("list.length > 100 && rising && last == sizes[3]"), "true");
  // On the wire, lines starting with a dot arrive doubled; the text must come back with one dot
  // removed, including the lone "." line.
  EXPECT_EQ(run("var dots = r.retr(2); dots.subject + '|' + dots.text"),
            "dots|.starts with a dot\r\n..two dots\r\n.\r\nend\r\n");
  // A line count of 0 gives the headers and the blank line that ends them.
  EXPECT_EQ(run("r.top(1, 0)"), "From: a@vosca.test\r\nTo: box@vosca.test\r\nSubject: first\r\n\r\n");
  run("shown();");
  // A deleted message has no listing (null) until rset restores it, and then it lists its first
  // size again.
  EXPECT_EQ(run("r.dele(1) + ':' + n(r.list(1)) + ':' + r.rset() + ':' + r.list(1)"),
            "true:null:true:" + run("sizes[0]"));
  EXPECT_EQ(run("r.noop()"), "true");
  EXPECT_EQ(run("shown().substring(0, 6)"), "1:-ERR");
  // close without QUIT: nothing is deleted
  run("r.close();");
}

TEST_F(MailClientTest, ListingOver511BytesGivesNullAndLeavesTheConnectionInStep)
{
  // The mailbox "many" holds 80 messages, whose full listing exceeds 511 bytes.
  run("var r = new RecvMail(); r.server = '127.0.0.1'; r.port = pop3Port;"
      "r.username = 'many'; r.password = password;");
  EXPECT_EQ(run("r.connect()"), "true");
  EXPECT_EQ(run("n(r.list())"), "null");
  // noop working after the null listing shows that the rest of the rejected listing was read off
  // the connection.
  EXPECT_EQ(run("r.noop()"), "true");
  EXPECT_EQ(run("n(r.uidl())"), "null");
  EXPECT_EQ(run("r.stat().split(' ')[0]"), "80");
  // Listing a single message still works in the large mailbox.
  EXPECT_EQ(run("r.list(80) > 0"), "true");
  run("r.close();");
}

TEST_F(MailClientTest, LoginFailuresAndCommandsWithoutAConnection)
{
  run("var r = new RecvMail(); r.server = '127.0.0.1'; r.port = pop3Port; r.onRecv = record;");
  // Every command without a connection fails without sending anything and without calling the
  // handler.
  EXPECT_EQ(run("[n(r.stat()), n(r.list()), n(r.list(1)), n(r.uidl()), n(r.uidl(1)), n(r.retr(1)),"
                " n(r.top(1, 1)), r.dele(1), r.noop(), r.rset(), r.quit()].join()"),
            "null,null,null,null,null,null,null,false,false,false,false");
  EXPECT_EQ(run("shown()"), "");
  // without credentials the connection is not logged in
  EXPECT_EQ(run("r.connect()"), "true");
  EXPECT_EQ(run("n(r.stat())"), "null");
  EXPECT_EQ(run("shown().substring(0, 6)"), "1:-ERR");
  // a wrong password, and credentials that would add commands
  run("r.username = 'box'; r.password = 'wrong';");
  EXPECT_EQ(run("r.connect()"), "false");
  EXPECT_EQ(run("shown().substring(0, 6)"), "1:-ERR");
  // The username setter rejects a value with CRLF and keeps 'box'; with the password changed, the
  // login still fails.
  run("r.username = 'box\\r\\nQUIT'; r.password = password + '\\nQUIT';");
  EXPECT_EQ(run("r.username"), "box");
  EXPECT_EQ(run("r.connect()"), "false");
  run("r.password = password;");
  // After QUIT the server closes its side. The next noop fails with an error event (code 0), and a
  // noop after that fails without any event.
  EXPECT_EQ(run("r.connect() && r.quit()"), "true");
  // the server has closed its side
  EXPECT_EQ(run("shown(); r.noop()"), "false");
  EXPECT_EQ(run("shown().substring(0, 2)"), "0:");
  EXPECT_EQ(run("r.noop() + shown()"), "false");
}

TEST_F(MailClientTest, AProgressHandlerAnsweringFalseEndsTheRetrieval)
{
  run("var r = new RecvMail(); r.server = '127.0.0.1'; r.port = pop3Port;"
      "r.username = 'box'; r.password = password; var steps = 0;"
      "r.onRecv = function (code, text) { ++steps; return false; };");
  EXPECT_EQ(run("r.connect()"), "true");
  EXPECT_EQ(run("n(r.retr(4))"), "null");
  EXPECT_EQ(run("steps"), "1");
  // no connection is left
  EXPECT_EQ(run("r.noop() + ':' + steps"), "false:1");
}

// A POP3 peer that greets, lets the client log in, and answers the next
// command with `reply` sent by `how`.
std::function<void(SOCKET)> pop3Peer(std::string reply,
                                     void (*how)(SOCKET, const std::string &) = Peer::say)
{
  // After the greeting it reads one command line and answers it with reply through how. Every
  // later line gets "+OK" until the client closes, which lets a following noop succeed when the
  // reply left the connection in step.
  return [reply, how](SOCKET s) {
    Peer::say(s, "+OK ready\r\n");
    Peer::hear(s);
    how(s, reply);
    while (!Peer::hear(s).empty())
      Peer::say(s, "+OK\r\n");
  };
}

class Pop3PeerTest : public MailClientTest {
 protected:
  std::string with(Peer &peer, const std::string &call)
  {
    // The RecvMail has no credentials. The events from connect are cleared so that only those of
    // the call remain, and close lets the peer's loop end so the Peer's join can finish.
    run("var r = new RecvMail(); r.server = '127.0.0.1'; r.onRecv = record; r.port = " +
        std::to_string(peer.port()) + "; r.connect(); shown();");
    std::string result = run(call);
    run("r.close();");
    return result;
  }
};

TEST_F(Pop3PeerTest, RetrievalCutAtEveryByteAndTheTerminatorSplit)
{
  // The "..dot" line is dot-stuffed and must come back as ".dot".
  std::string reply = "+OK\r\nSubject: cut\r\n\r\n..dot\r\nbody\r\n.\r\n";
  Peer trickled(pop3Peer(reply, Peer::trickle));
  EXPECT_EQ(with(trickled, "var m = r.retr(1); m.subject + '|' + m.text + '|' + r.noop()"),
            "cut|.dot\r\nbody\r\n|true");
  Peer split(pop3Peer(reply, [](SOCKET s, const std::string &text) {
    // Holding back the last 4 bytes, "\n.\r\n", splits the CRLF after "body" and sends the
    // terminator 50 ms later, in a receive of its own.
    Peer::say(s, text.substr(0, text.size() - 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Peer::say(s, text.substr(text.size() - 4));
  }));
  EXPECT_EQ(with(split, "r.top(1, 5) + '|' + r.noop()"), "Subject: cut\r\n\r\n.dot\r\nbody\r\n|true");
}

TEST_F(Pop3PeerTest, HostileListingsAndIds)
{
  // Lines numbered 0 or -1 and the line "x y" add no element, so a[0] stays undefined. "3 9" lands
  // at index 2. The array length comes from the number 2147483647, and that element ends up 8,
  // from the last line, whose number exceeds the int range.
  Peer numbers(pop3Peer("+OK\r\n0 5\r\n-1 6\r\n2147483647 7\r\nx y\r\n3 9\r\n99999999999 8\r\n.\r\n"));
  EXPECT_EQ(with(numbers, "var a = r.list(); a.length + ':' + a[2] + ':' + a[2147483646] + ':' + a[0]"),
            "2147483647:9:8:undefined");
  Peer ids(pop3Peer("+OK\r\n1 " + std::string(300, 'i') + "\r\n.\r\n"));
  // A 300-character id is cut to 70 characters, both in a multi-line listing and in a one-line
  // reply.
  EXPECT_EQ(with(ids, "r.uidl()[0].length"), "70");
  Peer one(pop3Peer("+OK 1 " + std::string(300, 'j') + "\r\n"));
  EXPECT_EQ(with(one, "r.uidl(1).length"), "70");
  Peer unusable(pop3Peer("+OK one two\r\n"));
  // A reply without usable numbers gives null, but it is still recorded as an event.
  EXPECT_EQ(with(unusable, "n(r.list(1)) + shown()"), "null1:+OK one two\r\n");
}

TEST_F(Pop3PeerTest, RepliesWithoutLineEndsCloseTheConnection)
{
  // 600 bytes without a line end end the call and close the connection, so the following noop
  // fails; this holds for a bare status, an +OK line and an -ERR reply alike.
  Peer status(pop3Peer(std::string(600, 's')));
  EXPECT_EQ(with(status, "n(r.retr(1)) + ':' + r.noop()"), "null:false");
  Peer line(pop3Peer("+OK " + std::string(600, 'l') + "\r\n"));
  EXPECT_EQ(with(line, "r.noop() + ':' + r.noop()"), "false:false");
  Peer negative(pop3Peer("-ERR " + std::string(600, 'n')));
  EXPECT_EQ(with(negative, "n(r.list()) + ':' + r.noop()"), "null:false");
}

TEST_F(Pop3PeerTest, SilentPeersTimeOut)
{
  // The peer never greets, so connect fails after 300 ms with an error event.
  mail_set_socket_timeout(300);
  Peer atOnce([](SOCKET s) { Peer::silent(s); });
  run("var r = new RecvMail(); r.server = '127.0.0.1'; r.onRecv = record; r.port = " +
      std::to_string(atOnce.port()) + ";");
  EXPECT_EQ(run("r.connect()"), "false");
  EXPECT_EQ(run("shown().substring(0, 2)"), "0:");
  // The reply stops in the middle and the peer falls silent. stat gives null, the first event is
  // an error, and the connection is gone, so noop fails: "null" + ":" + "0:" + ":" + "false".
  Peer midReply(pop3Peer("+OK 1 messa", [](SOCKET s, const std::string &text) {
    Peer::say(s, text);
    Peer::silent(s);
  }));
  EXPECT_EQ(with(midReply, "n(r.stat()) + ':' + shown().substring(0, 2) + ':' + r.noop()"),
            "null:0::false");
  EXPECT_EQ(run("1 + 1"), "2");
}

}  // namespace
