// `orbin image`: decodes a picture file (PNG, JPEG, BMP, TGA, DDS), optionally rescales it, and
// writes it as PNG.
#include "app/command_args.h"
#include "app/commands.h"
#include "engine/image/kr_dds.h"
#include "engine/image/kr_image.h"
#include "engine/image/kr_scale.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Shared by the option parser's message and the later check of both sides together, so that both
// refusals read the same.
constexpr const char* kSizeNeeds = "WIDTHxHEIGHT within 16384x16384";

// DDS files are told by their name, as the engine tells the other kinds.
bool IsDdsName(const char* name) {
  // The length test comes first because the pointer arithmetic would step in front of a shorter
  // name. For "a.DDS" the comparison starts at offset 1 and matches in any letter case.
  const size_t length = std::strlen(name);
  return length >= 4 && strcasecmp(name + length - 4, ".dds") == 0;
}

} // namespace

int RunImageCommand(int argc, char** argv) {
  std::vector<const char*> inputs;
  const char* output = nullptr;
  // A width of 0 means that no size was asked for; the option itself accepts nothing below 1, so
  // the two cannot be confused.
  int width = 0, height = 0;
  long filter = ImgScale::kFilterBlackman;
  const CommandSpec spec = {
      "image",
      "Decodes a PNG, JPEG, BMP, TGA or DDS picture and writes it as PNG. Of a DDS file\n"
      "(uncompressed or DXT1/3/5) the first face's largest level is taken. With --size\n"
      "it is rescaled first, with filter N: 0 box, 1 triangle, 2 Gaussian, 3 Hamming\n"
      "sinc, 4 Blackman (the default), 6 Gaussian with variance.",
      {OutputOption(&output, "OUT.png", "the PNG to write"),
       {"--size", nullptr, Size(&width, &height, 1, kImageMaxSide), "WxH",
        "rescale to W x H pixels", 0, kSizeNeeds},
       {"--filter", nullptr, Whole(&filter, 0, 6), "N", "the rescaling filter (default 4)"}},
      {"FILE", "picture file", 1, 1, &inputs}};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  // The parser limits each side by itself. This looks at the two together, with 4 bytes per pixel,
  // since two permitted sides can still make too large a picture.
  if (width > 0 && !ImageSizeAllowed(width, height, 4))
    return CommandUsageError(spec, std::string("--size needs ") + kSizeNeeds);
  const char* input = inputs[0];

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "orbin: cannot read %s\n", input);
    return kExitFileError;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  krImage image;
  // The size is tested before either decoder runs, because both take it as a signed 32-bit number
  // and a larger file would not survive the cast.
  const bool decoded =
      bytes.size() <= 0x7FFFFFFF &&
      (IsDdsName(input) ? DecodeDDSFile(bytes.data(), input, (int32_t)bytes.size(), &image)
                        : image.Load(bytes.data(), input, (int32_t)bytes.size()));
  if (!decoded) {
    std::fprintf(stderr, "orbin: %s is not a picture Orbin can read (PNG, JPEG, BMP, TGA or DDS)\n",
                 input);
    return kExitFileError;
  }
  if (width > 0) {
    // The scaler changes the picture in place, so the checks and the writing below work on the
    // rescaled pixels.
    ImgScale scale((int)filter);
    if (!scale.Scale(image, width, height)) {
      std::fprintf(stderr, "orbin: cannot rescale %s to %dx%d\n", input, width, height);
      return kExitFileError;
    }
  }
  // The field counts bytes per pixel, so 2 stands for 16-bit pixels. They are turned away here,
  // before the writer sees them.
  if (image.bpp == 2) {
    std::fprintf(stderr, "orbin: %s has 16-bit pixels, which cannot be written as PNG\n", input);
    return kExitFileError;
  }
  if (image.bpp == 1) {
    // PNG is written with three or four channels: spread grey over blue, green and red.
    krImage grey = image;
    // The one-byte pixels are read from grey while image is set up anew with three bytes each.
    // Grey pixel 5, for example, fills bytes 15, 16 and 17.
    image.Create(grey.width, grey.height, 3);
    for (int32_t i = 0; i < grey.width * grey.height; ++i)
      image.pixels[i * 3] = image.pixels[i * 3 + 1] = image.pixels[i * 3 + 2] = grey.pixels[i];
  }
  if (!krImage::SavePNG(output, image.width, image.height, image.bpp, image.pixels)) {
    std::fprintf(stderr, "orbin: cannot write %s\n", output);
    return kExitFileError;
  }
  std::printf("wrote %s (%dx%d)\n", output, image.width, image.height);
  return kExitOk;
}
