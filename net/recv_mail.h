#ifndef VOSCA_NET_RECV_MAIL_H
#define VOSCA_NET_RECV_MAIL_H

struct JsVM;

/* The RecvMail class: one POP3 mailbox connection per instance, a method
 * per command, messages received as Mail objects or as text. Windows
 * only. */
void js_register_recv_mail(JsVM *vm);

#endif
