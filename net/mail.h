#ifndef VOSCA_NET_MAIL_H
#define VOSCA_NET_MAIL_H

struct JsVM;
struct JsValue;
struct MailMessage;

/* The Mail class: one MIME message kept in a private temporary file, with
 * header fields, text, HTML text, HTML items and attachments (net/mime.h
 * composes and parses it). */
void js_register_mail(JsVM *vm);

/* *target becomes a new Mail object, as new Mail() makes it; null when no
 * storage file can be made. */
void NewMailObject(JsVM *vm, JsValue *target);

/* The message of a Mail object; null for any other value. */
MailMessage *js_mail_message(JsVM *vm, const JsValue *value);

#endif
