#include "platform/site_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kHeadMax = 16384;
constexpr int kHeadSeconds = 5;  // to send a request head
constexpr int kSendSeconds = 10; // per blocked send of an answer
constexpr size_t kReplyMax = 64u << 20;

const char* Reason(int32_t status) {
  switch (status) {
  case 200:
    return "OK";
  case 301:
    return "Moved Permanently";
  case 302:
    return "Found";
  case 400:
    return "Bad Request";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 408:
    return "Request Timeout";
  case 431:
    return "Request Header Fields Too Large";
  case 503:
    return "Service Unavailable";
  default:
    return status < 400 ? "OK" : "Error";
  }
}

// Header values never carry a line break of their own.
std::string HeaderValue(const std::string& value) {
  std::string out;
  for (char c : value)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

bool SendAll(int fd, const char* data, size_t n) {
  while (n) {
    ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= (size_t)w;
  }
  return true;
}

void SetTimeouts(int fd, int receiveSeconds, int sendSeconds) {
  timeval receive{receiveSeconds, 0}, sendLimit{sendSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
}

// Reads a request head (up to its blank line) within kHeadSeconds. 0 on success, else the
// status to answer with (or -1 when the peer went away).
int32_t ReadHead(int fd, std::string* head) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHeadSeconds);
  char buffer[4096];
  while (head->find("\r\n\r\n") == std::string::npos) {
    if (head->size() >= kHeadMax) return 431;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return 408;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, (int)left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 408;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    head->append(buffer, (size_t)n);
  }
  return 0;
}

} // namespace

SiteServer::SiteServer(Handler handler_) : handler(std::move(handler_)) {}

SiteServer::~SiteServer() {
  Stop();
}

bool SiteServer::Start(uint16_t wantedPort, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    for (int* fd : {&listenFd, &wakeFds[0], &wakeFds[1]})
      if (*fd >= 0) close(*fd), *fd = -1;
    return false;
  };
  if (!stopped) return true;
  if (pipe2(wakeFds, O_CLOEXEC) != 0) return fail("pipe");
  listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd < 0) return fail("socket");
  int on = 1;
  setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(wantedPort);
  if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail("bind 127.0.0.1");
  if (listen(listenFd, 64) != 0) return fail("listen");
  socklen_t length = sizeof address;
  if (getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return fail("getsockname");
  port = ntohs(address.sin_port);
  stopping = false;
  stopped = false;
  acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

void SiteServer::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (stopped) return;
    stopped = true;
    stopping = true;
    // Wake the connections blocked in a read or a send.
    for (Connection& c : connections)
      if (c.fd >= 0) shutdown(c.fd, SHUT_RDWR);
  }
  char wake = 1;
  ssize_t ignored = write(wakeFds[1], &wake, 1);
  (void)ignored;
  if (acceptThread.joinable()) acceptThread.join();
  Reap(true);
  for (int* fd : {&listenFd, &wakeFds[0], &wakeFds[1]})
    if (*fd >= 0) close(*fd), *fd = -1;
}

void SiteServer::Wait(int32_t seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!stopping) {
    if (seconds > 0 && std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void SiteServer::Reap(bool all) {
  std::list<Connection> finished;
  {
    std::lock_guard<std::mutex> hold(mutex);
    for (auto it = connections.begin(); it != connections.end();) {
      auto next = std::next(it);
      if (all || it->done) finished.splice(finished.end(), connections, it);
      it = next;
    }
  }
  // Joined outside the lock: a connection takes it once more as it ends.
  for (Connection& c : finished)
    if (c.thread.joinable()) c.thread.join();
}

void SiteServer::AcceptLoop() {
  while (!stopping) {
    Reap(false);
    size_t active;
    {
      std::lock_guard<std::mutex> hold(mutex);
      active = connections.size();
    }
    bool room = active < (size_t)kMaxConnections;
    pollfd fds[2] = {{wakeFds[0], POLLIN, 0}, {listenFd, (short)(room ? POLLIN : 0), 0}};
    int ready = poll(fds, 2, room ? 1000 : 20);
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents) break;
    if (!(fds[1].revents & POLLIN)) continue;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    SetTimeouts(fd, kHeadSeconds, kSendSeconds);
    std::lock_guard<std::mutex> hold(mutex);
    if (stopping) {
      close(fd);
      break;
    }
    Connection& c = connections.emplace_back();
    c.fd = fd;
    c.thread = std::thread([this, &c] { Serve(&c); });
  }
}

void SiteServer::Serve(Connection* c) {
  std::string head;
  int32_t failure = ReadHead(c->fd, &head);
  SiteResponse response;
  bool headOnly = false;
  if (failure == 0) {
    size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
    SiteRequest request;
    if (b == std::string::npos || line.compare(b + 1, 5, "HTTP/") != 0) {
      failure = 400;
    } else {
      request.method = line.substr(0, a);
      request.target = line.substr(a + 1, b - a - 1);
      if (request.method != "GET" && request.method != "HEAD")
        failure = 405;
      else if (request.target.empty() || request.target[0] != '/')
        failure = 400;
    }
    if (failure == 0) {
      headOnly = request.method == "HEAD";
      response = handler(request);
    }
  }
  if (failure > 0) {
    response = SiteResponse();
    response.status = failure;
    response.contentType = "text/plain; charset=utf-8";
    response.body = std::to_string(failure) + " " + Reason(failure) + "\n";
  }
  if (failure >= 0) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      Reason(response.status) +
                      "\r\nContent-Type: " + HeaderValue(response.contentType) +
                      "\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (!response.location.empty()) out += "Location: " + HeaderValue(response.location) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (!headOnly) out += response.body;
    if (SendAll(c->fd, out.data(), out.size())) {
      // Read what the client still sends before closing, briefly: closing with unread bytes
      // would reset the connection and could cost the client the answer.
      shutdown(c->fd, SHUT_WR);
      char sink[4096];
      size_t drained = 0;
      pollfd p{c->fd, POLLIN, 0};
      while (drained < kHeadMax * 4 && poll(&p, 1, 1000) > 0) {
        ssize_t n = recv(c->fd, sink, sizeof sink, 0);
        if (n <= 0) break;
        drained += (size_t)n;
      }
    }
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    close(c->fd);
    c->fd = -1;
  }
  c->done = true;
}

bool SiteGet(uint16_t port, const std::string& target, SiteReply* reply, std::string* error) {
  return SiteExchange(port,
                      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n\r\n",
                      reply, error);
}

bool SiteExchange(uint16_t port, const std::string& request, SiteReply* reply, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
  SetTimeouts(fd, kHeadSeconds, kHeadSeconds);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::string raw;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  std::string why = ok ? "" : std::string("connect: ") + std::strerror(errno);
  if (ok) {
    ok = SendAll(fd, request.data(), request.size());
    if (!ok) why = "send failed";
  }
  char buffer[16384];
  while (ok) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      why = std::string("receive: ") + std::strerror(errno);
    }
    if (n <= 0) break;
    raw.append(buffer, (size_t)n);
    if (raw.size() > kReplyMax) ok = false, why = "answer too large";
  }
  close(fd);
  if (!ok) return fail(why);
  size_t headEnd = raw.find("\r\n\r\n");
  if (raw.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos)
    return fail("no HTTP answer");
  size_t space = raw.find(' ');
  *reply = SiteReply();
  reply->status = space < headEnd ? std::atoi(raw.c_str() + space + 1) : 0;
  long long contentLength = -1;
  for (size_t at = raw.find("\r\n") + 2; at < headEnd;) {
    size_t end = raw.find("\r\n", at);
    std::string line = raw.substr(at, end - at);
    at = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(line.find_first_not_of(' ', colon + 1) == std::string::npos
                                        ? line.size()
                                        : line.find_first_not_of(' ', colon + 1));
    if (strcasecmp(name.c_str(), "Content-Type") == 0)
      reply->contentType = value;
    else if (strcasecmp(name.c_str(), "Location") == 0)
      reply->location = value;
    else if (strcasecmp(name.c_str(), "Content-Length") == 0)
      contentLength = std::atoll(value.c_str());
  }
  reply->body = raw.substr(headEnd + 4);
  bool head = request.compare(0, 5, "HEAD ") == 0; // announces a body it does not send
  if (!head && contentLength >= 0 && (long long)reply->body.size() != contentLength)
    return fail("answer cut short");
  return true;
}
