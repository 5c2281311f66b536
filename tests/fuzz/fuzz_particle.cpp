// Effect-file reader: any bytes load as an effect or as none without a crash; what loads writes
// back as a file that reads and writes again to the same bytes, and plays (looping and once),
// copies, draws and deletes cleanly.
#include "engine/particles/kr_particle.h"
#include "engine/render/kr_rdevice.h"
#include "tests/engine/render/support/recording_device.h"
#include "tools/effectwriter/effect_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static RecordingDevice* device = [] {
    auto* d = new RecordingDevice;
    d->recording = false;
    return d;
  }();
  SetCurrentDevice(device);
  std::srand(1);
  std::unique_ptr<krParticle> effect(LoadParticleBytes(data, (int32_t)size, "fuzz.emi", nullptr));
  if (effect) {
    const std::string once = EffectFileBytes(*effect);
    std::unique_ptr<krParticle> again(
        LoadParticleBytes(once.data(), (int32_t)once.size(), "again.emi", nullptr));
    if (!again || EffectFileBytes(*again) != once) {
      std::fprintf(stderr, "an effect written back does not read back the same\n");
      std::abort();
    }
    for (bool looping : {true, false}) {
      effect->SetLooping(looping);
      effect->Reset();
      for (int frame = 0; frame < 4; ++frame) effect->Update(0.05f);
      effect->Draw();
      KRMATRIX axes;
      effect->Render(KRVEC3(0, 0, 10), axes);
    }
    std::unique_ptr<krParticle> copy(effect->Clone());
    copy->Update(0.05f);
  }
  SetCurrentDevice(nullptr);
  return 0;
}
