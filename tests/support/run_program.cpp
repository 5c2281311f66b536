/*
 * Starts child programs with chosen arguments, environment and pipes. RunProgram collects both
 * output streams until they close and then reaps the child, while StartedProgram keeps the child
 * running so that a test can talk to it. Its reads gather in `pending`, from which ReadLine takes
 * whole lines and Unread the rest. Ended is where a finished child is reaped and its status kept;
 * the waiting and stopping methods build on it.
 */
#include "tests/support/run_program.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The test's environment with the changes made in order (of two for one name, the last
// wins), as "NAME=value" strings.
std::vector<std::string> ChildEnvironment(const std::vector<EnvChange>& changes) {
  std::vector<std::string> entries(
      environ, environ + [] {
        size_t n = 0;
        while (environ[n]) ++n;
        return n;
      }());
  for (const EnvChange& change : changes) {
    const std::string prefix = change.name + "=";
    // The prefix includes the "=", so changing PATH leaves a name such as PATHS alone. A change
    // without a value just removes the variable.
    std::erase_if(entries, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    if (change.value) entries.push_back(prefix + *change.value);
  }
  return entries;
}

// The pointers lead into the strings themselves, so the vector must outlive them and stay
// unchanged. The closing null marks the end for posix_spawnp.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program with the given descriptors as its standard input, output and error (-1:
// input from /dev/null, or output and error where the test's go), in `workDir` when one is
// given. -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<EnvChange>& env, int in,
            int out, int err, const std::string& workDir = "") {
  if (argv.empty()) return -1;
  // Copies, because posix_spawnp takes pointers to non-const characters.
  std::vector<std::string> args = argv, environment = ChildEnvironment(env);
  std::vector<char*> argp = Pointers(args), envp = Pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0)
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = -1;
  // Returns an error number, 0 for success.
  const int failed = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// A pipe whose ends are not inherited by any program started meanwhile (dup2 onto 0, 1 or 2
// makes the child's copy inheritable again).
bool Pipe(int fds[2]) {
  return pipe2(fds, O_CLOEXEC) == 0;
}

// How long a killed program may take to be gone.
constexpr int kKilledMs = 10000;

int ExitStatus(int raw) {
  // A program ended by a signal has no exit code and gives -1.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<EnvChange>& env) {
  ProgramRun run;
  int out[2], err[2];
  if (!Pipe(out)) return run;
  if (!Pipe(err)) {
    close(out[0]), close(out[1]);
    return run;
  }
  const pid_t pid = Spawn(argv, env, -1, out[1], err[1]);
  // The child holds its own copies. If these stayed open, the reads below would never see the end
  // of the output.
  close(out[1]), close(err[1]);
  if (pid > 0) {
    // Both pipes are read as the output comes, so that neither fills up and stalls the child.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && poll(fds, 2, -1) > 0) {
      for (int i = 0; i < 2; ++i) {
        // A hang-up counts as ready too, since the read that then returns 0 is what retires the
        // pipe. poll skips entries whose descriptor is negative.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char bytes[4096];
        const ssize_t n = read(fds[i].fd, bytes, sizeof bytes);
        if (n > 0) {
          into[i]->append(bytes, (size_t)n);
        } else {
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int raw = 0;
    if (waitpid(pid, &raw, 0) == pid) run.status = ExitStatus(raw);
  }
  close(out[0]), close(err[0]);
  return run;
}

const char* OrbinBinary() {
  return ORBIN_BINARY;
}

ProgramRun RunOrbin(const std::string& args, const std::vector<EnvChange>& env) {
  // exec puts the program in the shell's place, so the status is the program's own. The shell
  // splits and expands `args`, so quoting in them works as on a command line.
  return RunProgram({"/bin/sh", "-c", std::string("exec '") + OrbinBinary() + "' " + args}, env);
}

StartedProgram::StartedProgram(const std::vector<std::string>& argv,
                               const std::vector<EnvChange>& env, bool errorsToOutput,
                               const std::string& workDir) {
  int in[2], out[2];
  if (!Pipe(in)) return;
  if (!Pipe(out)) {
    close(in[0]), close(in[1]);
    return;
  }
  pid = Spawn(argv, env, in[0], out[1], errorsToOutput ? out[1] : -1, workDir);
  close(in[0]), close(out[1]);
  toChild = in[1];
  fromChild = out[0];
}

StartedProgram::~StartedProgram() {
  if (toChild >= 0) close(toChild);
  // Still positive only if the child has not been reaped; waiting after the kill keeps it from
  // staying behind as a zombie.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (fromChild >= 0) close(fromChild);
}

bool StartedProgram::ReadSome(std::string* buffer, int ms) {
  if (fromChild < 0) return false;
  pollfd p{fromChild, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char bytes[4096];
  const ssize_t n = read(fromChild, bytes, sizeof bytes);
  if (n <= 0) return false;
  buffer->append(bytes, (size_t)n);
  return true;
}

bool StartedProgram::ReadLine(std::string* line, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (pending.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    // The time left is worked out from one fixed end, so output arriving in pieces cannot stretch
    // the wait. On failure a partial line stays in `pending` for the next call.
    if (left <= 0 || !ReadSome(&pending, (int)left)) return false;
  }
  const size_t newline = pending.find('\n');
  *line = pending.substr(0, newline);
  pending.erase(0, newline + 1);
  return true;
}

bool StartedProgram::Write(const std::string& text) {
  // A partial write counts as failure, although some of the text has then reached the pipe.
  return toChild >= 0 && write(toChild, text.data(), text.size()) == (ssize_t)text.size();
}

void StartedProgram::CloseInput() {
  if (toChild >= 0) close(toChild);
  toChild = -1;
}

bool StartedProgram::Ended() {
  // Once reaped, the number may be given to another process, so it is dropped at once and can't be
  // signalled or waited for again.
  if (pid > 0 && waitpid(pid, &rawStatus, WNOHANG) == pid) pid = -1, exited = true;
  return pid <= 0;
}

int StartedProgram::Status() const {
  return exited ? ExitStatus(rawStatus) : -1;
}

std::string StartedProgram::Unread() {
  std::string text;
  text.swap(pending);
  return text;
}

bool StartedProgram::WaitForEnd(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!Ended() && std::chrono::steady_clock::now() < end)
    if (!ReadSome(&pending, 10)) usleep(10 * 1000);
  if (!Ended()) return false;
  // Takes what the child left in the pipe just before it ended.
  while (ReadSome(&pending, 0)) {
  }
  return true;
}

int StartedProgram::Wait(int ms) {
  if (!WaitForEnd(ms)) {
    // A child killed here ends by a signal, so Status gives -1.
    kill(pid, SIGKILL);
    WaitForEnd(kKilledMs);
  }
  return Status();
}

int StartedProgram::Stop(int signal, int ms) {
  if (Ended()) return Status();
  kill(pid, signal);
  // Unlike Wait, this does not kill a child that ignores the signal: it returns -1 and leaves it
  // running.
  return WaitForEnd(ms) ? Status() : -1;
}
