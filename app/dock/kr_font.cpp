/*
 * Selects fonts into a painter so that each new selection, and the destructor, first puts back
 * what the last one displaced. A font the object made is freed only after it has been deselected.
 */
#include "app/dock/kr_font.h"

namespace {
constexpr uint8_t kPitchMask = 0x03;
constexpr uint8_t kFixedPitch = 0x01;
} // namespace

CKRFont::~CKRFont() {
  Restore();
  owned.reset();
}

void CKRFont::Restore() {
  // A null previous is a real value, the default GUI font, so the flag and not the pointer tells
  // whether there is something to undo.
  if (selected && painter) painter->SelectFont(previous);
  selected = false;
  previous = nullptr;
}

bool CKRFont::CreateAndSelect(int32_t height, const char* face, int32_t, int32_t, int32_t,
                              int32_t weight, bool italic, bool underline, bool strikeOut, uint8_t,
                              uint8_t, uint8_t, uint8_t, uint8_t pitchAndFamily) {
  Restore();
  owned.reset();
  if (!painter) return false;
  PaneFontSpec spec;
  spec.height = height;
  spec.face = face ? face : "";
  spec.weight = weight;
  spec.italic = italic;
  spec.underline = underline;
  spec.strikeOut = strikeOut;
  spec.fixedPitch = (pitchAndFamily & kPitchMask) == kFixedPitch;
  owned = painter->CreateFont(spec);
  if (!owned) return false;
  previous = painter->SelectFont(owned.get());
  selected = true;
  return true;
}

void CKRFont::SelectFont(PaneFont* font) {
  Restore();
  if (!painter) return;
  previous = painter->SelectFont(font);
  selected = true;
}

void CKRFont::SelectInto(PanePainter* into, PaneFont* font) {
  Restore();
  // Changed only after Restore, which works on the remembered painter.
  painter = into;
  SelectFont(font);
}
