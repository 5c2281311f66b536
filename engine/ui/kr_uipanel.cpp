/*
 * Implements a window that shows a coloured box, a picture, a bevelled border and a block of text.
 * Keywords from a reader go through Command to the same setters a program calls, and
 * SavePanelParams writes most of that state back as keywords. The setters store alignment and
 * sizes, then recompute the text position or the picture rectangle from the client rectangle, so
 * drawing only uses finished positions. Refresh repeats both placements after the window's own
 * layout. Drawing goes from fill to picture to border to text, and needs a current device for the
 * body.
 */
#include "engine/ui/kr_uipanel.h"

#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uimgr.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The position in this table is the bevel value itself, in both directions of the conversion, so
// the order must match the kBevel constants.
constexpr const char* kBevelNames[] = {"None", "Line", "Lower", "Raise"};

// Codes of the panel's own keywords (window keywords use 1 .. 29).
enum : int32_t {
  // Command returns these codes through the same int32_t as the window's own result, so the two
  // ranges must not overlap.
  kPanelColor = 101,
  kPanelColor4,
  kPanelBorderColor,
  kPanelBevel,
  kPanelText,
  kPanelTextAlignW,
  kPanelTextAlignH,
  kPanelTextColor,
  kPanelTextColor4,
  kPanelImage,
  kPanelImageWH,
  kPanelImageAlign,
  kPanelDrawImageFlag,
  kPanelDrawClientFlag,
  kPanelDrawBorderFlag,
  kPanelFont,
  kPanelFontSpace,
  kPanelMultiLineFlag,
  kPanelReplaceIcon,
  kPanelTabWidth,
};

struct defKeyword {
  const char* word;
  int32_t code;
};
// ImageAlign and ImageAlignWH share one code: both are read, while saving writes ImageAlignWH. A
// new keyword needs an entry here and a case in Command.
constexpr defKeyword kPanelKeywords[] = {
    {"Color", kPanelColor},
    {"Color[4]", kPanelColor4},
    {"BorderColor", kPanelBorderColor},
    {"Bevel", kPanelBevel},
    {"Text", kPanelText},
    {"TextAlignW", kPanelTextAlignW},
    {"TextAlignH", kPanelTextAlignH},
    {"TextColor", kPanelTextColor},
    {"TextColor[4]", kPanelTextColor4},
    {"Image", kPanelImage},
    {"ImageWH", kPanelImageWH},
    {"ImageAlign", kPanelImageAlign},
    {"ImageAlignWH", kPanelImageAlign},
    {"DrawImage", kPanelDrawImageFlag},
    {"DrawClient", kPanelDrawClientFlag},
    {"DrawBorder", kPanelDrawBorderFlag},
    {"Font", kPanelFont},
    {"FontSpace", kPanelFontSpace},
    {"MultiLine", kPanelMultiLineFlag},
    {"ReplaceIcon", kPanelReplaceIcon},
    {"TabWidth", kPanelTabWidth},
};

// A number for layout: values that are not finite (an overflowing chain) read as 0.
float NextFloat(krReader& reader) {
  const float v = krToFloat(ParseFloat(reader.NextWord()));
  return std::isfinite(v) ? v : 0.0f;
}

uint32_t NextColour(krReader& reader) {
  return ParseColour(reader.NextWord());
}

// The alpha byte (the highest in both device orders) of a colour word.
uint32_t WithAlpha(uint32_t color, float a) {
  // The test is written as a negation because comparisons with NaN are false; converting NaN to an
  // integer below would be undefined.
  if (!(a > 0)) a = 0; // also NaN
  if (a > 1) a = 1;
  // The product is cut, not rounded: 0.5 gives 127.5 and is stored as 127, so 0xFFC8C8C8 becomes
  // 0x7FC8C8C8.
  return (color & 0x00FFFFFFu) | (uint32_t(a * 255.0f) << 24);
}

// Adds d to each of the three colour bytes, modulo 256; alpha kept.
uint32_t ShiftColourBytes(uint32_t color, int32_t d) {
  uint32_t out = color & 0xFF000000u;
  for (int32_t k = 0; k < 3; ++k) {
    // Masking each byte by itself keeps a carry or borrow out of its neighbour. A byte of 200
    // moves to 250 or 150 for a shift of 50 either way, but 230 + 50 wraps to 24.
    uint32_t b = uint32_t(int32_t((color >> (8 * k)) & 0xFF) + d) & 0xFF;
    out |= b << (8 * k);
  }
  return out;
}

void DrawLineStrip(krRDevBase* dev, const KRVEC3* points, int32_t count) {
  dev->DrawPolyline(points, count, int32_t(sizeof(KRVEC3)), 1.0f);
}

// "\tKey %s\r\n" for one colour, or "\tKey[4] %s %s %s %s\r\n" when the four differ.
void SaveColours(std::FILE* file, const char* key, const uint32_t c[4]) {
  if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3]) {
    std::fprintf(file, "\t%s %s\r\n", key, ColourText(c[0]));
    return;
  }
  // One ColourText call per print, so no returned text has to stay valid across the next call.
  std::fprintf(file, "\t%s[4] %s ", key, ColourText(c[0]));
  std::fprintf(file, "%s ", ColourText(c[1]));
  std::fprintf(file, "%s ", ColourText(c[2]));
  std::fprintf(file, "%s\r\n", ColourText(c[3]));
}

const char* BoolText(bool on) {
  return on ? "true" : "false";
}

} // namespace

// A name that matches none of the four reads as kBevelNone, so a misspelt bevel gives a panel
// without a border.
uint8_t krUIBevelFromName(const char* name) {
  for (uint8_t i = 0; i < 4; ++i)
    if (krSameWord(name, kBevelNames[i])) return i;
  return kBevelNone;
}

const char* krUIBevelName(uint8_t bevel) {
  return bevel < 4 ? kBevelNames[bevel] : kBevelNames[0];
}

uint32_t krUIDefaultPanelColor() {
  if (krRDevBase* dev = CurrentDevice()) return dev->MakeColor(200, 200, 200, 255);
  // The same grey as above, 200 being 0xC8. Its three colour bytes are equal, so the value fits
  // either device byte order.
  return 0xFFC8C8C8u;
}

uint32_t krUIDefaultTextColor() {
  if (krRDevBase* dev = CurrentDevice()) return dev->MakeColor(0, 0, 0, 255);
  return 0xFF000000u;
}

// The manager may be null; the text then keeps its own spacing. The border starts in the default
// panel colour, which is what SavePanelParams relies on when it leaves out an unchanged
// BorderColor.
krUIPanel::krUIPanel(krUIMgr* manager) : krUIWin(manager) {
  const uint32_t back = krUIDefaultPanelColor(), fore = krUIDefaultTextColor();
  for (int32_t i = 0; i < 4; ++i) {
    colors[i] = back;
    textColors[i] = fore;
  }
  borderColor = back;
  if (manager) {
    text.charSpacing = manager->defaultCharSpacing;
    text.lineSpacing = manager->defaultLineSpacing;
  }
}

// ---- Keywords and copies ----------------------------------------------------------------------

int32_t krUIPanel::Command(char* word, krReader& reader) {
  // Zero stands for no panel keyword and leads to the default case, where the word and the
  // untouched reader go on to krUIWin::Command.
  int32_t code = 0;
  for (const defKeyword& k : kPanelKeywords)
    if (krSameWord(word, k.word)) {
      code = k.code;
      break;
    }
  switch (code) {
  case kPanelColor:
    SetColor(NextColour(reader));
    break;
  case kPanelColor4:
    for (uint32_t& c : colors) c = NextColour(reader);
    break;
  case kPanelBorderColor:
    borderColor = NextColour(reader);
    break;
  case kPanelBevel:
    bevel = krUIBevelFromName(reader.NextWord());
    break;
  case kPanelText: {
    // The rest of the line, or the part of it in double quotes.
    const char* rest = krWordRest();
    std::string value = rest ? rest : "";
    // Leading quotes are dropped, then the value ends at the next quote: "Hello" world gives
    // Hello, and a pair of quotes with nothing between gives an empty text. Without any quote the
    // whole rest is kept.
    size_t begin = value.find_first_not_of('"');
    value = begin == std::string::npos ? std::string() : value.substr(begin);
    size_t quote = value.find('"');
    if (quote != std::string::npos) value.resize(quote);
    SetText(value.c_str());
    break;
  }
  case kPanelTextAlignW:
    SetTextAlignW(krUIAlignFromName(reader.NextWord()));
    break;
  case kPanelTextAlignH:
    SetTextAlignH(krUIAlignFromName(reader.NextWord()));
    break;
  case kPanelTextColor:
    SetTextColor(NextColour(reader));
    break;
  case kPanelTextColor4:
    for (uint32_t& c : textColors) c = NextColour(reader);
    break;
  case kPanelImage:
    SetImage(reader.NextWord());
    break;
  case kPanelImageWH: {
    // Read into locals one after the other, because the order in which call arguments are
    // evaluated is not fixed and the words could swap places.
    int32_t w = ParseInt(reader.NextWord());
    int32_t h = ParseInt(reader.NextWord());
    SetImageWH(w, h);
    break;
  }
  case kPanelImageAlign: {
    uint8_t w = krUIAlignFromName(reader.NextWord());
    uint8_t h = krUIAlignFromName(reader.NextWord());
    SetImageAlign(w, h);
    break;
  }
  case kPanelDrawImageFlag:
    SetFlag(drawFlags, kPanelDrawImage, ParseBool(reader.NextWord()));
    break;
  case kPanelDrawClientFlag:
    SetFlag(drawFlags, kPanelDrawClient, ParseBool(reader.NextWord()));
    break;
  case kPanelDrawBorderFlag:
    SetFlag(drawFlags, kPanelDrawBorder, ParseBool(reader.NextWord()));
    break;
  case kPanelFont:
    font = ParseInt(reader.NextWord());
    break;
  case kPanelFontSpace: {
    float cs = NextFloat(reader);
    float ls = NextFloat(reader);
    text.SetSpacing(cs, ls);
    break;
  }
  case kPanelMultiLineFlag:
    SetMultiLine(ParseBool(reader.NextWord()));
    break;
  case kPanelReplaceIcon: {
    const char* key = reader.NextWord();
    const char* image = reader.NextWord();
    std::string keyText = key ? key : "", imageText = image ? image : "";
    // The sizes are read even when the key is empty, so the reader always ends up behind all four
    // words.
    float w = NextFloat(reader);
    float h = NextFloat(reader);
    if (!keyText.empty()) ReplaceIcon(keyText.c_str(), imageText.c_str(), w, h);
    break;
  }
  case kPanelTabWidth:
    text.tabWidth = NextFloat(reader);
    break;
  default:
    return krUIWin::Command(word, reader);
  }
  return code;
}

// The copy is returned without being attached to a parent here. Its own state is filled in before
// the children are cloned into it.
krUIWin* krUIPanel::Clone() {
  auto* copy = new krUIPanel(mgr);
  copy->CopyPanel(this);
  copy->CloneChildren(this);
  return copy;
}

// Plain fields are copied first because the setters further down use them: SetText, for one, lays
// out with font, drawFlags and textColors.
void krUIPanel::CopyPanel(krUIPanel* other) {
  if (!other || other == this) return;
  CopyFrom(other);
  for (int32_t i = 0; i < 4; ++i) {
    colors[i] = other->colors[i];
    textColors[i] = other->textColors[i];
  }
  borderColor = other->borderColor;
  bevel = other->bevel;
  textAlignW = other->textAlignW;
  textAlignH = other->textAlignH;
  drawFlags = other->drawFlags;
  font = other->font;
  text.tabWidth = other->text.tabWidth;
  // The raw bytes carry the colour codes, so passing them through SetColoredText rebuilds the
  // coloured runs. Plain text would lose them.
  if (other->coloredText.length > 0) {
    SetColoredText(other->coloredText.text, other->coloredText.length);
  } else {
    SetText(other->GetText());
    SetTextColors(other->textColors);
  }
  SetTextAlignW(other->textAlignW);
  SetTextAlignH(other->textAlignH);
  SetImage(other->imageName.GetText());
  SetImageWH(other->imageW, other->imageH);
  SetImageAlign(other->imageAlignW, other->imageAlignH);
}

void krUIPanel::SaveParams(std::FILE* file) {
  if (!file) return;
  krUIWin::SaveParams(file);
  SavePanelParams(file, true);
}

// The two switches let a caller leave out the picture name or the text. Most other values are
// written only when they differ from the default, while the colours and the three draw flags are
// written each time.
void krUIPanel::SavePanelParams(std::FILE* file, bool withImage, bool withText) {
  SaveColours(file, "Color", colors);
  if (borderColor != krUIDefaultPanelColor())
    std::fprintf(file, "\tBorderColor %s\r\n", ColourText(borderColor));
  if (bevel != kBevelNone) std::fprintf(file, "\tBevel %s\r\n", krUIBevelName(bevel));
  // Font and text colours come before the text: a reload lays the text out with them.
  if (font != 0) std::fprintf(file, "\tFont %d\r\n", font);
  SaveColours(file, "TextColor", textColors);
  if (withText && text.text.length > 0) std::fprintf(file, "\tText %s\r\n", text.text.text);
  if (textAlignW != kAlignNone)
    std::fprintf(file, "\tTextAlignW %s\r\n", krUIAlignName(textAlignW));
  if (textAlignH != kAlignNone)
    std::fprintf(file, "\tTextAlignH %s\r\n", krUIAlignName(textAlignH));
  if (withImage && imageName.length > 0) std::fprintf(file, "\tImage %s\r\n", imageName.text);
  if (imageW != 0 || imageH != 0) std::fprintf(file, "\tImageWH %d %d\r\n", imageW, imageH);
  if (imageAlignW != kAlignNone || imageAlignH != kAlignNone)
    std::fprintf(file, "\tImageAlignWH %s %s\r\n", krUIAlignName(imageAlignW),
                 krUIAlignName(imageAlignH));
  // Must come after Image: reading an Image line with a name switches picture drawing on, and only
  // a later DrawImage false can switch it off again.
  std::fprintf(file, "\tDrawImage %s\r\n", BoolText(drawFlags & kPanelDrawImage));
  std::fprintf(file, "\tDrawClient %s\r\n", BoolText(drawFlags & kPanelDrawClient));
  std::fprintf(file, "\tDrawBorder %s\r\n", BoolText(drawFlags & kPanelDrawBorder));
}

// ---- Drawing ---------------------------------------------------------------------------------

void krUIPanel::Draw() {
  PaintBody();
  PaintText();
  krUIWin::Draw();
}

// Each part has its own draw flag, and the border also needs a bevel. Later parts cover earlier
// ones, so the picture lies on the fill and the edges lie on both.
void krUIPanel::PaintBody() {
  krRDevBase* dev = CurrentDevice();
  if (!dev) return;
  if (drawFlags & kPanelDrawClient) {
    dev->SetTexture(0, 0);
    dev->SetQuadColors(colors[0], colors[1], colors[2], colors[3]);
    dev->DrawRect(rect.left, rect.top, rect.right, rect.bottom);
  }
  if (drawFlags & kPanelDrawImage) {
    // The picture is drawn with the same four corner colours as the fill, so SetColor and SetAlpha
    // affect it too.
    dev->SetQuadColors(colors[0], colors[1], colors[2], colors[3]);
    PaintImage();
  }
  if ((drawFlags & kPanelDrawBorder) && bevel != kBevelNone) {
    // The picture may have left its texture set; the border lines need texture 0 again.
    dev->SetTexture(0, 0);
    switch (bevel) {
    case kBevelLine:
      PaintLine();
      break;
    case kBevelLower:
      PaintLowered();
      break;
    case kBevelRaise:
      PaintRaised();
      break;
    default:
      break;
    }
  }
}

void krUIPanel::PaintImage() {
  PaintImageWith(texture, imageUV, imageShader);
}

// A shader takes precedence, and handle and uv are then ignored. That matches LoadImage, which
// returns 0 as the handle when it finds a shader.
void krUIPanel::PaintImageWith(int32_t handle, const float uv[4], krShader* shader) {
  krRDevBase* dev = CurrentDevice();
  if (!dev) return;
  if (shader) {
    dev->DrawShadedRect(imageRect.left, imageRect.top, imageRect.right, imageRect.bottom, shader);
    // Sets the blend function and filter for whatever is drawn next, as the shader draws with
    // settings of its own.
    dev->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    dev->SetTextureFilter(kFilterNone, 0);
    return;
  }
  dev->SetQuadTexRect(uv[0], uv[1], uv[2], uv[3], 0);
  dev->SetTexture(handle, 0);
  dev->DrawRect(imageRect.left, imageRect.top, imageRect.right, imageRect.bottom);
  // Without this, later rectangles such as another panel's fill would keep this picture's
  // coordinates.
  dev->ResetQuadTexCoords(0);
}

void krUIPanel::PaintLine() {
  krRDevBase* dev = CurrentDevice();
  if (!dev) return;
  const float x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
  // Five points for four edges: the first corner is repeated to close the strip.
  const KRVEC3 outline[5] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}};
  dev->SetColor(borderColor);
  DrawLineStrip(dev, outline, 5);
}

namespace {
// The two halves of a bevel: top-left edges in `upper`, bottom-right edges in `lower`.
void PaintBevel(const KRRECTF& r, uint32_t upper, uint32_t lower) {
  krRDevBase* dev = CurrentDevice();
  if (!dev) return;
  // Both strips run from the bottom left corner to the top right one, by way of opposite corners,
  // so together they cover all four edges.
  const KRVEC3 topLeft[3] = {{r.left, r.bottom, 0}, {r.left, r.top, 0}, {r.right, r.top, 0}};
  const KRVEC3 bottomRight[3] = {
      {r.left, r.bottom, 0}, {r.right, r.bottom, 0}, {r.right, r.top, 0}};
  dev->SetColor(upper);
  DrawLineStrip(dev, topLeft, 3);
  dev->SetColor(lower);
  DrawLineStrip(dev, bottomRight, 3);
}
} // namespace

// Dark above and light below looks sunken. With the default border of 200 the upper edges get 150
// and the lower ones 250; PaintRaised swaps the two.
void krUIPanel::PaintLowered() {
  PaintBevel(rect, ShiftColourBytes(borderColor, -50), ShiftColourBytes(borderColor, 50));
}

void krUIPanel::PaintRaised() {
  PaintBevel(rect, ShiftColourBytes(borderColor, 50), ShiftColourBytes(borderColor, -50));
}

void krUIPanel::PaintText() {
  if (text.text.length > 0) text.Draw();
}

// ---- Layout ----------------------------------------------------------------------------------

void krUIPanel::Refresh() {
  krUIWin::Refresh();
  PlaceText();
  PlaceImage();
}

// Adds the border on both sides: text of 80 by 12 with a border of 2 gives 84 by 16. Only width
// and height change here, so a Refresh must follow, as in FinishText.
void krUIPanel::AutoSize() {
  float w = 0, h = 0;
  text.GetExtent(w, h);
  width = w + 2.0f * float(borderWidth);
  height = h + 2.0f * float(borderWidth);
}

void krUIPanel::PlaceText() {
  PlaceTextOf(text);
}

// Places any text by this panel's alignment, and overwrites textX and textY with the result. In a
// client area from 10 to 110, text 40 wide starts at 10 for left, 70 for right and 40 for centre.
void krUIPanel::PlaceTextOf(krText& shownText) {
  float w = 0, h = 0;
  shownText.GetExtent(w, h);
  // Empty text is placed as if it were one line high, so bottom and centre alignment do not put it
  // half a line or a line too low.
  if (h == 0) h = shownText.GetLineHeight();
  switch (textAlignW) {
  case kAlignNone:
  case kAlignLeft:
    textX = client.left;
    break;
  case kAlignRight:
    textX = client.right - w;
    break;
  case kAlignClient:
  case kAlignCenter:
    textX = (client.left + client.right - w) / 2;
    break;
  default:
    break;
  }
  switch (textAlignH) {
  case kAlignNone:
  case kAlignTop:
    textY = client.top;
    break;
  case kAlignBottom:
    textY = client.bottom - h;
    break;
  case kAlignClient:
  case kAlignCenter:
    textY = (client.top + client.bottom - h) / 2;
    break;
  default:
    break;
  }
  shownText.SetPos(textX, textY);
  shownText.SetClip(&client);
}

// Left and right do not touch the edge: they centre the picture on the left or right half of the
// client area. With a client area from 0 to 100 and a width of 20, left gives 15 to 35, centre 40
// to 60 and right 65 to 85. Top and bottom work the same way. kAlignClient stretches over the
// whole area and ignores the size; other values leave the old edges on that axis.
void krUIPanel::PlaceImage() {
  const float cx = (client.left + client.right) / 2, cy = (client.top + client.bottom) / 2;
  // Halves rounded down, also for negative sizes.
  const float halfW = float(imageW >> 1), halfH = float(imageH >> 1);
  auto centreOn = [](float centre, float half, float& lo, float& hi) {
    lo = centre - half;
    hi = centre + half;
  };
  switch (imageAlignW) {
  case kAlignLeft:
    centreOn((cx + client.left) / 2, halfW, imageRect.left, imageRect.right);
    break;
  case kAlignRight:
    centreOn((cx + client.right) / 2, halfW, imageRect.left, imageRect.right);
    break;
  case kAlignCenter:
    centreOn(cx, halfW, imageRect.left, imageRect.right);
    break;
  case kAlignClient:
    imageRect.left = client.left;
    imageRect.right = client.right;
    break;
  default:
    break;
  }
  switch (imageAlignH) {
  case kAlignTop:
    centreOn((cy + client.top) / 2, halfH, imageRect.top, imageRect.bottom);
    break;
  case kAlignBottom:
    centreOn((cy + client.bottom) / 2, halfH, imageRect.top, imageRect.bottom);
    break;
  case kAlignCenter:
    centreOn(cy, halfH, imageRect.top, imageRect.bottom);
    break;
  case kAlignClient:
    imageRect.top = client.top;
    imageRect.bottom = client.bottom;
    break;
  default:
    break;
  }
}

// ---- Text ------------------------------------------------------------------------------------

void krUIPanel::ApplyTextBox(const char* value) {
  text.SetText(value ? value : "", font, &client, (drawFlags & kPanelMultiLine) != 0);
}

// Autosizing is skipped for empty text, so the panel keeps its last size instead of shrinking to
// its borders. The size must be set before the final placement, which depends on the client area.
void krUIPanel::FinishText() {
  if (IsAutosize() && text.GetLength() > 0) {
    AutoSize();
    Refresh();
  }
  PlaceText();
}

void krUIPanel::SetText(const char* value) {
  // The caption may be given its own text: keep a copy across the rebuild.
  std::string copy = value ? value : "";
  ApplyTextBox(copy.c_str());
  text.SetColors(textColors);
  FinishText();
}

// A byte 3 starts a colour code: the next four bytes are the colour, lowest byte first, and apply
// to the characters after it. The bytes A 03 00 00 FF FF B give A in textColors[0] and B in
// 0xFFFF0000. A negative length means a zero-terminated string, but strlen also stops at a zero
// inside a colour code, so such text needs its length passed in.
void krUIPanel::SetColoredText(const char* bytes, int32_t length) {
  if (!bytes) length = 0;
  if (length < 0) length = int32_t(std::strlen(bytes));
  // Copied before coloredText is overwritten, since bytes may point into it.
  std::string source(bytes ? bytes : "", size_t(length));
  coloredText.SetBytes(source.data(), length);
  // Starts from an empty text with the right font and wrapping; the runs are then added one by one
  // at its end.
  ApplyTextBox("");
  uint32_t current = textColors[0];
  auto appendRun = [&](int32_t from, int32_t to) {
    int32_t n = to - from;
    if (n <= 0) return;
    // The length before inserting is where the new run begins, and the colour range needs that
    // start.
    int32_t first = text.GetLength();
    text.InsertChars(first, source.data() + from, n);
    text.SetColorRange(current, first, n);
  };
  int32_t run = 0, i = 0;
  for (; i < length; ++i) {
    const uint8_t b = uint8_t(source[size_t(i)]);
    if (b == 0) break; // the text ends at a zero byte outside a colour code
    if (b != 3) continue;
    appendRun(run, i);
    // All four colour bytes must lie inside the text, the last at i + 4. Moving run to the end as
    // well makes the final appendRun add nothing.
    if (i + 4 >= length) { // a code cut short ends the text
      run = i = length;
      break;
    }
    current = 0;
    for (int32_t k = 0; k < 4; ++k)
      current |= uint32_t(uint8_t(source[size_t(i + 1 + k)])) << (8 * k);
    // Steps onto the last colour byte; the loop's own increment then reaches the first character
    // of the next run.
    i += 4;
    run = i + 1;
  }
  appendRun(run, i);
  FinishText();
}

void krUIPanel::SetTextAlignW(uint8_t value) {
  textAlignW = value;
  PlaceText();
}

void krUIPanel::SetTextAlignH(uint8_t value) {
  textAlignH = value;
  PlaceText();
}

void krUIPanel::SetTextAlign(uint8_t w, uint8_t h) {
  textAlignW = w;
  textAlignH = h;
  PlaceText();
}

void krUIPanel::SetTextSpacing(float charSpacing, float lineSpacing) {
  text.SetSpacing(charSpacing, lineSpacing);
  Refresh();
}

void krUIPanel::SetColors(const uint32_t four[4]) {
  for (int32_t i = 0; i < 4; ++i) colors[i] = four[i];
}

void krUIPanel::SetTextColors(const uint32_t four[4]) {
  for (int32_t i = 0; i < 4; ++i) textColors[i] = four[i];
  text.SetColors(textColors);
}

void krUIPanel::SetTextColor(uint32_t color) {
  const uint32_t four[4] = {color, color, color, color};
  SetTextColors(four);
}

// The flag is kept for later calls to ApplyTextBox, while SetWrap changes the text that is already
// there.
void krUIPanel::SetMultiLine(bool on) {
  SetFlag(drawFlags, kPanelMultiLine, on);
  text.SetWrap(on);
  PlaceText();
}

// ---- Picture ---------------------------------------------------------------------------------

void krUIPanel::SetImage(const char* name) {
  // The name may be imageName's own text, which the next assignment replaces.
  std::string copy = name ? name : "";
  imageName = copy.c_str();
  imageShader = nullptr;
  if (copy.empty()) {
    drawFlags &= uint8_t(~kPanelDrawImage);
    texture = 0;
    return;
  }
  // LoadImage fills in all three results: the handle, the coordinates and, for a shader name,
  // imageShader with a handle of 0.
  texture = mgr ? mgr->LoadImage(copy.c_str(), imageUV, &imageShader) : 0;
  drawFlags |= kPanelDrawImage;
}

void krUIPanel::SetTexture(int32_t handle) {
  texture = handle;
  imageShader = nullptr; // the program's picture shows, not a shader named earlier
  drawFlags |= kPanelDrawImage;
}

void krUIPanel::SetImageWH(int32_t w, int32_t h) {
  imageW = w;
  imageH = h;
  PlaceImage();
}

void krUIPanel::SetImageAlign(uint8_t w, uint8_t h) {
  imageAlignW = w;
  imageAlignH = h;
  PlaceImage();
}

// The null shader argument makes LoadImage treat the name as a picture even if a shader has it
// too, since an icon is stored as a handle with coordinates. The icon's size can change the text's
// extent, hence the Refresh.
void krUIPanel::ReplaceIcon(const char* key, const char* image, float w, float h) {
  if (!key || !*key) return;
  float uv[4] = {0, 0, 1, 1};
  int32_t handle = mgr ? mgr->LoadImage(image ? image : "", uv, nullptr) : 0;
  text.AddIconRect(key, handle, w, h, uv);
  Refresh();
}

// Mirrors the picture by swapping its left and right coordinates, so 0.25 and 0.5 become 0.5 and
// 0.25. A second call undoes it, and loading another picture through SetImage writes fresh
// coordinates.
void krUIPanel::FlipW() {
  float t = imageUV[0];
  imageUV[0] = imageUV[2];
  imageUV[2] = t;
}

void krUIPanel::FlipH() {
  float t = imageUV[1];
  imageUV[1] = imageUV[3];
  imageUV[3] = t;
}

// ---- Colour ----------------------------------------------------------------------------------

void krUIPanel::SetColor(uint32_t color) {
  for (uint32_t& c : colors) c = color;
}

// Replaces the alpha of the fill and text colours and keeps their other bytes; borderColor is not
// changed here. The text holds colours of its own, so they must be handed over again.
void krUIPanel::SetAlpha(float value) {
  for (int32_t i = 0; i < 4; ++i) {
    colors[i] = WithAlpha(colors[i], value);
    textColors[i] = WithAlpha(textColors[i], value);
  }
  text.SetColors(textColors);
  krUIWin::SetAlpha(value);
}
