/*
 * Builds the global context and routes file requests through krOpenFile. Mounting a pack points it
 * at OpenFromPacks, which asks the packs in order and then falls through to OpenFromDisk; that
 * tries the resolved path, then krFallbackOpener. Unmounting points it back at the disk.
 */
#include "engine/core/kr_iface.h"

#include "engine/core/kr_log.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

krIFace& GetIFace() {
  // Built on first use so that code running before main may open files and log.
  static krIFace iface;
  return iface;
}

void krSeedRandom(unsigned seed) {
  GetIFace(); // its clock seed comes first, not after this one
  std::srand(seed);
}

krIFace::krIFace() {
  std::srand((unsigned)std::time(nullptr));
  krOpenFile = OpenFromDisk;
}

krIFace::~krIFace() {
  UnmountPacks();
  path.Clear();
}

bool krIFace::AddPack(krPack* pack, bool mounted, krFileOpener fallback) {
  // Set even when the mount failed, so a caller's fallback still serves disk misses.
  krFallbackOpener = fallback;
  if (!mounted) {
    // AddPack owns the pack from the call on, so a failed mount frees it here and leaves
    // krOpenFile unchanged.
    delete pack;
    return false;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(packLock);
    packs.Add(pack);
  }
  krOpenFile = OpenFromPacks;
  return true;
}

bool krIFace::MountPack(int32_t resourceId, krFileOpener fallback) {
  auto* pack = new krPack();
  return AddPack(pack, pack->MountResource(resourceId), fallback);
}

bool krIFace::MountPackFile(const char* packPath, krFileOpener fallback) {
  auto* pack = new krPack();
  return AddPack(pack, pack->MountFile(packPath), fallback);
}

void krIFace::UnmountPacks() {
  std::lock_guard<std::recursive_mutex> hold(packLock);
  packs.DeleteAll();
  krOpenFile = OpenFromDisk;
}

std::unique_ptr<krFile> OpenFromPacks(const char* name, const char* pack) {
  if (!name || !*name) return OpenFromDisk(name, pack);
  krIFace& iface = GetIFace();
  auto file = std::make_unique<krFile>();
  {
    std::lock_guard<std::recursive_mutex> hold(iface.packLock);
    for (krPack* p : iface.packs) {
      // A named pack must match exactly; a pack without a name never matches one.
      if (pack && (p->name.IsEmpty() || std::strcmp(p->name.GetText(), pack) != 0)) continue;
      // The first match wins: if two packs hold the name and pack is null, the one mounted earlier
      // supplies it.
      if (p->OpenEntry(name, file.get())) return file;
    }
  }
  return OpenFromDisk(name, pack);
}

std::unique_ptr<krFile> OpenFromDisk(const char* name, const char* pack) {
  krIFace& iface = GetIFace();
  auto file = std::make_unique<krFile>();
  {
    std::lock_guard<std::recursive_mutex> hold(iface.pathLock);
    const char* resolved = iface.path.Resolve(name);
    // Copied under the lock because the resolved text sits in a buffer shared by all callers; the
    // slow disk read can then run unlocked.
    file->path.Set(resolved);
  }
  if (!file->path.IsEmpty() && file->Open(file->path.GetText())) return file;
  file.reset();
  if (krFallbackOpener) return krFallbackOpener(name, pack);
  LogMessage(kLogError, "File not Found:%s", name ? name : "");
  return nullptr;
}
