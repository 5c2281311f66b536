// The headless subcommands of `orbin`. Each gets the arguments after its own name and returns
// the exit status: 0 success, 1 a file could not be read or written (one line on stderr), 2 bad
// usage.
#pragma once

struct OrbinCommand {
  const char* name;
  const char* summary; // one line for `orbin --help`
  int (*run)(int argc, char** argv);
};

// Exit statuses shared by all commands.
constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;
