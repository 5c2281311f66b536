// CKRToolBar: the main frame's toolbar, whose button pictures come from a 24-bit bitmap resource
// with a colour key: the colour of the bitmap's first (top-left) pixel is transparent wherever it
// appears.
#pragma once

#include "engine/image/kr_image.h"
#include "platform/gtk_toolbar.h"

#include <cstdint>

// The bitmap cut into cells `cellWidth` wide (as many as fit across), every pixel of the key
// colour made transparent. False for a bitmap without 3 or 4 bytes per pixel or narrower than one
// cell.
bool MakeMaskedImageList(const krImage& bitmap, int32_t cellWidth, gtkui::ToolImageList* out);

class CKRToolBar : public gtkui::ToolBar {
public:
  // For each bitmap id that is not 0, LoadImageList into the normal, hot or disabled list.
  void SetImages(int32_t buttonWidth, int32_t normalId, int32_t hotId, int32_t disabledId);
  // Loads bitmap resource `bitmapId` as the image list of `kind`. False, the toolbar unchanged,
  // when the bitmap is missing or cannot be cut into cells.
  bool LoadImageList(gtkui::ToolImageKind kind, int32_t bitmapId, int32_t buttonWidth);
};
