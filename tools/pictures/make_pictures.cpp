// orbin_pictures FOLDER: draws the interface pictures into FOLDER (made when missing). The build
// runs it before the engine pack is written.
// orbin_pictures --shell FOLDER: draws the window's toolbar bitmap and icon into FOLDER instead.
#include "tools/pictures/pictures.h"
#include "tools/pictures/shell_pictures.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  const bool shell = argc == 3 && std::string(argv[1]) == "--shell";
  if (argc != 2 && !shell) {
    std::fprintf(stderr, "usage: orbin_pictures [--shell] FOLDER\n");
    return 2;
  }
  const char* folder = argv[argc - 1];
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure) {
    std::fprintf(stderr, "orbin_pictures: cannot make %s: %s\n", folder, failure.message().c_str());
    return 1;
  }
  std::string error;
  if (!(shell ? WriteShellPictures(folder, &error) : WritePictures(folder, &error))) {
    std::fprintf(stderr, "orbin_pictures: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
