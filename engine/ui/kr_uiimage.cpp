/*
 * Draws a picture window and reads, copies and writes its settings. A picture is chosen by name
 * through SetImage, which asks the manager for the texture, uv and shader that Draw later reads;
 * without a manager the name is kept but nothing is loaded. Copies repeat that lookup from the
 * name. Draw paints the picture first and the window base after it, so what the base draws lands
 * on top.
 */
#include "engine/ui/kr_uiimage.h"

#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uimgr.h"

#include <string>

namespace {

// The codes are non-zero because ImageCommand returns 0 for a word it does not know.
enum : int32_t {
  kImageImage = 201,
  kImageColor,
  kImageBlend,
};

struct defBlendName {
  const char* name;
  int32_t value;
};
constexpr defBlendName kBlendNames[] = {
    {"Zero", kBlendZero},
    {"One", kBlendOne},
    {"SrcColor", kBlendSrcColor},
    {"InvSrcColor", kBlendInvSrcColor},
    {"OneMinusSrcColor", kBlendInvSrcColor},
    {"SrcAlpha", kBlendSrcAlpha},
    {"InvSrcAlpha", kBlendInvSrcAlpha},
    {"OneMinusSrcAlpha", kBlendInvSrcAlpha},
    {"DstAlpha", kBlendDestAlpha},
    {"InvDstAlpha", kBlendInvDestAlpha},
    {"OneMinusDstAlpha", kBlendInvDestAlpha},
    {"DstColor", kBlendDestColor},
    {"InvDstColor", kBlendInvDestColor},
    {"OneMinusDstColor", kBlendInvDestColor},
    {"SrcAlphaSaturate", kBlendSrcAlphaSat},
    {"BothSrcAlpha", kBlendBothSrcAlpha},
    {"BothInvSrcAlpha", kBlendBothInvSrcAlpha},
    {"BlendFactor", kBlendFactor},
    {"InvBlendFactor", kBlendInvFactor},
};

} // namespace

// Takes the first table entry that matches and reads the word as a number when none does;
// "OneMinusSrcAlpha" and "InvSrcAlpha" give the same factor.
int32_t krUIBlendFromName(const char* name) {
  if (!name) return ParseInt(name); // raises the parse error flag: the factor is missing
  for (const defBlendName& b : kBlendNames)
    if (krSameWord(name, b.name)) return b.value;
  return ParseInt(name);
}

int32_t krUIImage::ImageCommand(char* word, krReader& reader) {
  if (krSameWord(word, "Image")) {
    SetImage(reader.NextWord());
    return kImageImage;
  }
  if (krSameWord(word, "Color")) {
    color = ParseColour(reader.NextWord());
    return kImageColor;
  }
  if (krSameWord(word, "Blend")) {
    // Separate statements fix the reading order: the source factor is the first word, the
    // destination the second.
    int32_t src = krUIBlendFromName(reader.NextWord());
    int32_t dst = krUIBlendFromName(reader.NextWord());
    blendSrc = src;
    blendDst = dst;
    return kImageBlend;
  }
  return 0;
}

int32_t krUIImage::Command(char* word, krReader& reader) {
  if (int32_t code = ImageCommand(word, reader)) return code;
  return krUIWin::Command(word, reader);
}

krUIWin* krUIImage::Clone() {
  auto* copy = new krUIImage(mgr);
  copy->CopyImage(this);
  copy->CloneChildren(this);
  return copy;
}

void krUIImage::CopyImage(krUIImage* other) {
  if (!other || other == this) return;
  CopyFrom(other);
  color = other->color;
  for (int32_t k = 0; k < 4; ++k) uv[k] = other->uv[k];
  // Comes after the uv copy: with an empty name SetImage returns before loading, and the copied uv
  // stays.
  SetImage(other->imageName.GetText());
}

void krUIImage::SaveParams(std::FILE* file) {
  if (!file) return;
  krUIWin::SaveParams(file);
  if (imageName.length > 0) std::fprintf(file, "\tImage %s\r\n", imageName.text);
  if (color != 0xFFFFFFFFu) std::fprintf(file, "\tColor %s\r\n", ColourText(color));
}

void krUIImage::Draw() {
  if (krRDevBase* dev = CurrentDevice()) {
    // A turned or scaled picture takes this path even when it has a shader; the shader is used
    // only for an upright one at scale 1.
    if (scaleX != 1 || scaleY != 1 || rotate != 0) {
      KRVEC3 corners[4];
      dev->SetTextureFilter(kFilterLinear, 0);
      GetQuad(corners);
      dev->SetQuadTexRect(uv[0], uv[1], uv[2], uv[3], 0);
      dev->SetBlendFunc(blendSrc, blendDst);
      dev->SetTexture(texture, 0);
      dev->DrawQuad(corners, color);
      // The device keeps its state between draws, so the texture coordinates and the filter are
      // put back for whatever draws next.
      dev->ResetQuadTexCoords(0);
      dev->SetTextureFilter(kFilterNone, 0);
    } else if (!shader) {
      dev->SetBlendFunc(blendSrc, blendDst);
      dev->SetColor(color);
      dev->SetQuadTexRect(uv[0], uv[1], uv[2], uv[3], 0);
      dev->SetTexture(texture, 0);
      dev->DrawRect(rect.left, rect.top, rect.right, rect.bottom);
      dev->ResetQuadTexCoords(0);
    } else {
      dev->SetColor(color);
      dev->DrawShadedRect(rect.left, rect.top, rect.right, rect.bottom, shader);
      dev->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
      dev->SetTextureFilter(kFilterNone, 0);
    }
  }
  krUIWin::Draw();
}

void krUIImage::SetImage(const char* name) {
  // Copied first because the caller may pass imageName's own text, which the next line replaces.
  std::string copy = name ? name : "";
  imageName = copy.c_str();
  shader = nullptr;
  texture = 0;
  if (copy.empty()) return;
  if (mgr) texture = mgr->LoadImage(copy.c_str(), uv, &shader);
}

void krUIImage::SetAlpha(float value) {
  float a = value > 0 ? value : 0; // NaN too
  if (a > 1) a = 1;
  // Only the top byte changes: 0.5 gives 127 (0x7F), so 0xFFFFFFFF becomes 0x7FFFFFFF. The base
  // gets the value as passed, not the clamped one.
  color = (color & 0x00FFFFFFu) | (uint32_t(a * 255.0f) << 24);
  krUIWin::SetAlpha(value);
}

// Mirrors by swapping the left and right texture edges: {0, 0, 1, 1} becomes {1, 0, 0, 1}, and a
// second call undoes it.
void krUIImage::FlipW() {
  float t = uv[0];
  uv[0] = uv[2];
  uv[2] = t;
}

void krUIImage::FlipH() {
  float t = uv[1];
  uv[1] = uv[3];
  uv[3] = t;
}
