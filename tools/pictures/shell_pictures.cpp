// Each picture is a stack of filled shapes, later ones over earlier ones. A toolbar pixel takes
// the colour of the top shape that covers most of it, or stays the key colour: a colour-keyed
// bitmap has no partial transparency, so its edges are decided, not blended. The icon is blended
// from 8 x 8 samples per pixel.
#include "tools/pictures/shell_pictures.h"

#include "platform/file_write.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct Colour {
  uint8_t r, g, b;
};

// A shape: whether a point (in pixel units, the cell's or icon's top-left at 0, 0) is inside.
using Inside = std::function<bool(float x, float y)>;

// The place in the layer list decides what is seen: a later layer hides an earlier one wherever
// both contain the point.
struct Layer {
  Inside inside;
  Colour colour;
};

// The right and bottom edges are left out, so boxes that meet at an edge never both claim a point
// on it.
Inside Box(float left, float top, float right, float bottom) {
  return [=](float x, float y) { return x >= left && x < right && y >= top && y < bottom; };
}

Inside Disc(float cx, float cy, float radius) {
  return [=](float x, float y) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
}

Inside Ring(float cx, float cy, float inner, float outer) {
  return [=](float x, float y) {
    float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d >= inner * inner && d <= outer * outer;
  };
}

// The points within `halfWidth` of the segment from (ax, ay) to (bx, by).
Inside Stroke(float ax, float ay, float bx, float by, float halfWidth) {
  // t is where the point falls along the segment, 0 at a and 1 at b. Clamping it makes the ends
  // round. The two ends must differ, or the division is by zero. For (5, 5) to (11, 11), the point
  // (8, 9) gives t = 42 / 72 = 0.58, nearest point (8.5, 8.5) and squared distance 0.5, inside a
  // half width of 1.2.
  return [=](float x, float y) {
    float dx = bx - ax, dy = by - ay;
    float t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    float px = ax + t * dx - x, py = ay + t * dy - y;
    return px * px + py * py <= halfWidth * halfWidth;
  };
}

// Each `side` tells by its sign on which side of an edge the point lies. Accepting all signs
// positive or all negative lets the corners be given in either turning direction, which mirrored
// arrows rely on; points on an edge count as inside.
Inside Triangle(float ax, float ay, float bx, float by, float cx, float cy) {
  return [=](float x, float y) {
    auto side = [&](float x0, float y0, float x1, float y1) {
      return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    float s0 = side(ax, ay, bx, by), s1 = side(bx, by, cx, cy), s2 = side(cx, cy, ax, ay);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
  };
}

// The lambda keeps its own copies of both shapes, so temporaries can be passed in.
Inside Without(Inside shape, Inside hole) {
  return [=](float x, float y) { return shape(x, y) && !hole(x, y); };
}

constexpr Colour kOutline{40, 48, 64}, kWhite{250, 250, 250}, kGreen{40, 150, 60},
    kRed{200, 40, 40}, kYellow{236, 190, 60}, kBrown{150, 100, 40}, kBlue{50, 90, 170},
    kGrey{170, 176, 186};

// An arrow along the cell's middle, pointing left or right.
std::vector<Layer> Arrow(bool left) {
  // Mirrors about x = 8, the middle of a 16-unit cell: the tip at 15 moves to 1. Mirroring also
  // swaps a box's left and right edges, so the Box calls exchange their arguments; otherwise left
  // would exceed right and the box would be empty.
  auto x = [left](float v) { return left ? 16 - v : v; };
  return {{Triangle(x(15), 8, x(8), 1.5f, x(8), 14.5f), kOutline},
          {Box(left ? x(9) : x(1.5f), 5, left ? x(1.5f) : x(9), 11), kOutline},
          {Triangle(x(13.5f), 8, x(9), 3.5f, x(9), 12.5f), kGreen},
          {Box(left ? x(9.5f) : x(2.5f), 6, left ? x(2.5f) : x(9.5f), 10), kGreen}};
}

// Layers are listed bottom first: an outline shape, then a smaller fill that leaves its rim
// showing. The coordinates are for a 16 x 16 cell.
std::vector<Layer> CellLayers(ToolbarCell cell) {
  switch (cell) {
  case ToolbarCell::Save: // a diskette: body, label, shutter
    return {{Box(1, 1, 15, 15), kOutline},
            {Box(2, 2, 14, 14), kBlue},
            {Box(4, 2, 12, 7), kWhite},
            {Box(5, 10, 11, 14), kGrey},
            {Box(8, 11, 10, 13), kOutline}};
  case ToolbarCell::Load: // an open folder
    return {{Box(1, 3, 7, 6), kOutline},
            {Box(1, 5, 14, 14), kOutline},
            {Box(2, 6, 13, 13), kBrown},
            {Triangle(3, 8, 16, 8, 13, 14), kOutline},
            {Triangle(1, 14, 3, 8, 13, 14), kOutline},
            {Triangle(4, 9, 14.5f, 9, 12.5f, 13), kYellow},
            {Triangle(2.5f, 13, 4, 9, 12.5f, 13), kYellow}};
  case ToolbarCell::Back:
    return Arrow(true);
  case ToolbarCell::Forward:
    return Arrow(false);
  case ToolbarCell::Stop: // a red disc with a white cross
    return {{Disc(8, 8, 7.2f), kOutline},
            {Disc(8, 8, 6.2f), kRed},
            {Stroke(5, 5, 11, 11, 1.2f), kWhite},
            {Stroke(11, 5, 5, 11, 1.2f), kWhite}};
  case ToolbarCell::Refresh: // a green ring open at the top right, with an arrow head
    // The green ring is one unit thinner on each side, and its gap is cut wider than the
    // outline's, so that a dark edge also remains at both ends of the arc.
    return {{Without(Ring(8, 8, 3.2f, 6.8f), Triangle(8, 8, 16, 0, 16, 8)), kOutline},
            {Without(Ring(8, 8, 4.2f, 5.8f), Triangle(8, 8, 16, -1, 16, 9)), kGreen},
            {Triangle(9, 1, 15, 7, 9, 7), kOutline},
            {Triangle(10, 2.5f, 13.5f, 6, 10, 6), kGreen}};
  case ToolbarCell::StartPage: // a house
    return {{Triangle(8, 1, 0.5f, 8.5f, 15.5f, 8.5f), kOutline},
            {Triangle(8, 2.5f, 2.5f, 8, 13.5f, 8), kRed},
            {Box(3, 8, 13, 15), kOutline},
            {Box(4, 8, 12, 14), kYellow},
            {Box(7, 10, 10, 15), kBrown}};
  case ToolbarCell::Count:
    break;
  }
  // No layers: such a cell would stay entirely in the key colour.
  return {};
}

// Clamps to 0..1, then rounds to nearest: 0.5 gives 127.5 and so 128.
uint8_t ToByte(float v) {
  return (uint8_t)std::lround((v < 0 ? 0 : (v > 1 ? 1 : v)) * 255);
}

} // namespace

// Draws the cells side by side in one strip, in the enum's order, so a cell's number is also its
// position. Reordering the enum moves the pictures.
bool DrawToolbarBitmap(krImage* out) {
  const int32_t cells = (int32_t)ToolbarCell::Count;
  if (!out->Create(kToolbarCellSize * cells, kToolbarCellSize, 3)) return false;
  constexpr int32_t kGrid = 4;
  for (int32_t c = 0; c < cells; ++c) {
    std::vector<Layer> layers = CellLayers((ToolbarCell)c);
    for (int32_t py = 0; py < kToolbarCellSize; ++py) {
      for (int32_t px = 0; px < kToolbarCellSize; ++px) {
        // The topmost layer that covers at least half of the pixel's samples.
        const Colour* colour = nullptr;
        // Walks from the top layer down and stops at the first that qualifies. Each layer is
        // counted by itself, so two layers that each cover under half of a pixel do not add up to
        // a drawn one.
        for (auto layer = layers.rbegin(); layer != layers.rend() && !colour; ++layer) {
          int32_t covered = 0;
          for (int32_t sy = 0; sy < kGrid; ++sy)
            for (int32_t sx = 0; sx < kGrid; ++sx)
              covered += layer->inside(px + (sx + 0.5f) / kGrid, py + (sy + 0.5f) / kGrid);
          // With 16 samples, 8 are enough: exactly half counts as covered.
          if (covered * 2 >= kGrid * kGrid) colour = &layer->colour;
        }
        // The row step is the width of the whole strip, not of one cell; the cell's number then
        // shifts the pixel to the right.
        uint8_t* p = out->pixels + ((size_t)py * out->width + c * kToolbarCellSize + px) * 3;
        if (colour) {
          // Pixels are stored blue, green, red, while Colour holds red first.
          p[0] = colour->b, p[1] = colour->g, p[2] = colour->r;
          // A drawn pixel never takes the key colour by accident.
          if (std::memcmp(p, kToolbarKey, 3) == 0) p[1] = 1;
        } else {
          std::memcpy(p, kToolbarKey, 3);
        }
      }
    }
  }
  return true;
}

bool DrawAppIcon(krImage* out) {
  if (!out->Create(kAppIconSize, kAppIconSize, 4)) return false;
  // The shapes below are laid out on a 128-unit square and scaled by this, so positions, radii and
  // stroke widths all need the factor.
  const float s = kAppIconSize / 128.0f;
  // A rounded plate, links as strokes, nodes as discs with a light rim.
  const float nodes[][3] = {{64, 60, 15}, {30, 34, 10},  {98, 30, 10},
                            {28, 94, 10}, {100, 92, 11}, {64, 108, 8}};
  // Pairs of indices into `nodes`: {0, 1} joins (64, 60) to (30, 34).
  const int links[][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {3, 5}, {4, 5}, {2, 4}};
  std::vector<Layer> layers;
  layers.push_back({[s](float x, float y) {
                      // The plate is square and centred, so cx serves both axes. Unscaled it runs
                      // from 6 to 122 with corner radius 24. At (122, 64) qx is 24 and the
                      // distance is 24, just inside; at the corner (122, 122) both are 24 and the
                      // distance is 33.9, outside.
                      float cx = 64 * s, r = 24 * s, half = 58 * s;
                      float qx = std::fabs(x - cx) - (half - r),
                            qy = std::fabs(y - cx) - (half - r);
                      float ox = qx > 0 ? qx : 0, oy = qy > 0 ? qy : 0;
                      return std::sqrt(ox * ox + oy * oy) + std::fmin(std::fmax(qx, qy), 0.0f) <= r;
                    },
                    {22, 32, 58}});
  for (const auto& l : links)
    layers.push_back({Stroke(nodes[l[0]][0] * s, nodes[l[0]][1] * s, nodes[l[1]][0] * s,
                             nodes[l[1]][1] * s, 3.2f * s),
                      {120, 180, 235}});
  const Colour fills[] = {{250, 170, 60},  {90, 200, 170}, {90, 200, 170},
                          {230, 110, 140}, {90, 200, 170}, {230, 110, 140}};
  // Added after the plate and the links, so the discs cover the stroke ends. The coloured disc is
  // 3 units smaller than the light one beneath it, which leaves the rim.
  for (int i = 0; i < 6; ++i) {
    layers.push_back({Disc(nodes[i][0] * s, nodes[i][1] * s, nodes[i][2] * s), {245, 245, 250}});
    layers.push_back({Disc(nodes[i][0] * s, nodes[i][1] * s, (nodes[i][2] - 3) * s), fills[i]});
  }
  constexpr int32_t kGrid = 8;
  for (int32_t py = 0; py < kAppIconSize; ++py) {
    for (int32_t px = 0; px < kAppIconSize; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int32_t sy = 0; sy < kGrid; ++sy) {
        for (int32_t sx = 0; sx < kGrid; ++sx) {
          float x = px + (sx + 0.5f) / kGrid, y = py + (sy + 0.5f) / kGrid;
          // Only the topmost layer counts for a sample, so `a` goes up by at most one and ends as
          // the number of covered samples out of 64.
          for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
            if (!layer->inside(x, y)) continue;
            r += layer->colour.r, g += layer->colour.g, b += layer->colour.b, a += 1;
            break;
          }
        }
      }
      uint8_t* p = out->pixels + ((size_t)py * kAppIconSize + px) * 4;
      const float samples = kGrid * kGrid;
      // Divides by the covered samples, not all 64, so empty ones do not darken an edge. A pixel
      // half covered by a red of 22 keeps 22 and gets alpha 128.
      p[0] = a > 0 ? (uint8_t)std::lround(b / a) : 0;
      p[1] = a > 0 ? (uint8_t)std::lround(g / a) : 0;
      p[2] = a > 0 ? (uint8_t)std::lround(r / a) : 0;
      p[3] = ToByte(a / samples);
    }
  }
  return true;
}

bool SaveBMP24(const char* path, const krImage& image, std::string* error) {
  if (image.bpp != 3 || image.width <= 0 || image.height <= 0 || !image.pixels) {
    if (error) *error = "a 24-bit BMP needs a 3-byte picture";
    return false;
  }
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, and (15 + 3) &
  // ~3 is 16.
  const uint32_t rowBytes = ((uint32_t)image.width * 3 + 3) & ~3u;
  const uint32_t pixelBytes = rowBytes * (uint32_t)image.height;
  // 14 bytes of file header and 40 of info header come before the pixels. Zero filling also
  // supplies the row padding and the header fields not set below.
  std::vector<uint8_t> file(54 + (size_t)pixelBytes, 0);
  // Writes the low byte first by shifting, as BMP requires, whatever the machine's byte order.
  auto put16 = [&](size_t at, uint32_t v) {
    file[at] = (uint8_t)v, file[at + 1] = (uint8_t)(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  file[0] = 'B', file[1] = 'M';
  put32(2, (uint32_t)file.size());
  put32(10, 54); // pixel data offset
  put32(14, 40); // info header size
  put32(18, (uint32_t)image.width);
  put32(22, (uint32_t)image.height); // positive: rows bottom-up
  put16(26, 1);                      // planes
  put16(28, 24);                     // bits per pixel
  put32(34, pixelBytes);             // compression 0 (none) at 30 stays 0
  put32(38, 2835), put32(42, 2835);  // 72 dpi
  // The image's top row goes last in the file. Only the pixel bytes are copied; the file's rows
  // step by rowBytes, the image's by width * 3.
  for (int32_t y = 0; y < image.height; ++y)
    std::memcpy(&file[54 + (size_t)(image.height - 1 - y) * rowBytes],
                image.pixels + (size_t)y * image.width * 3, (size_t)image.width * 3);
  return WriteFileReplacing(path, file.data(), file.size(), error);
}

// Draws both pictures before writing either, so a drawing failure leaves the folder untouched. If
// the icon cannot be saved, the toolbar bitmap is already in place.
bool WriteShellPictures(const std::string& folder, std::string* error) {
  krImage toolbar, icon;
  if (!DrawToolbarBitmap(&toolbar) || !DrawAppIcon(&icon)) {
    if (error) *error = "cannot draw the window's pictures";
    return false;
  }
  if (!SaveBMP24((folder + "/toolbar130.bmp").c_str(), toolbar, error)) return false;
  std::string iconPath = folder + "/orbin.png";
  // SavePNG is given no error string, so the reason is set here; SaveBMP24 fills in its own.
  if (!krImage::SavePNG(iconPath.c_str(), icon.width, icon.height, 4, icon.pixels)) {
    if (error) *error = "cannot write " + iconPath;
    return false;
  }
  return true;
}
