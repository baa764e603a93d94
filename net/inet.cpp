/*
 * Implements the Inet script class on Winsock and WinInet. Each instance keeps two script
 * handlers, and its methods download a URL to a file, send ICMP echo requests, test reachability
 * by pinging, look up MX records over DNS on TCP, and list DNS servers and interface settings from
 * net/ipconfig. Every method runs to completion on the caller's thread, and progress reaches the
 * script when raise_event calls the stored handler from inside the method. Ping results come from
 * await_reply, once per request. Downloads go through get_url, which loads WinInet only for the
 * length of the call and writes to a temporary file first.
 */
#include "net/inet.h"

#include <winsock2.h>
#include <windows.h>
#include <wininet.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/builtin.h"
#include "host/shell_operations.h"
#include "net/ipconfig.h"
#include "net/net_parsers.h"
#include "net/run_time_library.h"
#include "net/winsock.h"

/* The host isInetConnected pings when the script names none, unless the
 * program's profile names another under INET_HOST_SECTION, INET_HOST_VALUE. */
static const char DEFAULT_REACHABILITY_HOST[] = "www.google.com";
static const char INET_HOST_SECTION[] = "Settings";
static const char INET_HOST_VALUE[] = "InetDefaultHost";

// Sent as the agent name when WinInet opens its session.
static const char USER_AGENT[] = "NORVIK Vosca 1.0";
enum {
  URL_FLAGS = 0x84000000, /* reload from the origin, keep nothing in the cache */
  URL_BLOCK_SIZE = 512,
  // Starting buffer for the canonical URL; canonical_url grows it once when WinInet asks for more.
  CANONICAL_URL_SIZE = 2084,
  SYSTEM_TEXT_SIZE = 512,
  // Each echo request waits this long for its reply, and the socket's send and receive timeouts
  // match it.
  PING_TIMEOUT_MS = 1000,
  PING_BUFFER_SIZE = 1024,
  // Passed with a PING_TIMED_OUT event where a reply would carry its round-trip time.
  PING_TIMED_OUT_NUMBER = 1000,
  // Send and receive timeout of the TCP socket used for the MX query.
  DNS_TIMEOUT_MS = 10000,
  DNS_PORT = 53
};

/* Event codes of onPinging and onGetUrl. */
enum { PING_TIMED_OUT, PING_UNREACHABLE, PING_ERROR, PING_START, PING_REPLY };
enum { URL_ERROR, URL_PROGRESS };

/* An instance's handlers; the class object has none. Only script functions
 * are stored. */
struct InetHandlers {
  JsValue onPinging;
  JsValue onGetUrl;
};

// Selector that the property table passes as `which` to get_handler and set_handler.
enum InetHandler { ON_PINGING, ON_GET_URL };
// Selector passed as `which` to the shared method dispatcher.
enum InetMethod { GET_URL, PING, IS_INET_CONNECTED, MX_FIND, GET_DNS, GET_IP_CONFIG };

// Returns null for the class object, whose data is null, so its handler properties read as
// undefined and ignore writes.
static JsValue *handler_slot(void *data, int32_t which)
{
  InetHandlers *handlers = (InetHandlers *)data;
  if (!handlers)
    return nullptr;
  return which == ON_PINGING ? &handlers->onPinging : &handlers->onGetUrl;
}

// Formats printf-style into a std::string of exact length. The first vsnprintf, with a null
// buffer, only measures; the second pass uses the copied argument list because the first pass
// consumed the original. A negative measure yields an empty string.
static std::string format_text(const char *format, ...)
{
  va_list list, again;
  va_start(list, format);
  va_copy(again, list);
  int length = vsnprintf(nullptr, 0, format, list);
  va_end(list);
  std::string text(length > 0 ? (size_t)length : 0, '\0');
  if (length > 0)
    vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return text;
}

/* Calls the handler in `slot` (when it holds one) with the arguments after
 * the count in args[0], the last being `text`. 1 when the handler's result
 * converts to true or there is no handler. The slot is read at each call:
 * a handler may replace itself. */
static int raise_event(JsVM *vm, const JsValue *slot, JsValue *args, const std::string &text)
{
  if (!slot || slot->tag != VT_FUNCTION)
    return 1;
  JsValue function = *slot;
  int32_t count = js_argument_count(args);
  // The text goes into the last slot, at index count: for ping_event that is args[3], after code
  // and number.
  js_make_string(vm, &args[count], text.data(), (uint32_t)text.size());
  // A call that does not succeed gives 0, which during a download stops the transfer just as a
  // false result does.
  if (!js_vm_call_function(vm, nullptr, &function, (uint32_t)count + 1, args))
    return 0;
  return js_to_boolean(&vm->result);
}

static void ping_event(JsVM *vm, const JsValue *slot, int32_t code, int32_t number,
                       const std::string &text)
{
  // args[0] holds the argument count 3, so the handler receives (code, number, text).
  JsValue args[4] = {js_integer(3), js_integer(code), js_integer(number), js_undefined()};
  raise_event(vm, slot, args, text);
}

static int url_event(JsVM *vm, const JsValue *slot, int32_t code, const std::string &text)
{
  // Two arguments: (code, text). The result matters only for URL_PROGRESS, where 0 stops the
  // download.
  JsValue args[3] = {js_integer(2), js_integer(code), js_undefined()};
  return raise_event(vm, slot, args, text);
}

/* A host by dotted address or by name (its first address). */
static int resolve_host(const char *host, in_addr *address)
{
  // inet_addr answers INADDR_NONE both for a non-address and for the valid broadcast address, so
  // that one text is accepted explicitly before falling back to a name lookup.
  unsigned long dotted = inet_addr(host);
  if (dotted != INADDR_NONE || strcmp(host, "255.255.255.255") == 0) {
    address->s_addr = dotted;
    return 1;
  }
  hostent *entry = gethostbyname(host);
  // Only an IPv4 answer with at least one address is used.
  if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list[0])
    return 0;
  memcpy(address, entry->h_addr_list[0], 4);
  return 1;
}

// Both timeouts are in milliseconds; recvfrom and recv then fail with WSAETIMEDOUT instead of
// blocking without end.
static void set_timeouts(SOCKET s, DWORD milliseconds)
{
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char *)&milliseconds, sizeof milliseconds);
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char *)&milliseconds, sizeof milliseconds);
}

/* Waits for the echo reply of one request until `deadline` (a tick count):
 * other packets (the request itself on loopback, other programs' replies)
 * do not extend the wait. */
static int await_reply(JsVM *vm, const JsValue *slot, SOCKET s, uint16_t identifier,
                       DWORD deadline)
{
  for (;;) {
    // A signed difference, so the remaining time stays right across a tick-count wrap and turns
    // negative once the deadline has passed.
    int32_t left = (int32_t)(deadline - GetTickCount());
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    // Example: deadline 5000 and now 3500 give left 1500, so select waits 1 s plus 500000 µs.
    timeval wait = {(long)(left / 1000), (long)(left % 1000 * 1000)};
    // With no time left no select is made and the request counts as timed out; a select error (<0)
    // takes the recvfrom error path below.
    int ready = left > 0 ? select(0, &readable, nullptr, nullptr, &wait) : 0;
    if (ready == 0) {
      ping_event(vm, slot, PING_TIMED_OUT, PING_TIMED_OUT_NUMBER, "Request timed out");
      return 0;
    }
    uint8_t packet[PING_BUFFER_SIZE];
    sockaddr_in from;
    int from_length = sizeof from;
    int length = ready < 0 ? SOCKET_ERROR
                           : recvfrom(s, (char *)packet, sizeof packet, 0, (sockaddr *)&from,
                                      &from_length);
    // A receive timeout is reported like an expired deadline; any other socket error ends the wait
    // with no event and no reply counted.
    if (length == SOCKET_ERROR) {
      if (WSAGetLastError() != WSAETIMEDOUT)
        return 0;
      ping_event(vm, slot, PING_TIMED_OUT, PING_TIMED_OUT_NUMBER, "Request timed out");
      return 0;
    }
    // Packets that do not parse, are not echo replies or carry another identifier are skipped, and
    // the loop waits only for the time still left.
    EchoReply reply;
    if (!net_read_echo_reply(packet, (size_t)length, &reply) || reply.type != ECHO_REPLY_TYPE ||
        reply.identifier != identifier)
      continue;
    // The request carried its send tick as its timestamp, so the round trip is measured from the
    // echoed value.
    int32_t round_trip = (int32_t)(GetTickCount() - reply.timestamp);
    ping_event(vm, slot, PING_REPLY, round_trip,
               format_text("Reply from %s: bytes=%d time=%dms TTL=%d icmp_seq=%u",
                           inet_ntoa(from.sin_addr), ECHO_DATA_SIZE, round_trip, reply.ttl,
                           reply.sequence));
    return 1;
  }
}

/* Echo requests to the host, each answered or given up after a second;
 * the number of replies. `slot` holds the handler of the events, or null. */
static int32_t ping_host(JsVM *vm, const char *host, int32_t count, const JsValue *slot)
{
  js_winsock_start();
  // Each setup failure raises one PING_ERROR event and yields 0 replies.
  protoent *protocol = getprotobyname("icmp");
  if (!protocol) {
    ping_event(vm, slot, PING_ERROR, 0, "getprotobyname error");
    return 0;
  }
  SOCKET s = socket(AF_INET, SOCK_RAW, protocol->p_proto);
  if (s == INVALID_SOCKET) {
    ping_event(vm, slot, PING_ERROR, 0, "socket error");
    return 0;
  }
  set_timeouts(s, PING_TIMEOUT_MS);
  sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  int32_t replies = 0;
  if (!resolve_host(host, &to.sin_addr)) {
    ping_event(vm, slot, PING_ERROR, 0, format_text("Unkown host %s", host));
  } else {
    ping_event(vm, slot, PING_START, 0,
               format_text("Pinging %s [%s]: with %d bytes of data:\n\n", host,
                           inet_ntoa(to.sin_addr), ECHO_DATA_SIZE));
    // The low 16 bits of the process id mark this program's requests, so await_reply can ignore
    // replies meant for others; i becomes the sequence number.
    uint16_t identifier = (uint16_t)GetCurrentProcessId();
    for (int32_t i = 0; i < count; ++i) {
      uint8_t request[ECHO_REQUEST_SIZE];
      net_build_echo_request(request, identifier, (uint16_t)i, GetTickCount());
      // The deadline counts from just before sending, so a slow sendto uses up part of the
      // one-second wait.
      DWORD sent_at = GetTickCount();
      // A failed send is reported as an unreachable destination, and the loop moves to the next
      // request without waiting.
      if (sendto(s, (const char *)request, sizeof request, 0, (sockaddr *)&to, sizeof to) ==
          SOCKET_ERROR) {
        ping_event(vm, slot, PING_UNREACHABLE, 0, "Destination host unreachable");
        continue;
      }
      // await_reply yields 1 or 0, so replies ends between 0 and count.
      replies += await_reply(vm, slot, s, identifier, sent_at + PING_TIMEOUT_MS);
    }
  }
  closesocket(s);
  return replies;
}

/* The host the program's profile names for reachability tests, else the
 * built-in one. */
static std::string reachability_host(JsVM *vm)
{
  // The shell and its GetProfileLocation entry are both optional; without them the built-in host
  // is used.
  const JsShellOperations *shell = js_shell_operations(vm);
  const char *profile = shell && shell->GetProfileLocation ? shell->GetProfileLocation() : nullptr;
  if (profile) {
    std::string path = std::string(profile) + "\\" + INET_HOST_SECTION;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      char host[256] = {0};
      // One byte less than the buffer, so the zero-filled last byte ends the text even when the
      // value was stored without a terminator.
      DWORD type = 0, size = sizeof host - 1;
      LONG status = RegQueryValueExA(key, INET_HOST_VALUE, nullptr, &type, (BYTE *)host, &size);
      RegCloseKey(key);
      // Only a non-empty REG_SZ value replaces the default.
      if (status == ERROR_SUCCESS && type == REG_SZ && host[0])
        return host;
    }
  }
  return DEFAULT_REACHABILITY_HOST;
}

/* DNS over TCP. */

static int send_all(SOCKET s, const char *bytes, size_t length)
{
  // send may take fewer bytes than offered, so the rest goes out in further calls; a result of 0
  // or an error fails the whole exchange.
  while (length > 0) {
    int sent = send(s, bytes, (int)length, 0);
    if (sent <= 0)
      return 0;
    bytes += sent;
    length -= (size_t)sent;
  }
  return 1;
}

static int receive_exactly(SOCKET s, uint8_t *bytes, size_t length)
{
  while (length > 0) {
    // recv returns 0 when the server closes the connection and an error once the ten-second
    // timeout passes; both end the read with failure.
    int received = recv(s, (char *)bytes, (int)length, 0);
    if (received <= 0)
      return 0;
    bytes += received;
    length -= (size_t)received;
  }
  return 1;
}

/* The MX records of the domain as the server answers them; empty when the
 * exchange fails. */
static std::vector<MxRecord> find_mail_exchangers(const JsString *domain, const char *server)
{
  // An empty query means the domain could not be encoded, and no connection is made.
  std::string query = net_mx_query(domain->bytes, domain->length);
  if (query.empty())
    return std::vector<MxRecord>();
  js_winsock_start();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET)
    return std::vector<MxRecord>();
  set_timeouts(s, DNS_TIMEOUT_MS);
  std::vector<MxRecord> records;
  sockaddr_in peer;
  memset(&peer, 0, sizeof peer);
  peer.sin_family = AF_INET;
  peer.sin_port = htons(DNS_PORT);
  // DNS over TCP puts the message's length before it as two bytes, high byte first. Example: a
  // 29-byte query is sent as 0x00, 0x1D, then the query.
  std::string message = std::string(1, (char)(query.size() >> 8)) + (char)query.size() + query;
  uint8_t prefix[2];
  if (resolve_host(server, &peer.sin_addr) &&
      connect(s, (sockaddr *)&peer, sizeof peer) == 0 &&
      send_all(s, message.data(), message.size()) && receive_exactly(s, prefix, 2)) {
    // The reply carries the same two-byte prefix, which is read first to size the buffer for the
    // answer that follows.
    std::vector<uint8_t> answer((size_t)(prefix[0] << 8 | prefix[1]));
    if (receive_exactly(s, answer.data(), answer.size()))
      records = net_read_mx_answer(answer.data(), answer.size());
  }
  closesocket(s);
  return records;
}

/* Downloads through WinInet, loaded for the call. */

struct WinInet {
  HMODULE library;
  decltype(&InternetCanonicalizeUrlA) canonicalize;
  decltype(&InternetOpenA) open;
  decltype(&InternetOpenUrlA) openUrl;
  decltype(&InternetReadFile) read;
  decltype(&InternetCloseHandle) close;
  decltype(&HttpQueryInfoA) queryInfo;
};

// Stops at the first routine not found; the library handle stays set, so get_url frees it either
// way.
static int load_wininet(WinInet *inet)
{
  inet->library = LoadLibraryA("wininet.dll");
  return inet->library &&
         js_look_up_routine(inet->library, "InternetCanonicalizeUrlA", &inet->canonicalize) &&
         js_look_up_routine(inet->library, "InternetOpenA", &inet->open) &&
         js_look_up_routine(inet->library, "InternetOpenUrlA", &inet->openUrl) &&
         js_look_up_routine(inet->library, "InternetReadFile", &inet->read) &&
         js_look_up_routine(inet->library, "InternetCloseHandle", &inet->close) &&
         js_look_up_routine(inet->library, "HttpQueryInfoA", &inet->queryInfo);
}

/* The system's text for an error code, WinInet's own codes included; empty
 * when there is none. */
static std::string system_text(HMODULE library, DWORD code)
{
  // Looks the code up in the system's table and in the loaded WinInet module, so WinInet's own
  // error numbers also get text. FormatMessageA returns 0 on failure, which gives the empty string
  // and suppresses the event.
  char text[SYSTEM_TEXT_SIZE];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                library, code, LANG_SYSTEM_DEFAULT, text, sizeof text, nullptr);
  return std::string(text, length);
}

static void error_event(JsVM *vm, const JsValue *slot, HMODULE library, DWORD code)
{
  std::string text = system_text(library, code);
  if (!text.empty())
    url_event(vm, slot, URL_ERROR, text);
}

// Canonicalizes in browser mode. On ERROR_INSUFFICIENT_BUFFER, size holds the length needed and
// one retry is made with a buffer of that size; any other failure returns empty, which get_url
// treats as a failed download.
static std::string canonical_url(const WinInet *inet, const char *url)
{
  std::string canonical(CANONICAL_URL_SIZE, '\0');
  DWORD size = (DWORD)canonical.size();
  if (!inet->canonicalize(url, &canonical[0], &size, ICU_BROWSER_MODE)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
      return std::string();
    canonical.assign(size, '\0');
    if (!inet->canonicalize(url, &canonical[0], &size, ICU_BROWSER_MODE))
      return std::string();
  }
  // Trims the buffer to the written text, which ends at the first zero byte.
  canonical.resize(strnlen(canonical.c_str(), canonical.size()));
  return canonical;
}

/* The number an HTTP header holds; 0 when the reply has no such header or
 * is not HTTP. */
static int query_number(const WinInet *inet, HINTERNET request, DWORD header, uint64_t *number)
{
  char text[32];
  // One byte less than the buffer, leaving room for the terminator added below.
  DWORD size = sizeof text - 1;
  if (!inet->queryInfo(request, header, text, &size, nullptr))
    return 0;
  text[size < sizeof text ? size : sizeof text - 1] = 0;
  char *end;
  *number = strtoull(text, &end, 10);
  // Succeeds only when at least one leading digit was parsed.
  return end != text;
}

/* Reads the resource into `file`; 1 when it arrived whole: every read
 * succeeded, the status is no HTTP error and no fewer bytes came than
 * announced. */
static int transfer(JsVM *vm, const JsValue *slot, const WinInet *inet, HINTERNET request,
                    FILE *file)
{
  uint64_t status = 0, announced = 0;
  // A status of 400 or above fails before any byte is read; a reply with no status, as for a
  // non-HTTP URL, is not refused.
  if (query_number(inet, request, HTTP_QUERY_STATUS_CODE, &status) && status >= 400)
    return 0;
  // Without a Content-Length header, any amount read is accepted at the end.
  int has_length = query_number(inet, request, HTTP_QUERY_CONTENT_LENGTH, &announced);
  uint64_t written = 0;
  for (;;) {
    char block[URL_BLOCK_SIZE];
    DWORD read = 0;
    if (!inet->read(request, block, sizeof block, &read)) {
      error_event(vm, slot, inet->library, GetLastError());
      return 0;
    }
    // A successful read of 0 bytes marks the end of the resource.
    if (read == 0)
      break;
    if (fwrite(block, 1, read, file) != read)
      return 0;
    written += read;
    // Each block raises URL_PROGRESS with the running total as decimal text: with full 512-byte
    // blocks, a 1200-byte body reports 512, 1024 and 1200. A handler answering false cancels the
    // download.
    if (!url_event(vm, slot, URL_PROGRESS, std::to_string(written)))
      return 0;
  }
  return !has_length || written >= announced;
}

/* The target's folder, where the download waits until it is complete. */
static std::string folder_of(const char *path)
{
  const char *slash = strrchr(path, '\\'), *other = strrchr(path, '/');
  if (other > slash)
    slash = other;
  if (!slash)
    return path[0] && path[1] == ':' ? std::string(path, 2) : std::string(".");
  return std::string(path, (size_t)(slash - path) + 1);
}

/* The download goes to a temporary file beside the target, which replaces
 * the target only when the whole resource arrived: a failed download
 * leaves the target as it was. */
static int get_url(JsVM *vm, const JsValue *slot, const char *url, const char *target)
{
  WinInet inet;
  memset(&inet, 0, sizeof inet);
  int done = 0;
  char temporary[MAX_PATH];
  FILE *file = nullptr;
  // GetTempFileNameA with 0 as its unique number creates an empty file with a new name in the
  // target's folder, which reserves the name; every later failure deletes it.
  if (load_wininet(&inet) && GetTempFileNameA(folder_of(target).c_str(), "vsc", 0, temporary)) {
    file = fopen(temporary, "wb");
    std::string canonical = file ? canonical_url(&inet, url) : std::string();
    HINTERNET session = nullptr, request = nullptr;
    if (!canonical.empty()) {
      // The session uses the system's preconfigured proxy settings.
      session = inet.open(USER_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
      if (session)
        request = inet.openUrl(session, canonical.c_str(), nullptr, 0, URL_FLAGS, 0);
      // A failed open raises URL_ERROR with the system text for the last error, when there is one.
      if (!request)
        error_event(vm, slot, inet.library, GetLastError());
      else
        done = transfer(vm, slot, &inet, request, file);
    }
    if (request)
      inet.close(request);
    if (session)
      inet.close(session);
    // A failure to close the file, and so to flush it, also fails the download.
    if (file && fclose(file) != 0)
      done = 0;
    // The move replaces an existing target; when the move fails, the temporary file is deleted and
    // the result is false.
    if (!done || !MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
      done = 0;
      DeleteFileA(temporary);
    }
  }
  if (inet.library)
    FreeLibrary(inet.library);
  return done;
}

/* The class. */

static int get_handler(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t which)
{
  JsValue *slot = handler_slot(data, which);
  *value = slot ? *slot : js_undefined();
  return 1;
}

static int set_handler(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t which)
{
  JsValue *slot = handler_slot(data, which);
  // Only functions are stored; assigning any other value leaves the previous handler in place.
  if (slot && value->tag == VT_FUNCTION)
    *slot = *value;
  return 1;
}

/* A string argument as a C string (freed by the caller), or null. */
static char *text_argument(JsVM *vm, JsValue *args, int32_t i)
{
  // args[0] holds the count, so i is 1 for the first argument. A non-string argument gives null,
  // and the method then answers undefined.
  JsValue *value = js_argument(args, i);
  return value && value->tag == VT_STRING ? js_string_to_cstring(vm, value) : nullptr;
}

static void mail_exchanger_array(JsVM *vm, JsValue *result, const std::vector<MxRecord> &records)
{
  js_make_array(vm, result, 0);
  // The property names are interned once and reused for each record object.
  JsSymbol name = js_intern_cstring(vm, "name"), pref = js_intern_cstring(vm, "pref");
  for (size_t i = 0; i < records.size(); ++i) {
    // Each record becomes an object {name, pref}, in the order the answer listed them.
    JsValue object = js_object(js_new_table(vm)), text, preference = js_integer(records[i].preference);
    js_make_string(vm, &text, records[i].name.data(), (uint32_t)records[i].name.size());
    js_table_set(vm, object.u.object, name, &text);
    js_table_set(vm, object.u.object, pref, &preference);
    js_array_put(vm, result, &object, (uint32_t)i);
  }
}

static void dns_server_array(JsVM *vm, JsValue *result)
{
  std::vector<uint32_t> servers = FindDnsServers();
  js_make_array(vm, result, 0);
  for (size_t i = 0; i < servers.size(); ++i) {
    in_addr address;
    address.s_addr = servers[i];
    JsValue text;
    // Servers are stored in network byte order, as inet_ntoa expects.
    js_make_cstring(vm, &text, inet_ntoa(address));
    js_array_put(vm, result, &text, (uint32_t)i);
  }
}

static int method(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args,
                  int32_t which)
{
  *result = js_undefined();
  // Each method that takes text reads its first argument here. second is read only by the methods
  // taking two strings, and both are released at the end.
  char *first = text_argument(vm, args, 1), *second = nullptr;
  JsValue *count = js_argument(args, 2);
  switch (which) {
  case GET_URL:
    if (first && (second = text_argument(vm, args, 2)))
      *result = js_boolean(get_url(vm, handler_slot(data, ON_GET_URL), first, second));
    break;
  case PING:
    // The count must be an integer value; any other type leaves the result undefined.
    if (first && count && count->tag == VT_INTEGER)
      *result = js_integer(ping_host(vm, first, count->u.integer, handler_slot(data, ON_PINGING)));
    break;
  case IS_INET_CONNECTED:
    // A string argument names the host to test; with no argument the profile's host or the
    // built-in one is used; a non-string argument gives undefined. Four echo requests are sent,
    // and the answer is true when at least one is answered.
    if (first || js_argument_count(args) < 1) {
      std::string host = first ? std::string(first) : reachability_host(vm);
      *result = js_boolean(ping_host(vm, host.c_str(), 4, nullptr) >= 1);
    }
    break;
  case MX_FIND:
    // The domain is passed as the script string's bytes and length, not as the converted C string;
    // the second argument is the DNS server's name or dotted address.
    if (first && (second = text_argument(vm, args, 2)))
      mail_exchanger_array(vm, result, find_mail_exchangers(args[1].u.string, second));
    break;
  case GET_DNS: dns_server_array(vm, result); break;
  // Ownership of the interface table passes to js_new_ipconfig.
  case GET_IP_CONFIG: js_new_ipconfig(vm, result, DiscoverInterfaces()); break;
  }
  js_sys_free(first);
  js_sys_free(second);
  return 1;
}

static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  // Each instance gets a zero-filled InetHandlers block, which destroy frees.
  js_bind_instance(vm, result, info, js_sys_zalloc(vm, sizeof(InetHandlers)));
}

static void destroy(JsBuiltinInfo *, void *data)
{
  js_sys_free(data);
}

static void mark(JsBuiltinInfo *, void *data)
{
  // Marking keeps handler functions alive while this block is the only place that refers to them.
  if (InetHandlers *handlers = (InetHandlers *)data) {
    js_mark_value(&handlers->onPinging);
    js_mark_value(&handlers->onGetUrl);
  }
}

static const JsMember INET_MEMBERS[] = {
  JS_PROPERTY("onPinging", get_handler, set_handler, ON_PINGING, 0),
  JS_PROPERTY("onGetUrl", get_handler, set_handler, ON_GET_URL, 0),
  JS_METHOD("getUrl", method, GET_URL),
  JS_METHOD("ping", method, PING),
  JS_METHOD("isInetConnected", method, IS_INET_CONNECTED),
  JS_METHOD("mxfind", method, MX_FIND),
  JS_METHOD("getDNS", method, GET_DNS),
  JS_METHOD("getIPConfig", method, GET_IP_CONFIG),
  JS_METHOD("toString", js_member_object_text, 0),
};

/* Not callable as a function; the class object works without handlers. */
static const JsClassDefinition INET_CLASS = {
  "Inet", 0, 0, JS_MEMBERS(INET_MEMBERS), nullptr, construct, destroy, mark,
  nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_inet(JsVM *vm)
{
  js_define_class(vm, &INET_CLASS);
}
