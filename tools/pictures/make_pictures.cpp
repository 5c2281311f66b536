// orbin_pictures FOLDER: draws the interface pictures into FOLDER (made when missing). The build
// runs it before the engine pack is written.
#include "tools/pictures/pictures.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orbin_pictures FOLDER\n");
    return 2;
  }
  std::error_code failure;
  std::filesystem::create_directories(argv[1], failure);
  if (failure) {
    std::fprintf(stderr, "orbin_pictures: cannot make %s: %s\n", argv[1],
                 failure.message().c_str());
    return 1;
  }
  std::string error;
  if (!WritePictures(argv[1], &error)) {
    std::fprintf(stderr, "orbin_pictures: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
