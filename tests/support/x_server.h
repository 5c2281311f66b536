// For the tests that open windows: a virtual X server on a display number it picks itself,
// stopped with the object, and reading a child's output with a time limit.
//   XServer x;
//   ASSERT_TRUE(x.Start(&why)) << why;
//   ... DISPLAY=x.display ...
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Reads what is available on `fd` into `buffer` within `ms`; false at end of file or time out.
inline bool ReadSome(int fd, std::string* buffer, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char bytes[4096];
  ssize_t n = read(fd, bytes, sizeof bytes);
  if (n <= 0) return false;
  buffer->append(bytes, (size_t)n);
  return true;
}

class XServer {
public:
  bool Start(std::string* why) {
    int fds[2];
    if (pipe(fds) != 0) return *why = "pipe", false;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset", (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
      if (!ReadSome(fds[0], &text, 500) && waitpid(pid, nullptr, WNOHANG) == pid) break;
    close(fds[0]);
    if (text.find('\n') == std::string::npos) {
      *why = "Xvfb did not start: is the xvfb package installed (scripts/packages.txt)?";
      return false;
    }
    display = ":" + text.substr(0, text.find('\n'));
    return true;
  }
  ~XServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string display;

private:
  pid_t pid = -1;
};
