// `orbin effect`: plays an effect file (".emi") for a given time and draws that moment on the
// headless OpenGL context, written as a PNG, so that effects can be looked at without the window.
#include "app/command_args.h"
#include "app/commands.h"
#include "engine/core/kr_iface.h"
#include "engine/core/kr_pack.h"
#include "engine/image/kr_image.h"
#include "engine/particles/kr_particle.h"
#include "engine/render/gl/kr_gldevice.h"
#include "engine/render/kr_frame.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The camera looks at the effect's bounds from the front (+z), far enough to show them whole.
KRMATRIX FramingView(const krParticle& effect) {
  // Bounds with min.x above max.x count as empty and leave the half size at 2 on each axis. The
  // radius is then sqrt(12) = 3.46 and the camera stands about 9.2 in front.
  KRVEC3 centre, half(2, 2, 2);
  if (effect.boundsMin.x <= effect.boundsMax.x) {
    centre = (effect.boundsMin + effect.boundsMax) * 0.5f;
    half = (effect.boundsMax - effect.boundsMin) * 0.5f;
  }
  // The floor keeps the eye apart from the centre when the bounds are a single point; a distance
  // of zero would leave the view without a direction.
  const float radius = std::max(Vec3Length(half), 0.5f);
  // The 22.5 degrees are half of the 45 given to PerspectiveMatrix below, so the two must change
  // together. A sphere of radius r touches a 45-degree cone at r / sin 22.5 = 2.61 r; the factor
  // 1.1 brings the distance to 2.66 r, just outside that.
  const float distance = radius / std::tan(22.5f * 3.14159265f / 180) * 1.1f;
  return MatrixLookAt(centre + KRVEC3(0, 0, distance), centre, KRVEC3(0, 1, 0));
}

} // namespace

int RunEffectCommand(int argc, char** argv) {
  std::vector<const char*> inputs;
  const char* output = nullptr;
  int width = 512, height = 512;
  double at = 0.3;
  bool once = false;
  long seed = -1;
  const CommandSpec spec = {
      "effect",
      "Plays the effect file from its start for the given time (default 0.3 seconds) and\n"
      "draws that moment, W x H pixels (default 512x512), on the headless OpenGL\n"
      "context (no display needed), framed from the front. The effect loops as a\n"
      "window shows it unless --once is given; its pictures are looked for beside the\n"
      "file, then in the built-in engine pack.",
      {OutputOption(&output, "OUT.png", "the picture to write"),
       {"--at", nullptr, Number(&at, 0, 600), "SECONDS", "the moment to draw (default 0.3)"},
       {"--once", nullptr, Flag(&once), nullptr, "play it once, as the burst plays"},
       SeedOption(&seed),
       {"--size", nullptr, Size(&width, &height, 16, 8192), "WxH",
        "the picture's size (default 512x512)"}},
      {"FILE.emi", "effect file", 1, 1, &inputs}};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  const char* input = inputs[0];

  std::unique_ptr<GLRDev> device = CreateHeadlessGLDevice(width, height);
  if (!device) {
    std::fprintf(stderr, "orbin: no OpenGL context can be made here (see `orbin log`)\n");
    return kExitFileError;
  }
  SetCurrentDevice(device.get());
  krIFace& iface = GetIFace();
  iface.MountPack(kEnginePackResource, nullptr);
  const bool addedDir = iface.path.AddDirOf(input) != nullptr;
  // Seeding comes before the load and the playing, so that random numbers drawn in either follow
  // from the seed. The default of -1 leaves the generator alone.
  if (seed >= 0) krSeedRandom((unsigned)seed);

  int status = kExitOk;
  {
    // From here on failures set status instead of returning, so that the clean-up at the end runs.
    // The inner block destroys the effect, then its textures, while the packs are still mounted
    // and the device is still current.
    krTexture textures;
    std::unique_ptr<krParticle> effect(LoadParticleFile(input, &textures));
    if (!effect) {
      std::fprintf(stderr, "orbin: %s is not a usable effect file (see `orbin log`)\n", input);
      status = kExitFileError;
    } else {
      effect->SetLooping(!once);
      effect->Reset();
      // The time is rounded to whole frames: 0.3 s gives 18 updates, 0.31 s gives 19, and 0 draws
      // the effect as Reset left it.
      const long frames = std::lround(at * 60);
      for (long frame = 0; frame < frames; ++frame) effect->Update(1.0f / 60);
      const KRMATRIX view = FramingView(*effect);
      const KRMATRIX projection =
          krRDevBase::PerspectiveMatrix(45, (float)width / (float)height, 0.1f, 1000);
      defFrameSteps steps;
      steps.projection = &projection;
      steps.view = &view;
      steps.width = width;
      steps.height = height;
      steps.draw3D = [&] {
        KRMATRIX axes;
        // The inverse view holds the camera's position in elements 12 to 14. The vertices are
        // built from it before Draw, with depth writes off so that overlapping particles do not
        // cut each other out.
        device->GetViewInverse(&axes);
        device->EnableDepthTest(true);
        device->EnableDepthWrite(false);
        effect->UpdateVertices(KRVEC3(axes[12], axes[13], axes[14]), axes);
        effect->Draw();
      };
      krImage picture;
      device->SetClearColor(device->MakeColor(0, 0, 0, 255));
      const bool drawn =
          DrawDeviceFrame(*device, steps) && device->ReadPixels(0, 0, width, height, &picture);
      for (int32_t i = 3; drawn && i < picture.size; i += 4) picture.pixels[i] = 255;
      if (!drawn ||
          !krImage::SavePNG(output, picture.width, picture.height, picture.bpp, picture.pixels)) {
        std::fprintf(stderr, "orbin: cannot draw or write %s\n", output);
        status = kExitFileError;
      } else {
        std::printf("drew %s at %.3f s (%d particles) to %s (%dx%d)\n", input, at,
                    effect->TotalParticles(), output, width, height);
      }
    }
  }
  // This relies on the input's directory still being the last entry. The list holds pointers, so
  // the object is deleted before its slot goes.
  if (addedDir) {
    delete iface.path.dirs[iface.path.dirs.count - 1];
    iface.path.dirs.RemoveAt(iface.path.dirs.count - 1);
  }
  iface.UnmountPacks();
  SetCurrentDevice(nullptr);
  return status;
}
