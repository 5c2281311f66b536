// krPath: the engine's search directories. A file name that does not open as given is tried
// below each registered directory, in registration order.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_str.h"

// The last component of a path: the text behind its last '/' or '\\' (all of it without one).
const char* krPathBaseName(const char* path);

class krPath {
public:
  kr::List<KRSTR*> dirs; // directory prefixes ending in a separator, owned
  KRSTR buffer;          // the last resolved path

  krPath() = default;
  krPath(const krPath&) = delete;
  krPath& operator=(const krPath&) = delete;
  virtual ~krPath() { Clear(); }

  // Registers the directory part of `path` (up to and including its last '/' or '\\').
  // Returns the stored text, or none when there is no separator or the directory is already
  // registered (compared without regard to ASCII letter case).
  const char* AddDirOf(const char* path);
  // Registers the directory and every directory below it, depth first, each before its
  // subdirectories, siblings in name order. Symbolic links and hidden (dot) entries are skipped.
  void AddTree(const char* directory);
  // AddTree of the process's current directory.
  void AddCurrentTree();
  // The name as given when it is a readable file, else the first registered directory holding
  // it. The result is in `buffer`; none (and `buffer` empty) when nothing matches.
  // Backslashes in the name are read as '/'.
  const char* Resolve(const char* name);
  void Clear() { dirs.DeleteAll(); }
};
