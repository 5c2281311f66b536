/*
 * Hands back an OpenGL device whatever the kind; kind 0 only adds a log line, and `settings` and
 * `disabled` go to the GLRDev constructor as given.
 */
#include "engine/render/gl/kr_rdfactory.h"

#include "engine/core/kr_log.h"
#include "engine/render/gl/kr_gldevice.h"

std::unique_ptr<krRDevBase> CreateRenderDevice(int32_t kind, krRDevice* settings,
                                               uint32_t disabled) {
  if (kind == kDeviceKindDirect3D9)
    LogMessage(kLogSuccess, "Device kind 0 (Direct3D 9) is not available here: using OpenGL");
  return std::make_unique<GLRDev>(settings, disabled);
}
