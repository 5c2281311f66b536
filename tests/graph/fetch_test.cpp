// Picture fetching against a loopback server that the tests start: the queue's order, pushes
// during a download, holding the worker, quitting during stalled downloads, the hand-over to the
// user-interface thread and refused URLs.
#include "engine/core/kr_file.h"
#include "engine/render/kr_texture.h"
#include "graph/orbin_mgr.h"
#include "tests/engine/render/support/recording_device.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The bytes of a PNG of width x height pixels of one colour, written by the engine.
std::string PngOf(int32_t width, int32_t height, int32_t bpp = 3) {
  krImage image;
  if (!image.Create(width, height, bpp)) return {};
  std::memset(image.pixels, 0x60, (size_t)image.size);
  const std::string path = ::testing::TempDir() + "orbin_fetch_fixture.png";
  if (!krImage::SavePNG(path.c_str(), width, height, bpp, image.pixels)) return {};
  image.Free();
  std::unique_ptr<krFile> file(OpenFromDisk(path.c_str(), nullptr));
  std::remove(path.c_str());
  return file ? std::string(file->start, (size_t)file->size) : std::string();
}

const std::string kPicture = PngOf(6, 4);

// Waits, bounded, for a condition that threads bring about.
bool Until(const std::function<bool()>& done, int32_t ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Stands in for the texture cache: records each picture it is given.
struct TextureRecorder {
  struct Call {
    std::string path;
    OrbinFetchMode mode;
    std::thread::id thread;
    int32_t width, height, bpp; // the picture given
  };
  std::vector<Call> calls;
  int32_t nextId = 100;

  static OrbinTexture Make(void* user, const char* path, const krImage& picture,
                           OrbinFetchMode mode) {
    auto* self = static_cast<TextureRecorder*>(user);
    self->calls.push_back(
        {path, mode, std::this_thread::get_id(), picture.width, picture.height, picture.bpp});
    OrbinTexture t;
    t.texture = self->nextId++;
    t.width = 32;
    t.height = 16;
    t.texRect[0] = 0.25f; // a place in a packed texture
    t.texRect[2] = 0.5f;
    return t;
  }
};

class PictureFetch : public ::testing::Test {
protected:
  void SetUp() override {
    HttpDownloadOptions options;
    options.cacheDir = cache;
    options.connectTimeoutMs = 5000;
    options.totalTimeoutMs = 0;
    options.stallSeconds = 60; // only the tests' own actions end a stall
    mgr.SetFetchOptions(options);
    mgr.SetTextureHook(TextureRecorder::Make, &textures);
    ASSERT_TRUE(server.Start());
  }
  void TearDown() override {
    mgr.Shutdown();
    server.Stop();
  }

  // A node whose icon is served at /NAME.png.
  OrbinNode* Node(const std::string& name) {
    OrbinNode* n = mgr.FindOrAddNode(name.c_str());
    server.Set("/" + name + ".png", kPicture);
    n->icon.url.Set(server.Url("/" + name + ".png").c_str());
    return n;
  }
  bool QueueEmpty() { return mgr.fetchQueue.Count() == 0; }
  bool WorkerBusy() { return mgr.fetchQueue.IsBusy(); }

  TempDir cacheDir;
  const std::string cache = cacheDir.Path();
  LoopbackHttpServer server{60, 30};
  TextureRecorder textures;
  OrbinMgr mgr;
};

} // namespace

TEST_F(PictureFetch, QueueIsAStackThatTakesEachNodeOnce) {
  OrbinNode* a = Node("a");
  OrbinNode* b = Node("b");
  OrbinNode* c = Node("c");
  a->QueueIconFetch();
  a->QueueIconFetch(); // the only node of the queue again: nothing changes
  EXPECT_EQ(mgr.fetchQueue.Count(), 1);
  b->QueueIconFetch();
  c->QueueIconFetch();
  c->QueueIconFetch(); // twice in a row: one more than before, not two
  a->QueueIconFetch(); // the bottom of the stack: already waiting, so no loop is made
  EXPECT_EQ(mgr.fetchQueue.Count(), 3);
  EXPECT_EQ(mgr.fetchQueue.Head(), c);
  EXPECT_EQ(c->nextFetch, b);
  EXPECT_EQ(b->nextFetch, a);
  EXPECT_EQ(a->nextFetch, nullptr);

  mgr.StartFetchWorker();
  mgr.SignalFetch();
  ASSERT_TRUE(Until([&] { return QueueEmpty(); }));
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/c.png", "/b.png", "/a.png"}));
  EXPECT_EQ(mgr.fetchQueue.Head(), nullptr);

  // Nothing reaches a node before the frame hands it over, on this thread.
  EXPECT_EQ(a->icon.texture, 0);
  EXPECT_EQ(a->fetchFlags, 0u);
  mgr.Update(0.016f);
  ASSERT_EQ(textures.calls.size(), 3u);
  for (const auto& call : textures.calls) {
    EXPECT_EQ(call.mode, OrbinFetchMode::Small);
    EXPECT_EQ(call.thread, std::this_thread::get_id());
    // Decoded by the worker, as 4 bytes per pixel.
    EXPECT_EQ(call.width, 6);
    EXPECT_EQ(call.height, 4);
    EXPECT_EQ(call.bpp, 4);
    EXPECT_EQ(fs::path(call.path).parent_path(), fs::path(cache));
  }
  for (OrbinNode* n : {a, b, c}) {
    EXPECT_EQ(n->fetchFlags, (uint32_t)OrbinNode::IconFetched);
    EXPECT_NE(n->icon.texture, 0);
    EXPECT_EQ(n->icon.width, 32);
    EXPECT_EQ(n->icon.height, 16);
    EXPECT_EQ(n->icon.texRect[0], 0.25f); // icons are packed too: the place comes along
    EXPECT_EQ(n->icon.texRect[2], 0.5f);
    EXPECT_EQ(n->icon.texRect[3], 1.0f);
  }

  // A fetched node can be queued again and is fetched again.
  a->QueueIconFetch();
  mgr.SignalFetch();
  ASSERT_TRUE(Until([&] { return QueueEmpty() && server.RequestCount() == 4; }));
}

TEST_F(PictureFetch, LoadingAGraphFetchesTheLastLoadedNodeFirst) {
  server.Set("/1.png", kPicture);
  server.Set("/2.png", kPicture);
  server.Set("/3.png", kPicture);
  std::string text;
  for (int i = 1; i <= 3; ++i)
    text += "Node n" + std::to_string(i) + "\n{\nIcon " + server.Url("/" + std::to_string(i)) +
            ".png\n}\n";
  std::string path = cache + "/graph.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);

  server.CloseGate();
  mgr.StartFetchWorker();
  ASSERT_TRUE(mgr.LoadGraph(path.c_str()));
  ASSERT_TRUE(server.WaitForRequests(1, 10000));
  EXPECT_EQ(mgr.fetchQueue.Count(), 3); // the one being fetched still counts
  server.OpenGate();
  ASSERT_TRUE(Until([&] { return QueueEmpty(); }));
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/3.png", "/2.png", "/1.png"}));
}

TEST_F(PictureFetch, NodesPushedDuringADownloadAreFetchedAndTheCountReturnsToZero) {
  OrbinNode* a = Node("a");
  server.CloseGate();
  a->QueueIconFetch();
  mgr.StartFetchWorker();
  mgr.SignalFetch();
  ASSERT_TRUE(server.WaitForRequests(1, 10000)); // the worker is inside a's download

  OrbinNode* b = Node("b");
  OrbinNode* c = Node("c");
  b->QueueIconFetch(); // pushed while the worker downloads, without waking it
  c->QueueIconFetch();
  a->QueueIconFetch(); // a left the queue when its download began: queued anew
  EXPECT_EQ(mgr.fetchQueue.Count(), 4);
  server.OpenGate();

  ASSERT_TRUE(Until([&] { return QueueEmpty(); }));
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/a.png", "/a.png", "/c.png", "/b.png"}));
  mgr.DeliverPictures();
  for (OrbinNode* n : {a, b, c}) EXPECT_NE(n->icon.texture, 0) << n->name.GetText();
  EXPECT_EQ(textures.calls.size(), 4u);
}

TEST_F(PictureFetch, HoldingTheWorkerWaitsForItsDownloadAndKeepsItFromWalking) {
  OrbinNode* n1 = Node("n1");
  OrbinNode* n2 = Node("n2");
  OrbinNode* n3 = Node("n3");
  for (OrbinNode* n : {n1, n2, n3}) n->QueueIconFetch();
  server.CloseGate();
  mgr.StartFetchWorker();
  mgr.SignalFetch();
  ASSERT_TRUE(server.WaitForRequests(1, 10000)); // walking: n3 is downloading
  ASSERT_TRUE(WorkerBusy());

  // The hold waits for n3's download, keeping the window alive meanwhile; here the pump is also
  // what lets the download finish.
  int32_t pumps = 0;
  auto pump = [](void* user) {
    auto* self = static_cast<std::pair<int32_t*, LoopbackHttpServer*>*>(user);
    if ((*self->first)++ == 0) self->second->OpenGate();
  };
  std::pair<int32_t*, LoopbackHttpServer*> pumpState{&pumps, &server};
  mgr.HoldFetchWorker(pump, &pumpState);
  EXPECT_GT(pumps, 0);
  EXPECT_FALSE(WorkerBusy());
  EXPECT_FALSE(mgr.fetchQueue.Flags() & OrbinFetchQueue::AbortFetch);
  EXPECT_EQ(server.RequestCount(), 1);

  // The scrape adds friends and wakes the worker, which must stay put while held.
  OrbinNode* f1 = Node("f1");
  OrbinNode* f2 = Node("f2");
  f1->QueueIconFetch();
  f2->QueueIconFetch();
  mgr.SignalFetch();
  mgr.HoldFetchWorker(); // holds nest
  mgr.ReleaseFetchWorker();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(server.RequestCount(), 1);
  EXPECT_EQ(mgr.fetchQueue.Count(), 4);

  mgr.ReleaseFetchWorker();
  ASSERT_TRUE(Until([&] { return QueueEmpty(); }));
  EXPECT_EQ(server.Requests(),
            (std::vector<std::string>{"/n3.png", "/f2.png", "/f1.png", "/n2.png", "/n1.png"}));
  mgr.DeliverPictures();
  EXPECT_EQ(textures.calls.size(), 5u);
}

TEST_F(PictureFetch, HoldingAnIdleWorkerReturnsAtOnce) {
  mgr.StartFetchWorker();
  int32_t pumps = 0;
  mgr.HoldFetchWorker([](void* user) { ++*static_cast<int32_t*>(user); }, &pumps);
  EXPECT_EQ(pumps, 0);
  Node("a")->QueueIconFetch();
  mgr.ReleaseFetchWorker();
  ASSERT_TRUE(Until([&] { return QueueEmpty(); }));
  EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(PictureFetch, ShutdownEndsStalledDownloadsAndDropsTheirResults) {
  LoopbackHttpServer::Response stalled;
  stalled.body = kPicture;
  stalled.stallAfter = 20;
  server.Set("/stalled-icon.png", stalled);
  server.Set("/stalled-picture.png", stalled);
  OrbinNode* a = mgr.FindOrAddNode("a");
  a->icon.url.Set(server.Url("/stalled-icon.png").c_str());
  a->picture.url.Set(server.Url("/stalled-picture.png").c_str());
  Node("b")->QueueIconFetch();
  a->QueueIconFetch();
  mgr.StartFetchWorker();
  mgr.SignalFetch();
  mgr.RequestPicture(a);
  ASSERT_TRUE(Until([&] { return server.Stalled() == 2; }));

  // Both downloads hang until the server's 30 s are up; Shutdown must not wait for them.
  mgr.Shutdown();
  EXPECT_EQ(server.Stalled(), 2); // the server still holds them: the client side gave up
  EXPECT_EQ(mgr.nodes.count, 0);
  EXPECT_EQ(mgr.fetchQueue.Head(), nullptr);
  EXPECT_EQ(mgr.fetchQueue.Count(), 0);
  EXPECT_EQ(mgr.fetchQueue.Flags() & (OrbinFetchQueue::QuitWorker | OrbinFetchQueue::WorkerBusy),
            0);
  mgr.DeliverPictures();
  EXPECT_TRUE(textures.calls.empty());
  EXPECT_EQ(server.RequestCount(), 2); // b was never started
  mgr.Shutdown();                      // again: nothing to do

  // The manager can fetch again afterwards.
  OrbinNode* c = Node("c");
  c->QueueIconFetch();
  mgr.StartFetchWorker();
  mgr.SignalFetch();
  ASSERT_TRUE(Until([&] { return QueueEmpty(); }));
  mgr.DeliverPictures();
  EXPECT_NE(c->icon.texture, 0);
}

TEST_F(PictureFetch, OneUrlFetchedAsIconAndPictureAtOnce) {
  server.Set("/shared.png", kPicture);
  OrbinNode* a = mgr.FindOrAddNode("a");
  OrbinNode* b = mgr.FindOrAddNode("b");
  a->icon.url.Set(server.Url("/shared.png").c_str());
  b->picture.url.Set(server.Url("/shared.png").c_str());
  server.CloseGate();
  a->QueueIconFetch();
  mgr.StartFetchWorker();
  mgr.SignalFetch();
  mgr.RequestPicture(b);
  ASSERT_TRUE(server.WaitForRequests(2, 10000)); // both downloads are open at once
  server.OpenGate();
  ASSERT_TRUE(Until([&] {
    mgr.DeliverPictures();
    return a->icon.texture != 0 && b->picture.texture != 0;
  }));
  ASSERT_EQ(textures.calls.size(), 2u);
  EXPECT_EQ(textures.calls[0].path, textures.calls[1].path);
  EXPECT_EQ(b->picture.texRect[0], 0.25f); // large mode keeps the packed texture's place
  EXPECT_EQ(b->picture.texRect[2], 0.5f);
  EXPECT_EQ(b->picture.width, 32);
  EXPECT_EQ(b->fetchFlags, (uint32_t)OrbinNode::PictureRequested);
}

TEST_F(PictureFetch, AFailedPictureIsNotRequestedAgain) {
  OrbinNode* a = mgr.FindOrAddNode("a");
  a->picture.url.Set(server.Url("/missing.png").c_str());
  mgr.RequestPicture(a);
  ASSERT_TRUE(server.WaitForRequests(1, 10000));
  ASSERT_TRUE(Until([&] {
    mgr.DeliverPictures();
    mgr.RequestPicture(a); // hovering again
    return server.RequestCount() == 1 && textures.calls.empty();
  }));
  mgr.Shutdown(); // joins the picture thread if it is still finishing
  EXPECT_EQ(server.RequestCount(), 1);
  EXPECT_TRUE(textures.calls.empty());

  // A node that already has its picture starts nothing.
  OrbinNode* b = Node("b");
  b->picture.url.Set(server.Url("/b.png").c_str());
  b->picture.texture = 7;
  mgr.RequestPicture(b);
  EXPECT_EQ(b->fetchFlags, 0u);
}

TEST_F(PictureFetch, NonHttpUrlsAreRefusedWithoutARequest) {
  const char* urls[] = {"file:///etc/passwd", "ftp://127.0.0.1/x.png", "javascript:alert(1)", "",
                        "\\\\server\\share\\x.png"};
  std::vector<OrbinNode*> refused;
  for (const char* url : urls) {
    OrbinNode* n = mgr.FindOrAddNode(("n" + std::to_string(refused.size())).c_str());
    n->icon.url.Set(url);
    n->picture.url.Set(url);
    n->QueueIconFetch();
    mgr.RequestPicture(n);
    refused.push_back(n);
  }
  mgr.StartFetchWorker();
  mgr.SignalFetch();
  ASSERT_TRUE(Until([&] { return QueueEmpty(); }));
  mgr.DeliverPictures();
  for (OrbinNode* n : refused) {
    EXPECT_TRUE(n->fetchFlags & OrbinNode::IconFetched);
    EXPECT_EQ(n->icon.texture, 0);
  }

  OrbinPicture slot;
  slot.texture = 5;
  EXPECT_FALSE(mgr.FetchPicture("file:///etc/passwd", slot, OrbinFetchMode::Small));
  EXPECT_EQ(slot.texture, 5); // the slot keeps its texture
  EXPECT_STREQ(slot.url.GetText(), "file:///etc/passwd");
  mgr.Shutdown(); // the picture threads have ended
  EXPECT_EQ(server.RequestCount(), 0);
  EXPECT_TRUE(textures.calls.empty());
}

TEST_F(PictureFetch, FetchPictureOnTheCallingThreadMakesTheTextureAtOnce) {
  server.Set("/home.png", kPicture);
  OrbinNode* me = mgr.FindOrAddNode("me");
  ASSERT_TRUE(mgr.FetchPicture(server.Url("/home.png").c_str(), me->icon, OrbinFetchMode::Small));
  EXPECT_STREQ(me->icon.url.GetText(), server.Url("/home.png").c_str());
  EXPECT_EQ(me->icon.texture, 100);
  ASSERT_EQ(textures.calls.size(), 1u);
  EXPECT_EQ(textures.calls[0].thread, std::this_thread::get_id());

  // Without a texture maker the download happens but the slot is left alone.
  mgr.SetTextureHook(nullptr, nullptr);
  OrbinPicture slot;
  EXPECT_FALSE(mgr.FetchPicture(server.Url("/home.png").c_str(), slot, OrbinFetchMode::Large));
  EXPECT_EQ(slot.texture, 0);
  EXPECT_EQ(server.RequestCount(), 2);
}

TEST_F(PictureFetch, TheWorkerUsesTheUrlAsQueuedWhileTheNodeIsRewritten) {
  server.Set("/old.png", kPicture);
  server.Set("/new.png", kPicture);
  server.Set("/newer.png", kPicture);
  OrbinNode* b = Node("b");
  b->QueueIconFetch();
  OrbinNode* a = mgr.FindOrAddNode("a");
  a->icon.url.Set(server.Url("/old.png").c_str());
  a->QueueIconFetch();
  a->icon.url.Set(server.Url("/new.png").c_str());
  a->QueueIconFetch(); // still waiting: only its URL changes
  EXPECT_EQ(mgr.fetchQueue.Count(), 2);

  server.CloseGate();
  mgr.StartFetchWorker();
  mgr.SignalFetch();
  ASSERT_TRUE(server.WaitForRequests(1, 10000));
  // The texts change while a downloads and b is taken from the queue (pages rescraped): the
  // worker must read neither node, and a's older picture must not land on it.
  const std::string newer[2] = {server.Url("/newer.png"), server.Url("/newer.png?x=1")};
  server.OpenGate();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (int i = 0; !QueueEmpty() && std::chrono::steady_clock::now() < end; ++i) {
    a->icon.url.Set(newer[i % 2].c_str());
    b->icon.url.Set(newer[(i + 1) % 2].c_str());
  }
  ASSERT_TRUE(QueueEmpty());
  b->icon.url.Set(server.Url("/b.png").c_str());
  mgr.DeliverPictures();
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/new.png", "/b.png"}));
  EXPECT_EQ(a->fetchFlags, (uint32_t)OrbinNode::IconFetched);
  EXPECT_EQ(a->icon.texture, 0);
  EXPECT_NE(b->icon.texture, 0);
  EXPECT_EQ(textures.calls.size(), 1u);
}

namespace {

// The program's texture step on a device without a GPU: pictures go into a texture cache.
struct RealTextures {
  RecordingDevice device;
  krTexture cache;
  RealTextures() { cache.SetDevice(&device); }
  ~RealTextures() { cache.Clear(); }
  static OrbinTexture Make(void* user, const char* name, const krImage& picture,
                           OrbinFetchMode mode) {
    return MakeOrbinPictureTexture(static_cast<RealTextures*>(user)->cache, name, picture, mode);
  }
  // The largest side and the bytes of all the textures made.
  int32_t LargestSide() const {
    int32_t side = 0;
    for (const defRecordedTexture& t : device.textures)
      if (t.live) side = std::max({side, t.width, t.height});
    return side;
  }
  int64_t Bytes() const {
    int64_t bytes = 0;
    for (const defRecordedTexture& t : device.textures)
      if (t.live) bytes += (int64_t)t.width * t.height * t.bytesPerPixel;
    return bytes;
  }
};

} // namespace

TEST_F(PictureFetch, AHugePictureBecomesATextureOfTheSizeItIsDrawnAt) {
  // 16384 x 4096 pixels of one colour: a file of a few hundred kilobytes that decodes to 192 MiB.
  const std::string huge = PngOf(16384, 4096);
  ASSERT_FALSE(huge.empty());
  EXPECT_LT(huge.size(), 1u << 20);
  server.Set("/huge.png", huge);
  server.Set("/big.png", PngOf(2048, 2048));
  RealTextures real;
  mgr.SetTextureHook(RealTextures::Make, &real);
  OrbinNode* a = mgr.FindOrAddNode("a");
  OrbinNode* b = mgr.FindOrAddNode("b");
  a->icon.url.Set(server.Url("/huge.png").c_str());
  b->picture.url.Set(server.Url("/big.png").c_str());
  a->QueueIconFetch();
  mgr.StartFetchWorker();
  mgr.SignalFetch();
  mgr.RequestPicture(b);
  ASSERT_TRUE(Until(
      [&] {
        mgr.DeliverPictures();
        return a->icon.texture != 0 && b->picture.texture != 0;
      },
      60000));
  // The icon keeps its shape within its bound, and so does the large picture.
  EXPECT_EQ(a->icon.width, kIconMaxSide);
  EXPECT_EQ(a->icon.height, kIconMaxSide / 4);
  EXPECT_EQ(b->picture.width, kPictureMaxSide);
  EXPECT_EQ(b->picture.height, kPictureMaxSide);
  // Both are packed: nothing larger than an atlas was made, and only the two atlases.
  EXPECT_LE(real.LargestSide(), 2048);
  EXPECT_EQ(real.Bytes(),
            real.cache.AtlasBytes(kAtlasIcons) + real.cache.AtlasBytes(kAtlasPortraits));
  EXPECT_LE(real.Bytes(), 20 << 20);
  mgr.Shutdown();
}

TEST_F(PictureFetch, DownloadedPicturesStayWithinTheirAtlasBudget) {
  RealTextures real;
  // A budget of two icon atlases of 256 x 256: one framed 128-pixel icon fits in each.
  real.cache.atlasKinds[kAtlasIcons] = {2, 1, 256, 2};
  mgr.SetTextureHook(RealTextures::Make, &real);
  const std::string picture = PngOf(300, 300);
  std::vector<OrbinNode*> nodes;
  for (int32_t i = 0; i < 6; ++i) {
    OrbinNode* n = mgr.FindOrAddNode(("n" + std::to_string(i)).c_str());
    server.Set("/p" + std::to_string(i) + ".png", picture);
    n->icon.url.Set(server.Url("/p" + std::to_string(i) + ".png").c_str());
    n->QueueIconFetch();
    nodes.push_back(n);
  }
  mgr.StartFetchWorker();
  mgr.SignalFetch();
  ASSERT_TRUE(Until([&] { return QueueEmpty(); }));
  ASSERT_TRUE(Until([&] {
    mgr.DeliverPictures();
    return std::all_of(nodes.begin(), nodes.end(),
                       [](OrbinNode* n) { return n->fetchFlags & OrbinNode::IconFetched; });
  }));
  int32_t shown = 0;
  for (OrbinNode* n : nodes) shown += n->icon.texture != 0;
  EXPECT_EQ(shown, 2) << "the others are drawn without their icon";
  EXPECT_EQ(real.Bytes(), 2 * 256 * 256 * 4);
  mgr.Shutdown();
}
