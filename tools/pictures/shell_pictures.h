// The pictures of the program's window, drawn by code at build time like the engine pack's:
//   toolbar130.bmp  the toolbar's buttons: a 24-bit bitmap of 16 x 16 cells side by side, one per
//                   toolbar command in kToolbarCells order, on magenta (the first pixel is the
//                   colour key: every magenta pixel is transparent)
//   orbin.png       the program's icon (128 x 128, with alpha): a small graph of linked nodes
#pragma once

#include "engine/image/kr_image.h"

#include <cstdint>
#include <string>

// The cells of the toolbar bitmap, left to right.
enum class ToolbarCell : int32_t { Save, Load, Back, Forward, Stop, Refresh, StartPage, Count };
constexpr int32_t kToolbarCellSize = 16;
// The colour key: magenta, as blue, green, red bytes.
constexpr uint8_t kToolbarKey[3] = {0xFF, 0x00, 0xFF};

constexpr int32_t kAppIconSize = 128;

// 3 bytes per pixel (blue, green, red), kToolbarCellSize high, one cell per ToolbarCell.
bool DrawToolbarBitmap(krImage* out);
// 4 bytes per pixel (blue, green, red, alpha), kAppIconSize square.
bool DrawAppIcon(krImage* out);

// Writes a 3-byte-per-pixel image as an uncompressed 24-bit BMP file (rows bottom-up, padded to
// four bytes), replacing `path` only once it is whole.
bool SaveBMP24(const char* path, const krImage& image, std::string* error);

// Draws both pictures into `folder` (which must exist).
bool WriteShellPictures(const std::string& folder, std::string* error);
