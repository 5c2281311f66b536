// XServer: a virtual X server (Xvfb) for the window and browser tests, on a display number it
// picks itself, ended with the object.
//   XServer x;
//   std::string why;
//   ASSERT_TRUE(x.Start(&why)) << why;
//   ... DISPLAY=x.display ...
#pragma once

#include <string>
#include <sys/types.h>

class XServer {
public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();

  // Starts Xvfb with one 1024x768 screen of 24 bits, no TCP. False with a reason on failure.
  bool Start(std::string* why);

  std::string display; // ":N" once started

private:
  pid_t pid = -1;
};

// Reads what is available on `fd` into `buffer` within `ms`; false at end of file or time out.
bool ReadSome(int fd, std::string* buffer, int ms);
