#ifndef VOSCA_NET_SEND_MAIL_H
#define VOSCA_NET_SEND_MAIL_H

struct JsVM;

/* The SendMail class: delivers a Mail object to an SMTP server, with
 * SMTP AUTH when the server offers it, and a raw connection for scripts
 * that speak the protocol themselves. Windows only. */
void js_register_send_mail(JsVM *vm);

#endif
