/* Windows Sockets for the network classes. The projector starts them in its
 * own start-up; programs without that start-up (the vosca tool, tests) get
 * them from here, started once for the life of the process. */
#ifndef VOSCA_NET_WINSOCK_H
#define VOSCA_NET_WINSOCK_H

/* Starts Windows Sockets 2.2 the first time it is called, from any thread;
 * later calls give the first call's result. 1 when sockets can be used. */
int js_winsock_start(void);

#endif
