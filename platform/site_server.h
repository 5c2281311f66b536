// A small HTTP/1.1 server for a local web site (the demo site), and the one-request client its
// users test it with. The server listens on 127.0.0.1 only and answers GET and HEAD through a
// handler; everything else gets 405. It bounds itself: request heads of at most 16 KiB, a few
// seconds to send one, at most 16 connections served at once, one answer per connection
// ("Connection: close").
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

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
  // Called on the connection's own thread, several at once.
  using Handler = std::function<SiteResponse(const SiteRequest&)>;

  explicit SiteServer(Handler handler);
  ~SiteServer();
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  // Binds 127.0.0.1:port (0: a free port the system picks) and starts answering on a thread of
  // its own. False with a one-line reason on failure.
  bool Start(uint16_t port, std::string* error);
  // Stops accepting, ends the connections and joins every thread. Harmless to run twice.
  void Stop();
  // Blocks until Stop is called from another thread, or for at most `seconds` when positive.
  void Wait(int32_t seconds);

  uint16_t Port() const { return port; }
  static constexpr int32_t kMaxConnections = 16;

private:
  struct Connection {
    int fd;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void AcceptLoop();
  void Serve(Connection* connection);
  void Reap(bool all);

  Handler handler;
  int listenFd = -1;
  int wakeFds[2] = {-1, -1};
  uint16_t port = 0;
  std::thread acceptThread;
  std::mutex mutex; // guards connections and stopped
  std::list<Connection> connections;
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
