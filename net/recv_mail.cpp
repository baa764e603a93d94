/*
 * Implements the RecvMail script class as a POP3 client. Each script method is one table entry,
 * dispatched by index through method, which sends one command over the MailClient's socket and
 * turns the reply into a script value. Every reply is read into a bounded buffer, and any read
 * that fails or overflows closes the socket, so a later command never takes the rest of an earlier
 * reply as its own. connect must come first; until then the other commands find the socket invalid
 * and give null or false. Negative replies go to the script's handler as reply events, and retr
 * and top report the bytes stored as progress events while a message arrives.
 */
#include "net/recv_mail.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/builtin.h"
#include "net/mail.h"
#include "net/mail_protocol.h"
#include "net/mail_socket.h"
#include "net/mime.h"

// The indexes the member table gives to method. NOOP, RSET and QUIT must stay adjacent and in this
// order, since method picks their command text by index - NOOP.
enum RecvMailMethod { CONNECT, CLOSE, STAT, LIST, UIDL, RETR, TOP, DELE, NOOP, RSET, QUIT };

/* Reply buffers: single-line and listing replies, and the status line that
 * begins a message. */
enum { REPLY_SIZE = 512, STATUS_SIZE = 520, MESSAGE_STEP = 512 };

/* A reply read only in part would be taken by the next command as its own:
 * every read that fails closes the connection. */
static int fail_closed(MailClient *client)
{
  mail_client_close(client);
  // Returns 0 so that a failure path can end with return fail_closed(client).
  return 0;
}

static int read_line(MailClient *client, std::string *reply)
{
  reply->clear();
  // Reads until mail_pop3_line_complete accepts the text. The size test comes before the receive,
  // so a reply that reaches 512 bytes without its end closes the connection.
  while (!mail_pop3_line_complete(reply->data(), reply->size())) {
    if (reply->size() >= REPLY_SIZE ||
        !mail_receive(client->socket, reply, REPLY_SIZE - reply->size(), client))
      return fail_closed(client);
  }
  return 1;
}

static int send_command(MailClient *client, const std::string &command)
{
  // Without a connection nothing is sent, and nothing is closed a second time.
  if (client->socket == INVALID_SOCKET)
    return 0;
  // A failed send also closes the socket, so the next command sees INVALID_SOCKET; the result is 0
  // either way.
  return SendAll(client->socket, command.data(), command.size(), client) || fail_closed(client);
}

/* A single-line command: 1 on a positive reply; a negative one is
 * reported. */
static int simple_command(MailClient *client, const std::string &command, std::string *reply)
{
  if (!send_command(client, command) || !read_line(client, reply))
    return 0;
  // A negative reply leaves the connection open: its whole line was read, so the next command
  // stays in step with the server.
  if (mail_pop3_positive(reply->data(), reply->size()))
    return 1;
  mail_event_text(client, MAIL_EVENT_REPLY, *reply);
  return 0;
}

static std::string numbered(const char *name, int32_t number)
{
  char text[64];
  // For example, numbered("DELE", 3) gives "DELE 3\r\n". The 64 bytes hold every name used here
  // followed by any 32-bit number.
  snprintf(text, sizeof text, "%s %d\r\n", name, (int)number);
  return text;
}

/* Reads a listing reply to its end and drops it, so that the next command
 * reads its own reply; closes the connection when that cannot be done. */
static void drop_listing(MailClient *client, const std::string &start)
{
  // Only a positive reply is followed by a dot-terminated listing. Otherwise there is no known end
  // to read to, so the connection is closed.
  if (!mail_pop3_positive(start.data(), start.size())) {
    fail_closed(client);
    return;
  }
  MailDotDecoder decoder;
  mail_dot_decoder_begin(&decoder, 1);
  std::string dropped, more = start;
  // Feeds the bytes already held first, then each further chunk of at most 512 bytes, discarding
  // the decoded text, until the decoder reports the terminating line.
  while (!mail_dot_decode(&decoder, more.data(), more.size(), &dropped)) {
    dropped.clear();
    more.clear();
    if (!mail_receive(client->socket, &more, MESSAGE_STEP, client)) {
      fail_closed(client);
      return;
    }
  }
}

/* LIST or UIDL without a number: the array of sizes or ids by message
 * number, or null. */
static void listing(JsVM *vm, MailClient *client, int ids, JsValue *result)
{
  if (!send_command(client, ids ? "UIDL\r\n" : "LIST\r\n"))
    return;
  std::string reply;
  // Reads until the whole listing is in hand or 512 bytes are held, whichever comes first.
  while (!mail_pop3_listing_complete(reply.data(), reply.size()) && reply.size() < REPLY_SIZE)
    if (!mail_receive(client->socket, &reply, REPLY_SIZE - reply.size(), client)) {
      fail_closed(client);
      return;
    }
  // A listing of 512 bytes or more is not parsed. It is read to its end and dropped, and the
  // result stays null.
  if (reply.size() >= REPLY_SIZE) {
    drop_listing(client, reply);
    return;
  }
  if (!mail_pop3_positive(reply.data(), reply.size())) {
    mail_event_text(client, MAIL_EVENT_REPLY, reply);
    return;
  }
  // Each entry goes at index number - 1, so message 1 is element 0.
  js_make_array(vm, result, 0);
  for (const MailListingEntry &entry : mail_parse_listing(reply.data(), reply.size(), ids)) {
    JsValue element = js_integer(entry.size);
    // For UIDL the element is the id string instead of the size.
    if (ids)
      js_make_string(vm, &element, entry.id.data(), (uint32_t)entry.id.size());
    js_array_put(vm, result, &element, entry.number - 1);
  }
}

/* LIST n or UIDL n: the size or the id, or null. */
static void listing_line(JsVM *vm, MailClient *client, int ids, int32_t number, JsValue *result)
{
  std::string reply;
  if (!simple_command(client, numbered(ids ? "UIDL" : "LIST", number), &reply))
    return;
  MailListingEntry entry;
  // A positive reply that does not parse is reported as a reply event, just as a negative one is.
  if (!mail_parse_listing_reply(reply.data(), reply.size(), ids, &entry)) {
    mail_event_text(client, MAIL_EVENT_REPLY, reply);
    return;
  }
  if (ids)
    js_make_string(vm, result, entry.id.data(), (uint32_t)entry.id.size());
  else
    *result = js_integer(entry.size);
}

/* RETR or TOP: the message text, leading dots removed, into `file`. */
static int receive_message(MailClient *client, const std::string &command, FILE *file)
{
  if (!send_command(client, command))
    return 0;
  std::string received;
  // The status line is read on its own first, up to 520 bytes. Message bytes that arrive with it
  // stay in received and reach the decoder in the first step.
  while (received.find("\r\n") == std::string::npos)
    if (received.size() >= STATUS_SIZE ||
        !mail_receive(client->socket, &received, STATUS_SIZE - received.size(), client))
      return fail_closed(client);
  if (!mail_pop3_positive(received.data(), received.size())) {
    mail_event_text(client, MAIL_EVENT_REPLY, received);
    return 0;
  }
  MailDotDecoder decoder;
  mail_dot_decoder_begin(&decoder, 1);
  std::string text;
  uint64_t stored = 0;
  for (int step = 0;; ++step) {
    text.clear();
    // Each step writes what it decoded to the file before testing for the end, so the last chunk
    // is stored too.
    int done = mail_dot_decode(&decoder, received.data(), received.size(), &text);
    fwrite(text.data(), 1, text.size(), file);
    stored += text.size();
    // Progress is reported from the second step on, as the running total of bytes stored. For
    // example, after chunks giving 400 and 512 bytes the event text is "912". When mail_event
    // returns 0, the transfer is abandoned and the connection closed.
    if (step > 0) {
      char count[32];
      snprintf(count, sizeof count, "%llu", (unsigned long long)stored);
      if (!mail_event(client, MAIL_EVENT_PROGRESS, count, strlen(count)))
        return fail_closed(client);
    }
    if (done)
      return 1;
    received.clear();
    if (!mail_receive(client->socket, &received, MESSAGE_STEP, client))
      return fail_closed(client);
  }
}

static int integer_argument(JsValue *args, int32_t i, int32_t *number)
{
  JsValue *value = js_argument(args, i);
  // Only integer values are taken. A missing argument or one of another type makes the caller keep
  // its default result.
  if (!value || value->tag != VT_INTEGER)
    return 0;
  *number = value->u.integer;
  return 1;
}

static int connect_mailbox(MailClient *client)
{
  // Closes any earlier connection first, so connect may be called again to start over.
  mail_client_close(client);
  client->socket = ConnectTcp(client->server, client->port);
  std::string reply;
  // The greeting must be read before any command is sent, or USER would take it as its own reply.
  if (client->socket == INVALID_SOCKET || !read_line(client, &reply))
    return 0;
  // Without both credentials, the connection stays open before login and connect still reports
  // success.
  if (!client->username || !client->password)
    return 1;
  if (simple_command(client, std::string("USER ") + client->username + "\r\n", &reply) &&
      simple_command(client, std::string("PASS ") + client->password + "\r\n", &reply))
    return 1;
  // A refused USER or PASS closes the connection, so a failed connect leaves no socket open.
  return fail_closed(client);
}

static int method(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args,
                  int32_t index)
{
  MailClient *client = (MailClient *)data;
  int32_t number = 0, lines = 0;
  std::string reply;
  switch (index) {
  case CONNECT: *result = js_boolean(connect_mailbox(client)); break;
  case CLOSE:
    mail_client_close(client);
    *result = js_undefined();
    break;
  case STAT:
    *result = js_null();
    if (simple_command(client, "STAT\r\n", &reply)) {
      // Keeps the text between the four-byte "+OK " and the closing CR LF. For example, "+OK 2
      // 320\r\n" (11 bytes) gives end 9, start 4 and the string "2 320". A reply of four bytes or
      // fewer before CR LF gives an empty string.
      size_t end = reply.size() - 2;
      size_t start = end > 4 ? 4 : end;
      js_make_string(vm, result, reply.data() + start, (uint32_t)(end - start));
    }
    break;
  case LIST:
  case UIDL:
    *result = js_null();
    // With no arguments the whole listing is read. With an argument it must be an integer,
    // otherwise the result stays null.
    if (js_argument_count(args) == 0)
      listing(vm, client, index == UIDL, result);
    else if (integer_argument(args, 1, &number))
      listing_line(vm, client, index == UIDL, number, result);
    break;
  case RETR: {
    *result = js_null();
    // retr needs a message number and an open connection before a Mail object is made.
    if (!integer_argument(args, 1, &number) || client->socket == INVALID_SOCKET)
      break;
    JsValue mail;
    NewMailObject(vm, &mail);
    MailMessage *message = js_mail_message(vm, &mail);
    if (!message)
      break;
    /* the Mail stays reachable while handlers run during the transfer */
    JsValue *saved = vm->sp;
    // The result is read back through the rooted slot, and vm->sp is restored on both outcomes,
    // which pops the root.
    JsValue *rooted = js_push_roots(vm, &mail, 1);
    if (receive_message(client, numbered("RETR", number), message->storage)) {
      // The text is parsed into the Mail only after a complete transfer; a failed one leaves the
      // result null.
      ParseMailText(message);
      *result = *rooted;
    }
    vm->sp = saved;
    break;
  }
  case TOP: {
    *result = js_null();
    if (!integer_argument(args, 1, &number) || !integer_argument(args, 2, &lines))
      break;
    // top collects the text in a temporary file and returns it as a string rather than as a Mail.
    FILE *file = mail_temporary_file();
    if (!file)
      break;
    char command[64];
    snprintf(command, sizeof command, "TOP %d %d\r\n", (int)number, (int)lines);
    if (receive_message(client, command, file)) {
      std::string text = mail_file_contents(file);
      js_make_string(vm, result, text.data(), (uint32_t)text.size());
    }
    // The temporary file is closed whether or not the transfer succeeded.
    fclose(file);
    break;
  }
  case DELE:
    *result = js_boolean(0);
    // dele without an integer argument sends nothing and gives false.
    if (integer_argument(args, 1, &number))
      *result = js_boolean(simple_command(client, numbered("DELE", number), &reply));
    break;
  case NOOP:
  case RSET:
  case QUIT: {
    // Indexed by index - NOOP, so the order here must match the method enum.
    static const char *const COMMANDS[] = {"NOOP\r\n", "RSET\r\n", "QUIT\r\n"};
    *result = js_boolean(simple_command(client, COMMANDS[index - NOOP], &reply));
    break;
  }
  default: return 0;
  }
  return 1;
}

static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  // The default server port is 110, the POP3 port.
  js_mail_client_construct(vm, info, result, 110, 1);
}

static const JsMember RECV_MAIL_MEMBERS[] = {
  MAIL_CLIENT_PROPERTIES("onRecv"),
  JS_INSTANCE_METHOD("connect", method, CONNECT),
  JS_INSTANCE_METHOD("close", method, CLOSE),
  JS_INSTANCE_METHOD("stat", method, STAT),
  JS_INSTANCE_METHOD("list", method, LIST),
  JS_INSTANCE_METHOD("uidl", method, UIDL),
  JS_INSTANCE_METHOD("retr", method, RETR),
  JS_INSTANCE_METHOD("top", method, TOP),
  JS_INSTANCE_METHOD("dele", method, DELE),
  JS_INSTANCE_METHOD("noop", method, NOOP),
  JS_INSTANCE_METHOD("rset", method, RSET),
  JS_INSTANCE_METHOD("quit", method, QUIT),
  JS_METHOD("toString", js_member_object_text, 0),
};

/* Not callable as a function: only new RecvMail() makes one. */
static const JsClassDefinition RECV_MAIL_CLASS = {
  "RecvMail", 0, 0, JS_MEMBERS(RECV_MAIL_MEMBERS), nullptr, construct, js_mail_client_destroy,
  js_mail_client_mark,
  nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_recv_mail(JsVM *vm)
{
  js_define_class(vm, &RECV_MAIL_CLASS);
}
