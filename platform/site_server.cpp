/*
 * Serves HTTP on the loopback address from one thread and provides a small blocking client. Start
 * opens the listening socket and a wake pipe and launches Run, which polls both together with the
 * non-blocking connections; Stop writes to the pipe and joins the thread. A connection collects
 * its request head, is given its whole answer as bytes, sends it and lingers briefly before it is
 * closed, all under deadlines. The handler runs on the loop's thread, so a slow one holds up every
 * connection. SiteGet builds a request for SiteExchange, which reads until the server closes.
 */
#include "platform/site_server.h"

#include <algorithm>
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
constexpr int kClientSeconds = 5; // the client's limit per blocked read or send
constexpr size_t kReplyMax = 64u << 20;
// What a client may still send after its answer before it is cut off.
constexpr size_t kLingerBytes = 64u << 10;
// Connections taken from the listening socket per turn of the loop.
constexpr int kAcceptsPerTurn = 16;

using Clock = std::chrono::steady_clock;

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
    // Statuses not listed still get a phrase: 204 gives "OK", 500 gives "Error".
    return status < 400 ? "OK" : "Error";
  }
}

// Header values never carry a line break of their own.
std::string HeaderValue(const std::string& value) {
  // The parts around a break are joined, so "a\r\nb" becomes "ab". Left in, the break would end
  // the header line and the rest would be read as another header.
  std::string out;
  for (char c : value)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

SiteResponse ErrorResponse(int32_t status) {
  SiteResponse response;
  response.status = status;
  response.contentType = "text/plain; charset=utf-8";
  response.body = std::to_string(status) + " " + Reason(status) + "\n";
  return response;
}

bool SendAll(int fd, const char* data, size_t n) {
  while (n) {
    // MSG_NOSIGNAL makes a connection closed by the peer an error return instead of a SIGPIPE,
    // which by default ends the process. send may take only part of the data, hence the loop.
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

// The answer to a whole request head.
SiteResponse AnswerHead(const std::string& head, const SiteServer::Handler& handler,
                        bool* headOnly) {
  std::string line = head.substr(0, head.find("\r\n"));
  // For "GET /a HTTP/1.1" a is 3 and b is 6: the method is the first 3 characters, the target the
  // 6 - 3 - 1 = 2 from position 4, and "HTTP/" must start at 7. Without a first space b is npos
  // too, and is tested before b + 1 could wrap to 0.
  size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
  int32_t failure = 0;
  SiteRequest request;
  if (b == std::string::npos || line.compare(b + 1, 5, "HTTP/") != 0) {
    failure = 400;
  } else {
    request.method = line.substr(0, a);
    request.target = line.substr(a + 1, b - a - 1);
    // The method is judged before the target, so "POST x HTTP/1.1" gets 405, not 400.
    if (request.method != "GET" && request.method != "HEAD")
      failure = 405;
    else if (request.target.empty() || request.target[0] != '/')
      failure = 400;
  }
  *headOnly = failure == 0 && request.method == "HEAD";
  // The handler sees only GET and HEAD requests whose target starts with a slash. It answers HEAD
  // in full, and ResponseBytes drops the body.
  return failure == 0 ? handler(request) : ErrorResponse(failure);
}

std::string ResponseBytes(const SiteResponse& response, bool headOnly) {
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) +
                    "\r\nContent-Type: " + HeaderValue(response.contentType) +
                    "\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (!response.location.empty()) out += "Location: " + HeaderValue(response.location) + "\r\n";
  out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  // Content-Length above still counts the body left out here, as HTTP allows in an answer to HEAD.
  if (!headOnly) out += response.body;
  return out;
}

} // namespace

struct SiteServer::Connection {
  // Phases only move forward: there is no way back to Head, so a connection serves one request, as
  // "Connection: close" announces.
  enum Phase { Head, Answer, Linger };
  int fd = -1;
  Phase phase = Head;
  std::string head; // the request head as it arrives
  std::string out;  // the answer, sent from `sent` on
  size_t sent = 0;
  size_t lingered = 0;
  // `opened` also decides who gives way when the server is full. The head and life deadlines are
  // fixed on accepting; lingerDeadline is set once the answer has been sent.
  Clock::time_point opened, headDeadline, lifeDeadline, lingerDeadline;

  ~Connection() { Close(); }
  // Can be called repeatedly: the -1 keeps the destructor from closing a number that may by then
  // belong to another file. Run also takes it as the mark of a connection to remove.
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  Clock::time_point NextDeadline() const {
    Clock::time_point phaseEnd = phase == Head     ? headDeadline
                                 : phase == Linger ? lingerDeadline
                                                   : lifeDeadline;
    // A head or linger deadline can lie beyond the connection's life, which ends it in any phase.
    return std::min(phaseEnd, lifeDeadline);
  }
};

SiteServer::SiteServer(Handler handler_, SiteLimits limits_)
    : handler(std::move(handler_)), limits(limits_) {
  // With 0, Accept would look for the oldest connection in an empty list and erase its end; a
  // negative limit would become a huge one when cast to size_t.
  if (limits.maxConnections < 1) limits.maxConnections = 1;
}

SiteServer::~SiteServer() {
  Stop();
}

bool SiteServer::Start(uint16_t wantedPort, std::string* error) {
  // Builds the message first, because close may change errno, then closes what was opened and
  // resets it to -1.
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    for (int* fd : {&listenFd, &wakeFds[0], &wakeFds[1]})
      if (*fd >= 0) close(*fd), *fd = -1;
    return false;
  };
  std::lock_guard<std::mutex> hold(mutex);
  // A running server stays on its port; wantedPort is not looked at.
  if (!stopped) return true;
  if (pipe2(wakeFds, O_CLOEXEC) != 0) return fail("pipe");
  // Must not block: Accept keeps taking connections until accept4 fails, and would otherwise stall
  // the loop once none is waiting.
  listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd < 0) return fail("socket");
  int on = 1;
  // Lets a restart bind the same port while connections of the previous run are still in
  // TIME_WAIT.
  setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(wantedPort);
  if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail("bind 127.0.0.1");
  if (listen(listenFd, 64) != 0) return fail("listen");
  // With wantedPort 0 the system picks a free port, so the real number has to be read back.
  socklen_t length = sizeof address;
  if (getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return fail("getsockname");
  port = ntohs(address.sin_port);
  // Reset before the thread starts; Run would otherwise see the `stopping` of an earlier Stop and
  // end at once.
  stopping = false;
  stopped = false;
  thread = std::thread([this] { Run(); });
  return true;
}

// The mutex is held through the join, so a concurrent Start or Stop waits until the thread has
// ended. The handler must not call this, as the thread cannot join itself.
void SiteServer::Stop() {
  std::lock_guard<std::mutex> hold(mutex);
  if (stopped) return;
  stopped = true;
  stopping = true;
  char wake = 1;
  // Makes a waiting poll return now instead of at its timeout.
  ssize_t ignored = write(wakeFds[1], &wake, 1);
  (void)ignored;
  if (thread.joinable()) thread.join();
  // Closed only after the join, since Run uses these descriptors until it returns.
  for (int* fd : {&listenFd, &wakeFds[0], &wakeFds[1]})
    if (*fd >= 0) close(*fd), *fd = -1;
}

// Zero or negative seconds wait without a limit. `stopping` is looked at every 50 ms, so the
// return can come about that much late.
void SiteServer::Wait(int32_t seconds) {
  auto until = Clock::now() + std::chrono::seconds(seconds);
  while (!stopping) {
    if (seconds > 0 && Clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void SiteServer::Accept(std::vector<std::unique_ptr<Connection>>& open) {
  for (int i = 0; i < kAcceptsPerTurn; ++i) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Full: the connection that has had the longest gives way, so that clients that hold on
    // cannot keep newcomers out.
    if (open.size() >= (size_t)limits.maxConnections) {
      auto oldest = std::min_element(open.begin(), open.end(), [](const auto& a, const auto& b) {
        return a->opened < b->opened;
      });
      // Destroying the connection closes its socket, whatever phase it is in.
      open.erase(oldest);
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->opened = Clock::now();
    c->headDeadline = c->opened + std::chrono::milliseconds(limits.headMs);
    c->lifeDeadline = c->opened + std::chrono::milliseconds(limits.lifeMs);
    open.push_back(std::move(c));
  }
}

// Puts the answer to the connection's request head in its queue.
void SiteServer::Answer(Connection& c) {
  bool headOnly = false;
  SiteResponse response = AnswerHead(c.head, handler, &headOnly);
  c.out = ResponseBytes(response, headOnly);
  c.sent = 0;
  c.phase = Connection::Answer;
}

void SiteServer::Run() {
  std::vector<std::unique_ptr<Connection>> open;
  std::vector<pollfd> fds;
  char buffer[16384];
  while (!stopping) {
    // Time limits first: a head that did not arrive is answered 408, anything past its life or
    // its linger is closed.
    const Clock::time_point now = Clock::now();
    for (auto& c : open) {
      if (now >= c->lifeDeadline) {
        c->Close();
      } else if (c->phase == Connection::Head && now >= c->headDeadline) {
        c->out = ResponseBytes(ErrorResponse(408), false);
        c->phase = Connection::Answer;
      } else if (c->phase == Connection::Linger && now >= c->lingerDeadline) {
        c->Close();
      }
    }
    std::erase_if(open, [](const auto& c) { return c->fd < 0; });

    fds.assign({{wakeFds[0], POLLIN, 0}, {listenFd, POLLIN, 0}});
    // Even with no deadline near, the loop turns about once a second and looks at `stopping`
    // again.
    Clock::time_point wake = now + std::chrono::seconds(1);
    for (auto& c : open) {
      // Asks only for what the phase can use: an idle socket is usually writable, so POLLOUT while
      // still reading would make poll return at once, over and over.
      fds.push_back({c->fd, (short)(c->phase == Connection::Answer ? POLLOUT : POLLIN), 0});
      wake = std::min(wake, c->NextDeadline());
    }
    // The cast rounds down, so the extra millisecond keeps poll from waking just before a
    // deadline: 0.4 ms left becomes 1, not a busy loop of zero waits.
    auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
    int ready = poll(fds.data(), fds.size(), (int)std::max<int64_t>(waitMs, 0));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[0].revents) break;

    for (size_t i = 0; i < open.size(); ++i) {
      Connection& c = *open[i];
      // Entry i + 2 belongs to open[i], after the pipe and the listener. The list must therefore
      // keep its order during this loop: connections are only closed here, and removing and
      // accepting wait until after it.
      const short events = fds[i + 2].revents;
      if (!events) continue;
      if (c.phase == Connection::Head) {
        ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
          c.Close(); // gone before its request was whole
          continue;
        }
        c.head.append(buffer, (size_t)n);
        // Searches all that has arrived, as the blank line may be split between reads. It is
        // tested before the size, so a complete head is answered even above kHeadMax: 16383 bytes
        // held plus a read of 16384 can make 32767.
        if (c.head.find("\r\n\r\n") != std::string::npos) {
          Answer(c);
        } else if (c.head.size() >= kHeadMax) {
          c.out = ResponseBytes(ErrorResponse(431), false);
          c.phase = Connection::Answer;
        }
      }
      // Not an else: an answer made just above is tried at once, without another poll. If the
      // socket has no room, EAGAIN leaves it for the next turn.
      if (c.phase == Connection::Answer) {
        ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0) {
          c.Close();
          continue;
        }
        c.sent += (size_t)n;
        if (c.sent < c.out.size()) continue;
        // Read what the client still sends before closing, briefly: closing with unread bytes
        // would reset the connection and could cost the client the answer.
        std::string().swap(c.out);
        // Ends the sending side only: the client sees the end of the answer while its remaining
        // bytes can still be read.
        shutdown(c.fd, SHUT_WR);
        c.phase = Connection::Linger;
        c.lingerDeadline = Clock::now() + std::chrono::milliseconds(limits.lingerMs);
      } else if (c.phase == Connection::Linger) {
        ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // Zero means the client has closed too. Four full reads of 16384 bytes just reach
        // kLingerBytes; one byte more closes the connection.
        if (n <= 0 || (c.lingered += (size_t)n) > kLingerBytes) c.Close();
      }
    }
    std::erase_if(open, [](const auto& c) { return c->fd < 0; });
    if (fds[1].revents & POLLIN) Accept(open);
  }
}

// The target goes into the request line unchanged, so it must already be encoded, without spaces
// or line breaks.
bool SiteGet(uint16_t port, const std::string& target, SiteReply* reply, std::string* error) {
  return SiteExchange(port,
                      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n\r\n",
                      reply, error);
}

// Sends `request` as it stands; the end of the answer is the server closing the connection.
// `reply` must not be null. It is left alone until an HTTP head has been found, and holds the
// partial answer when the body length does not match.
bool SiteExchange(uint16_t port, const std::string& request, SiteReply* reply, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
  SetTimeouts(fd, kClientSeconds, kClientSeconds);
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
  // In "HTTP/1.1 404 Not Found" the space is at 8, and atoi reads 404 from 9 up to the next space.
  // A head without a space gives 0.
  reply->status = space < headEnd ? std::atoi(raw.c_str() + space + 1) : 0;
  long long contentLength = -1;
  // Starts after the status line. The last header line ends at headEnd itself, so the search for
  // its end succeeds; with no headers `at` begins past headEnd and the loop is skipped.
  for (size_t at = raw.find("\r\n") + 2; at < headEnd;) {
    size_t end = raw.find("\r\n", at);
    std::string line = raw.substr(at, end - at);
    at = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // An empty or all-space value starts at line.size(), giving an empty string, where npos would
    // make substr throw.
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
  // Without a Content-Length whatever arrived is accepted; with one, 7 bytes against an announced
  // 10 fail.
  if (!head && contentLength >= 0 && (long long)reply->body.size() != contentLength)
    return fail("answer cut short");
  return true;
}
