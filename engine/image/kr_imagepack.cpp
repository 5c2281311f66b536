/*
 * Places pictures in an atlas by cutting free rectangles into smaller ones. Insert adds the frame
 * to the picture's size, has FindFreeRect choose a node, lets Split reserve the block and turn the
 * remainder into free nodes, then copies the pixels and paints the frame. Split hands each new
 * remainder to MergeFree, which may join it to a free neighbour. Nodes refer to each other by
 * index, so entries are retired in place, not removed. Reset has to succeed before Insert can
 * place anything.
 */
#include "engine/image/kr_imagepack.h"

#include <algorithm>
#include <cstring>

bool ImgPack::Reset(int32_t newWidth, int32_t newHeight, int32_t bytesPerPixel) {
  nodes.SetCount(0);
  packFlags = 0;
  if (!Create(newWidth, newHeight, bytesPerPixel)) return false;
  // Create leaves the bytes uninitialised, and the gaps between pictures are not written later, so
  // they keep these zeros.
  std::memset(pixels, 0, (size_t)size);
  defPackNode root;
  root.width = root.right = newWidth;
  root.height = root.bottom = newHeight;
  nodes.Add(root);
  return true;
}

bool ImgPack::Insert(const krImage& image, defPackRect* out) {
  if (!pixels || nodes.count == 0 || !image.pixels) return false;
  if (image.width <= 0 || image.height <= 0 || padding < 0) return false;
  const int32_t framedWidth = image.width + 2 * padding, framedHeight = image.height + 2 * padding;
  if (framedWidth > width || framedHeight > height || image.bpp != bpp) return false;
  int32_t pw = 0, ph = 0;
  const int32_t index = FindFreeRect(framedWidth, framedHeight, &pw, &ph);
  if (index < 0) return false;
  // With padding 1 and spacing 1, a 30x20 picture is framed to 32x22 and reserves 33x23; at node
  // (0, 0) its pixels start at (1, 1) and `out` is {1, 1, 31, 21}.
  Split(index, pw, ph);
  // Split appends to `nodes`, which may move them: read the node only now.
  const int32_t left = nodes[index].left + padding, top = nodes[index].top + padding;
  Blit(left, top, image);
  if (padding > 0) FramePicture(left, top, image.width, image.height);
  if (out) *out = {left, top, left + image.width, top + image.height};
  packFlags |= kPackChanged;
  return true;
}

// Reads the edge texels back from the atlas, so the picture must already be blitted. Nothing is
// clipped here: the block reserved by Insert has to hold the whole frame.
void ImgPack::FramePicture(int32_t left, int32_t top, int32_t w, int32_t h) {
  const size_t pixel = (size_t)bpp, row = (size_t)width * pixel;
  auto at = [&](int32_t x, int32_t y) { return pixels + (size_t)y * row + (size_t)x * pixel; };
  // Left and right columns first, then whole rows above and below (which carries the corners).
  for (int32_t y = top; y < top + h; ++y)
    for (int32_t p = 1; p <= padding; ++p) {
      std::memcpy(at(left - p, y), at(left, y), pixel);
      std::memcpy(at(left + w - 1 + p, y), at(left + w - 1, y), pixel);
    }
  const size_t framedRow = (size_t)(w + 2 * padding) * pixel;
  for (int32_t p = 1; p <= padding; ++p) {
    std::memcpy(at(left - padding, top - p), at(left - padding, top), framedRow);
    std::memcpy(at(left - padding, top + h - 1 + p), at(left - padding, top + h - 1), framedRow);
  }
}

// With spacing 1, an empty 256x256 atlas takes a picture 256 wide (no gap) or 255 wide (255 + 1);
// with spacing 2 the latter would need 257 and is refused.
int32_t ImgPack::FindFreeRect(int32_t w, int32_t h, int32_t* paddedWidth,
                              int32_t* paddedHeight) const {
  int32_t best = -1, bestScore = std::max(width, height), bestW = 0, bestH = 0;
  for (int32_t i = 0; i < nodes.count; ++i) {
    const defPackNode& n = nodes[i];
    if (!n.IsFree()) continue;
    // The gap is skipped only where the picture would touch the atlas border exactly.
    const int32_t pw = (n.right == width && n.width == w) ? w : w + spacing;
    const int32_t ph = (n.bottom == height && n.height == h) ? h : h + spacing;
    if (n.width < pw || n.height < ph) continue;
    const int32_t score = std::min(n.width - pw, n.height - ph);
    if (score < bestScore) {
      best = i;
      bestScore = score;
      bestW = pw;
      bestH = ph;
    }
  }
  if (best >= 0) {
    if (paddedWidth) *paddedWidth = bestW;
    if (paddedHeight) *paddedHeight = bestH;
  }
  return best;
}

int32_t ImgPack::AddChild(int32_t parent, int32_t left, int32_t top, int32_t w, int32_t h) {
  defPackNode child;
  child.left = left;
  child.top = top;
  child.width = w;
  child.height = h;
  child.right = left + w;
  child.bottom = top + h;
  child.parent = parent;
  return nodes.Add(child);
}

void ImgPack::Split(int32_t index, int32_t pw, int32_t ph) {
  if (index < 0 || index >= nodes.count) return;
  // Copy what the cut needs: adding children may reallocate `nodes`, so no reference to the
  // node is held across an Add.
  const defPackNode n = nodes[index];
  nodes[index].right = n.left + pw;
  nodes[index].bottom = n.top + ph;
  const int32_t rw = n.width - pw, rh = n.height - ph;
  // An exact fit leaves no child to link, and two zero links would mark the node free again, hence
  // -1.
  if (rw == 0 && rh == 0) {
    nodes[index].firstChild = nodes[index].secondChild = -1;
    return;
  }
  int32_t first = 0, second = 0;
  // A 101x51 block in a 256x256 node leaves rw 155 and rh 205, giving a 155x51 strip beside it and
  // a full 256x205 strip below.
  if (rw < rh) {
    // The strip beside the picture is narrower than the one below: keep the whole strip below.
    if (rw > 0) first = AddChild(index, n.left + pw, n.top, rw, ph);
    if (rh > 0) second = AddChild(index, n.left, n.top + ph, n.width, rh);
  } else {
    if (rh > 0) first = AddChild(index, n.left, n.top + ph, pw, rh);
    if (rw > 0) second = AddChild(index, n.left + pw, n.top, rw, n.height);
  }
  // Link the children before merging: with both links still 0 the used node would look free, and
  // MergeFree could join the strip beside it straight back onto it.
  nodes[index].firstChild = first;
  nodes[index].secondChild = second;
  // Index 0 is the root and never a child, so 0 can stand for "no strip on this side".
  if (first > 0) MergeFree(first);
  if (second > 0) MergeFree(second);
}

bool ImgPack::MergeFree(int32_t k) {
  if (k < 0 || k >= nodes.count || !nodes[k].IsFree()) return false;
  const defPackNode K = nodes[k];
  for (int32_t i = 0; i < nodes.count; ++i) {
    if (i == k) continue;
    defPackNode& F = nodes[i];
    if (!F.IsFree()) continue;
    // Two free nodes at left 0 to 40 and 40 to 100 with equal top and bottom become one 100 wide;
    // F keeps its index and grows.
    if (F.top == K.top && F.bottom == K.bottom && (F.left == K.right || F.right == K.left)) {
      F.left = std::min(F.left, K.left);
      F.right = std::max(F.right, K.right);
      F.width = F.right - F.left;
    } else if (F.left == K.left && F.right == K.right && (F.top == K.bottom || F.bottom == K.top)) {
      F.top = std::min(F.top, K.top);
      F.bottom = std::max(F.bottom, K.bottom);
      F.height = F.bottom - F.top;
    } else {
      continue;
    }
    nodes[k].firstChild = nodes[k].secondChild = -1;
    return true;
  }
  return false;
}

int32_t ImgPack::FreeCount() const {
  int32_t n = 0;
  for (const defPackNode& node : nodes)
    if (node.IsFree()) ++n;
  return n;
}
