// orbin log: the engine's log viewer. Listens on the log channel and prints each line, in its
// colour when standard output is a terminal.
#include "app/command_args.h"
#include "app/commands.h"
#include "platform/log_channel.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
  stopRequested = 1;
}

// Colour words keep red in the low byte, then green, then blue. Black is shown in the terminal's
// own colour so that it stays readable on dark backgrounds.
void PrintLine(int32_t colour, const std::string& text, bool coloured, bool utf8) {
  std::string shown = LogTextForTerminal(text, utf8);
  uint32_t c = (uint32_t)colour & 0xFFFFFFu;
  if (coloured && c != 0) {
    std::printf("\x1b[38;2;%u;%u;%um%s\x1b[0m\n", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF,
                shown.c_str());
  } else {
    std::printf("%s\n", shown.c_str());
  }
  std::fflush(stdout);
}

} // namespace

int RunLogCommand(int argc, char** argv) {
  bool plain = !isatty(STDOUT_FILENO) || std::getenv("NO_COLOR") != nullptr;
  long limit = -1;
  const CommandSpec spec = {
      "log",
      "Shows the engine's log lines from running Orbin programs of this user.",
      {{"--plain", nullptr, Flag(&plain), nullptr,
        "no terminal colours (the default when output is not a terminal)"},
       {"--count", nullptr, Whole(&limit, 1, LONG_MAX), "N", "exit after N lines", 0,
        "a positive number"}}};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;

  LogListener listener;
  std::string error;
  if (!listener.Listen(&error)) {
    std::fprintf(stderr, "orbin log: %s\n", error.c_str());
    return kExitFileError;
  }
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  std::fprintf(stderr, "orbin log: listening on %s\n", listener.Path().c_str());

  // Text beyond ASCII is printed as UTF-8 only to a terminal that takes it.
  const bool utf8 = TerminalTakesUtf8();
  long shown = 0;
  std::string record;
  while (!stopRequested && (limit < 0 || shown < limit)) {
    int got = listener.Receive(&record, 250);
    if (got < 0) {
      std::fprintf(stderr, "orbin log: the log socket failed\n");
      return kExitFileError;
    }
    int32_t colour = 0;
    std::string text;
    if (got == 0 || !ParseLogRecord((const uint8_t*)record.data(), record.size(), &colour, &text))
      continue;
    PrintLine(colour, text, !plain, utf8);
    ++shown;
  }
  listener.Close();
  return kExitOk;
}
