/*
 * Switches the device to 2D state and restores nothing afterwards, so 3D drawing that follows must
 * set its own projection, depth test, blending, lighting and culling. The overload without
 * arguments finds the device and screen size and forwards them.
 */
#include "engine/render/kr_begin2d.h"

#include "engine/core/kr_iface.h"
#include "engine/render/kr_rdevbase.h"

void Begin2D(krRDevBase& device, int32_t width, int32_t height) {
  // The last pixel row and column are the far edges.
  device.SetOrtho2D((float)width - 1, (float)height - 1, 0, 1);
  device.EnableDepthTest(false);
  device.SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
  device.EnableLighting(false);
  device.SetCullMode(kCullNone);
}

bool Begin2D() {
  krRDevBase* device = CurrentDevice();
  if (!device) return false;
  const krApp& app = GetIFace().app;
  Begin2D(*device, app.width, app.height);
  return true;
}
