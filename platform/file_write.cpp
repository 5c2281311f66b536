#include "platform/file_write.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> useUnnamed{true};

constexpr int kMaxLinkHops = 40;
// Temporary files are named "." + the target's name + this + six random characters.
constexpr const char* kTempMarker = ".orbin-save-";
constexpr size_t kTempRandom = 6;
// A named temporary file nobody holds locked is a killed save's once it is this old; a younger
// one may belong to a save that has created it and not yet locked it.
constexpr time_t kLeftoverSeconds = 10;

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

std::string SystemReason(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a save writes to once every symbolic link is followed.
struct SaveTarget {
  enum Kind { Missing, Regular, Direct } kind = Missing;
  std::string path;    // the file the links end at (for Missing: the name it will have)
  int descriptor = -1; // Direct through one of our own descriptor links: write on it
};

// Our own descriptor link (/proc/self/fd/N, which /dev/stdout and /dev/fd/N lead to) names one
// of this process's open files: its number, else -1.
int OwnDescriptor(const std::string& folder, const std::string& name) {
  std::string own = "/proc/" + std::to_string((long)getpid()) + "/fd";
  if (folder != own || name.empty() || name.size() > 9) return -1;
  for (char c : name)
    if (c < '0' || c > '9') return -1;
  return std::atoi(name.c_str());
}

bool FindTarget(const std::string& given, SaveTarget* target, std::string* error) {
  std::string path = given;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return Fail(error, SystemReason("cannot write", given));
      target->kind = SaveTarget::Missing;
      target->path = path;
      return true;
    }
    if (S_ISREG(st.st_mode)) {
      target->kind = SaveTarget::Regular;
      target->path = path;
      return true;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      target->kind = SaveTarget::Direct;
      target->path = path;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      const char* what = S_ISDIR(st.st_mode)   ? "a folder"
                         : S_ISBLK(st.st_mode) ? "a block device"
                                               : "not a file";
      return Fail(error, "cannot write " + given + ": it is " + what);
    }
    // The links of /proc (descriptors, cwd, exe) name open objects, not paths: what they reach
    // is only ever written directly.
    char folder[PATH_MAX];
    if (realpath(FolderOf(path).c_str(), folder) && std::strncmp(folder, "/proc/", 6) == 0) {
      target->kind = SaveTarget::Direct;
      target->path = path;
      target->descriptor = OwnDescriptor(folder, NameOf(path));
      if (target->descriptor >= 0) return true;
      if (stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
        return true;
      return Fail(error, "cannot write " + given + ": it names another process's open file");
    }
    char link[PATH_MAX];
    ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
    if (length < 0) return Fail(error, SystemReason("cannot write", given));
    link[length] = 0;
    path = link[0] == '/' ? std::string(link) : FolderOf(path) + "/" + link;
  }
  errno = ELOOP;
  return Fail(error, SystemReason("cannot write", given));
}

// Writes everything. A reader that went away is an error, not a signal that ends the program.
bool WriteAll(int fd, const void* bytes, size_t size) {
  sigset_t pipeSignal, old, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  const char* p = static_cast<const char*>(bytes);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    p += n;
    left -= (size_t)n;
  }
  const int saved = errno;
  if (!ok && saved == EPIPE && !wasPending) {
    timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now); // the signal our write raised
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return ok;
}

bool WriteDirect(const SaveTarget& target, const std::string& given, const void* bytes, size_t size,
                 std::string* error) {
  if (target.descriptor >= 0) {
    if (!WriteAll(target.descriptor, bytes, size))
      return Fail(error, SystemReason("cannot write", given));
    return true;
  }
  int fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(error, SystemReason("cannot write", given));
  // Swapped for something else since it was looked at: a regular file is not written in place.
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    close(fd);
    return Fail(error, "cannot write " + given + ": it changed while it was being saved");
  }
  bool ok = WriteAll(fd, bytes, size);
  const int saved = errno;
  close(fd);
  errno = saved;
  return ok || Fail(error, SystemReason("cannot write", given));
}

std::string TempPrefix(const std::string& name) {
  // Cut so that the whole temporary name fits in a folder entry.
  const size_t room = NAME_MAX - 1 - std::strlen(kTempMarker) - kTempRandom;
  return "." + name.substr(0, room) + kTempMarker;
}

std::string RandomPart() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[kTempRandom];
  if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != (ssize_t)sizeof noise) {
    static std::atomic<unsigned> serial{0};
    unsigned seed = (unsigned)getpid() * 2654435761u ^ (unsigned)time(nullptr) ^ serial++ * 40503u;
    for (unsigned char& c : noise) c = (unsigned char)(seed = seed * 1103515245u + 12345u) >> 3;
  }
  std::string out;
  for (unsigned char c : noise) out.push_back(kLetters[c % (sizeof kLetters - 1)]);
  return out;
}

// Removes the temporary files that killed saves of this target left: old ones that nobody holds
// locked.
void RemoveLeftovers(const std::string& folder, const std::string& prefix) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dirFd = dirfd(dir);
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 ||
        std::strlen(name) != prefix.size() + kTempRandom)
      continue;
    int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        opened.st_mtime + kLeftoverSeconds < now && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev)
      unlinkat(dirFd, name, 0);
    close(fd);
  }
  closedir(dir);
}

// Gives the unnamed file `fd` the name `path`; false (errno EEXIST when the name is taken) when
// it cannot.
bool LinkUnnamed(int fd, const std::string& path) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  // Without /proc: the direct form, which needs the right to look up any file.
  return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// A fresh named temporary file beside the target, created with O_EXCL; -1 when none can be made.
int CreateNamed(const std::string& base, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = base + RandomPart();
    int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteReplacing(const SaveTarget& target, const std::string& given, const void* bytes,
                    size_t size, bool unnamed, std::string* error) {
  const std::string folder = FolderOf(target.path);
  const std::string base = folder + "/" + TempPrefix(NameOf(target.path));

  int fd = -1;
  if (unnamed) {
    fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // No unnamed files on this file system: a named one instead.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) unnamed = false;
    if (fd < 0 && unnamed) return Fail(error, SystemReason("cannot create a file beside", given));
  }
  std::string temp;
  if (!unnamed) {
    fd = CreateNamed(base, &temp);
    if (fd < 0) return Fail(error, SystemReason("cannot create a file beside", given));
  }
  // The lock marks the file as a live save's, for RemoveLeftovers of other saves.
  flock(fd, LOCK_EX);
  auto failWith = [&](const char* what) {
    std::string reason = SystemReason(what, given);
    if (!temp.empty()) unlink(temp.c_str());
    close(fd);
    return Fail(error, reason);
  };

  // Keep the permissions of the file being replaced; a new one has 0666 less the umask.
  struct stat old;
  if (target.kind == SaveTarget::Regular && stat(target.path.c_str(), &old) == 0)
    fchmod(fd, old.st_mode & 07777);
  if (!WriteAll(fd, bytes, size) || fsync(fd) != 0) return failWith("cannot write");

  if (unnamed) {
    // A new file takes its name in one step; otherwise the file is named beside the target and
    // renamed over it.
    bool named = target.kind == SaveTarget::Missing && LinkUnnamed(fd, target.path);
    for (int attempt = 0; attempt < 100 && !named; ++attempt) {
      temp = base + RandomPart();
      named = LinkUnnamed(fd, temp);
      if (!named && errno != EEXIST) break;
    }
    if (!named) {
      // Cannot be named (no /proc and no right to the direct form): write it again, named.
      temp.clear();
      close(fd);
      return WriteReplacing(target, given, bytes, size, false, error);
    }
  }
  if (!temp.empty() && rename(temp.c_str(), target.path.c_str()) != 0)
    return failWith("cannot replace");
  close(fd);
  // The rename reaches the disk with the folder.
  if (int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  RemoveLeftovers(folder, TempPrefix(NameOf(target.path)));
  return true;
}

} // namespace

void UseUnnamedTemporaryFiles(bool use) {
  useUnnamed = use;
}

bool WriteFileReplacing(const char* path, const void* bytes, size_t size, std::string* error) {
  if (!path || !*path) return Fail(error, "no file name given");
  if (size > 0 && !bytes) return Fail(error, "nothing to write to " + std::string(path));
  SaveTarget target;
  if (!FindTarget(path, &target, error)) return false;
  if (target.kind == SaveTarget::Direct) return WriteDirect(target, path, bytes, size, error);
  return WriteReplacing(target, path, bytes, size, useUnnamed, error);
}
