// orbin pack: looks into the engine pack built into the program (or a pack file).
#include "app/command_args.h"
#include "app/commands.h"
#include "engine/core/kr_file.h"
#include "engine/core/kr_pack.h"
#include "platform/file_write.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A name from a pack file is outside text: keep terminal control bytes out of the listing.
std::string Printable(const char* text) {
  std::string out = text;
  // Bytes are replaced one for one, so the length stays: a name holding a line feed between a and
  // b prints as a?b. The cast matters where char is signed, as bytes from 0x80 up would be
  // negative and be replaced too.
  for (char& c : out)
    if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
  return out;
}

// A pack file named by the user is used alone: if it cannot be mounted, the built-in pack is not
// tried instead. The reason is printed here, so callers only return the error status.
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

// Opens each entry to learn its size. One that cannot be read is reported and skipped, so the rest
// is still listed, but the exit status tells of the failure.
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
  // On success nothing but the entry's bytes goes to standard output, so that it can be piped;
  // messages go to standard error.
  if (std::strcmp(output, "-") == 0) {
    // Output is buffered, so a full disk may show only at the flush. The flush stands first in the
    // condition and thus runs even after a short write. An empty entry writes 0 of 0 bytes and
    // succeeds.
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

// The number of words allowed covers both actions, so each branch checks for itself which of them
// it needs. These checks come before mounting, and a usage error never opens a pack.
int RunPackCommand(int argc, char** argv) {
  std::vector<const char*> words; // the action, then the entry's name
  const char* packFile = nullptr;
  const char* output = nullptr;
  const CommandSpec spec = {
      "pack",
      "Lists or extracts the files of the engine pack built into the program.\n"
      "NAME is matched in any letter case; folders in front of it are ignored.",
      {{"--output", "-o", Text(&output), "FILE",
        "where to write the extracted file ('-' for standard output)", kOnce, "an output file"},
       {"--pack", nullptr, Text(&packFile), "FILE", "use a pack file instead of the built-in pack",
        0, "a pack file"}},
      {"ACTION", "action", 1, 2, &words},
      "orbin pack list [--pack FILE]\n       orbin pack extract NAME -o FILE [--pack FILE]"};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  const std::string action = words[0];
  // Null when only the action was given; list insists on that and extract refuses it.
  const char* name = words.size() > 1 ? words[1] : nullptr;
  if (action == "list") {
    if (name || output) return CommandUsageError(spec, "list takes no name and no -o");
    krPack pack;
    if (!MountChosen(&pack, packFile)) return kExitFileError;
    return List(pack);
  }
  if (action == "extract") {
    if (!name) return CommandUsageError(spec, "extract needs a NAME");
    if (!output) return CommandUsageError(spec, "extract needs -o FILE");
    krPack pack;
    if (!MountChosen(&pack, packFile)) return kExitFileError;
    return Extract(pack, name, output);
  }
  // The action is outside text like the entry names, so it is cleared of control bytes before it
  // is shown.
  return CommandUsageError(spec, "unknown action '" + Printable(action.c_str()) + "'");
}
