#include "net/winsock.h"

#include <winsock2.h>

int js_winsock_start(void) {
    /* Never cleaned up: sockets of scripts may live until the process ends,
     * and the system releases Winsock with the process. A static's
     * initialisation runs once even when threads race to it. */
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0 ? 1 : 0;
    }();
    return started;
}
