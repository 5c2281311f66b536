// Picture fetching: the icon worker, the large-picture threads, and the hand-over of finished
// downloads to the user-interface thread.
//
// Icons are fetched by one background worker that walks a stack of queued nodes (the node queued
// last first). A node's large picture is fetched by a short-lived thread of its own when it is
// first asked for. Neither thread touches a node's texts or pictures: a node's icon URL is copied
// when it is queued, and a finished download is handed to the user-interface thread, which turns
// it into a texture (through the texture hook) and stores it in the node when the frame calls
// OrbinMgr::DeliverPictures. The fetching thread also decodes the picture and scales it down to
// its mode's bound, one picture at a time, so that neither a huge picture's texture nor many
// decodes at once can take the memory; the texture cache's atlases of downloaded pictures are
// limited in number (engine/render/kr_texture.h), which bounds what all of them take together.
//
// The icon queue and the state the worker shares with the user-interface thread (holds during a
// scrape among them) are an object of their own, OrbinFetchQueue (graph/orbin_fetch_queue.h). The
// fetcher's lock guards the finished downloads, the picture threads, the download options and the
// texture hook; no code holds it together with the queue's lock.
#pragma once

#include "engine/image/kr_image.h"
#include "platform/http_download.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class OrbinFetchQueue;
class OrbinNode;
class krTexture;

// Small mode: a node's icon, packed with the other icons into textures that filter linearly
// (icons are drawn at every scale). Large mode: a node's picture for the info panel, packed into
// textures of pictures drawn as they are.
enum class OrbinFetchMode : int32_t { Small, Large };

// The largest side of a picture as it becomes a texture. An icon is drawn 0.02 world units a
// pixel (2.56 units across at most); the info panel shows a large picture pixel for pixel.
constexpr int32_t kIconMaxSide = 128;
constexpr int32_t kPictureMaxSide = 320;

// Decodes a picture file (through the engine's file opener) into 4 bytes per pixel and scales it
// down, keeping its shape, to fit the mode's bound. False when it is not a picture the engine
// reads. Safe on any thread.
bool LoadBoundedPicture(const char* path, OrbinFetchMode mode, krImage* out);

// What the texture step made of a downloaded picture.
struct OrbinTexture {
  int32_t texture = 0;             // texture id; 0 when no texture resulted
  float texRect[4] = {0, 0, 1, 1}; // the picture's part of its texture
  int32_t width = 0, height = 0;   // the picture's size in pixels
};

// The texture step of the program: packs a picture (4 bytes per pixel) into the texture cache's
// atlases of its mode under the file's name, or finds it there when that name was packed before.
OrbinTexture MakeOrbinPictureTexture(krTexture& cache, const char* name, const krImage& picture,
                                     OrbinFetchMode mode);

// Turns a downloaded picture (decoded, within its mode's bound, 4 bytes per pixel) into a texture
// of the render device; `name` is the cached file's path. Called only on the user-interface
// thread. A result with texture 0 leaves the slot as it was.
using OrbinTextureHook = OrbinTexture (*)(void* user, const char* name, const krImage& picture,
                                          OrbinFetchMode mode);

// The fetch machinery of one manager. OrbinMgr's fetch operations use it; nothing else should.
class OrbinFetcher {
public:
  // A finished download waiting for the user-interface thread.
  struct Result {
    OrbinNode* node = nullptr;
    OrbinFetchMode mode = OrbinFetchMode::Small;
    std::string url;  // the slot's URL when the fetch started
    std::string path; // the cached file; empty when the download failed
    krImage picture;  // its picture within the mode's bound; empty when it could not be read
  };
  struct PictureThread {
    std::thread thread;
    bool done = false; // set under the lock as the thread's last step
  };

  explicit OrbinFetcher(OrbinFetchQueue& queue_) : queue(queue_) {}
  OrbinFetcher(const OrbinFetcher&) = delete;
  OrbinFetcher& operator=(const OrbinFetcher&) = delete;

  // Downloads a URL into the web cache with the current options; the cached file's path, or
  // empty on any failure. Raising `quitting` ends it early.
  std::string Download(const std::string& url);
  // LoadBoundedPicture under decodeLock: one picture is decoded at a time, since a decoded
  // picture may take up to kImageMaxBytes before it is scaled down.
  krImage Decode(const std::string& path, OrbinFetchMode mode);
  void WorkerMain();
  void PictureMain(PictureThread* self, OrbinNode* node, std::string url);

  OrbinFetchQueue& queue; // what the worker walks
  std::mutex lock;
  std::mutex decodeLock;
  std::thread worker;
  std::list<PictureThread> pictures; // running and finished large-picture threads
  std::vector<Result> results;
  std::atomic<bool> quitting{false}; // ends running downloads: the manager shuts down
  HttpDownloadOptions options;
  OrbinTextureHook textureHook = nullptr;
  void* textureUser = nullptr;
};
