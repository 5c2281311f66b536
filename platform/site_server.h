// A small HTTP/1.1 server for a local web site (the demo site), and the one-request client its
// users test it with. The server listens on 127.0.0.1 only and answers GET and HEAD through a
// handler; everything else gets 405. One thread serves every connection by polling them all, so
// a slow client costs a socket and never holds the server up for others. Each connection's
// whole life is bounded (SiteLimits): the request head must arrive in time, the answer and what
// the client still sends after it fit in a total deadline, and at the cap of open connections the
// oldest one gives way to a newcomer. One answer per connection ("Connection: close").
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How long a connection may take, and how many may be open. Tests make them short.
struct SiteLimits {
  int32_t headMs = 5000;       // to send the request head (16 KiB at most)
  int32_t lifeMs = 30000;      // from accept to close, whatever the client does
  int32_t lingerMs = 1000;     // reading what the client still sends after its answer
  int32_t maxConnections = 64; // open at once
};

struct SiteRequest {
  std::string method; // "GET" or "HEAD"
  std::string target; // the request target as sent: path and query
};

struct SiteResponse {
  int32_t status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string location; // a Location header, for redirects
  std::string body;
};

class SiteServer {
public:
  // Called on the server's thread, one request at a time.
  using Handler = std::function<SiteResponse(const SiteRequest&)>;

  explicit SiteServer(Handler handler, SiteLimits limits = SiteLimits());
  ~SiteServer();
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  // Binds 127.0.0.1:port (0: a free port the system picks) and starts answering on a thread of
  // its own. False with a one-line reason on failure.
  bool Start(uint16_t port, std::string* error);
  // Stops accepting, closes the connections and joins the thread. Harmless to run twice.
  void Stop();
  // Blocks until Stop is called from another thread, or for at most `seconds` when positive.
  void Wait(int32_t seconds);

  uint16_t Port() const { return port; }

private:
  struct Connection;
  void Run();
  void Accept(std::vector<std::unique_ptr<Connection>>& open);
  void Answer(Connection& c);

  Handler handler;
  SiteLimits limits;
  int listenFd = -1;
  int wakeFds[2] = {-1, -1};
  uint16_t port = 0;
  std::thread thread;
  std::mutex mutex; // guards stopped
  std::atomic<bool> stopping{false};
  bool stopped = true;
};

struct SiteReply {
  int32_t status = 0;
  std::string contentType;
  std::string location;
  std::string body;
};

// Sends the request bytes as they stand to 127.0.0.1:port and reads the answer to its end, with
// a few seconds' time limit and a 64 MiB cap. False with a one-line reason when no complete
// answer arrived.
bool SiteExchange(uint16_t port, const std::string& request, SiteReply* reply, std::string* error);
// One GET of `target`.
bool SiteGet(uint16_t port, const std::string& target, SiteReply* reply, std::string* error);
