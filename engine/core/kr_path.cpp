/*
 * Builds an ordered list of search directories and finds files through it. AddTree walks a
 * directory tree and registers each directory through AddDirOf, which drops duplicates; Resolve
 * tries the name as given, then behind each registered directory in order. Registration order is
 * therefore search priority.
 */
#include "engine/core/kr_path.h"

#include "engine/core/kr_log.h"
#include "engine/core/kr_map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Guards against walking a whole disk when the program is started from a very large tree.
constexpr int32_t kMaxTreeDirs = 4096;
constexpr int kMaxTreeDepth = 32;

bool SameFolded(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (kr::FoldAscii(*a) != kr::FoldAscii(*b)) return false;
  // The loop stops at the shorter text's end, so this is true only when both ended together.
  return *a == *b;
}

bool IsReadableFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

} // namespace

const char* krPath::AddDirOf(const char* path) {
  if (!path) return nullptr;
  const char* slash = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  if (!slash || (back && back > slash)) slash = back;
  if (!slash) return nullptr;
  auto* dir = new KRSTR();
  // The separator is kept, so "a/b.txt" registers "a/" and Resolve can append a name directly.
  dir->SetBytes(path, (int32_t)(slash - path + 1));
  for (KRSTR* known : dirs) {
    if (SameFolded(known->GetText(), dir->GetText())) {
      delete dir;
      return nullptr;
    }
  }
  dirs.Add(dir);
  return dir->GetText();
}

static void WalkTree(krPath& path, const std::string& directory, int depth) {
  // The directory must end in a separator, or its last component would be cut off. A directory
  // already known is still walked for its children.
  path.AddDirOf(directory.c_str());
  if (depth >= kMaxTreeDepth) return;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(directory, ec), end;
  // An unreadable directory gives no names; an error midway ends the loop but keeps the names
  // already collected.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code kindError;
    // symlink_status: a link to a directory is not walked.
    if (!fs::is_directory(entry.symlink_status(kindError)) || kindError) continue;
    names.push_back(std::move(name));
  }
  // Directory iteration has no specified order; sorting makes the search order, and so which of
  // two files with the same name wins, repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (path.dirs.count >= kMaxTreeDirs) {
      LogMessage(kLogError, "Search path list full, not registering %s%s/", directory.c_str(),
                 name.c_str());
      return;
    }
    WalkTree(path, directory + name + "/", depth + 1);
  }
}

void krPath::AddTree(const char* directory) {
  if (!directory || !*directory) return;
  std::string dir = directory;
  if (dir.back() != '/' && dir.back() != '\\') dir.push_back('/');
  WalkTree(*this, dir, 0);
}

void krPath::AddCurrentTree() {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  if (ec) return;
  AddTree((current.string() + "/").c_str());
}

const char* krPath::Resolve(const char* name) {
  // The result lives in this buffer, so each call replaces the text of the one before.
  buffer.Set(nullptr);
  if (!name || !*name) return nullptr;
  std::string wanted = name;
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  if (IsReadableFile(wanted)) {
    buffer.Set(wanted.c_str());
    return buffer.GetText();
  }
  for (KRSTR* dir : dirs) {
    std::string candidate = dir->GetText();
    std::replace(candidate.begin(), candidate.end(), '\\', '/');
    candidate += wanted;
    if (IsReadableFile(candidate)) {
      buffer.Set(candidate.c_str());
      return buffer.GetText();
    }
  }
  return nullptr;
}

const char* krPathBaseName(const char* path) {
  const char* base = path;
  // A path ending in a separator gives an empty name, and one without separators is returned
  // whole.
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}
