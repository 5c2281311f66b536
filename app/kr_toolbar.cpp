/*
 * Makes toolbar picture lists out of bitmap resources: LoadImageList finds and decodes the bytes,
 * and MakeMaskedImageList cuts them into RGBA cells. Both work on local objects, so a missing or
 * unusable bitmap returns before the caller's list or the toolbar is touched.
 */
#include "app/kr_toolbar.h"

#include "engine/core/kr_log.h"
#include "platform/resources.h"

bool MakeMaskedImageList(const krImage& bitmap, int32_t cellWidth, gtkui::ToolImageList* out) {
  if (!bitmap.pixels || (bitmap.bpp != 3 && bitmap.bpp != 4) || cellWidth <= 0 ||
      bitmap.width < cellWidth || bitmap.height <= 0)
    return false;
  gtkui::ToolImageList list;
  list.cellWidth = cellWidth;
  list.cellHeight = bitmap.height;
  // A bitmap 100 pixels wide with 16-pixel cells gives 6 cells, so 96 columns are copied. The
  // width check above guarantees at least one cell.
  list.count = bitmap.width / cellWidth;
  const int32_t width = list.count * cellWidth; // a partial cell at the right is dropped
  list.rgba.resize((size_t)width * bitmap.height * 4);
  const uint8_t* key = bitmap.pixels;
  for (int32_t y = 0; y < bitmap.height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Source rows step by the bitmap's full width, target rows by the trimmed one.
      const uint8_t* p = bitmap.pixels + ((size_t)y * bitmap.width + x) * bitmap.bpp;
      uint8_t* q = &list.rgba[((size_t)y * width + x) * 4];
      const bool transparent = p[0] == key[0] && p[1] == key[1] && p[2] == key[2];
      // The first and third bytes change places. A fourth source byte is ignored: alpha comes from
      // the key test alone.
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = transparent ? 0 : 255;
    }
  }
  *out = std::move(list);
  return true;
}

void CKRToolBar::SetImages(int32_t buttonWidth, int32_t normalId, int32_t hotId,
                           int32_t disabledId) {
  if (normalId) LoadImageList(gtkui::ToolImageKind::Normal, normalId, buttonWidth);
  if (hotId) LoadImageList(gtkui::ToolImageKind::Hot, hotId, buttonWidth);
  if (disabledId) LoadImageList(gtkui::ToolImageKind::Disabled, disabledId, buttonWidth);
}

bool CKRToolBar::LoadImageList(gtkui::ToolImageKind kind, int32_t bitmapId, int32_t buttonWidth) {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!FindResource(kResourceBitmap, bitmapId, &bytes, &size) || size > (size_t)INT32_MAX) {
    LogMessage(kLogError, "toolbar: no bitmap %d", (int)bitmapId);
    return false;
  }
  krImage bitmap;
  gtkui::ToolImageList list;
  if (!bitmap.Load(bytes, "toolbar.bmp", (int32_t)size) ||
      !MakeMaskedImageList(bitmap, buttonWidth, &list)) {
    LogMessage(kLogError, "toolbar: bitmap %d cannot be cut into %d-pixel cells", (int)bitmapId,
               (int)buttonWidth);
    return false;
  }
  return SetImageList(kind, list);
}
