// A small HTTP/1.1 server on 127.0.0.1 for the tests: it serves fixed bodies by
// path, can hold or stall answers on purpose, and records what was asked. It listens only on the
// loopback address, on a port the system picks, and bounds itself: after `maxRequests` requests it
// accepts no more, and after `maxSeconds` it stops answering, ends every held or stalled answer
// and closes. Every connection gets one answer and is then closed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
  struct Response {
    int32_t status = 200;
    std::string body;
    std::string contentType = "application/octet-stream";
    std::string location; // a Location header, for redirects
    // Sends this many bytes of the body (headers announce all of it), then waits until
    // ReleaseStalls or the server stops, and closes the connection. Negative: no stall.
    int64_t stallAfter = -1;
  };

  LoopbackHttpServer(int32_t maxRequests = 200, int32_t maxSeconds = 60);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Binds 127.0.0.1 on a free port and starts answering. False (with a reason) on failure.
  bool Start(std::string* error = nullptr);
  // Ends every held and stalled answer, closes all connections and joins its threads.
  void Stop();

  uint16_t Port() const { return port; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(const std::string& path) const;

  // The answer for a path (the request target up to any '?'); unknown paths get 404.
  void Set(const std::string& path, Response response);
  void Set(const std::string& path, const std::string& body) {
    Response r;
    r.body = body;
    Set(path, r);
  }

  // While the gate is closed, requests are received and recorded but not answered.
  void CloseGate();
  void OpenGate();
  // Lets every stalled answer finish by closing its connection.
  void ReleaseStalls();

  // One request as it arrived.
  struct Request {
    std::string method;
    std::string target;  // path and query
    std::string headers; // the header lines, each ending in CRLF
    std::string body;    // as many bytes as Content-Length announced (at most kBodyMax)
  };
  static constexpr size_t kBodyMax = 1 << 20;

  // Request targets (path and query) in arrival order.
  std::vector<std::string> Requests() const;
  // The whole requests, in arrival order.
  std::vector<Request> RequestLog() const;
  int32_t RequestCount() const;
  // Waits up to timeoutMs until at least `count` requests have arrived.
  bool WaitForRequests(int32_t count, int32_t timeoutMs) const;
  // Answers now held in a stall (a client that gave up stays counted until the release).
  int32_t Stalled() const;

private:
  void AcceptLoop();
  void Serve(int fd);
  // Waits for more bytes of the connection and appends them; false once the server stops or
  // the peer has closed.
  bool Receive(int fd, std::string* into);
  bool StopWaiting() const; // with `mutex` held

  int32_t maxRequests;
  int32_t maxSeconds;
  int listenFd = -1;
  uint16_t port = 0;
  std::thread acceptThread;
  std::vector<std::thread> connections;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::string, Response> routes;
  std::vector<std::string> requests;
  std::vector<Request> requestLog;
  bool gateClosed = false;
  uint64_t stallGeneration = 0;
  int32_t stalled = 0;
  bool stopping = false;
  std::atomic<bool> started{false};
  std::chrono::steady_clock::time_point deadline;
};
