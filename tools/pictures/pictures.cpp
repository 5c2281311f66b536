// Each picture is a function from a point to a grey level and an opacity, sampled 8 x 8 times per
// pixel so that edges are smooth but still sharp.
#include "tools/pictures/pictures.h"

#include "platform/file_write.h"
#include "tools/jpeg/jpeg_encode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

const defPictureInfo kPictures[] = {
    {"ui01.png", 128, 128},    {"ui01_b.png", 128, 128}, {"ui02a.png", 128, 128},
    {"ui04.png", 64, 64},      {"ui02.png", 64, 64},     {"ui03.png", 64, 64},
    {"smallglow.jpg", 64, 64},
};
const int32_t kPictureCount = (int32_t)(sizeof kPictures / sizeof kPictures[0]);

namespace {

constexpr float kPi = 3.14159265358979f;

struct Sample {
  float grey = 1; // 0..1
  float alpha = 0;
};

using Shader = Sample (*)(float x, float y, float width, float height);

float Clamp01(float v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

float SmoothStep(float edge0, float edge1, float v) {
  float t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

// Signed distance from (x, y) to a rectangle with rounded corners: negative inside.
float RoundRectDistance(float x, float y, float left, float top, float right, float bottom,
                        float radius) {
  float cx = (left + right) / 2, cy = (top + bottom) / 2;
  float qx = std::fabs(x - cx) - ((right - left) / 2 - radius);
  float qy = std::fabs(y - cy) - ((bottom - top) / 2 - radius);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// The slide-in panel: a translucent plate, lighter towards the top.
Sample Panel(float x, float y, float w, float h) {
  float d = RoundRectDistance(x, y, 0.5f, 0.5f, w - 0.5f, h - 0.5f, 14);
  float t = y / h;
  Sample s;
  s.grey = 0.78f + 0.22f * (1 - t) * (1 - t);
  s.alpha = d <= 0 ? 0.92f - 0.2f * t : 0;
  return s;
}

// The panel's border: a fine rounded line just inside the edge and a glow fading inwards.
Sample Border(float x, float y, float w, float h) {
  float d = RoundRectDistance(x, y, 0.5f, 0.5f, w - 0.5f, h - 0.5f, 14);
  Sample s;
  if (d > 0) return s;
  float line = std::fabs(d + 1.6f) <= 0.9f ? 1.0f : 0.0f;
  float glow = 0.4f * std::exp(d / 5.0f);
  s.alpha = line + (1 - line) * glow;
  return s;
}

// The selection marker: a broken ring with four gaps, a thin full inner ring and ticks every 30
// degrees outside, with a faint halo.
Sample Ring(float x, float y, float w, float h) {
  float dx = x - w / 2, dy = y - h / 2;
  float r = std::sqrt(dx * dx + dy * dy) * (128.0f / w);
  float angle = std::atan2(dy, dx) * 180 / kPi;
  if (angle < 0) angle += 360;
  Sample s;
  float shape = 0;
  float fromGap = std::fabs(std::fmod(angle, 90.0f) - 45); // 0 at the middle of a gap
  if (r >= 50 && r <= 57 && fromGap > 9) shape = 1;
  if (r >= 41 && r <= 43) shape = 1;
  float fromTick = std::fabs(std::fmod(angle + 15, 30.0f) - 15);
  if (r >= 59 && r <= 63 && fromTick <= 2.0f) shape = 1;
  float halo = 0.16f * std::exp(-((r - 53.5f) / 7) * ((r - 53.5f) / 7));
  s.alpha = shape + (1 - shape) * halo;
  return s;
}

// The ribbon: u runs across a link ribbon, v along it. Bright in the middle with a brighter core,
// soft towards both sides and a little towards both ends (where label boxes have their top and
// bottom).
Sample Ribbon(float x, float y, float w, float h) {
  float u = 2 * x / w - 1, v = y / h;
  float across = 1 - u * u;
  float core = std::exp(-(u / 0.2f) * (u / 0.2f));
  float ends = 0.6f + 0.4f * SmoothStep(0, 0.1f, v) * SmoothStep(0, 0.1f, 1 - v);
  Sample s;
  s.alpha = Clamp01((0.3f + 0.6f * std::pow(across, 1.5f) + 0.25f * core) * ends);
  return s;
}

float RadiusOf(float x, float y, float w, float h) {
  float dx = (x - w / 2) / (w / 2), dy = (y - h / 2) / (h / 2);
  return std::sqrt(dx * dx + dy * dy);
}

// A round glow: full in the middle, nothing at the rim.
Sample Glow(float x, float y, float w, float h) {
  float r = RadiusOf(x, y, w, h);
  Sample s;
  if (r < 1) s.alpha = std::pow(1 - r * r, 2.5f);
  return s;
}

// A sparkle: a small bright core in a soft halo, with four thin rays.
Sample Sparkle(float x, float y, float w, float h) {
  float r = RadiusOf(x, y, w, h);
  float dx = std::fabs(2 * x / w - 1), dy = std::fabs(2 * y / h - 1);
  float core = std::exp(-(r / 0.14f) * (r / 0.14f));
  float halo = r < 1 ? 0.45f * std::pow(1 - r, 3.0f) : 0;
  float rays = 0;
  if (dx < 1) rays += std::exp(-(dy / 0.03f) * (dy / 0.03f)) * (1 - dx) * (1 - dx);
  if (dy < 1) rays += std::exp(-(dx / 0.03f) * (dx / 0.03f)) * (1 - dy) * (1 - dy);
  Sample s;
  s.alpha = Clamp01(core + halo + 0.8f * rays);
  return s;
}

// The glow for additive blending: its brightness is the grey level; black at the rim.
Sample GlowOnBlack(float x, float y, float w, float h) {
  float r = RadiusOf(x, y, w, h);
  Sample s;
  s.alpha = 1;
  s.grey = r < 1 ? std::pow(1 - r * r, 3.0f) : 0;
  return s;
}

Shader ShaderOf(const char* name) {
  static const struct {
    const char* name;
    Shader shader;
  } table[] = {{"ui01.png", Panel},           {"ui01_b.png", Border}, {"ui02a.png", Ring},
               {"ui04.png", Ribbon},          {"ui02.png", Glow},     {"ui03.png", Sparkle},
               {"smallglow.jpg", GlowOnBlack}};
  for (const auto& entry : table)
    if (std::strcmp(entry.name, name) == 0) return entry.shader;
  return nullptr;
}

const defPictureInfo* InfoOf(const char* name) {
  for (int32_t i = 0; i < kPictureCount; ++i)
    if (std::strcmp(kPictures[i].name, name) == 0) return &kPictures[i];
  return nullptr;
}

bool IsJpeg(const char* name) {
  size_t n = std::strlen(name);
  return n >= 4 && std::strcmp(name + n - 4, ".jpg") == 0;
}

uint8_t ToByte(float v) {
  return (uint8_t)std::lround(Clamp01(v) * 255);
}

} // namespace

bool DrawPicture(const char* name, krImage* out) {
  const defPictureInfo* info = name ? InfoOf(name) : nullptr;
  Shader shader = name ? ShaderOf(name) : nullptr;
  if (!info || !shader) return false;
  const int32_t bpp = IsJpeg(name) ? 3 : 4;
  if (!out->Create(info->width, info->height, bpp)) return false;
  constexpr int32_t kGrid = 8;
  const float w = (float)info->width, h = (float)info->height;
  for (int32_t py = 0; py < info->height; ++py) {
    for (int32_t px = 0; px < info->width; ++px) {
      // Opacity is averaged; grey is averaged weighted by opacity, so that transparent samples
      // do not darken an edge.
      float alphaSum = 0, greySum = 0, plainGrey = 0;
      for (int32_t sy = 0; sy < kGrid; ++sy) {
        for (int32_t sx = 0; sx < kGrid; ++sx) {
          Sample s = shader(px + (sx + 0.5f) / kGrid, py + (sy + 0.5f) / kGrid, w, h);
          alphaSum += s.alpha;
          greySum += s.grey * s.alpha;
          plainGrey += s.grey;
        }
      }
      const float samples = kGrid * kGrid;
      float alpha = alphaSum / samples;
      float grey = alphaSum > 0 ? greySum / alphaSum : plainGrey / samples;
      uint8_t* p = out->pixels + ((size_t)py * info->width + px) * bpp;
      p[0] = p[1] = p[2] = ToByte(grey);
      if (bpp == 4) p[3] = ToByte(alpha);
    }
  }
  return true;
}

bool SaveJPEG(const char* path, const krImage& image, int32_t quality, std::string* error) {
  if (image.bpp != 3 || image.width <= 0 || image.height <= 0 || !image.pixels) {
    if (error) *error = "a JPEG needs a 3-byte picture";
    return false;
  }
  const std::vector<uint8_t> bytes =
      EncodeJpegBgr(image.width, image.height, image.pixels, quality);
  return WriteFileReplacing(path, bytes.data(), bytes.size(), error);
}

bool WritePictures(const std::string& folder, std::string* error) {
  for (int32_t i = 0; i < kPictureCount; ++i) {
    const char* name = kPictures[i].name;
    krImage image;
    if (!DrawPicture(name, &image)) {
      if (error) *error = std::string("cannot draw ") + name;
      return false;
    }
    std::string path = folder + "/" + name;
    bool ok = IsJpeg(name) ? SaveJPEG(path.c_str(), image, 95, error)
                           : krImage::SavePNG(path.c_str(), image.width, image.height, image.bpp,
                                              image.pixels);
    if (!ok) {
      if (error && (error->empty() || !IsJpeg(name))) *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}
