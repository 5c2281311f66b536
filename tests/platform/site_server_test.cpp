// The loopback site server against clients that hold on: each connection's life is bounded, and
// other visitors are served meanwhile. The limits are made short; nothing here is timed.
#include "platform/site_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

SiteResponse Hello(const SiteRequest& request) {
  SiteResponse response;
  response.body = request.target == "/big" ? std::string(8u << 20, 'b') : "hello";
  return response;
}

// A client of our own making, that sends what it likes when it likes.
struct RawClient {
  int fd = -1;
  explicit RawClient(uint16_t port) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close(fd), fd = -1;
  }
  ~RawClient() {
    if (fd >= 0) close(fd);
  }
  // False once the server has closed the connection (the send is refused or reset).
  bool Send(const std::string& bytes) {
    return fd >= 0 && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
  }
  // Reads until `marker` has arrived or a few seconds have passed.
  std::string ReadUntil(const std::string& marker) {
    std::string got;
    char buffer[4096];
    for (pollfd p{fd, POLLIN, 0}; got.find(marker) == std::string::npos && poll(&p, 1, 5000) > 0;) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, (size_t)n);
    }
    return got;
  }
};

constexpr char kRequest[] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";

// Sends one byte to every client every 50 ms until the server has closed them all (or ten
// seconds have passed), and meanwhile asks for a page as an ordinary visitor. Returns how many
// clients are still open; `served` counts the visitor's answers.
size_t TrickleUntilClosed(uint16_t port, std::vector<std::unique_ptr<RawClient>>& clients,
                          int* served, int* refused) {
  auto until = std::chrono::steady_clock::now() + 10s;
  std::vector<bool> open(clients.size(), true);
  size_t left = clients.size();
  while (left > 0 && std::chrono::steady_clock::now() < until) {
    for (size_t i = 0; i < clients.size(); ++i)
      if (open[i] && !clients[i]->Send("x")) open[i] = false, --left;
    SiteReply reply;
    std::string error;
    if (SiteGet(port, "/", &reply, &error) && reply.body == "hello")
      ++*served;
    else
      ++*refused;
    std::this_thread::sleep_for(50ms);
  }
  return left;
}

// Adds `count` clients that have sent `request`; `answered` ones have read their answer too.
void AddClients(std::vector<std::unique_ptr<RawClient>>& clients, uint16_t port, int count,
                const std::string& request, bool answered) {
  for (int i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(clients.back()->Send(request));
    if (answered) {
      ASSERT_NE(clients.back()->ReadUntil("hello").find("200 OK"), std::string::npos);
    }
  }
}

TEST(SiteServer, EveryConnectionsWholeLifeIsBounded) {
  // Only the whole-life limit is short: no idle or phase limit ends these clients.
  SiteLimits limits;
  limits.headMs = 60000;
  limits.lingerMs = 60000;
  limits.lifeMs = 700;
  SiteServer server(Hello, limits);
  std::string error;
  ASSERT_TRUE(server.Start(0, &error)) << error;

  std::vector<std::unique_ptr<RawClient>> clients;
  // Answered, then a byte every while and never a close.
  AddClients(clients, server.Port(), 4, kRequest, true);
  // A request head that never ends.
  AddClients(clients, server.Port(), 1, "GET / HTTP/1.1\r\n", false);
  // A large answer that is never read.
  AddClients(clients, server.Port(), 1, "GET /big HTTP/1.1\r\n\r\n", false);
  ASSERT_FALSE(HasFatalFailure());

  int served = 0, refused = 0;
  EXPECT_EQ(TrickleUntilClosed(server.Port(), clients, &served, &refused), 0u)
      << "a client kept its connection past its life";
  EXPECT_GT(served, 0);
  EXPECT_EQ(refused, 0);
}

TEST(SiteServer, ClientsThatHoldOnDoNotStarveOthers) {
  // Sixteen answered clients that keep sending fill every place; a newcomer still gets in.
  SiteLimits limits;
  limits.maxConnections = 16;
  limits.lifeMs = 1000;
  limits.lingerMs = 60000;
  SiteServer server(Hello, limits);
  std::string error;
  ASSERT_TRUE(server.Start(0, &error)) << error;
  std::vector<std::unique_ptr<RawClient>> clients;
  AddClients(clients, server.Port(), 16, kRequest, true);
  // Slow request heads too, more than there are places.
  AddClients(clients, server.Port(), 20, "GET / HT", false);
  ASSERT_FALSE(HasFatalFailure());
  int served = 0, refused = 0;
  TrickleUntilClosed(server.Port(), clients, &served, &refused);
  EXPECT_GT(served, 0);
  EXPECT_EQ(refused, 0);
}

} // namespace
