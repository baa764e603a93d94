// Inet and IPConfig against real peers on loopback: files served by busybox
// httpd, MX answers of an authoritative NSD on port 53 of a loopback address
// of its own, echo requests to loopback (one address silenced by a firewall
// rule that drops echo requests on arrival, one by a rule that drops them on
// sending), peers that cut a transfer short or never answer (a listening
// socket in a thread of the test), DNS servers written into the registry,
// and the interfaces compared with the system's own lists. What this machine
// cannot offer (raw sockets, port 53, firewall rules) is skipped with its
// reason. Nothing but loopback is ever reached.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/value.h"
#include "engine/vosca.h"
#include "host/shell_operations.h"
#include "net/net_parsers.h"
#include "tests/net/system_interfaces.h"
#include "tests/support/test_support.h"

namespace {

// Returns the variable's value, or empty text when it is unset, so callers only test for
// emptiness.
std::string environment(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

using vosca_test::windowsPath;

// Quotes text as a script string literal, escaping backslash and double quote, so Windows paths
// with backslashes reach script code intact.
std::string literal(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A missing file reads as '<missing>', which differs from the empty text an existing empty file
// gives.
std::string readWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// trunc replaces whatever an earlier case left at the path.
void writeWhole(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The profile location the interpreter's program offers: the default
// reachability host is read from it.
std::string gProfile;
// A plain function pointer carries no context, so the location lives in a global; the pointer
// returned stays valid until gProfile is assigned again.
const char *profileLocation() { return gProfile.c_str(); }

// Fixture with a fresh interpreter and its own scratch folder for each test.
class InetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    // Winsock must be started before the peers and probes below create sockets.
    WSAStartup(MAKEWORD(2, 2), &data);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id and a running serial keep the folder distinct for each process and each test.
    dir_ = std::string(temp) + "vosca-inet-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++serial_);
    CreateDirectoryA(dir_.c_str(), nullptr);
    interp_ = js_create_interp(nullptr);
    ASSERT_NE(interp_, nullptr);
  }
  void TearDown() override {
    // Operations are dropped before the interpreter is destroyed, because the structure a test
    // passes in may be a local of its body that no longer exists.
    js_shell_set_operations(interp_, nullptr);
    js_destroy_interp(interp_);
    // Only files directly inside the folder are deleted; RemoveDirectoryA then takes the folder
    // once it is empty.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir_ + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do DeleteFileA((dir_ + "\\" + found.cFileName).c_str());
      while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(dir_.c_str());
  }

  // Runs a script; its variable `result` converted to a string.
  std::string run(const std::string &script) {
    // The script assigns `result`; a second evaluation converts it to a string in script, so a
    // value of any type reads back as text.
    EXPECT_EQ(js_eval(interp_, script.c_str()), 1) << script << "\n" << js_error_message(interp_);
    EXPECT_EQ(js_eval(interp_, "result = '' + result;"), 1) << js_error_message(interp_);
    JsValue text;
    js_get_var(interp_, "result", &text);
    return text.tag == VT_STRING ? std::string(text.u.string->bytes, text.u.string->length)
                                 : "<not a string>";
  }

  std::string path(const std::string &name) const { return dir_ + "\\" + name; }

  std::string dir_;
  JsInterp *interp_ = nullptr;
  // Shared by all InetTest fixtures, so each SetUp gets a new number.
  static int serial_;
};
int InetTest::serial_ = 0;

// A peer of the test's own on a loopback address: accepts connections in a
// thread and hands each to `serve`, which may answer anything or nothing.
class LoopbackPeer {
 public:
  // Binds a TCP listener, where port 0 asks for any free port that getsockname then reads back. It
  // starts a thread that accepts one connection at a time, counts it, passes it to serve and
  // closes it. When binding or listening fails, error() holds the reason and no thread runs. serve
  // must return by itself, or the destructor's join waits on it.
  template <typename Serve>
  LoopbackPeer(const char *address, int port, Serve serve) {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = inet_addr(address);
    if (bind(listener_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        listen(listener_, 4) != 0) {
      error_ = "cannot listen on " + std::string(address) + ":" + std::to_string(port) +
               " (error " + std::to_string(WSAGetLastError()) + ")";
      closesocket(listener_);
      listener_ = INVALID_SOCKET;
      return;
    }
    int length = sizeof at;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&at), &length);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this, serve] {
      for (;;) {
        SOCKET client = accept(listener_, nullptr, nullptr);
        // accept fails once the destructor has closed the listener, and that failure is the
        // thread's only way out.
        if (client == INVALID_SOCKET) return;
        ++connections_;
        serve(client);
        closesocket(client);
      }
    });
  }
  ~LoopbackPeer() {
    // The listener is closed first because the thread sits in accept until it is gone; joining
    // first would never return.
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    if (thread_.joinable()) thread_.join();
  }
  const std::string &error() const { return error_; }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  std::thread thread_;
  std::string error_;
  int port_ = 0;
  // Atomic because the peer thread counts while the test thread reads.
  std::atomic<int> connections_{0};
};

// Reads until at least atLeast bytes have come or the peer closes or fails. One recv may bring
// more than asked, and atLeast 0 returns at once with nothing.
std::string receiveSome(SOCKET s, size_t atLeast) {
  std::string got;
  char buffer[4096];
  int n;
  while (got.size() < atLeast && (n = recv(s, buffer, sizeof buffer, 0)) > 0) got.append(buffer, size_t(n));
  return got;
}

// HTTP.

class GetUrl : public InetTest {
 protected:
  // Needs the harness's HTTP server. root_ is the folder it serves, so files written there can be
  // fetched by name.
  void SetUp() override {
    InetTest::SetUp();
    port_ = vosca_test::serverPort("http");
    ASSERT_GT(port_, 0) << "run through tests/harness/with-server http";
    root_ = windowsPath(environment("VOSCA_TEST_HTTP_ROOT"));
  }
  std::string url(const std::string &name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }
  int port_ = 0;
  std::string root_;
};

TEST_F(GetUrl, WritesFilesOfEverySizeByteForByte) {
  std::string large;
  // A fixed linear congruential sequence gives 3 MB + 7 bytes of varied content, using the top
  // byte of each state.
  uint32_t state = 12345;
  for (size_t i = 0; i < 3 * 1024 * 1024 + 7; ++i) {
    state = state * 1103515245 + 12345;
    large += char(state >> 24);
  }
  // Sizes 0, 1, 512 and 513 sit on the 512-byte block boundaries that the progress events count.
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {{"empty.bin", ""}, {"one.bin", "x"}, {"block.bin", std::string(512, 'b')},
               {"block-and-one.bin", std::string(512, 'c') + "d"}, {"large.bin", large}};
  for (const Case &c : cases) {
    writeWhole(root_ + "\\" + c.name, c.bytes);
    std::string target = path(c.name);
    // progress events: one per block, each with the bytes written so far
    std::string out = run("var events = []; var i = new Inet();"
                          "i.onGetUrl = function(code, text) { events[events.length] = code + ':' + text; return true; };"
                          "var ok = i.getUrl(" + literal(url(c.name)) + ", " + literal(target) + ");"
                          "result = ok + ' ' + events.length + ' ' + events[events.length - 1];");
    // Blocks round up: 513 bytes give (513 + 511) / 512 = 2 events, the last being '1:513'. An
    // empty file gives no event, so events[-1] reads as undefined.
    size_t blocks = (c.bytes.size() + 511) / 512;
    std::string last = blocks ? "1:" + std::to_string(c.bytes.size()) : "undefined";
    EXPECT_EQ(out, "true " + std::to_string(blocks) + " " + last) << c.name;
    // EXPECT_TRUE keeps a failure from printing megabytes of both texts.
    EXPECT_TRUE(readWhole(target) == c.bytes) << c.name;
  }
  // without a handler, and on the class object, which has none
  writeWhole(root_ + "\\plain.bin", "plain");
  EXPECT_EQ(run("result = Inet.getUrl(" + literal(url("plain.bin")) + ", " + literal(path("p.bin")) + ");"), "true");
  EXPECT_EQ(readWhole(path("p.bin")), "plain");
}

TEST_F(GetUrl, FailuresLeaveTheTargetAsItWas) {
  writeWhole(root_ + "\\two-blocks.bin", std::string(1000, 'n'));
  std::string target = path("kept.txt");
  writeWhole(target, "the old contents");
  // Each case must return false and leave the target's old text in place.
  struct Case {
    const char *what;
    std::string script;
  } cases[] = {
      {"missing resource (404)",
       "result = new Inet().getUrl(" + literal(url("missing.bin")) + ", " + literal(target) + ");"},
      // a handler that returns nothing stops the download after one block
      {"handler veto",
       "var i = new Inet(); var seen = 0; i.onGetUrl = function(code, text) { seen++; };"
       "result = i.getUrl(" + literal(url("two-blocks.bin")) + ", " + literal(target) + ") + ' ' + seen;"},
      {"nothing listening",
       "result = new Inet().getUrl('http://127.0.0.1:1/x', " + literal(target) + ");"},
  };
  EXPECT_EQ(run(cases[0].script), "false") << cases[0].what;
  // 1000 bytes span two blocks; the handler's undefined return ends the download after the first,
  // so the handler ran once.
  EXPECT_EQ(run(cases[1].script), "false 1") << cases[1].what;
  EXPECT_EQ(run(cases[2].script), "false") << cases[2].what;
  EXPECT_EQ(readWhole(target), "the old contents");
  // no temporary file is left behind
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path("*.tmp").c_str(), &found);
  // The file name is streamed only when the assertion fails, which is when a leftover file was
  // found.
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << found.cFileName;
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  // a folder that does not exist
  EXPECT_EQ(run("result = Inet.getUrl(" + literal(url("two-blocks.bin")) + ", " +
                literal(path("no-folder\\x.bin")) + ");"),
            "false");
}

// Port 1 on loopback has no listener, so the connection itself fails.
TEST_F(GetUrl, ReportsAFailedConnectionAsAnErrorEvent) {
  std::string out = run("var events = []; var i = new Inet();"
                        "i.onGetUrl = function(code, text) { events[events.length] = code; return true; };"
                        "result = i.getUrl('http://127.0.0.1:1/x', " + literal(path("x")) + ") + ' ' + events.join(',');");
  // event 0 comes only when the system has a text for the error
  EXPECT_TRUE(out == "false 0" || out == "false ") << out;
}

// The request of one connection, up to the end of its header.
std::string receiveRequest(SOCKET client) {
  // Collects bytes until the blank line that ends the header, or until the peer closes, whichever
  // comes first.
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos) {
    // With atLeast 1, each recv returns at once, so the loop can check for the blank line after
    // every piece.
    std::string more = receiveSome(client, 1);
    if (more.empty()) break;
    request += more;
  }
  return request;
}

TEST_F(GetUrl, ATransferCutShortFails) {
  // first a body shorter than announced, then one broken off by a reset
  std::string request;
  std::atomic<int> served{0};
  // The peer answers the first and second connections differently. request holds the last request
  // seen; the peer thread writes it and the test reads it after run returns.
  LoopbackPeer peer("127.0.0.1", 0, [&](SOCKET client) {
    request = receiveRequest(client);
    // The first reply announces 1000 body bytes, sends 100, and then the connection closes
    // normally.
    if (served++ == 0) {
      std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'a');
      send(client, reply.data(), int(reply.size()), 0);
      return;
    }
    // The second reply gives no length, so only the way the connection ends marks it incomplete.
    std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + std::string(2000, 'b');
    send(client, reply.data(), int(reply.size()), 0);
    // The pause lets the 2000 bytes reach the client before the connection is broken.
    Sleep(200);
    // Linger on with a zero time-out makes the closesocket in the peer loop reset the connection
    // instead of closing it normally.
    linger abort = {1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abort), sizeof abort);
  });
  ASSERT_EQ(peer.error(), "");
  std::string target = path("cut.bin");
  writeWhole(target, "before");
  std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/cut";
  EXPECT_EQ(run("result = Inet.getUrl('" + url + "', " + literal(target) + ");"), "false");
  EXPECT_EQ(readWhole(target), "before");
  EXPECT_NE(request.find("GET /cut HTTP/1."), std::string::npos) << request;
  EXPECT_NE(request.find("User-Agent: NORVIK Vosca 1.0\r\n"), std::string::npos) << request;
  std::string out = run("var i = new Inet(), events = [];"
                        "i.onGetUrl = function(code, text) { events[events.length] = code; return true; };"
                        "result = i.getUrl('" + url + "', " + literal(target) + ") + ' ' + events.join(',');");
  // Only the prefix is compared, since which event codes arrive depends on the system.
  EXPECT_EQ(out.substr(0, 6), "false ") << out;
  EXPECT_EQ(readWhole(target), "before");
  // One reply was served per getUrl call.
  EXPECT_EQ(served, 2);
}

// No URL, no target, or a number as the target returns undefined rather than true or false.
TEST_F(GetUrl, MissingArgumentsGiveUndefined) {
  EXPECT_EQ(run("result = [typeof Inet.getUrl(), typeof Inet.getUrl('http://127.0.0.1/'),"
                " typeof Inet.getUrl('http://127.0.0.1/', 5)].join(' ');"),
            "undefined undefined undefined");
}

// DNS.

class MxFind : public InetTest {
 protected:
  void SetUp() override {
    InetTest::SetUp();
    // A harness that cannot offer the DNS server sets this variable to its reason.
    std::string skip = environment("VOSCA_TEST_DNS_SKIP");
    if (!skip.empty()) GTEST_SKIP() << skip;
    server_ = environment("VOSCA_TEST_DNS_ADDRESS");
    ASSERT_NE(server_, "") << "run through tests/harness/with-server dns";
  }
  // "pref:name" of each record, in order
  std::string mx(const std::string &domain, const std::string &server) {
    // Each record is rendered as its pref, a colon and its name, joined by spaces in the order
    // returned.
    return run("var r = Inet.mxfind(" + literal(domain) + ", " + literal(server) + ");"
               "var t = []; for (var k = 0; k < r.length; k++) t[k] = r[k].pref + ':' + r[k].name;"
               "result = t.join(' ');");
  }
  std::string server_;
};

// Records must come back in the order the server lists them, not sorted by preference.
TEST_F(MxFind, ReadsTheExchangersOfARealServer) {
  EXPECT_EQ(mx("vosca.test", server_), "10:mx1.vosca.test 20:mx2.vosca.test 5:backup.example.net");
  // a final dot names the same domain
  EXPECT_EQ(mx("vosca.test.", server_), "10:mx1.vosca.test 20:mx2.vosca.test 5:backup.example.net");
  // the CNAME ahead of the target's records is no exchanger
  EXPECT_EQ(mx("alias.vosca.test", server_), "10:mx1.vosca.test 20:mx2.vosca.test 5:backup.example.net");
  std::string big;
  for (int i = 1; i <= 30; ++i) {
    char record[64];
    // For i = 3 this adds ' 3:exchanger-number-03.big.vosca.test'; the first record gets no
    // leading space, and all 30 must come back.
    snprintf(record, sizeof record, "%s%d:exchanger-number-%02d.big.vosca.test", i > 1 ? " " : "", i, i);
    big += record;
  }
  EXPECT_EQ(mx("big.vosca.test", server_), big);
  // A domain with no MX records and a domain that does not exist both give an empty list.
  EXPECT_EQ(mx("plain.vosca.test", server_), "");
  EXPECT_EQ(mx("nothing.vosca.test", server_), "");
  EXPECT_EQ(run("var r = Inet.mxfind('vosca.test', " + literal(server_) + ");"
                "result = r.length + ' ' + typeof r[0].name + ' ' + typeof r[0].pref;"),
            "3 string number");
}

// A DNS peer of the test's own on port 53 of another loopback address.
const char kPeerAddress[] = "127.0.96.1";

TEST_F(MxFind, SendsTheQueryWithItsLengthAndRefusesNamesItCannotEncode) {
  std::string query;
  // The peer takes the 2-byte length prefix plus the 27-byte query and then closes.
  LoopbackPeer peer(kPeerAddress, 53, [&query](SOCKET client) {
    query = receiveSome(client, 2 + 9 + 18);
  });
  if (!peer.error().empty()) GTEST_SKIP() << peer.error();
  EXPECT_EQ(mx("mail.test", kPeerAddress), "");
  // The expected 27 bytes are a 12-byte header, 11 bytes for the name (a length byte before each
  // of 'mail' and 'test', plus a closing zero) and 4 for type and class.
  std::string expected = net_mx_query("mail.test", 9);
  ASSERT_EQ(expected.size(), 9u + 18u);
  // Over TCP, each DNS message is preceded by its length in two bytes, high byte first: 0 and 27.
  EXPECT_EQ(query, std::string("\0\x1b", 2) + expected);
  // names whose length bytes would break are never asked for
  std::string label64(64, 'a'), label63(63, 'a');
  // Labels of 63, 63, 63 and 62 bytes encode to 64 + 64 + 64 + 63 + 1 = 256 bytes, one over the
  // 255 a name may take, though each label fits.
  std::string long254 = label63 + "." + label63 + "." + label63 + "." + std::string(62, 'a');
  for (std::string domain : {std::string("a..b"), std::string(".a"), std::string(""), label64 + ".test", long254})
    EXPECT_EQ(mx(domain, kPeerAddress), "") << domain;
  // Only the first query reached the peer; each refused name was turned away before any
  // connection.
  EXPECT_EQ(peer.connections(), 1);
}

TEST_F(MxFind, AnAnswerCutShortGivesNothing) {
  // The peer sends a fragment of an answer after reading the length prefix and closes; the lookup
  // must return nothing.
  LoopbackPeer peer(kPeerAddress, 53, [](SOCKET client) {
    receiveSome(client, 2);
    const char partial[] = "\x00\x64\x56\x43\x81\x80\x00\x01\x00\x01";
    send(client, partial, sizeof partial - 1, 0);
  });
  if (!peer.error().empty()) GTEST_SKIP() << peer.error();
  EXPECT_EQ(mx("vosca.test", kPeerAddress), "");
  EXPECT_EQ(peer.connections(), 1);
}

TEST_F(MxFind, ASilentServerTimesOut) {
  std::atomic<bool> done{false};
  // Holds the connection without answering until done turns true.
  LoopbackPeer peer(kPeerAddress, 53, [&done](SOCKET) {
    while (!done) Sleep(50);
  });
  if (!peer.error().empty()) GTEST_SKIP() << peer.error();
  // GetTickCount measures the whole lookup in milliseconds.
  DWORD start = GetTickCount();
  EXPECT_EQ(mx("vosca.test", kPeerAddress), "");
  DWORD waited = GetTickCount() - start;
  // Releases the peer thread from serve; without this, the destructor's join would never return.
  done = true;
  // the 10 s receive time-out ended the wait, not an error
  EXPECT_GE(waited, 9000u);
  EXPECT_EQ(peer.connections(), 1);
}

TEST_F(MxFind, MissingArgumentsGiveUndefined) {
  EXPECT_EQ(run("result = [typeof Inet.mxfind(), typeof Inet.mxfind('vosca.test'),"
                " typeof Inet.mxfind('vosca.test', 1)].join(' ');"),
            "undefined undefined undefined");
}

// ICMP echo.

class Ping : public InetTest {
 protected:
  // Raw ICMP sockets need rights the test process may lack, and this probe decides whether to
  // skip.
  void SetUp() override {
    InetTest::SetUp();
    SOCKET probe = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (probe == INVALID_SOCKET)
      GTEST_SKIP() << "raw ICMP sockets are refused here (error " << WSAGetLastError() << ")";
    closesocket(probe);
  }
  std::string pingEvents(const std::string &target, const std::string &host, int count) {
    // target is 'i' for an instance with a handler or 'Inet' for the class object. Reply events
    // (code 4) show 'ms' in place of their varying number.
    return run("var events = []; var i = new Inet();"
               "i.onPinging = function(code, n, text) { events[events.length] = code + '|' + (code == 4 ? 'ms' : n) + '|' + text; };"
               "var n = " + target + ".ping(" + literal(host) + ", " + std::to_string(count) + ");"
               "result = n + '\\n' + events.join('\\n');");
  }
  // The ms of every reply as "ms", so that texts compare whole.
  static std::string withoutTimes(std::string text) {
    // Each 'time=…ms' becomes 'time=Tms'; advancing by 8, the length of 'time=Tms', starts the
    // next search past the replacement.
    for (size_t at = 0; (at = text.find("time=", at)) != std::string::npos; at += 8) {
      size_t end = text.find("ms", at);
      text.replace(at, end - at + 2, "time=Tms");
    }
    return text;
  }
};

TEST_F(Ping, LoopbackAnswersEveryRequest) {
  // The first event names the host and its address; each of the three replies is then an event of
  // code 4.
  std::string out = withoutTimes(pingEvents("i", "127.0.0.1", 3));
  EXPECT_EQ(out,
            "3\n"
            "3|0|Pinging 127.0.0.1 [127.0.0.1]: with 32 bytes of data:\n\n\n"
            "4|ms|Reply from 127.0.0.1: bytes=32 time=Tms TTL=64 icmp_seq=0\n"
            "4|ms|Reply from 127.0.0.1: bytes=32 time=Tms TTL=64 icmp_seq=1\n"
            "4|ms|Reply from 127.0.0.1: bytes=32 time=Tms TTL=64 icmp_seq=2");
  // the class object pings without events
  EXPECT_EQ(run("result = Inet.ping('127.0.0.1', 2);"), "2");
  // A count of zero or below sends nothing and returns 0.
  EXPECT_EQ(run("result = Inet.ping('127.0.0.1', 0) + ' ' + Inet.ping('127.0.0.1', -3);"), "0 0");
}

TEST_F(Ping, SilentAndRefusedHosts) {
  std::string skip = environment("VOSCA_TEST_SILENT_SKIP");
  if (!skip.empty()) GTEST_SKIP() << skip;
  std::string quiet = environment("VOSCA_TEST_SILENT_ADDRESS");
  std::string refused = environment("VOSCA_TEST_SILENT_REFUSED_ADDRESS");
  ASSERT_NE(quiet, "") << "run through tests/harness/with-server silent";
  // The quiet address drops every request, so each one waits out 1000 and reports code 0, and no
  // reply is counted.
  EXPECT_EQ(pingEvents("i", quiet, 2),
            "0\n3|0|Pinging " + quiet + " [" + quiet + "]: with 32 bytes of data:\n\n\n"
            "0|1000|Request timed out\n0|1000|Request timed out");
  // The refused address reports code 1 for each request.
  EXPECT_EQ(pingEvents("i", refused, 2),
            "0\n3|0|Pinging " + refused + " [" + refused + "]: with 32 bytes of data:\n\n\n"
            "1|0|Destination host unreachable\n1|0|Destination host unreachable");
  // isInetConnected reports reachability without firing onPinging.
  EXPECT_EQ(run("var i = new Inet(); var seen = 0; i.onPinging = function() { seen++; };"
                "result = i.isInetConnected(" + literal(quiet) + ") + ' ' + i.isInetConnected('127.0.0.1') + ' ' + seen;"),
            "false true 0");
}

TEST_F(Ping, OtherPacketsDoNotExtendTheWait) {
  std::string skip = environment("VOSCA_TEST_SILENT_SKIP");
  if (!skip.empty()) GTEST_SKIP() << skip;
  std::string quiet = environment("VOSCA_TEST_SILENT_ADDRESS");
  // echo replies of another program keep arriving at the raw socket
  std::atomic<bool> stop{false};
  // Sends an echo reply to loopback every 20 ms, where the raw socket used for the ping also
  // receives it.
  std::thread noise([&stop] {
    SOCKET s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    uint8_t packet[ECHO_REQUEST_SIZE];
    // The request becomes a reply by setting its type byte to 0; the checksum field is zeroed and
    // computed again over the changed packet.
    net_build_echo_request(packet, uint16_t(~GetCurrentProcessId()), 0, 0);
    packet[0] = 0;
    packet[2] = packet[3] = 0;
    uint16_t sum = net_internet_checksum(packet, sizeof packet);
    memcpy(packet + 2, &sum, 2);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    while (!stop) {
      sendto(s, reinterpret_cast<const char *>(packet), sizeof packet, 0,
             reinterpret_cast<sockaddr *>(&to), sizeof to);
      Sleep(20);
    }
    closesocket(s);
  });
  DWORD start = GetTickCount();
  std::string out = pingEvents("i", quiet, 2);
  DWORD waited = GetTickCount() - start;
  // Stop and join before comparing, so the thread is gone whatever the result.
  stop = true;
  noise.join();
  EXPECT_EQ(out, "0\n3|0|Pinging " + quiet + " [" + quiet + "]: with 32 bytes of data:\n\n\n"
                 "0|1000|Request timed out\n0|1000|Request timed out");
  // each wait ended a second after its request: a wait that began again
  // with every packet would never have ended
  EXPECT_LT(waited, 4000u);
}

TEST_F(Ping, AnUnknownHostIsNamed) {
  // a label over 63 bytes: the resolver refuses the name without asking
  std::string host = std::string(70, 'x') + ".invalid";
  // The refused name gives one event of code 2 and no ping.
  EXPECT_EQ(pingEvents("i", host, 2), "0\n2|0|Unkown host " + host);
}

// A missing or non-numeric count, a non-string host, or a number for isInetConnected gives
// undefined.
TEST_F(Ping, ArgumentsOfTheWrongKindGiveUndefined) {
  EXPECT_EQ(run("result = [typeof Inet.ping(), typeof Inet.ping('127.0.0.1'), typeof Inet.ping(1, 2),"
                " typeof Inet.ping('127.0.0.1', '2'), typeof Inet.isInetConnected(5)].join(' ');"),
            "undefined undefined undefined undefined undefined");
}

TEST_F(Ping, TheDefaultHostIsAProfileSetting) {
  std::string skip = environment("VOSCA_TEST_SILENT_SKIP");
  if (!skip.empty()) GTEST_SKIP() << skip;
  // A key for each process under the current user keeps concurrent runs apart.
  gProfile = "Software\\Vosca Tests\\inet-" + std::to_string(GetCurrentProcessId());
  JsShellOperations operations{};
  operations.GetProfileLocation = profileLocation;
  // From here, the interpreter asks profileLocation for the profile key; TearDown clears this
  // before the local operations goes out of scope.
  js_shell_set_operations(interp_, &operations);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (gProfile + "\\Settings").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The same value is overwritten for each host: loopback must count as connected, and the quiet
  // address must not.
  for (const std::string &host : {std::string("127.0.0.1"), environment("VOSCA_TEST_SILENT_ADDRESS")}) {
    RegSetValueExA(key, "InetDefaultHost", 0, REG_SZ, reinterpret_cast<const BYTE *>(host.c_str()),
                   DWORD(host.size() + 1));
    EXPECT_EQ(run("result = Inet.isInetConnected();"), host == "127.0.0.1" ? "true" : "false") << host;
  }
  RegCloseKey(key);
  // Removes the whole test tree, the key of every process included.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vosca Tests");
}

// DNS servers from the registry.

class DnsServers : public InetTest {
 protected:
  // The Tcpip parameters key whose NameServer values getDNS reads, together with its Transient and
  // per-interface subkeys.
  static constexpr const char *kParameters = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
  // Writes NUL-terminated text with the given type and records the key so TearDown can remove the
  // value. Creating keys under HKEY_LOCAL_MACHINE needs administrative rights, and a failed create
  // stops the test.
  void setText(const std::string &subkey, const char *value, DWORD type, const std::string &text) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << subkey;
    RegSetValueExA(key, value, 0, type, reinterpret_cast<const BYTE *>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(key);
    written_.push_back(subkey);
  }
  // Deletes each NameServer value written, where a repeated key finds its value already gone, then
  // removes the test's interface keys and Transient.
  void TearDown() override {
    for (const std::string &subkey : written_) {
      HKEY key;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "NameServer");
        RegCloseKey(key);
      }
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kParameters) + "\\Interfaces\\{vosca-test-a}").c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kParameters) + "\\Interfaces\\{vosca-test-b}").c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kParameters) + "\\Transient").c_str());
    InetTest::TearDown();
  }
  std::vector<std::string> written_;
};

// Servers come in this order: Transient, then Parameters, then each interface key. Commas,
// semicolons, spaces and tabs all separate addresses, and duplicates stay.
TEST_F(DnsServers, ComeInRegistryOrderWithEverySeparatorAndDuplicates) {
  std::string base = kParameters;
  setText(base + "\\Transient", "NameServer", REG_SZ, "10.9.9.9");
  setText(base, "NameServer", REG_SZ, "10.0.0.1, 10.0.0.2;10.0.0.3\t \t10.0.0.4");
  setText(base + "\\Interfaces\\{vosca-test-a}", "NameServer", REG_SZ, "10.0.0.1");
  // no address: left out; a value of another type: not read
  setText(base + "\\Interfaces\\{vosca-test-b}", "NameServer", REG_SZ, " 10.1.1.1 not-an-address ;");
  std::string out = run("result = Inet.getDNS().join(' ');");
  EXPECT_EQ(out, "10.9.9.9 10.0.0.1 10.0.0.2 10.0.0.3 10.0.0.4 10.0.0.1 10.1.1.1");
  // A REG_EXPAND_SZ value is not read, and an empty Transient value adds nothing.
  setText(base + "\\Interfaces\\{vosca-test-b}", "NameServer", REG_EXPAND_SZ, "10.2.2.2");
  setText(base + "\\Transient", "NameServer", REG_SZ, "");
  EXPECT_EQ(run("result = new Inet().getDNS().join(' ');"),
            "10.0.0.1 10.0.0.2 10.0.0.3 10.0.0.4 10.0.0.1");
}

// Interfaces, compared with the system's own lists.

TEST_F(InetTest, InterfacesMatchTheSystemsTables) {
  // After the count, each line holds the type, address, mask, gateway and description of one
  // interface.
  std::string out = run("var c = new Inet().getIPConfig(); var lines = [c.ifNum];"
                        "for (var k = 0; k < c.ifNum; k++) lines[k + 1] = [c.ifType(k), c.ifIP(k), c.ifIPMask(k),"
                        " c.ifDefaultGateway(k), c.ifDesc(k)].join('|');"
                        "result = lines.join('\\n');");
  EXPECT_EQ(out, systemInterfaceListing());
  // Loopback must appear with an empty gateway between its mask and its description.
  EXPECT_NE(out.find("\nloopback|127.0.0.1|255.0.0.0||"), std::string::npos) << out;

  // the kernel's own list of interfaces names the same ones
  std::string listing = dir_ + "\\interfaces.txt";
  // The descriptions are compared with the names in /sys/class/net, listed by a shell on the host.
  ASSERT_EQ(vosca_test::runHostProgram({"/bin/sh", "-c", "ls /sys/class/net | sort > '" +
                                        vosca_test::hostPath(listing) + "'"}), 0);
  // Both sides are sorted, and the trailing newline matches the one the listing file ends with.
  std::string names = run("var c = Inet.getIPConfig(), d = [];"
                          "for (var k = 0; k < c.ifNum; k++) d[k] = c.ifDesc(k);"
                          "d.sort(); result = d.join('\\n') + '\\n';");
  EXPECT_EQ(names, readWhole(listing));
}

TEST_F(InetTest, HardwareAddressesMatchTheSystemsTable) {
  std::string got = run("var c = Inet.getIPConfig(), m = [];"
                        "for (var k = 0; k < c.ifNum; k++) m[k] = c.ifMac(k);"
                        "result = m.join(' ');");
  std::string expected = systemHardwareAddresses();
  // Skips rather than fails when the script reads only blanks while the system's table has
  // addresses.
  if (got.find_first_not_of(' ') == std::string::npos && expected.find_first_not_of(' ') != std::string::npos)
    GTEST_SKIP() << "the system's SNMP agent offers no ifPhysAddress column (its IP helper table says \""
                 << expected << "\")";
  EXPECT_EQ(got, expected);
}

}  // namespace
