/*
 * Takes a picture from its URL to a texture in three steps: Download puts it in a cache file,
 * Decode reads and shrinks it, and ApplyPicture runs the texture hook and fills the slot.
 * WorkerMain and PictureMain do the first two on background threads and leave a Result in a shared
 * list. DeliverPictures empties that list under the lock and does the last step on its caller's
 * thread, while FetchPicture does all three in one blocking call. Results hold bare node pointers,
 * so a node must stay alive until its result is delivered or StopFetching has returned.
 */
#include "graph/orbin_fetch.h"

#include "engine/core/kr_log.h"
#include "engine/image/kr_image.h"
#include "engine/image/kr_scale.h"
#include "engine/render/kr_texture.h"
#include "engine/render/kr_texturedesc.h"
#include "graph/orbin_mgr.h"

#include <cstring>
#include <iterator>

namespace {

// Makes a slot show a downloaded picture: the texture step, then the slot's fields.
bool ApplyPicture(OrbinTextureHook hook, void* user, OrbinPicture& slot, const std::string& path,
                  const krImage& picture, OrbinFetchMode mode) {
  // An empty path is a failed download and null pixels a failed decode; both leave the slot as it
  // was.
  if (!hook || path.empty() || !picture.pixels) return false;
  OrbinTexture made = hook(user, path.c_str(), picture, mode);
  if (made.texture == 0) return false;
  slot.width = made.width;
  slot.height = made.height;
  std::memcpy(slot.texRect, made.texRect, sizeof slot.texRect);
  slot.texture = made.texture;
  return true;
}

} // namespace

bool LoadBoundedPicture(const char* path, OrbinFetchMode mode, krImage* out) {
  if (!path || !*path || !out || !out->LoadFile(path)) return false;
  // Smaller first: a huge picture is never held twice.
  const int32_t side = mode == OrbinFetchMode::Small ? kIconMaxSide : kPictureMaxSide;
  return ShrinkToFit(*out, side, side) && out->ConvertToBGRA(*out);
}

OrbinTexture MakeOrbinPictureTexture(krTexture& cache, const char* name, const krImage& picture,
                                     OrbinFetchMode mode) {
  OrbinTexture made;
  if (!name || !*name || picture.bpp != 4) return made;
  // Icons and large pictures are packed apart even when they come from the same file.
  const bool icon = mode == OrbinFetchMode::Small;
  // With the mode in the key, one file used in both modes gets two entries, so a lookup for an
  // icon never returns the part packed for the large picture.
  const std::string key = std::string(icon ? "icon:" : "picture:") + name;
  defImagePack entry;
  made.texture =
      cache.AddSubImage(key.c_str(), picture, &entry, kTex2D, icon ? kAtlasIcons : kAtlasPortraits);
  // ApplyPicture tests for 0 alone, so a negative id is turned into the default result here.
  if (made.texture <= 0) return OrbinTexture();
  made.texRect[0] = entry.uvLeft;
  made.texRect[1] = entry.uvTop;
  made.texRect[2] = entry.uvRight;
  made.texRect[3] = entry.uvBottom;
  made.width = picture.width;
  made.height = picture.height;
  return made;
}

krImage OrbinFetcher::Decode(const std::string& path, OrbinFetchMode mode) {
  krImage picture;
  if (path.empty()) return picture;
  std::lock_guard<std::mutex> guard(decodeLock);
  // LoadBoundedPicture can fail after the file is loaded, so what it left is freed and cannot pass
  // for a picture.
  if (!LoadBoundedPicture(path.c_str(), mode, &picture)) picture.Free();
  return picture;
}

std::string OrbinFetcher::Download(const std::string& url) {
  if (url.empty()) return {}; // a node without that picture
  HttpDownloadOptions use;
  {
    std::lock_guard<std::mutex> guard(lock);
    // Copied so that the lock is free during the download; SetFetchOptions then affects only
    // downloads that start later.
    use = options;
  }
  // StopFetching relies on this pointer to cut a running download short. It is set after the copy,
  // which would overwrite it.
  use.abort = &quitting;
  HttpDownloadResult result = HttpDownloadToCache(url.c_str(), use);
  if (result.ok()) return result.path;
  if (result.status != HttpDownloadStatus::Aborted)
    LogMessage(kLogError, "Picture download failed: %s: %s", url.c_str(), result.error.c_str());
  return {};
}

void OrbinFetcher::WorkerMain() {
  while (queue.WaitForWalk()) {
    std::string url;
    while (OrbinNode* node = queue.TakeNext(&url)) {
      std::string path = Download(url);
      krImage picture = Decode(path, OrbinFetchMode::Small);
      {
        std::lock_guard<std::mutex> guard(lock);
        if (!quitting)
          results.push_back(
              {node, OrbinFetchMode::Small, std::move(url), std::move(path), std::move(picture)});
      }
      // Counted down once its result is there: whoever sees the queue empty finds every result.
      queue.FetchDone();
    }
    // Reached also when a hold or a quit stopped the walk early; a waiting Hold goes on only once
    // this clears the busy bit.
    queue.EndWalk();
  }
}

void OrbinFetcher::PictureMain(PictureThread* self, OrbinNode* node, std::string url) {
  std::string path = Download(url);
  krImage picture = Decode(path, OrbinFetchMode::Large);
  // The result and done are written under one lock, so a DeliverPictures that sees the thread
  // finished takes its result in the same call.
  std::lock_guard<std::mutex> guard(lock);
  if (!quitting)
    results.push_back(
        {node, OrbinFetchMode::Large, std::move(url), std::move(path), std::move(picture)});
  self->done = true;
}

void OrbinNode::QueueIconFetch() {
  mgr->QueueIconFetch(this);
}

void OrbinMgr::StartFetchWorker() {
  std::lock_guard<std::mutex> guard(fetcher.lock);
  if (fetcher.worker.joinable()) return;
  fetcher.worker = std::thread([this] { fetcher.WorkerMain(); });
}

void OrbinMgr::SignalFetch() {
  fetchQueue.Wake();
}

void OrbinMgr::QueueIconFetch(OrbinNode* node) {
  fetchQueue.Push(node);
}

void OrbinMgr::HoldFetchWorker(void (*pump)(void* user), void* user) {
  fetchQueue.Hold(pump, user);
}

void OrbinMgr::ReleaseFetchWorker() {
  fetchQueue.Release();
}

void OrbinMgr::RequestPicture(OrbinNode* node) {
  if (!node || node->picture.texture != 0) return;
  if (node->fetchFlags & OrbinNode::PictureRequested) return;
  // Set once: a failed picture is not fetched again.
  node->fetchFlags |= OrbinNode::PictureRequested;
  if (node->picture.url.IsEmpty()) return;
  std::string url = node->picture.url.GetText();
  std::lock_guard<std::mutex> guard(fetcher.lock);
  if (fetcher.quitting) return;
  // A list keeps its elements in place while others are added, spliced or swapped out, so the
  // reference given to the thread stays valid until it is joined.
  OrbinFetcher::PictureThread& slot = fetcher.pictures.emplace_back();
  // The thread reports under the lock held here, so it cannot finish before it is stored.
  slot.thread = std::thread(
      [this, &slot, node, url = std::move(url)] { fetcher.PictureMain(&slot, node, url); });
}

bool OrbinMgr::FetchPicture(const char* url, OrbinPicture& slot, OrbinFetchMode mode) {
  if (url && std::strcmp(slot.url.GetText(), url) != 0) slot.url.Set(url);
  std::string path = fetcher.Download(slot.url.GetText());
  const krImage picture = fetcher.Decode(path, mode);
  OrbinTextureHook hook;
  void* user;
  {
    std::lock_guard<std::mutex> guard(fetcher.lock);
    hook = fetcher.textureHook;
    user = fetcher.textureUser;
  }
  return ApplyPicture(hook, user, slot, path, picture, mode);
}

void OrbinMgr::DeliverPictures() {
  std::vector<OrbinFetcher::Result> ready;
  std::list<OrbinFetcher::PictureThread> finished;
  OrbinTextureHook hook;
  void* user;
  {
    std::lock_guard<std::mutex> guard(fetcher.lock);
    ready.swap(fetcher.results);
    for (auto it = fetcher.pictures.begin(); it != fetcher.pictures.end();) {
      // Taken before the splice, after which the iterator belongs to the other list.
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), fetcher.pictures, it);
      it = next;
    }
    hook = fetcher.textureHook;
    user = fetcher.textureUser;
  }
  // Finished picture threads have made their last step; joining them only collects them.
  for (auto& t : finished) t.thread.join();
  for (OrbinFetcher::Result& r : ready) {
    bool large = r.mode == OrbinFetchMode::Large;
    OrbinPicture& slot = large ? r.node->picture : r.node->icon;
    // Set for failed and outdated results too: it tells that a fetch ended, not that the icon has
    // a texture.
    if (!large) r.node->fetchFlags |= OrbinNode::IconFetched;
    // A slot given another URL since is waiting for that picture instead.
    if (r.url != slot.url.GetText()) continue;
    ApplyPicture(hook, user, slot, r.path, r.picture, r.mode);
  }
}

void OrbinMgr::SetTextureHook(OrbinTextureHook hook, void* user) {
  std::lock_guard<std::mutex> guard(fetcher.lock);
  fetcher.textureHook = hook;
  fetcher.textureUser = user;
}

void OrbinMgr::SetFetchOptions(const HttpDownloadOptions& options) {
  std::lock_guard<std::mutex> guard(fetcher.lock);
  fetcher.options = options;
}

void OrbinMgr::StopFetching() {
  // The worker takes no further node once told to end; then its running download is aborted.
  fetchQueue.RequestQuit();
  {
    std::lock_guard<std::mutex> guard(fetcher.lock);
    fetcher.quitting = true;
  }
  // Joined without the lock, since the worker needs it to finish its node; holding it here would
  // deadlock.
  if (fetcher.worker.joinable()) fetcher.worker.join();
  std::list<OrbinFetcher::PictureThread> threads;
  {
    std::lock_guard<std::mutex> guard(fetcher.lock);
    threads.swap(fetcher.pictures);
  }
  for (auto& t : threads) t.thread.join();

  fetchQueue.Reset();
  std::lock_guard<std::mutex> guard(fetcher.lock);
  fetcher.results.clear();
  // Lowered only after the joins: any earlier, a download still running could miss the abort, and
  // the join would wait for all of it.
  fetcher.quitting = false;
}
