/*
 * Compresses rows of packed 8-bit samples to a JPEG in memory with libjpeg and returns the bytes;
 * the second function reorders blue, green, red pixels and hands them to the first.
 */
#include "tools/jpeg/jpeg_encode.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

std::vector<uint8_t> EncodeJpeg(int width, int height, int components,
                                const std::vector<uint8_t>& samples, int quality,
                                bool progressive) {
  if (width <= 0 || height <= 0 || (components != 1 && components != 3 && components != 4) ||
      samples.size() < (size_t)width * height * components)
    return {};
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The standard handler ends the process on a fatal libjpeg error, so such an error never comes
  // back as an empty result.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = (JDIMENSION)width;
  info.image_height = (JDIMENSION)height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Reads in_color_space, so that must be set before; it also resets quality and scan settings, so
  // those calls must follow.
  jpeg_set_defaults(&info);
  if (components == 4) jpeg_set_colorspace(&info, JCS_CMYK);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(samples.data() + (size_t)info.next_scanline * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  // jpeg_mem_dest allocates the buffer with malloc and leaves it to the caller, even after the
  // compressor is destroyed.
  std::free(buffer);
  return out;
}

std::vector<uint8_t> EncodeJpegBgr(int width, int height, const uint8_t* pixels, int quality) {
  if (width <= 0 || height <= 0 || !pixels) return {};
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i + 0] = pixels[i + 2];
    rgb[i + 1] = pixels[i + 1];
    rgb[i + 2] = pixels[i + 0];
  }
  return EncodeJpeg(width, height, 3, rgb, quality);
}
