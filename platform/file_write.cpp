#include "platform/file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool Fail(std::string* error, const char* what, const std::string& path) {
  if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
  return false;
}
} // namespace

bool WriteFileReplacing(const char* path, const void* bytes, size_t size, std::string* error) {
  if (!path || !*path) {
    if (error) *error = "no file name given";
    return false;
  }
  std::string target(path);
  std::string temp = target + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return Fail(error, "cannot create a file beside", target);

  // Keep the permissions of the file being replaced; a new file gets the usual 0666 & ~umask.
  struct stat old;
  if (stat(path, &old) == 0) {
    fchmod(fd, old.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }

  const char* p = static_cast<const char*>(bytes);
  size_t left = size;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(error, "cannot write", target);
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    p += n;
    left -= (size_t)n;
  }
  if (fsync(fd) != 0) {
    Fail(error, "cannot write", target);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  if (close(fd) != 0) {
    Fail(error, "cannot write", target);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path) != 0) {
    Fail(error, "cannot replace", target);
    unlink(temp.c_str());
    return false;
  }
  return true;
}
