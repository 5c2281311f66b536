#include "platform/file_read.h"

#include "platform/processors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Below this a second thread costs more than it saves.
constexpr size_t kBytesPerThread = 4u << 20;
constexpr size_t kMaxThreads = 8;

bool ReadRange(int fd, char* out, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t got = pread(fd, out, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false; // an error, or the file is shorter than it was
    out += got;
    size -= (size_t)got;
    offset += got;
  }
  return true;
}

} // namespace

bool ReadFileStart(std::FILE* file, char* out, size_t size) {
  if (!file || (!out && size > 0)) return false;
  const int fd = fileno(file);
  const size_t threads =
      std::min({kMaxThreads, (size_t)UsableProcessors(), size / kBytesPerThread});
  if (threads < 2) return ReadRange(fd, out, size, 0);
  std::atomic<bool> ok{true};
  auto readShare = [&](size_t i) {
    const size_t begin = size / threads * i;
    const size_t end = i + 1 == threads ? size : size / threads * (i + 1);
    if (!ReadRange(fd, out + begin, end - begin, (off_t)begin)) ok = false;
  };
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < threads; ++i) helpers.emplace_back(readShare, i);
  readShare(0);
  for (std::thread& t : helpers) t.join();
  return ok;
}
