// Fuzz target: krImage::Load on bytes handed in as a ".jpg" file.
#include "engine/image/kr_image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 20)) return 0;
  krImage image;
  if (image.Load(data, "fuzz.jpg", (int32_t)size)) {
    // Touch every byte, so a size that disagrees with the block shows up.
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < image.size; ++i) sum = (uint8_t)(sum + image.pixels[i]);
  }
  return 0;
}
