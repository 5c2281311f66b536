// orbin: the program's entry point. Subcommands run headless; without one it opens the window.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: orbin [COMMAND] [ARGS...]\n");
    return 0;
  }
  std::fprintf(stderr, "orbin: no command given (try --help)\n");
  return 2;
}
