// krpack: writes "krPack 0002" packs. The build runs it to pack data/ into the program.
//   krpack engine DATA_DIR OUT.pack      the engine pack: its files that exist in DATA_DIR
//   krpack make OUT.pack [--stored] FILE...  a pack of the given files (named by their last
//                                         component); --stored keeps them uncompressed
//   krpack embed FILE OUT.cpp ID [TYPE]  C++ source registering FILE's bytes as resource (TYPE,
//                                        ID); TYPE is RCDATA (10) unless given
//   krpack list PACK                     the entries of a pack
#include "engine/core/kr_pack.h"
#include "platform/resources.h"
#include "tools/packwriter/pack_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kOk = 0, kFileError = 1, kUsage = 2;

int Usage() {
  std::fprintf(stderr, "usage: krpack engine DATA_DIR OUT.pack\n"
                       "       krpack make OUT.pack [--stored] FILE...\n"
                       "       krpack embed FILE OUT.cpp ID [TYPE]\n"
                       "       krpack list PACK\n");
  return kUsage;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "krpack: %s\n", message.c_str());
  return kFileError;
}

int Engine(const char* dataDir, const char* out) {
  PackWriter writer;
  writer.AddFolder(0, kEnginePackFolder);
  std::string error;
  std::vector<std::string> packed;
  if (!AddEnginePackFiles(dataDir, &writer, &packed, &error)) return Fail(error);
  if (!writer.WriteFile(out, &error)) return Fail(error);
  return kOk;
}

int Make(int argc, char** argv) {
  if (argc < 1) return Usage();
  PackWriter writer;
  writer.AddFolder(0, kEnginePackFolder);
  PackWriter::Form form = PackWriter::Form::Compressed;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stored") == 0) {
      form = PackWriter::Form::Stored;
      continue;
    }
    std::vector<uint8_t> content;
    if (!ReadWholeFile(argv[i], &content, &error)) return Fail(error);
    writer.AddFile(std::filesystem::path(argv[i]).filename().string(), content, form);
  }
  if (!writer.WriteFile(argv[0], &error)) return Fail(error);
  return kOk;
}

// A resource number 0..65535; -1 for anything else.
long ParseResourceNumber(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return (!*text || *end || value < 0 || value > 65535) ? -1 : value;
}

int Embed(const char* pack, const char* out, const char* idText, const char* typeText) {
  const long id = ParseResourceNumber(idText);
  const long type = typeText ? ParseResourceNumber(typeText) : kResourceRcData;
  if (id < 0 || type < 0) return Usage();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(pack, &bytes, &error)) return Fail(error);
  if (!WriteResourceSource(bytes, (int32_t)type, (int32_t)id, out, &error)) return Fail(error);
  return kOk;
}

int List(const char* path) {
  krPack pack;
  if (!pack.MountFile(path)) return Fail(std::string("cannot read pack ") + path);
  for (defPackFile* f : pack.files) std::printf("%s\t%d\n", f->fileName.GetText(), (int)f->length);
  return kOk;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "engine" && argc == 4) return Engine(argv[2], argv[3]);
  if (command == "make" && argc >= 3) return Make(argc - 2, argv + 2);
  if (command == "embed" && (argc == 5 || argc == 6))
    return Embed(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
  if (command == "list" && argc == 3) return List(argv[2]);
  return Usage();
}
