/*
 * Reads the first bytes of an open file, sharing large reads among threads, and separately
 * explains in words why a path cannot be read as a regular file of limited size.
 */
#include "platform/file_read.h"

#include "platform/processors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Below this a second thread costs more than it saves.
constexpr size_t kBytesPerThread = 4u << 20;
constexpr size_t kMaxThreads = 8;

// pread takes its offset as an argument and leaves the descriptor's own position alone, which lets
// several threads share fd. A short read just goes round the loop again.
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

// A size for a message: whole KiB, MiB or GiB when it is one, else one decimal.
std::string SizeText(uint64_t bytes) {
  // Largest unit first: 1536 is below a GiB and a MiB, is no whole number of KiB, and gives "1.5
  // KiB".
  static const char* const kUnits[] = {"GiB", "MiB", "KiB"};
  for (int i = 0; i < 3; ++i) {
    const uint64_t unit = uint64_t(1) << (30 - 10 * i);
    if (bytes < unit) continue;
    char text[48];
    if (bytes % unit == 0)
      std::snprintf(text, sizeof text, "%llu %s", (unsigned long long)(bytes / unit), kUnits[i]);
    else
      std::snprintf(text, sizeof text, "%.1f %s", (double)bytes / (double)unit, kUnits[i]);
    return text;
  }
  return std::to_string(bytes) + " bytes";
}

} // namespace

bool ReadFileStart(std::FILE* file, char* out, size_t size) {
  if (!file || (!out && size > 0)) return false;
  const int fd = fileno(file);
  // The division rounds down, so anything under 8 MiB gives at most one thread and is read by the
  // caller itself; 0 also ends there, before the shares divide by it.
  const size_t threads =
      std::min({kMaxThreads, (size_t)UsableProcessors(), size / kBytesPerThread});
  if (threads < 2) return ReadRange(fd, out, size, 0);
  std::atomic<bool> ok{true};
  auto readShare = [&](size_t i) {
    // The last share runs to size and so takes the remainder of the division.
    const size_t begin = size / threads * i;
    const size_t end = i + 1 == threads ? size : size / threads * (i + 1);
    if (!ReadRange(fd, out + begin, end - begin, (off_t)begin)) ok = false;
  };
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < threads; ++i) helpers.emplace_back(readShare, i);
  readShare(0);
  // The helpers use ok, out and readShare by reference, so all must end before this function
  // returns.
  for (std::thread& t : helpers) t.join();
  return ok;
}

// An empty result means no obstacle was found. stat follows symbolic links, so a link is judged by
// its target.
std::string FileReadProblem(const char* path, uint64_t maxBytes) {
  if (!path || !*path) return "no file name";
  struct stat st;
  if (stat(path, &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (!S_ISREG(st.st_mode)) {
    const char* kind = S_ISFIFO(st.st_mode)                         ? "a FIFO"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                    : "a special file";
    return std::string("not a regular file (") + kind + ")";
  }
  if ((uint64_t)st.st_size > maxBytes)
    return "too large (" + SizeText((uint64_t)st.st_size) + "; at most " + SizeText(maxBytes) + ")";
  if (access(path, R_OK) != 0) return std::strerror(errno);
  return {};
}
