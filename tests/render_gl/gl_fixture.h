// A headless OpenGL device for pixel tests. There is no X display in these tests (DISPLAY is
// removed first, to prove it); a machine that cannot make a context fails them loudly.
#pragma once

#include "engine/image/kr_image.h"
#include "engine/render/gl/kr_gldevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>

struct defRGBA {
  int32_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const defRGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
inline std::ostream& operator<<(std::ostream& os, const defRGBA& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

constexpr int32_t kGLTestSize = 64;

// A device of kGLTestSize x kGLTestSize with features turned off as asked.
std::unique_ptr<GLRDev> MakeTestDevice(uint32_t disabled = 0, int32_t size = kGLTestSize);

// One pixel of the current draw buffer, origin top-left.
defRGBA ReadPixel(GLRDev& device, int32_t x, int32_t y);
// Every channel within `tolerance` of the expected value.
::testing::AssertionResult Near(const defRGBA& actual, const defRGBA& expected,
                                int32_t tolerance = 1);

// 2D drawing in pixel units over the whole test target (x right, y down), no depth test, no
// blending, no alpha test, cleared to `clear` (a native colour word).
void Begin2DTest(GLRDev& device, uint32_t clear = 0xFF000000, int32_t size = kGLTestSize);

// A texture of w x h 4-byte pixels given as native colour words (red in the low byte) row by row
// from the top; created with the given flags and point sampling.
int32_t MakeTexture(GLRDev& device, int32_t w, int32_t h, const uint32_t* rgbaWords,
                    uint32_t flags = kTex2D);

class GLDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    device = MakeTestDevice();
    ASSERT_NE(device, nullptr) << "no headless OpenGL context could be made on this machine";
  }
  std::unique_ptr<GLRDev> device;
};
