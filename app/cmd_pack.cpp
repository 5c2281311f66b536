// orbin pack: looks into the engine pack built into the program (or a pack file).
#include "app/commands.h"
#include "engine/core/kr_file.h"
#include "engine/core/kr_pack.h"
#include "platform/file_write.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintPackUsage(FILE* out) {
  std::fprintf(out, "usage: orbin pack list [--pack FILE]\n"
                    "       orbin pack extract NAME -o FILE [--pack FILE]\n\n"
                    "Lists or extracts the files of the engine pack built into the program.\n"
                    "NAME is matched in any letter case; folders in front of it are ignored.\n"
                    "  -o FILE      where to write the extracted file ('-' for standard output)\n"
                    "  --pack FILE  use a pack file instead of the built-in pack\n");
}

// A name from a pack file is outside text: keep terminal control bytes out of the listing.
std::string Printable(const char* text) {
  std::string out = text;
  for (char& c : out)
    if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
  return out;
}

int UsageError(const char* message) {
  std::fprintf(stderr, "orbin pack: %s (try 'orbin pack --help')\n", message);
  return kExitUsage;
}

bool MountChosen(krPack* pack, const char* packFile) {
  if (packFile) {
    if (pack->MountFile(packFile)) return true;
    std::fprintf(stderr, "orbin pack: cannot read pack %s\n", packFile);
    return false;
  }
  if (pack->MountResource(kEnginePackResource)) return true;
  std::fprintf(stderr, "orbin pack: the built-in engine pack is missing or corrupt\n");
  return false;
}

int List(krPack& pack) {
  int status = kExitOk;
  for (defPackFile* entry : pack.files) {
    krFile file;
    if (!pack.OpenEntry(entry->fileName.GetText(), &file)) {
      std::fprintf(stderr, "orbin pack: entry %s cannot be read\n",
                   Printable(entry->fileName.GetText()).c_str());
      status = kExitFileError;
      continue;
    }
    std::printf("%-16s %8d\n", Printable(entry->fileName.GetText()).c_str(), (int)file.size);
  }
  return status;
}

int Extract(krPack& pack, const char* name, const char* output) {
  krFile file;
  if (!pack.OpenEntry(name, &file)) {
    std::fprintf(stderr, "orbin pack: %s is not in the pack or cannot be read\n",
                 Printable(name).c_str());
    return kExitFileError;
  }
  if (std::strcmp(output, "-") == 0) {
    bool ok = std::fwrite(file.start, 1, (size_t)file.size, stdout) == (size_t)file.size;
    if (std::fflush(stdout) != 0 || !ok) {
      std::fprintf(stderr, "orbin pack: cannot write to standard output\n");
      return kExitFileError;
    }
    return kExitOk;
  }
  std::string error;
  if (!WriteFileReplacing(output, file.start, (size_t)file.size, &error)) {
    std::fprintf(stderr, "orbin pack: %s\n", error.c_str());
    return kExitFileError;
  }
  return kExitOk;
}

} // namespace

int RunPackCommand(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    PrintPackUsage(stdout);
    return kExitOk;
  }
  if (argc < 1) return UsageError("missing action");
  std::string action = argv[0];
  const char* packFile = nullptr;
  const char* output = nullptr;
  const char* name = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--pack") == 0 || std::strcmp(arg, "-o") == 0) {
      if (i + 1 >= argc) return UsageError("an option is missing its value");
      (arg[1] == 'o' ? output : packFile) = argv[++i];
    } else if (arg[0] == '-' && arg[1] != 0) {
      return UsageError("unknown option");
    } else if (!name) {
      name = arg;
    } else {
      return UsageError("too many arguments");
    }
  }
  if (action == "list") {
    if (name || output) return UsageError("list takes no name and no -o");
    krPack pack;
    if (!MountChosen(&pack, packFile)) return kExitFileError;
    return List(pack);
  }
  if (action == "extract") {
    if (!name) return UsageError("extract needs a NAME");
    if (!output) return UsageError("extract needs -o FILE");
    krPack pack;
    if (!MountChosen(&pack, packFile)) return kExitFileError;
    return Extract(pack, name, output);
  }
  return UsageError("unknown action");
}
