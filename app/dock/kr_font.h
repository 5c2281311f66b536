// CKRFont: a font selected into a pane painter for the length of a scope. Whatever was selected
// before comes back when the scope ends (or a new selection is made), and a font the object made
// itself is deleted then.
//   CKRFont font;
//   font.SelectInto(&painter, nullptr); // the default GUI font, until `font` goes
#pragma once

#include "platform/pane_windows.h"

#include <cstdint>
#include <memory>

class CKRFont {
public:
  PanePainter* painter = nullptr;  // the context selected into
  PaneFont* previous = nullptr;    // the font selected before (null: the default GUI font)
  std::unique_ptr<PaneFont> owned; // made by CreateAndSelect

  CKRFont() = default;
  CKRFont(const CKRFont&) = delete;
  CKRFont& operator=(const CKRFont&) = delete;
  virtual ~CKRFont();

  // Undoes the last selection and deletes an owned font, then makes a font of these logical-font
  // values and selects it into the remembered painter. The painter's fonts know face, height,
  // weight, italic, underline, strike-out and a fixed pitch (pitchAndFamily & 3 == 1); the width,
  // angles, character set, precisions and quality have no counterpart and are not used. False,
  // with nothing selected, without a painter or when the font cannot be made.
  bool CreateAndSelect(int32_t height, const char* face, int32_t width, int32_t escapement,
                       int32_t orientation, int32_t weight, bool italic, bool underline,
                       bool strikeOut, uint8_t charSet, uint8_t outPrecision, uint8_t clipPrecision,
                       uint8_t quality, uint8_t pitchAndFamily);
  // Undoes the last selection and selects `font`, remembering what it replaced.
  void SelectFont(PaneFont* font);
  // Undoes the last selection, then selects `font` into `into` and remembers both.
  void SelectInto(PanePainter* into, PaneFont* font);

private:
  void Restore();
  bool selected = false;
};
