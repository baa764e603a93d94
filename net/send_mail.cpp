/*
 * Implements the SendMail script class. send delivers a Mail object over a connection of its own,
 * while connect, command, write and close give scripts a raw socket held in the MailClient. A send
 * runs in a fixed order: take the Mail's envelope addresses, write its complete text to a
 * temporary file, then converse reads the greeting, sends EHLO or HELO, authenticates when server
 * and credentials allow, names sender and recipients, streams the data and quits. Each command and
 * reply of a send is reported to the script's handler as an event, with credentials masked, and a
 * handler refusing a progress event ends the transfer.
 */
#include "net/send_mail.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/builtin.h"
#include "net/mail.h"
#include "net/mail_protocol.h"
#include "net/mail_socket.h"
#include "net/md5.h"
#include "net/mime.h"

// The indexes the member table gives to method.
enum SendMailMethod { SEND, CONNECT, COMMAND, WRITE, CLOSE };

/* What the command event shows in place of a credential. */
static const char MASK[] = "********";

/* Reads one reply into at most `capacity` bytes, reporting it; succeeds
 * when it ends with CR LF. */
static int read_reply(SOCKET s, size_t capacity, std::string *reply, MailClient *events)
{
  // Reads until mail_smtp_reply_complete accepts the text within capacity bytes. The reply is
  // reported even when it then fails the CR LF test, but a failed receive reports nothing.
  reply->clear();
  while (!mail_smtp_reply_complete(reply->data(), reply->size(), capacity))
    if (!mail_receive(s, reply, capacity - reply->size(), events))
      return 0;
  mail_event_text(events, MAIL_EVENT_REPLY, *reply);
  return mail_pop3_line_complete(reply->data(), reply->size());
}

/* Sends a command and reads its reply; succeeds when the reply code is in
 * the class of `expect` (200 or 300). The command event shows `shown`
 * when the command carries a credential. */
static int command(SOCKET s, MailClient *client, const std::string &text, int32_t expect,
                   size_t capacity, std::string *reply, const std::string *shown = nullptr)
{
  // The command is sent before it is reported, so a failed send raises no command event.
  if (!SendAll(s, text.data(), text.size(), client))
    return 0;
  mail_event_text(client, MAIL_EVENT_COMMAND, shown ? *shown : text);
  if (!read_reply(s, capacity, reply, client))
    return 0;
  int32_t code = mail_reply_code(reply->data(), reply->size());
  // Accepts any code in the hundred starting at expect. With expect 200, the code 250 passes and
  // 354 fails; with 300, both 334 and 354 pass.
  return code >= expect && code < expect + 100;
}

static std::string base64(const std::string &bytes)
{
  return mail_base64_encode(bytes.data(), bytes.size());
}

static int authenticate(SOCKET s, MailClient *client, unsigned mechanisms)
{
  // Copies of the credentials. greet calls this only when both are set.
  std::string reply, user = client->username, password = client->password;
  // One mechanism is used, chosen in a fixed order: CRAM-MD5 when offered, else LOGIN, else PLAIN.
  if (mechanisms & MAIL_AUTH_CRAM_MD5) {
    // The challenge follows the four-byte code and space of the 3xx reply, so a shorter reply
    // fails.
    if (!command(s, client, "AUTH CRAM-MD5\r\n", 300, 1024, &reply) || reply.size() < 4)
      return 0;
    std::string challenge = mail_base64_decode(reply.data() + 4, reply.size() - 4);
    uint8_t digest[MD5_DIGEST_SIZE];
    // The answer is the HMAC-MD5 of the challenge keyed by the password, in hex after the user
    // name and a space, all base64-encoded. The password itself is never sent.
    hmac_md5(password.data(), password.size(), challenge.data(), challenge.size(), digest);
    char hex[2 * MD5_DIGEST_SIZE + 1];
    md5_hex(digest, hex);
    std::string shown = std::string(MASK) + "\r\n";
    return command(s, client, base64(user + " " + hex) + "\r\n", 200, 1024, &reply, &shown);
  }
  if (mechanisms & MAIL_AUTH_LOGIN) {
    std::string shown = std::string(MASK) + "\r\n";
    // LOGIN sends the user name and the password as separate base64 lines, each prompted by a 3xx
    // reply; only the last one expects 2xx.
    return command(s, client, "AUTH LOGIN\r\n", 300, 1024, &reply) &&
           command(s, client, base64(user) + "\r\n", 300, 1024, &reply, &shown) &&
           command(s, client, base64(password) + "\r\n", 200, 1024, &reply, &shown);
  }
  // PLAIN is used when neither other mechanism bit is set. It is a single base64 line of an empty
  // authorization identity, the user and the password, each preceded by a NUL byte.
  std::string shown = std::string("AUTH PLAIN ") + MASK + "\r\n";
  std::string credentials = std::string(1, '\0') + user + std::string(1, '\0') + password;
  return command(s, client, "AUTH PLAIN " + base64(credentials) + "\r\n", 200, 2048, &reply,
                 &shown);
}

static std::string local_name()
{
  char name[256];
  if (gethostname(name, sizeof name) == 0) {
    // gethostname need not terminate a name that fills the buffer, so the last byte is forced to
    // zero.
    name[sizeof name - 1] = 0;
    return name;
  }
  // Without a host name, the EHLO argument falls back to the first IPv4 address of localhost, then
  // to the word itself.
  const hostent *host = gethostbyname("localhost");
  if (host && host->h_addrtype == AF_INET && host->h_addr_list[0]) {
    in_addr address;
    memcpy(&address, host->h_addr_list[0], sizeof address);
    return inet_ntoa(address);
  }
  return "localhost";
}

/* The envelope, taken from the Mail before the first event: a handler may
 * change the Mail while the transfer runs. */
struct Envelope {
  std::string from;
  std::vector<std::string> recipients;
};

static int greet(SOCKET s, MailClient *client)
{
  std::string reply, name = local_name();
  if (!read_reply(s, 512, &reply, client))
    return 0;
  // A server that refuses EHLO gets HELO. That path never authenticates, since mechanisms come
  // only from the EHLO reply.
  if (!command(s, client, "EHLO " + name + "\r\n", 200, 1024, &reply))
    return command(s, client, "HELO " + name + "\r\n", 200, 1024, &reply);
  unsigned mechanisms = mail_auth_mechanisms(reply.data(), reply.size());
  // With no mechanism offered, or without credentials, the session continues unauthenticated.
  if (!mechanisms || !client->username || !client->password)
    return 1;
  return authenticate(s, client, mechanisms);
}

static int send_data(SOCKET s, MailClient *client, FILE *message)
{
  MailDataLines lines;
  mail_data_lines_begin(&lines, message);
  std::string wire;
  size_t consumed;
  char count[32];
  // Each line is sent as wire text, then followed by a progress event with the count
  // mail_data_next_line gives as consumed. A handler returning 0 ends the send.
  while (mail_data_next_line(&lines, &wire, &consumed)) {
    if (!SendAll(s, wire.data(), wire.size(), client))
      return 0;
    snprintf(count, sizeof count, "%u", (unsigned)consumed);
    if (!mail_event(client, MAIL_EVENT_PROGRESS, count, strlen(count)))
      return 0;
  }
  // A final progress of "0" marks the end of the data.
  return mail_event(client, MAIL_EVENT_PROGRESS, "0", 1);
}

/* Everything after the connection: greeting, EHLO or HELO, AUTH, the
 * envelope, the data and QUIT. */
static int converse(SOCKET s, MailClient *client, const Envelope *envelope, FILE *message)
{
  std::string reply;
  // MAIL FROM must be accepted before any recipient is named.
  if (!greet(s, client) ||
      !command(s, client, "MAIL FROM:<" + envelope->from + ">\r\n", 200, 1024, &reply))
    return 0;
  /* a refused recipient leaves the others; DATA fails when none is left */
  for (const std::string &recipient : envelope->recipients)
    command(s, client, "RCPT TO:<" + recipient + ">\r\n", 200, 1024, &reply);
  // DATA must be answered 3xx before the text is streamed. The lone dot line ends the text, and
  // its 2xx reply means the server took the message.
  if (!command(s, client, "DATA\r\n", 300, 1024, &reply) || !send_data(s, client, message) ||
      !command(s, client, ".\r\n", 200, 512, &reply))
    return 0;
  // The QUIT reply is not checked: the message was already accepted, so send still gives 1.
  command(s, client, "QUIT\r\n", 200, 512, &reply);
  return 1;
}

static int holds_line_break(const char *text)
{
  // A null field holds no line break.
  return text && strpbrk(text, "\r\n") != nullptr;
}

/* Sends a Mail; a dirty one is completed first and its storage becomes the
 * complete message, as asText leaves it. */
static int send_message(MailClient *client, MailMessage *message)
{
  const char *from = message->from, *to = message->to;
  // A Mail needs a non-empty sender and a non-empty to field; cc and bcc may be null.
  if (!from || !*from || !to || !*to)
    return 0;
  /* a line break in an envelope field would smuggle commands */
  for (const char *field : {from, to, (const char *)message->cc, (const char *)message->bcc})
    if (holds_line_break(field))
      return 0;
  Envelope envelope;
  // The recipients of to, cc and bcc form one RCPT list, in that order.
  envelope.from = mail_envelope_address(from);
  for (const char *list : {to, (const char *)message->cc, (const char *)message->bcc})
    for (const std::string &address : mail_envelope_addresses(list))
      envelope.recipients.push_back(address);
  /* The transfer reads a file of its own: a handler may change the Mail
   * meanwhile. */
  FILE *text = mail_temporary_file();
  if (!text)
    return 0;
  // A dirty Mail is composed into the temporary file, that file becomes its storage, and the dirty
  // flag is cleared.
  if (message->dirty) {
    WriteMailHeaders(message, text);
    ComposeMailBody(message, text, nullptr);
    mail_replace_storage(message, text);
    message->dirty = 0;
  } else {
    // A clean Mail's stored text is copied whole, so the transfer reads only its own file.
    std::string whole = mail_file_contents(message->storage);
    fwrite(whole.data(), 1, whole.size(), text);
  }
  // Flushed and rewound because send_data reads the file from its start.
  fflush(text);
  fseek(text, 0, SEEK_SET);
  int sent = 0;
  SOCKET s = ConnectTcp(client->server, client->port);
  if (s == INVALID_SOCKET) {
    // This is the only event of a send that never connects.
    static const char FAILED[] = "can't connect to the smtp server";
    mail_event(client, MAIL_EVENT_ERROR, FAILED, sizeof FAILED - 1);
  } else {
    sent = converse(s, client, &envelope, text);
    // The send's socket is closed whatever the outcome; the raw socket in client->socket is not
    // touched.
    closesocket(s);
  }
  fclose(text);
  return sent;
}

static int method(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args,
                  int32_t index)
{
  MailClient *client = (MailClient *)data;
  *result = js_boolean(0);
  // Argument 1 is the script's first argument. Every case that breaks early leaves the result
  // false.
  JsValue *text = js_argument(args, 1);
  switch (index) {
  case SEND: {
    MailMessage *message = text ? js_mail_message(vm, text) : nullptr;
    if (message)
      *result = js_boolean(send_message(client, message));
    break;
  }
  case CONNECT:
    mail_client_close(client);
    client->socket = ConnectTcp(client->server, client->port);
    *result = js_boolean(client->socket != INVALID_SOCKET);
    break;
  case COMMAND:
  case WRITE: {
    // command and write need an open raw connection and a string argument.
    if (client->socket == INVALID_SOCKET || !text || text->tag != VT_STRING)
      break;
    const JsString *bytes = text->u.string;
    // Raw traffic is sent and read with no MailClient for events, so the handler sees none of it.
    if (!SendAll(client->socket, bytes->bytes, bytes->length, nullptr))
      break;
    if (index == WRITE) {
      *result = js_boolean(1);
      break;
    }
    std::string reply;
    // command gives the reply text, or false when the reply does not end in CR LF within 1024
    // bytes.
    if (read_reply(client->socket, 1024, &reply, nullptr))
      js_make_string(vm, result, reply.data(), (uint32_t)reply.size());
    break;
  }
  case CLOSE:
    mail_client_close(client);
    *result = js_undefined();
    break;
  default: return 0;
  }
  return 1;
}

static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  // The default server port is 25, the SMTP port.
  js_mail_client_construct(vm, info, result, 25, 0);
}

static const JsMember SEND_MAIL_MEMBERS[] = {
  MAIL_CLIENT_PROPERTIES("onSend"),
  JS_INSTANCE_METHOD("send", method, SEND),
  JS_INSTANCE_METHOD("connect", method, CONNECT),
  JS_INSTANCE_METHOD("command", method, COMMAND),
  JS_INSTANCE_METHOD("write", method, WRITE),
  JS_INSTANCE_METHOD("close", method, CLOSE),
  JS_METHOD("toString", js_member_object_text, 0),
};

/* Not callable as a function: only new SendMail() makes one. */
static const JsClassDefinition SEND_MAIL_CLASS = {
  "SendMail", 0, 0, JS_MEMBERS(SEND_MAIL_MEMBERS), nullptr, construct, js_mail_client_destroy,
  js_mail_client_mark,
  nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_send_mail(JsVM *vm)
{
  js_define_class(vm, &SEND_MAIL_CLASS);
}
