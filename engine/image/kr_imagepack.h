// Image packs: small pictures drawn from shared textures.
//
// ImgPack is an atlas: one large krImage into which pictures are placed one after the other at
// run time, each at the free rectangle that fits it best, with a gap of `spacing` pixels to the
// right of and below every picture (except where a picture touches the atlas's right or bottom
// border exactly). The texture table (engine/render/kr_texture.h) owns the atlases, uploads them
// and hands out each picture's rectangle as a defImagePack.
//
// The free space is a tree of rectangles kept in `nodes`, in creation order; index 0 is the
// whole atlas. Pictures are never removed and the tree only grows. Placement and merging are
// linear scans over all nodes.
//
// An atlas that is sampled with linear filtering frames every picture with `padding` copies of
// its own edge texels (corners included), so that filtering at a picture's edge never reads a
// neighbour; the picture's rectangle is the one inside the frame.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/image/kr_image.h"

#include <cstdint>

// A picture inside a texture: the texture's device handle and the picture's left, top, right
// and bottom in that texture's coordinates (0 to 1).
struct defImagePack {
  int32_t texture = 0;
  float uvLeft = 0, uvTop = 0, uvRight = 0, uvBottom = 0;
};

// A rectangle in atlas pixels, right and bottom exclusive.
struct defPackRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Bit of ImgPack::packFlags: pixels were inserted since the texture table last uploaded them.
constexpr uint8_t kPackChanged = 0x1;

class ImgPack : public krImage {
public:
  // One rectangle of the tree. Both children 0: free. Both -1: fully used, or merged into a
  // neighbour (retired). One set and the other 0: used, with a single remainder.
  struct defPackNode {
    int32_t width = 0, height = 0; // size when made free (updated by a merge)
    int32_t left = 0, top = 0;
    int32_t right = 0, bottom = 0; // exclusive; for a used node the picture's edges with its gap
    int32_t parent = 0;
    int32_t firstChild = 0, secondChild = 0;

    bool IsFree() const { return firstChild == 0 && secondChild == 0; }
  };

  int32_t spacing = 1;   // gap kept right of and below every picture
  int32_t padding = 0;   // copies of its edge texels around every picture; 0 for none
  int32_t texture = 0;   // device texture handle, kept by the texture table; 0 none
  int32_t kind = 0;      // the texture table's kind of atlas (krAtlasKind)
  uint8_t packFlags = 0; // kPackChanged
  kr::List<defPackNode> nodes;

  // Makes a zero-filled atlas picture of that size with a single free rectangle. False (and an
  // empty atlas that refuses every picture) when the size is not allowed.
  bool Reset(int32_t width, int32_t height, int32_t bytesPerPixel);

  // Places a copy of the picture (framed by its padding) at the best free rectangle and sets
  // kPackChanged. `out`, when given, receives the picture's rectangle without the gap and the
  // frame. False when the picture is empty, wider or higher than the atlas (with its frame), of
  // another bytes-per-pixel, or fits nowhere.
  bool Insert(const krImage& image, defPackRect* out);

  // The free node that fits a w x h picture best (smallest leftover on its tighter side, the
  // earlier node on equal scores) and the padded size the picture takes there; -1 when none.
  int32_t FindFreeRect(int32_t w, int32_t h, int32_t* paddedWidth, int32_t* paddedHeight) const;
  // Uses node `index` for a pw x ph block and cuts the rest into at most two free children.
  void Split(int32_t index, int32_t pw, int32_t ph);
  // Merges free node k into the first other free node that shares a whole edge with it; k is
  // then retired. At most one merge per call. True when one happened.
  bool MergeFree(int32_t k);

  // Free nodes, for tests and statistics.
  int32_t FreeCount() const;

private:
  // Copies the edge texels of the w x h picture at (left, top) outward by `padding` pixels.
  void FramePicture(int32_t left, int32_t top, int32_t w, int32_t h);
  int32_t AddChild(int32_t parent, int32_t left, int32_t top, int32_t width, int32_t height);
};
