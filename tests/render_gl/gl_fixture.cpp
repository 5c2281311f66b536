/*
 * Gives the pixel tests their shared steps: create a headless device, bring it to a known 2D
 * state, upload a small texture, read a pixel back and compare it. The device from MakeTestDevice
 * is handed to the helpers that draw, upload or read. Colours go in as words with red in the low
 * byte and come back as red, green, blue, alpha, so the swap to and from blue-first bytes stays in
 * here.
 */
#include "tests/render_gl/gl_fixture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

std::unique_ptr<GLRDev> MakeTestDevice(uint32_t disabled, int32_t size) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return CreateHeadlessGLDevice(size, size, disabled);
}

defRGBA ReadPixel(GLRDev& device, int32_t x, int32_t y) {
  krImage image;
  // No 8-bit pixel can equal -1, so a failed read cannot pass an exact comparison.
  if (!device.ReadPixels(x, y, 1, 1, &image)) return {-1, -1, -1, -1};
  const uint8_t* p = image.pixels;
  // The image holds blue, green, red, alpha, so red is taken from byte 2.
  return {p[2], p[1], p[0], p[3]};
}

::testing::AssertionResult Near(const defRGBA& actual, const defRGBA& expected, int32_t tolerance) {
  const int32_t d[4] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b,
                        actual.a - expected.a};
  for (int32_t v : d)
    if (v > tolerance || v < -tolerance)
      return ::testing::AssertionFailure()
             << actual << " is not within " << tolerance << " of " << expected;
  return ::testing::AssertionSuccess();
}

void Begin2DTest(GLRDev& device, uint32_t clear, int32_t size) {
  device.SetOrtho2D((float)size, (float)size, 0, 1);
  device.EnableDepthTest(false);
  device.EnableBlend(false);
  device.EnableAlphaTest(false);
  device.SetCullMode(kCullNone);
  device.SetClearColor(clear);
  device.Clear(kClearColor | kClearDepth);
  device.SetColor(0xFFFFFFFF);
  device.SetTexture(0, 0);
}

int32_t MakeTexture(GLRDev& device, int32_t w, int32_t h, const uint32_t* rgbaWords,
                    uint32_t flags) {
  // The device takes blue, green, red, alpha bytes.
  std::vector<uint8_t> bgra((size_t)w * h * 4);
  for (int32_t i = 0; i < w * h; ++i) {
    const uint32_t c = rgbaWords[i];
    // Opaque red, 0xFF0000FF, becomes the bytes 00 00 FF FF.
    bgra[i * 4 + 0] = (uint8_t)(c >> 16);
    bgra[i * 4 + 1] = (uint8_t)(c >> 8);
    bgra[i * 4 + 2] = (uint8_t)c;
    bgra[i * 4 + 3] = (uint8_t)(c >> 24);
  }
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  desc.bytesPerPixel = 4;
  desc.pixels = bgra.data();
  desc.flags = flags;
  desc.filter = 1;
  return device.CreateTexture(desc);
}
