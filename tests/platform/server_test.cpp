// A test reaches a real server that the harness started on the Linux side,
// natively and from a Windows program under wine alike.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
#define closesocket close
#endif

namespace {

std::string httpGet(int port, const std::string &path) {
#ifdef _WIN32
  WSADATA wsa;
  // Winsock must be started before socket() on Windows, and each call starts it again.
  WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
  Socket s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // HTTP/1.0 without a keep-alive header lets the server close the connection after its reply,
    // and that close is what ends the recv loop below.
    send(s, request.data(), int(request.size()), 0);
    char buffer[4096];
    int n;
    while ((n = int(recv(s, buffer, sizeof buffer, 0))) > 0) reply.append(buffer, size_t(n));
  }
  closesocket(s);
  return reply;
}

TEST(HarnessServer, HttpServerAnswersOnLoopback) {
  int port = vosca_test::serverPort("http");
  ASSERT_GT(port, 0) << "run through tests/harness/with-server http";
  std::string reply = httpGet(port, "/index.html");
  EXPECT_EQ(reply.compare(0, 7, "HTTP/1."), 0) << reply;
  // Characters 8 to 12 follow the eight characters of "HTTP/1.x", so " 200 " here is the status
  // code.
  EXPECT_EQ(reply.compare(8, 5, " 200 "), 0) << reply;
  EXPECT_NE(reply.find("\r\n\r\nvosca harness http\n"), std::string::npos) << reply;
  EXPECT_EQ(httpGet(port, "/missing.html").compare(8, 5, " 404 "), 0);
}

}  // namespace
