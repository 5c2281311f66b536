// Running programs from a test, as a user runs them.
//
// To the end, with what it printed and its exit status:
//   ProgramRun r = RunOrbin("info " + path);   // the arguments as a shell reads them
//   EXPECT_EQ(r.status, 0) << r.err;
//   ProgramRun x = RunProgram({"xmllint", "--noout", file});
//
// Kept running while the test talks to it, and ended by its own id:
//   StartedProgram server({OrbinBinary(), "serve-demo", "--port", "0"});
//   std::string line;
//   ASSERT_TRUE(server.ReadLine(&line, 20000));
//   server.Stop();
//
// Either way the child's environment is the test's with the changes given (a variable without a
// value is removed), and nothing goes through a shell unless asked for (RunOrbin's line).
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct EnvChange {
  std::string name;
  std::optional<std::string> value = std::nullopt; // none: the variable is removed
};

struct ProgramRun {
  int status = -1; // the exit status; -1 when it could not start or was ended by a signal
  std::string out, err;

  std::string Both() const { return out + err; }
};

// Runs argv[0] (looked up in PATH when it holds no "/") to its end, standard input empty.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<EnvChange>& env = {});

// The program under test (build/bin/orbin).
const char* OrbinBinary();
// Runs orbin with `args` as /bin/sh reads them ("settle 'my graph.txt' --frames ''").
ProgramRun RunOrbin(const std::string& args, const std::vector<EnvChange>& env = {});

class StartedProgram {
public:
  // Starts argv[0] with its standard input and output on pipes; standard error goes to the
  // output pipe too when `errorsToOutput`, else where the test's goes. It runs in `workDir`
  // when one is given.
  explicit StartedProgram(const std::vector<std::string>& argv,
                          const std::vector<EnvChange>& env = {}, bool errorsToOutput = false,
                          const std::string& workDir = "");
  // Kills what still runs and waits for it.
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool Started() const { return pid > 0 || exited; }
  pid_t Pid() const { return pid; }

  // The next line of its output, without the newline; false on time out or at its end.
  bool ReadLine(std::string* line, int ms);
  // Reads what arrives within `ms` onto `buffer`; false on time out or at its end.
  bool ReadSome(std::string* buffer, int ms);
  // The output read (while waiting below, too) but not yet returned by ReadLine.
  std::string Unread();
  // Writes to its standard input; CloseInput ends that input.
  bool Write(const std::string& text);
  void CloseInput();

  // True once it has ended (its status then known).
  bool Ended();
  // Waits up to `ms` for it to end by itself, killing it after that; its exit status (-1 when
  // it was ended by a signal). Its output is read meanwhile, so that it cannot stall on it.
  int Wait(int ms);
  // Sends `signal` and waits up to `ms` for it to end, reading its output meanwhile; its exit
  // status, -1 when the signal ended it or it is still running (the destructor kills it).
  int Stop(int signal = SIGTERM, int ms = 60000);

private:
  pid_t pid = -1;
  int toChild = -1, fromChild = -1;
  bool exited = false;
  int rawStatus = 0;
  std::string pending; // output read but not yet returned as a line
  int Status() const;
  bool WaitForEnd(int ms);
};
