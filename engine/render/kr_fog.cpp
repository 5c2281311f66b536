/*
 * Passes enabled fog to the current device and copies back the colour floats, which must follow
 * SetFog because that call makes them; disabled fog leaves the floats here unchanged.
 */
#include "engine/render/kr_fog.h"

#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"

#include <cstring>

void krFog::Apply() {
  krRDevBase* device = CurrentDevice();
  if (!device) return;
  if (!enabled) {
    device->EnableFog(false);
    return;
  }
  device->SetFog(*this);
  std::memcpy(colorFloats, device->GetFog().colorFloats, sizeof colorFloats);
}
