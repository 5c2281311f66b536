// The pictures of the interface screen and the graph view, drawn by code at build time so that
// the engine pack needs no binary art in the repository:
//   ui01.png      the slide-in panel: a translucent rounded plate, tinted by the panel's colours
//   ui01_b.png    the panel's border: a soft rounded outline with an inner glow
//   ui02a.png     the selection marker: a crisp broken ring with ticks (it turns, so it must
//                 not look the same at every angle)
//   ui04.png      the link ribbon and label box texture: bright along the middle, soft edges
//   ui02.png      a round soft glow with alpha
//   ui03.png      a small sparkle: a round core with four thin rays
//   smallglow.jpg a round glow on black (no alpha: for additive blending)
// Every picture is white (or grey) so that the colour it is drawn with tints it.
#pragma once

#include "engine/image/kr_image.h"

#include <cstdint>
#include <string>

struct defPictureInfo {
  const char* name;
  int32_t width, height;
};

extern const defPictureInfo kPictures[];
extern const int32_t kPictureCount;

// Draws the named picture: 4 bytes per pixel (blue, green, red, alpha) for PNGs, 3 (blue, green,
// red) for the JPEG. False for a name that is not one of kPictures.
bool DrawPicture(const char* name, krImage* out);

// Writes a JPEG of 3-byte blue, green, red pixels (rows top-down), replacing `path` only once the
// whole file is written. False (with a reason) on failure.
bool SaveJPEG(const char* path, const krImage& image, int32_t quality, std::string* error);

// Draws every picture and writes it into `folder` (which must exist). False (with a reason) when
// one cannot be written.
bool WritePictures(const std::string& folder, std::string* error);
