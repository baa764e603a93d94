#ifndef VOSCA_NET_INET_H
#define VOSCA_NET_INET_H

struct JsVM;

/* The Inet class: downloading a URL to a file through WinInet, ICMP echo
 * with the progress texts of the command-line tool, a reachability test,
 * mail-exchanger lookup over DNS on TCP, the configured DNS servers and the
 * interface configuration (net/ipconfig.h). Everything blocks the script's
 * thread; handlers are called from inside the methods. */
void js_register_inet(JsVM *vm);

#endif
