// `orbin render`: loads a graph, settles it, and draws one frame of the 3D view on the headless
// OpenGL context (icon billboards, ribbons, label boxes with names, a burst's glow), written as a
// PNG.
#include "app/command_args.h"
#include "app/commands.h"
#include "engine/core/kr_iface.h"
#include "engine/core/kr_log.h"
#include "engine/core/kr_msg.h"
#include "engine/core/kr_pack.h"
#include "engine/image/kr_image.h"
#include "engine/render/gl/kr_gldevice.h"
#include "engine/render/kr_begin2d.h"
#include "engine/render/kr_fontbase.h"
#include "engine/render/kr_frame.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_shadermgr.h"
#include "engine/ui/kr_uimgr.h"
#include "graph/orbin_framing.h"
#include "graph/orbin_mgr.h"
#include "platform/http_download.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

constexpr const char* kFontFace = "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9"; // font 0, at size 12
constexpr int32_t kFontSize = 12;

// A picture for a node that the worker could not fetch: a local file named by the URL, or the
// web cache's copy of an earlier download.
std::string LocalPicture(const char* url) {
  if (!url || !*url) return "";
  std::string path = url;
  if (path.rfind("file://", 0) == 0) path = path.substr(7);
  std::error_code failure;
  if (path.find("://") == std::string::npos && std::filesystem::is_regular_file(path, failure))
    return path;
  const std::string key = WebCacheKey(url);
  const std::filesystem::path dir = WebCacheDir();
  if (key.empty() || !std::filesystem::is_directory(dir, failure)) return "";
  for (const char* ending : {".jpg", ".png", ".bmp", ".tga"}) {
    std::filesystem::path cached = dir / (key + ending);
    if (std::filesystem::is_regular_file(cached, failure)) return cached.string();
  }
  return "";
}

} // namespace

int RunRenderCommand(int argc, char** argv) {
  std::vector<const char*> inputs;
  const char* output = nullptr;
  int width = 1000, height = 700;
  long frames = 300;
  long seed = -1;
  double wait = 15;
  const char* burstNode = nullptr;
  double burstAt = 0.3;
  const CommandSpec spec = {
      "render",
      "Loads the graph file, settles the layout for N frames (default 300), and draws\n"
      "one frame of the 3D view, W x H pixels (default 1000x700), with the nodes'\n"
      "pictures, ribbons and names, on the headless OpenGL context (no display\n"
      "needed). Pictures are downloaded as in the window (waiting at most S seconds,\n"
      "default 15), else taken from local files or the web cache.",
      {OutputOption(&output, "OUT.png", "the picture to write"),
       {"--size", nullptr, Size(&width, &height, 16, 8192), "WxH",
        "the picture's size (default 1000x700)"},
       {"--frames", nullptr, Whole(&frames, 0, 1000000), "N",
        "frames of the layout first (default 300)"},
       {"--wait", nullptr, Number(&wait, 0, 600), "S",
        "seconds to wait for the pictures (default 15)"},
       {"--burst", nullptr, Text(&burstNode), "NODE",
        "burst the named node (as an Alt-click does) before the frame is drawn"},
       {"--burst-at", nullptr, Number(&burstAt, 0, 60), "SECONDS",
        "draw that many seconds after the burst (default 0.3)"},
       SeedOption(&seed)},
      {"FILE", "graph file", 1, 1, &inputs}};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  const char* input = inputs[0];

  std::unique_ptr<GLRDev> device = CreateHeadlessGLDevice(width, height);
  if (!device) {
    std::fprintf(stderr, "orbin: no OpenGL context can be made here (see `orbin log`)\n");
    return kExitFileError;
  }
  SetCurrentDevice(device.get());
  device->AddFont(device->CreateFont(kFontSize, kFontFace, 0));
  GetIFace().MountPack(kEnginePackResource, nullptr);
  if (seed >= 0) krSeedRandom((unsigned)seed);

  int status = kExitOk;
  {
    OrbinMgr graph;
    krUIMgr ui;
    ui.Init();
    std::string error;
    if (!graph.LoadGraph(input, &error)) {
      std::fprintf(stderr, "orbin: %s\n", error.c_str());
      status = kExitFileError;
    } else {
      graph.Attach(&ui);
      graph.SetUpView((float)width, (float)height);
      graph.SignalFetch();
      krInputState.Clear();
      krInputState.mouseX = krInputState.mouseY = -10000; // no hover, no status line
      for (long frame = 0; frame < frames; ++frame) graph.Update(1.0f / 60);
      // Let the picture worker finish, then fill what it could not fetch from local copies.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
      while (graph.fetchQueue.Count() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        graph.DeliverPictures();
      }
      graph.DeliverPictures();
      for (OrbinNode* node : graph.nodes) {
        if (node->icon.texture) continue;
        std::string path = LocalPicture(node->icon.url.GetText());
        if (path.empty()) continue;
        // As a downloaded icon: within its bound, packed with the other icons.
        krImage picture;
        if (!ui.shaders || !LoadBoundedPicture(path.c_str(), OrbinFetchMode::Small, &picture))
          continue;
        const OrbinTexture icon = MakeOrbinPictureTexture(ui.shaders->textures, path.c_str(),
                                                          picture, OrbinFetchMode::Small);
        if (!icon.texture) continue;
        node->icon.texture = icon.texture;
        std::memcpy(node->icon.texRect, icon.texRect, sizeof node->icon.texRect);
        node->icon.width = icon.width;
        node->icon.height = icon.height;
      }
      graph.Refresh();
      // Frames the settled graph at once; the eye then glides onto its orbit.
      const OrbinFraming framing = FrameNodes(graph.nodes.data, graph.nodes.count, graph.camera);
      graph.camera.target = graph.camera.goalTarget = framing.target;
      graph.camera.orbit.z = framing.distance;
      graph.camera.Orbit();
      for (int settle = 0; settle < 120; ++settle) graph.Update(1.0f / 60); // the camera glides
      if (burstNode) {
        OrbinNode* node = graph.FindNode(burstNode);
        if (!node) {
          std::fprintf(stderr, "orbin: %s has no node named '%s'\n", input, burstNode);
          status = kExitUsage;
        } else {
          node->Burst();
        }
        // The frames of the window at 60 per second; the effect's quads need the camera's view.
        device->SetView(graph.camera.view);
        const long burstFrames = std::lround(burstAt * 60);
        for (long frame = 0; frame < burstFrames; ++frame) graph.Update(1.0f / 60);
      }

      defFrameSteps steps;
      steps.projection = &graph.camera.projection;
      steps.view = &graph.camera.view;
      steps.width = width;
      steps.height = height;
      steps.draw3D = [&graph] { graph.Draw3D(); };
      steps.begin2D = [&] { Begin2D(*device, width, height); };
      steps.draw2D = [&graph] { graph.Draw2D(); };
      krImage picture;
      device->SetClearColor(device->MakeColor(12, 14, 24, 255));
      const bool drawn = status == kExitOk && DrawDeviceFrame(*device, steps) &&
                         device->ReadPixels(0, 0, width, height, &picture);
      // The picture is the view as shown: opaque, whatever the blending left in the alpha bytes.
      for (int32_t i = 3; drawn && i < picture.size; i += 4) picture.pixels[i] = 255;
      if (status != kExitOk) {
        // The reason is out already.
      } else if (!drawn || !krImage::SavePNG(output, picture.width, picture.height, picture.bpp,
                                             picture.pixels)) {
        std::fprintf(stderr, "orbin: cannot draw or write %s\n", output);
        status = kExitFileError;
      } else {
        std::printf("rendered %d nodes and %d links to %s (%dx%d)\n", graph.nodes.count,
                    graph.links.count, output, width, height);
      }
      graph.Shutdown();
    }
  }
  GetIFace().UnmountPacks();
  SetCurrentDevice(nullptr);
  return status;
}
