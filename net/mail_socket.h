/* What the SMTP and POP3 clients share on Windows: the connection with its
 * time-outs, sending a whole buffer, the events reported to a script's
 * handler, and the instance record behind the properties both classes have
 * (server, port, username, password and the handler). */
#ifndef VOSCA_NET_MAIL_SOCKET_H
#define VOSCA_NET_MAIL_SOCKET_H

#include <winsock2.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "engine/class.h"
#include "engine/value.h"

enum MailEventCode {
  MAIL_EVENT_ERROR = 0,   /* the system's socket error text, or the connect failure */
  MAIL_EVENT_REPLY = 1,   /* a reply as received */
  MAIL_EVENT_COMMAND = 2, /* a command as sent */
  MAIL_EVENT_PROGRESS = 3 /* a byte count as decimal text */
};

struct MailClient;
/* Reports one event; the answer counts only for progress events, where 0
 * ends the transfer. */
typedef int (*MailDispatcher)(MailClient *client, int code, const char *text, size_t length);

struct MailClient {
  SOCKET socket; /* INVALID_SOCKET when closed */
  char *server;  /* owned texts; null when unset */
  char *username;
  char *password;
  MailDispatcher dispatcher;
  JsVM *vm;
  JsValue handler; /* a script function or undefined */
  uint16_t port;
  /* credentials that go into command lines take no line breaks */
  int lineCredentials;
};

/* The mail event dispatcher: the handler called with the code and the text,
 * its result converted to boolean; true when no handler is set. */
int js_mail_dispatch(MailClient *client, int code, const char *text, size_t length);

/* An event through the client's dispatcher; true without a client. */
int mail_event(MailClient *client, int code, const char *text, size_t length);
int mail_event_text(MailClient *client, int code, const std::string &text);
/* An error event with the system's text for the last socket error. */
void mail_socket_error(MailClient *client);

/* A connected TCP socket with its send and receive time-outs set, or
 * INVALID_SOCKET. The server is a host name or a dotted address. */
SOCKET ConnectTcp(const char *server, uint16_t port);
/* Sends every byte; a socket error raises an error event through `events`
 * (when given) and fails. */
int SendAll(SOCKET socket, const char *data, size_t length, MailClient *events);
/* One receive appended to *data, at most `room` bytes; the byte count, or 0
 * after an error event for a socket error or a closed connection. */
size_t mail_receive(SOCKET socket, std::string *data, size_t room, MailClient *events);

/* Send and receive time-out of every connection in milliseconds: 60000.
 * Tests lower it to meet silent peers quickly; scripts cannot. */
void mail_set_socket_timeout(uint32_t milliseconds);

/* The instance record of both classes: their constructor (with each
 * class's port, and whether credentials go into command lines), destructor
 * and mark routines. */
void js_mail_client_construct(JsVM *vm, JsBuiltinInfo *info, JsValue *result, uint16_t port,
                              int lineCredentials);
void js_mail_client_destroy(JsBuiltinInfo *info, void *data);
void js_mail_client_mark(JsBuiltinInfo *info, void *data);
void mail_client_close(MailClient *client);

/* Row magic of the shared properties. */
enum MailClientProperty { MAIL_SERVER, MAIL_PORT, MAIL_USERNAME, MAIL_PASSWORD, MAIL_HANDLER };
int js_mail_client_get(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *value, int32_t magic);
int js_mail_client_set(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *value, int32_t magic);
/* The rows of the shared properties; `handler` names the event handler. */
#define MAIL_CLIENT_PROPERTIES(handler)                                              \
  JS_PROPERTY("server", js_mail_client_get, js_mail_client_set, MAIL_SERVER, 0),     \
  JS_PROPERTY("port", js_mail_client_get, js_mail_client_set, MAIL_PORT, 0),         \
  JS_PROPERTY("username", js_mail_client_get, js_mail_client_set, MAIL_USERNAME, 0), \
  JS_PROPERTY("password", js_mail_client_get, js_mail_client_set, MAIL_PASSWORD, 0), \
  JS_PROPERTY(handler, js_mail_client_get, js_mail_client_set, MAIL_HANDLER, 0)

#endif
