// JPEG files made by our own code, through libjpeg's compressor: the picture generator's glow at
// build time, and the pictures the tests and benches decode.
//   Bytes grey = EncodeJpeg(8, 8, 1, samples, 75);
//   Bytes photo = EncodeJpegBgr(image.width, image.height, image.pixels, 85);
#pragma once

#include <cstdint>
#include <vector>

// `components` 1 (grey), 3 (red, green, blue) or 4 (CMYK, written with an Adobe marker); the
// samples row by row, top-down, without padding. Empty for a size or layout it cannot encode.
std::vector<uint8_t> EncodeJpeg(int width, int height, int components,
                                const std::vector<uint8_t>& samples, int quality = 95,
                                bool progressive = false);

// Pixels of blue, green, red (the engine's krImage with 3 bytes per pixel), rows top-down.
std::vector<uint8_t> EncodeJpegBgr(int width, int height, const uint8_t* pixels, int quality);
