/*
 * Runs one frame as a fixed sequence around optional callbacks. Matrices and animation come before
 * BeginScene, so they are applied even when the frame is then skipped.
 */
#include "engine/render/kr_frame.h"

#include "engine/render/kr_rdevbase.h"

bool DrawDeviceFrame(krRDevBase& device, const defFrameSteps& steps) {
  if (steps.projection) device.SetProjection(*steps.projection);
  if (steps.view) device.SetView(*steps.view);
  if (steps.animate) steps.animate(steps.dt);

  if (!device.BeginScene()) {
    device.Resize(steps.width, steps.height);
    return false;
  }
  device.Clear(kClearColor | kClearDepth);
  device.EnableDepthTest(true);
  device.EnableDepthWrite(true);
  device.SetTextureFilter(kFilterLinear, 0);
  device.SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
  // draw3D starts with the depth test on but depth writes off; a callback that needs writes must
  // enable them itself.
  device.EnableDepthWrite(false);

  if (steps.draw3D) steps.draw3D();

  device.DrawStack(0);
  device.ClearDrawStack(0);
  device.EnableFog(false);

  if (steps.begin2D) {
    steps.begin2D();
  } else {
    device.SetOrtho2D((float)steps.width - 1, (float)steps.height - 1, 0, 1);
    device.EnableDepthTest(false);
    device.SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    device.EnableLighting(false);
    device.SetCullMode(kCullNone);
  }
  // These two calls follow both branches, so they override whatever filter and depth test begin2D
  // chose.
  device.SetTextureFilter(kFilterPoint, 0);
  device.EnableDepthTest(false);

  if (steps.draw2D) steps.draw2D();

  if (steps.statusText) {
    device.SetColor(0xFFFFFFFF); // white in either byte order
    device.DrawText(0, 0, 0, steps.statusText);
  }
  device.EndScene();
  device.Present();
  return true;
}
