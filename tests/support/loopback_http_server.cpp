/*
 * Runs one accepting thread and one thread for each connection. A connection's thread reads the
 * request, records it, waits while the gate is closed, looks up the route and sends the answer,
 * perhaps pausing partway. One mutex guards the routes, logs, gate and stall state, and `changed`
 * announces new requests, an opened gate, released stalls and stopping. Blocking waits are cut
 * into steps of kPollMs so that a stop or the deadline is noticed soon.
 */
#include "tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kRequestHeadMax = 16384;
constexpr int kPollMs = 50;

const char* Reason(int32_t status) {
  switch (status) {
  case 200:
    return "OK";
  case 301:
    return "Moved Permanently";
  case 302:
    return "Found";
  case 404:
    return "Not Found";
  case 500:
    return "Internal Server Error";
  default:
    return "Status";
  }
}

// Sends everything, giving up when the peer is gone.
bool SendAll(int fd, const char* data, size_t n) {
  while (n) {
    // MSG_NOSIGNAL makes a vanished client an error return; without it SIGPIPE could end the whole
    // test program.
    ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= (size_t)w;
  }
  return true;
}

// The Content-Length of header lines; 0 when there is none.
size_t ContentLength(const std::string& headers) {
  size_t at = 0;
  while (at < headers.size()) {
    size_t end = headers.find("\r\n", at);
    if (end == std::string::npos) end = headers.size();
    std::string line = headers.substr(at, end - at);
    at = end + 2;
    // "content-length:" is 15 characters, so the number starts at offset 15. A line with nothing
    // after the colon is passed over.
    if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0)
      return (size_t)std::strtoull(line.c_str() + 15, nullptr, 10);
  }
  return 0;
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(int32_t maxRequests_, int32_t maxSeconds_)
    : maxRequests(maxRequests_), maxSeconds(maxSeconds_) {}

LoopbackHttpServer::~LoopbackHttpServer() {
  Stop();
}

bool LoopbackHttpServer::Start(std::string* error) {
  auto fail = [&](const char* what) {
    // The message is built before the socket is closed, because close may change errno.
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    if (listenFd >= 0) close(listenFd);
    listenFd = -1;
    return false;
  };
  if (started) return true;
  listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd < 0) return fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail("bind");
  if (listen(listenFd, 64) != 0) return fail("listen");
  socklen_t length = sizeof address;
  if (getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return fail("getsockname");
  // Binding to port 0 let the system choose, so the real port has to be read back for Url.
  port = ntohs(address.sin_port);
  // Set before the thread starts, because the threads read it without ever writing it.
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
  started = true;
  acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

void LoopbackHttpServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  // The accepting thread goes first: it is the one that adds to `connections`, so only after this
  // join can the list be walked.
  if (acceptThread.joinable()) acceptThread.join();
  for (std::thread& t : connections) t.join();
  connections.clear();
  if (listenFd >= 0) close(listenFd);
  listenFd = -1;
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

void LoopbackHttpServer::Set(const std::string& path, Response response) {
  std::lock_guard<std::mutex> lock(mutex);
  routes[path] = std::move(response);
}

void LoopbackHttpServer::CloseGate() {
  std::lock_guard<std::mutex> lock(mutex);
  gateClosed = true;
}

void LoopbackHttpServer::OpenGate() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    gateClosed = false;
  }
  changed.notify_all();
}

void LoopbackHttpServer::ReleaseStalls() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // A counter and not a flag, so that just the answers already looked up are released. One that
    // noted generation 0 ends when this becomes 1; a later one notes 1 and waits for 2.
    ++stallGeneration;
  }
  changed.notify_all();
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::RequestLog() const {
  std::lock_guard<std::mutex> lock(mutex);
  return requestLog;
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex);
  return requests;
}

int32_t LoopbackHttpServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex);
  return (int32_t)requests.size();
}

bool LoopbackHttpServer::WaitForRequests(int32_t count, int32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex);
  // The wait gives up the mutex, so connection threads can record requests meanwhile. It returns
  // the condition's final value, false on a timeout.
  return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return (int32_t)requests.size() >= count; });
}

int32_t LoopbackHttpServer::Stalled() const {
  std::lock_guard<std::mutex> lock(mutex);
  return stalled;
}

bool LoopbackHttpServer::StopWaiting() const {
  return stopping || std::chrono::steady_clock::now() >= deadline;
}

void LoopbackHttpServer::AcceptLoop() {
  int32_t accepted = 0;
  while (accepted < maxRequests) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (StopWaiting()) break;
    }
    pollfd p{listenFd, POLLIN, 0};
    int ready = poll(&p, 1, kPollMs);
    if (ready <= 0) continue;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are counted, so one that never sends a complete request still uses up one of
    // maxRequests.
    ++accepted;
    connections.emplace_back([this, fd] { Serve(fd); });
  }
  // No more connections: later clients are refused at once.
  close(listenFd);
  listenFd = -1;
}

bool LoopbackHttpServer::Receive(int fd, std::string* into) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (StopWaiting()) return false;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) continue;
    char chunk[2048];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    into->append(chunk, (size_t)n);
    return true;
  }
}

void LoopbackHttpServer::Serve(int fd) {
  // Read the request head.
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kRequestHeadMax &&
         Receive(fd, &head)) {
  }
  size_t lineEnd = head.find("\r\n");
  size_t sp1 = head.find(' ');
  // Without a first space this stays npos, and the check below turns the request away.
  size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
  if (head.find("\r\n\r\n") == std::string::npos || sp2 == std::string::npos || sp2 > lineEnd) {
    close(fd);
    return;
  }
  // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the target is "/a?b" and the path used
  // for the lookup is "/a".
  std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string path = target.substr(0, target.find('?'));
  Request request{head.substr(0, sp1), target, {}, {}};
  size_t headEnd = head.find("\r\n\r\n");
  // The added 2 keeps the line end of the last header. With no headers headEnd equals lineEnd and
  // the length is 0.
  request.headers = head.substr(lineEnd + 2, headEnd + 2 - (lineEnd + 2));
  // Part of the body may have arrived together with the head, so the loop below reads only what is
  // still lacking.
  request.body = head.substr(headEnd + 4);
  size_t bodyLength = ContentLength(request.headers);
  while (request.body.size() < bodyLength && request.body.size() < kBodyMax &&
         Receive(fd, &request.body)) {
  }
  if (request.body.size() > bodyLength) request.body.resize(bodyLength);

  Response response;
  uint64_t generation = 0;
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Recorded before the gate is looked at, so WaitForRequests can see a request that is still
    // being held.
    requests.push_back(target);
    requestLog.push_back(std::move(request));
    changed.notify_all();
    while (gateClosed && !StopWaiting()) changed.wait_for(lock, std::chrono::milliseconds(kPollMs));
    if (StopWaiting()) {
      lock.unlock();
      close(fd);
      return;
    }
    auto found = routes.find(path);
    if (found != routes.end()) {
      response = found->second;
    } else {
      response.status = 404;
      response.body = "not found";
    }
    // Noted under the same lock as the route. A ReleaseStalls that comes while the answer is still
    // being sent therefore releases this one too.
    generation = stallGeneration;
  }

  std::string header = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       Reason(response.status) + "\r\nContent-Type: " + response.contentType +
                       "\r\nContent-Length: " + std::to_string(response.body.size()) +
                       "\r\nConnection: close\r\n";
  if (!response.location.empty()) header += "Location: " + response.location + "\r\n";
  header += "\r\n";
  // With a body of 10 bytes, stallAfter 4 announces 10 and sends 4, and 0 sends the header alone.
  // A value of 10 or more sends everything without a stall.
  bool stall = response.stallAfter >= 0 && (size_t)response.stallAfter < response.body.size();
  size_t bodyBytes = stall ? (size_t)response.stallAfter : response.body.size();
  if (SendAll(fd, header.data(), header.size()) && SendAll(fd, response.body.data(), bodyBytes) &&
      stall) {
    std::unique_lock<std::mutex> lock(mutex);
    ++stalled;
    // The wait is timed because nothing notifies when the deadline passes.
    while (stallGeneration == generation && !StopWaiting())
      changed.wait_for(lock, std::chrono::milliseconds(kPollMs));
    --stalled;
  }
  shutdown(fd, SHUT_WR);
  close(fd);
}
