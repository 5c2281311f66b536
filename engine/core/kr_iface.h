// krIFace: the engine's global context. It owns the search paths, the mounted packs and the two
// locks that make the file opener safe to call from worker threads. One instance, GetIFace(),
// built on first use (before any window) and destroyed at exit.
#pragma once

#include "engine/core/kr_app.h"
#include "engine/core/kr_file.h"
#include "engine/core/kr_list.h"
#include "engine/core/kr_pack.h"
#include "engine/core/kr_path.h"

#include <mutex>

class krIFace {
public:
  std::recursive_mutex pathLock; // guards path.Resolve and its shared buffer
  std::recursive_mutex packLock; // guards each pack's OpenEntry

  krApp app; // the engine's application record: its width and height are the screen size

  krPath path;
  kr::List<krPack*> packs; // in mounting order, owned

  krIFace();
  krIFace(const krIFace&) = delete;
  krIFace& operator=(const krIFace&) = delete;
  virtual ~krIFace();

  // Mounts program resource (RCDATA, id) and switches the file opener to packs first.
  // `fallback` is what OpenFromDisk calls when the disk has no such file (usually none).
  bool MountPack(int32_t resourceId, krFileOpener fallback);
  // The same for a pack file on disk; its path is the pack's name for OpenFromPacks.
  bool MountPackFile(const char* packPath, krFileOpener fallback);
  // Deletes every pack; the opener goes back to the disk only.
  void UnmountPacks();

private:
  bool AddPack(krPack* pack, bool mounted, krFileOpener fallback);
};

krIFace& GetIFace();

// Seeds the process-wide random numbers (std::rand, which particles and shaders draw from) again,
// after the clock's seed the interface gives them: for pictures that must come out the same.
void krSeedRandom(unsigned seed);
