/*
 * Connects, sends and receives over Winsock for the SMTP and POP3 script classes, and keeps the
 * instance record both share. ConnectTcp resolves the server and applies the module-wide time-out
 * before it connects. SendAll and mail_receive report socket failures through mail_socket_error,
 * which turns the last Winsock error into text and passes it as an error event to the client's
 * dispatcher. The construct, destroy, mark, get and set routines manage one calloc'd MailClient
 * per script object. Its server, username and password texts are owned and freed when replaced or
 * destroyed, and its handler is reported to the collector by the mark routine.
 */
#include "net/mail_socket.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/builtin.h"
#include "net/winsock.h"

// Read by each later ConnectTcp and copied into that socket's options, so a change does not affect
// sockets that are already connected.
static DWORD socket_timeout = 60000;

void mail_set_socket_timeout(uint32_t milliseconds)
{
  socket_timeout = milliseconds;
}

// Calls the script handler as handler(2, code, text), where the first argument is the integer 2 on
// every call, and answers with the truthiness of the result. Without a function handler every
// event is accepted, so transfers go on unobserved.
int js_mail_dispatch(MailClient *client, int code, const char *text, size_t length)
{
  if (client->handler.tag != VT_FUNCTION)
    return 1;
  JsVM *vm = client->vm;
  JsValue args[3];
  args[0] = js_integer(2);
  args[1] = js_integer(code);
  js_make_string(vm, &args[2], text, (uint32_t)length);
  /* a handler that fails stops the transfer as one answering false does */
  if (!js_vm_call_function(vm, nullptr, &client->handler, 3, args))
    return 0;
  return js_to_boolean(&vm->result);
}

// A null client, or one without a dispatcher, counts as accepted, so SendAll and mail_receive can
// be given a null events pointer.
int mail_event(MailClient *client, int code, const char *text, size_t length)
{
  return client && client->dispatcher ? client->dispatcher(client, code, text, length) : 1;
}

int mail_event_text(MailClient *client, int code, const std::string &text)
{
  return mail_event(client, code, text.data(), text.size());
}

void mail_socket_error(MailClient *client)
{
  // This must run straight after the failing Winsock call, before any other call can overwrite the
  // last error.
  int error = WSAGetLastError();
  /* a connection the peer closed leaves no error of its own */
  if (error == 0)
    error = WSAECONNRESET;
  char text[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, (DWORD)error, 0, text, sizeof text, nullptr);
  // When the system has no message for the code, a short text with the number is used; snprintf
  // returns the would-be length, which stays well under 256 for this format.
  if (length == 0)
    length = (DWORD)snprintf(text, sizeof text, "socket error %d", error);
  mail_event(client, MAIL_EVENT_ERROR, text, length);
}

// Every failure path closes the socket before it returns INVALID_SOCKET, so no handle leaks. The
// connect blocks, bounded only by what the system allows, while the time-outs govern later sends
// and receives.
SOCKET ConnectTcp(const char *server, uint16_t port)
{
  if (!js_winsock_start())
    return INVALID_SOCKET;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET)
    return INVALID_SOCKET;
  // Winsock takes SO_SNDTIMEO and SO_RCVTIMEO as a DWORD of milliseconds.
  DWORD timeout = socket_timeout;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char *)&timeout, sizeof timeout) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char *)&timeout, sizeof timeout) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  // The first IPv4 address of the resolver is used; otherwise the text is parsed as a dotted
  // address, and INADDR_NONE rejects it.
  const hostent *host = gethostbyname(server);
  if (host && host->h_addrtype == AF_INET && host->h_addr_list[0]) {
    memcpy(&address.sin_addr, host->h_addr_list[0], sizeof address.sin_addr);
  } else {
    address.sin_addr.s_addr = inet_addr(server);
    if (address.sin_addr.s_addr == INADDR_NONE) {
      closesocket(s);
      return INVALID_SOCKET;
    }
  }
  if (connect(s, (const sockaddr *)&address, sizeof address) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Loops because send may accept fewer bytes than offered. Each call offers at most 65536 bytes, so
// the count fits send's int length. A return of 0 is treated as a failure, so the loop cannot spin
// without progress.
int SendAll(SOCKET socket, const char *data, size_t length, MailClient *events)
{
  while (length > 0) {
    int piece = length > 65536 ? 65536 : (int)length;
    int sent = send(socket, data, piece, 0);
    if (sent == SOCKET_ERROR || sent == 0) {
      mail_socket_error(events);
      return 0;
    }
    data += sent;
    length -= (size_t)sent;
  }
  return 1;
}

// Reads at most min(room, 4096) bytes in one recv. Callers need a nonzero room: with 0 the recv
// returns 0 and is reported as a closed connection.
size_t mail_receive(SOCKET socket, std::string *data, size_t room, MailClient *events)
{
  char buffer[4096];
  int want = room < sizeof buffer ? (int)room : (int)sizeof buffer;
  // Clearing the error first lets a clean close, where recv returns 0, reach mail_socket_error
  // with error 0, which it reports as a reset connection.
  WSASetLastError(0);
  int got = recv(socket, buffer, want, 0);
  if (got == SOCKET_ERROR || got == 0) {
    mail_socket_error(events);
    return 0;
  }
  data->append(buffer, (size_t)got);
  return (size_t)got;
}

void js_mail_client_construct(JsVM *vm, JsBuiltinInfo *info, JsValue *result, uint16_t port,
                              int lineCredentials)
{
  // Username and password start null, which the getter shows as empty text. If either allocation
  // fails, both are freed and the script receives null.
  MailClient *client = (MailClient *)calloc(1, sizeof(MailClient));
  char *server = strdup("localhost");
  if (!client || !server) {
    free(client);
    free(server);
    *result = js_null();
    return;
  }
  client->socket = INVALID_SOCKET;
  client->server = server;
  client->dispatcher = js_mail_dispatch;
  client->vm = vm;
  client->handler = js_undefined();
  client->port = port;
  client->lineCredentials = lineCredentials;
  // The bound object now owns the record, and js_mail_client_destroy releases it.
  js_bind_instance(vm, result, info, client);
}

void mail_client_close(MailClient *client)
{
  // The handle is reset to INVALID_SOCKET, so a second close or the destructor does not close it
  // twice.
  if (client->socket != INVALID_SOCKET)
    closesocket(client->socket);
  client->socket = INVALID_SOCKET;
}

void js_mail_client_destroy(JsBuiltinInfo *, void *data)
{
  MailClient *client = (MailClient *)data;
  mail_client_close(client);
  // free accepts null, so unset texts need no checks.
  free(client->server);
  free(client->username);
  free(client->password);
  free(client);
}

void js_mail_client_mark(JsBuiltinInfo *, void *data)
{
  // Keeps the handler function reachable for as long as the client lives.
  if (data)
    js_mark_value(&((MailClient *)data)->handler);
}

int js_mail_client_get(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t magic)
{
  MailClient *client = (MailClient *)data;
  // A read on the class object itself, not an instance, gives undefined.
  if (js_is_class_object(data)) {
    *value = js_undefined();
    return 1;
  }
  switch (magic) {
  case MAIL_SERVER: js_make_cstring(vm, value, client->server ? client->server : ""); break;
  case MAIL_PORT: *value = js_integer(client->port); break;
  case MAIL_USERNAME: js_make_cstring(vm, value, client->username ? client->username : ""); break;
  // The password cannot be read back: it reads as empty text whatever is stored.
  case MAIL_PASSWORD: js_make_cstring(vm, value, ""); break;
  case MAIL_HANDLER: *value = client->handler; break;
  default: return 0;
  }
  return 1;
}

int js_mail_client_set(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t magic)
{
  MailClient *client = (MailClient *)data;
  // Values of the wrong type are ignored but still report success (1).
  if (js_is_class_object(data))
    return 1;
  if (magic == MAIL_PORT) {
    if (value->tag == VT_INTEGER)
      client->port = (uint16_t)value->u.integer;
    return 1;
  }
  if (magic == MAIL_HANDLER) {
    if (value->tag == VT_FUNCTION)
      client->handler = *value;
    return 1;
  }
  if (value->tag != VT_STRING)
    return 1;
  const JsString *text = value->u.string;
  /* a line break in a credential sent on a command line would end that
   * command and start another one */
  if (client->lineCredentials && magic != MAIL_SERVER &&
      (memchr(text->bytes, '\r', text->length) || memchr(text->bytes, '\n', text->length)))
    return 1;
  // The engine's text is copied with strdup so the slot can be released with free like the other
  // owned texts. If the copy fails, the old value stays.
  char *owned = js_string_to_cstring(vm, value);
  char *copy = strdup(owned);
  js_sys_free(owned);
  if (!copy)
    return 1;
  // The port and handler have already returned, so any magic other than server or username writes
  // the password slot.
  char **slot = magic == MAIL_SERVER ? &client->server
                : magic == MAIL_USERNAME ? &client->username
                                         : &client->password;
  free(*slot);
  *slot = copy;
  return 1;
}
