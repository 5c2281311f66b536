#include "platform/log_channel.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char* kFolderName = "orbin";
constexpr const char* kSocketName = "log.sock";
constexpr const char* kLockName = "log.lock";
// How long the viewer waits for the record of a connection it has accepted.
constexpr int kRecordWaitMs = 200;

// Creates the folder when missing and makes sure it is a real directory (not a link) owned by
// this user and closed to everybody else.
bool EnsurePrivateFolder(const std::string& folder, std::string* error) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) {
    *error = "cannot inspect " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    *error = folder + " is not a directory owned by this user";
    return false;
  }
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    *error = "cannot make " + folder + " private: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The sender's cached address; `known` is false until the environment has been looked at.
struct SenderAddress {
  std::mutex lock;
  bool known = false;
  bool usable = false;
  sockaddr_un address{};
};

// Never destroyed: lines may still be logged from other objects' destructors at exit.
SenderAddress& Sender() {
  static SenderAddress* sender = new SenderAddress();
  return *sender;
}

bool IsUtf8(const std::string& text) {
  const auto* p = (const unsigned char*)text.data();
  const auto* end = p + text.size();
  while (p < end) {
    unsigned c = *p;
    int extra = c < 0x80             ? 0
                : (c & 0xE0) == 0xC0 ? 1
                : (c & 0xF0) == 0xE0 ? 2
                : (c & 0xF8) == 0xF0 ? 3
                                     : -1;
    if (extra < 0 || (c & 0xFE) == 0xC0 || c > 0xF4) return false;
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += extra + 1;
  }
  return true;
}

// Code page 950 to UTF-8; false when the text does not decode.
bool Cp950ToUtf8(const std::string& text, std::string* out) {
  iconv_t cd = iconv_open("UTF-8", "CP950");
  if (cd == (iconv_t)-1) return false;
  std::string result(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* to = result.data();
  size_t toLeft = result.size();
  size_t r = iconv(cd, &in, &inLeft, &to, &toLeft);
  iconv_close(cd);
  if (r == (size_t)-1 || inLeft != 0) return false;
  result.resize(result.size() - toLeft);
  *out = std::move(result);
  return true;
}

} // namespace

std::string LogSocketPath(std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    folder = runtime;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += std::string("/") + kFolderName;
  } else {
    // No runtime directory: a folder of our own in /tmp, held to the same checks.
    folder = "/tmp/orbin-" + std::to_string((unsigned long)geteuid());
  }
  if (!EnsurePrivateFolder(folder, error)) return {};
  std::string path = folder + "/" + kSocketName;
  sockaddr_un address;
  if (!FillAddress(path, &address)) {
    *error = "socket path too long: " + path;
    return {};
  }
  return path;
}

void ResetLogChannelPath() {
  SenderAddress& sender = Sender();
  std::lock_guard<std::mutex> hold(sender.lock);
  sender.known = false;
  sender.usable = false;
}

LogSender::~LogSender() {
  if (fd >= 0) close(fd);
}

bool LogSender::Connect() {
  sockaddr_un address;
  {
    SenderAddress& sender = Sender();
    std::lock_guard<std::mutex> hold(sender.lock);
    if (!sender.known) {
      std::string error;
      sender.usable = FillAddress(LogSocketPath(&error), &sender.address);
      sender.known = true;
    }
    if (!sender.usable) return false;
    address = sender.address;
  }
  if (fd >= 0) close(fd);
  fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A listener whose queue is full refuses at once (EAGAIN) instead of making us wait.
  if (connect(fd, (const sockaddr*)&address, sizeof address) != 0) {
    close(fd);
    fd = -1;
    return false;
  }
  return true;
}

bool LogSender::Send(const void* record, size_t length) {
  if (fd < 0 || !record || length == 0 || length > kLogChannelRecordMax) return false;
  ssize_t sent = send(fd, record, length, MSG_NOSIGNAL | MSG_DONTWAIT);
  return sent == (ssize_t)length;
}

size_t MakeLogRecord(int32_t colour, const char* text, uint8_t* out) {
  uint32_t word = (uint32_t)colour;
  out[0] = (uint8_t)word;
  out[1] = (uint8_t)(word >> 8);
  out[2] = (uint8_t)(word >> 16);
  out[3] = (uint8_t)(word >> 24);
  size_t n = text ? strnlen(text, kLogChannelTextMax) : 0;
  if (n > 0) std::memcpy(out + 4, text, n);
  out[4 + n] = 0;
  return n + 5;
}

bool ParseLogRecord(const uint8_t* data, size_t size, int32_t* colour, std::string* text) {
  if (!data || size < 5 || size > kLogChannelRecordMax || data[size - 1] != 0) return false;
  uint32_t word = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 |
                  (uint32_t)data[3] << 24;
  if (colour) *colour = (int32_t)word;
  // The text ends at its first zero; anything behind it is not part of the line.
  if (text) text->assign((const char*)data + 4, strnlen((const char*)data + 4, size - 4));
  return true;
}

std::string LogTextForTerminal(const std::string& text, bool utf8Terminal) {
  std::string decoded;
  bool readable = IsUtf8(text) ? (decoded = text, true) : Cp950ToUtf8(text, &decoded);
  const std::string& source = readable ? decoded : text;
  std::string out;
  out.reserve(source.size());
  static const char kHex[] = "0123456789abcdef";
  auto hex = [&](uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
      out.push_back(kHex[value >> shift & 15]);
  };
  const auto* p = (const unsigned char*)source.data();
  const auto* end = p + source.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80 || !readable) {
      bool control = c < 0x20 || c == 0x7F || c >= 0x80;
      if (c == '\t' || !control) {
        out.push_back((char)c);
      } else {
        out += "\\x";
        hex(c, 2);
      }
      ++p;
      continue;
    }
    // One whole UTF-8 character (the text was checked or made by the decoder).
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    uint32_t code = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) code = code << 6 | (p[i] & 0x3F);
    if (code <= 0x9F) {
      out += "\\u";
      hex(code, 4);
    } else if (!utf8Terminal) {
      out += code > 0xFFFF ? "\\U" : "\\u";
      hex(code, code > 0xFFFF ? 8 : 4);
    } else {
      out.append((const char*)p, (size_t)extra + 1);
    }
    p += extra + 1;
  }
  return out;
}

bool TerminalTakesUtf8() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", (locale_t)0);
  if (user == (locale_t)0) return false;
  const char* codeset = nl_langinfo_l(CODESET, user);
  bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  freelocale(user);
  return utf8;
}

bool LogListener::Listen(std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  Close();
  std::string socketPath = LogSocketPath(error);
  if (socketPath.empty()) return false;
  sockaddr_un address;
  FillAddress(socketPath, &address);

  // The lock is the viewer's right to the socket: checking for a live viewer and then binding
  // would let two viewers starting at once both pass the check.
  const std::string lockPath = socketPath.substr(0, socketPath.rfind('/') + 1) + kLockName;
  lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd < 0) {
    *error = "cannot open " + lockPath + ": " + std::strerror(errno);
    return false;
  }
  if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    Close();
    *error = "another log viewer is listening on " + socketPath;
    return false;
  }
  // A viewer that does not take the lock (an older one) is still seen by its socket; a socket
  // file left behind by a viewer that died is replaced.
  int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    bool live = connect(probe, (const sockaddr*)&address, sizeof address) == 0 || errno == EAGAIN;
    close(probe);
    if (live) {
      Close();
      *error = "another log viewer is listening on " + socketPath;
      return false;
    }
  }
  struct stat st;
  if (lstat(socketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      Close();
      *error = socketPath + " exists and is not a socket";
      return false;
    }
    unlink(socketPath.c_str());
  }

  fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot make a socket: ") + std::strerror(errno);
    Close();
    return false;
  }
  if (bind(fd, (const sockaddr*)&address, sizeof address) != 0 || listen(fd, SOMAXCONN) != 0) {
    *error = "cannot listen on " + socketPath + ": " + std::strerror(errno);
    Close();
    return false;
  }
  path = socketPath;
  return true;
}

int LogListener::Receive(std::string* record, int timeoutMs) {
  if (fd < 0) return -1;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = left.count() > 0 ? (int)left.count() : 0;
    }
    pollfd waiting{fd, POLLIN, 0};
    int ready = poll(&waiting, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    if (ready == 0) return 0;

    int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR)
        continue;
      return -1;
    }
    // Only this user's processes may write to our terminal.
    ucred cred{};
    socklen_t credSize = sizeof cred;
    bool trusted =
        getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &credSize) == 0 && cred.uid == geteuid();
    int got = -1;
    char bytes[kLogChannelRecordMax + 1];
    if (trusted) {
      pollfd incoming{peer, POLLIN, 0};
      if (poll(&incoming, 1, kRecordWaitMs) > 0)
        got = (int)recv(peer, bytes, sizeof bytes, MSG_DONTWAIT);
    }
    close(peer);
    if (got > 0) {
      record->assign(bytes, (size_t)got);
      return 1;
    }
    if (timeoutMs >= 0 && Clock::now() >= deadline) return 0;
  }
}

void LogListener::Close() {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
  if (!path.empty()) {
    unlink(path.c_str());
    path.clear();
  }
  // Given up last: the next viewer may replace the socket only once it is ours no more.
  if (lockFd >= 0) {
    close(lockFd);
    lockFd = -1;
  }
}
