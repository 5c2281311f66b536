// krUIImage ("Image"): a picture that can be tinted, blended, rotated and scaled.
//
// It draws its texture (or the interface shader its name names) over its rectangle in one colour.
// With a rotation or a scale other than 1 it draws the turned quad of GetQuad (pivot at the
// window's anchor) with linear filtering instead. blendSrc and blendDst are the device's blend
// factors, set before the picture is drawn ("Blend" keyword).
#pragma once

#include "engine/ui/kr_uiwin.h"

#include <cstdint>

class krShader;

// A blend factor by name ("Zero" .. "InvBlendFactor", any letter case; the "OneMinus" forms too)
// or as a number; 0 for none.
int32_t krUIBlendFromName(const char* name);

class krUIImage : public krUIWin {
public:
  uint32_t color = 0xFFFFFFFFu; // native colour word
  KRSTR imageName;
  int32_t texture = 0;
  krShader* shader = nullptr; // when the image name names an interface shader
  float uv[4] = {0, 0, 1, 1};
  int32_t blendSrc = 5, blendDst = 6; // source alpha, inverse source alpha

  explicit krUIImage(krUIMgr* manager = nullptr) : krUIWin(manager) {}

  const char* GetClassName() override { return "Image"; }
  int32_t Command(char* word, krReader& reader) override;
  krUIWin* Clone() override;
  void SaveParams(std::FILE* file) override;
  void Draw() override;
  // Texture, rectangle and shader of the named picture (none for an empty name).
  void SetImage(const char* name) override;
  // The colour's alpha byte, then the children.
  void SetAlpha(float value) override;
  void SetColor(uint32_t value) override { color = value; }
  uint32_t GetColor() override { return color; }
  void FlipW() override;
  void FlipH() override;

  // Window copy, colour, rectangle and picture; the blend factors stay.
  virtual void CopyImage(krUIImage* other);

protected:
  // The image's own keywords; 0 when the word is none of them.
  int32_t ImageCommand(char* word, krReader& reader);
};
