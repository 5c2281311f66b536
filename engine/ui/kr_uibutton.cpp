/*
 * Turns mouse messages into presses and clicks and draws the panel in its normal, hover or pressed
 * look. OnMessage decides when the button goes down or up and leaves the change to SetDown, which
 * clicks, refreshes and plays the sound. Draw and UpdateLayout read the resulting down state. Each
 * look has its own texture, uv, shader and colours, and SetButtonImage lends the normal picture to
 * looks without a name of their own. Since setting a picture also resets colours, fill and style,
 * code that restores a button sets pictures first and those values afterwards.
 */
#include "engine/ui/kr_uibutton.h"

#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uimgr.h"

#include <string>

namespace {

// The index is the style number, so the order has to follow the kButtonStyle constants: "Flat" at
// index 2 is kButtonStyleFlat.
constexpr const char* kStyleNames[] = {"None", "Normal", "Flat", "Border"};

// None of these may be 0, because Command takes 0 from ButtonCommand to mean that the word is not
// one of the button's.
enum : int32_t {
  kButtonStyle = 401,
  kButtonImage,
  kButtonImageAll,
  kButtonSoundDown,
  kButtonSoundUp,
};

void CopyRect(float to[4], const float from[4]) {
  for (int32_t k = 0; k < 4; ++k) to[k] = from[k];
}

void CopyColors(uint32_t to[4], const uint32_t from[4]) {
  for (int32_t k = 0; k < 4; ++k) to[k] = from[k];
}

// Replaces the top byte and keeps the other three. With a = 0.5 the product 127.5 is cut to 127,
// so 0xFF102030 becomes 0x7F102030.
uint32_t WithAlpha(uint32_t color, float a) {
  if (!(a > 0)) a = 0; // also NaN
  if (a > 1) a = 1;
  return (color & 0x00FFFFFFu) | (uint32_t(a * 255.0f) << 24);
}

} // namespace

// An unknown name gives the same result as "None".
uint8_t krUIButtonStyleFromName(const char* name) {
  for (uint8_t i = 0; i < 4; ++i)
    if (krSameWord(name, kStyleNames[i])) return i;
  return kButtonStyleNone;
}

const char* krUIButtonStyleName(uint8_t style) {
  return style < 4 ? kStyleNames[style] : kStyleNames[0];
}

krUIButton::krUIButton(krUIMgr* manager) : krUIPanel(manager) {
  const uint32_t back = krUIDefaultPanelColor();
  for (int32_t i = 0; i < 4; ++i) downColors[i] = hoverColors[i] = back;
  flags |= kFocusable;
}

// ---- Keywords and copies ----------------------------------------------------------------------

int32_t krUIButton::ButtonCommand(char* word, krReader& reader) {
  if (krSameWord(word, "Style")) {
    style = krUIButtonStyleFromName(reader.NextWord());
    return kButtonStyle;
  }
  // The picture kinds start at 2, so 0 is free to mean that no picture keyword matched.
  int32_t kind = krSameWord(word, "Image")       ? kButtonImageNormal
                 : krSameWord(word, "ImageUp")   ? kButtonImageHover
                 : krSameWord(word, "ImageDown") ? kButtonImageDown
                                                 : 0;
  if (kind) {
    SetButtonImage(reader.NextWord(), kind);
    return kButtonImage;
  }
  if (krSameWord(word, "ImageAll")) {
    // The name is still read, as it would otherwise stay in the reader and be taken for the next
    // keyword.
    reader.NextWord(); // accepted, without effect
    return kButtonImageAll;
  }
  if (krSameWord(word, "SoundDown")) {
    soundDown.Set(reader.NextWord());
    return kButtonSoundDown;
  }
  if (krSameWord(word, "SoundUp")) {
    soundUp.Set(reader.NextWord());
    return kButtonSoundUp;
  }
  return 0;
}

int32_t krUIButton::Command(char* word, krReader& reader) {
  if (int32_t code = ButtonCommand(word, reader)) return code;
  return krUIPanel::Command(word, reader);
}

krUIWin* krUIButton::Clone() {
  auto* copy = new krUIButton(mgr);
  copy->CopyButton(this);
  copy->CloneChildren(this);
  return copy;
}

void krUIButton::CopyButton(krUIButton* other) {
  if (!other || other == this) return;
  CopyPanel(other);
  // Pictures are set again by name through the copy's own manager. The normal one goes first,
  // since it also fills the hover and pressed looks that have no name.
  if (other->imageName.length > 0) SetButtonImage(other->imageName.text, kButtonImageNormal);
  if (other->hoverImageName.length > 0)
    SetButtonImage(other->hoverImageName.text, kButtonImageHover);
  if (other->downImageName.length > 0) SetButtonImage(other->downImageName.text, kButtonImageDown);
  // Setting the pictures reset these; the copy takes the other's.
  drawFlags = other->drawFlags;
  CopyColors(colors, other->colors);
  CopyColors(downColors, other->downColors);
  CopyColors(hoverColors, other->hoverColors);
  style = other->style;
  // Assigned directly, not through SetDown, so that copying a pressed button neither clicks nor
  // plays a sound.
  down = other->down;
  soundDown = other->soundDown;
  soundUp = other->soundUp;
}

void krUIButton::SaveParams(std::FILE* file) {
  if (!file) return;
  // The window's lines are written directly, not through the panel's SaveParams, so that the
  // picture lines can come between them and the panel's own.
  krUIWin::SaveParams(file);
  // The pictures come first: setting one resets the colours, the fill and the style, which the
  // panel's lines and the Style line after them then restore on a reload.
  if (imageName.length > 0) std::fprintf(file, "\tImage %s\r\n", imageName.text);
  if (hoverImageName.length > 0) std::fprintf(file, "\tImageUp %s\r\n", hoverImageName.text);
  if (downImageName.length > 0) std::fprintf(file, "\tImageDown %s\r\n", downImageName.text);
  SavePanelParams(file, false);
  std::fprintf(file, "\tStyle %s\r\n", krUIButtonStyleName(style));
}

// ---- Pictures and colours --------------------------------------------------------------------

void krUIButton::SetButtonImage(const char* name, int32_t kind) {
  // The local copy keeps the name usable even if the caller passed the text of a string that is
  // assigned below.
  const std::string n = name ? name : "";
  // These resets happen for each kind, also for one the switch does not know.
  drawFlags &= uint8_t(~kPanelDrawClient);
  drawFlags |= kPanelDrawImage;
  style = kButtonStyleNone;
  switch (kind) {
  case kButtonImageNormal:
    // Only the normal picture turns all three colour sets opaque white; hover and pressed pictures
    // leave the colours as they are.
    SetColor(0xFFFFFFFFu);
    imageName = n.c_str();
    texture = mgr ? mgr->LoadImage(n.c_str(), imageUV, &imageShader) : 0;
    // The test is on the name, so the order of the keywords does not matter: with "ImageDown b"
    // before "Image a", the pressed look keeps b and hover gets a.
    if (hoverImageName.length == 0) {
      hoverTexture = texture;
      CopyRect(hoverUV, imageUV);
      hoverShader = imageShader;
    }
    if (downImageName.length == 0) {
      downTexture = texture;
      CopyRect(downUV, imageUV);
      downShader = imageShader;
    }
    break;
  case kButtonImageHover:
    hoverImageName = n.c_str();
    hoverTexture = mgr ? mgr->LoadImage(n.c_str(), hoverUV, &hoverShader) : 0;
    // With no normal picture yet, the hover one stands in. imageName stays empty, so SaveParams
    // writes no "Image" line for it, and a normal picture set later replaces it.
    if (texture == 0) {
      texture = hoverTexture;
      CopyRect(imageUV, hoverUV);
    }
    break;
  case kButtonImageDown:
    downImageName = n.c_str();
    downTexture = mgr ? mgr->LoadImage(n.c_str(), downUV, &downShader) : 0;
    if (texture == 0) {
      texture = downTexture;
      CopyRect(imageUV, downUV);
    }
    break;
  default:
    break;
  }
}

void krUIButton::SetColor(uint32_t color) {
  for (int32_t i = 0; i < 4; ++i) colors[i] = downColors[i] = hoverColors[i] = color;
}

void krUIButton::SetAlpha(float value) {
  // The normal colours are left to the panel's SetAlpha; red, green and blue of the other two sets
  // are kept.
  for (int32_t i = 0; i < 4; ++i) {
    downColors[i] = WithAlpha(downColors[i], value);
    hoverColors[i] = WithAlpha(hoverColors[i], value);
  }
  krUIPanel::SetAlpha(value);
}

void krUIButton::SetDownColors(const uint32_t four[4]) {
  CopyColors(downColors, four);
}

void krUIButton::SetDownColor(uint32_t color) {
  for (uint32_t& c : downColors) c = color;
}

void krUIButton::SetHoverColors(const uint32_t four[4]) {
  CopyColors(hoverColors, four);
}

void krUIButton::SetHoverColor(uint32_t color) {
  for (uint32_t& c : hoverColors) c = color;
}

// ---- Drawing and layout ------------------------------------------------------------------------

void krUIButton::Draw() {
  // Fill, picture, border, caption and then the window's own drawing: what comes later lies on
  // top.
  if (krRDevBase* dev = CurrentDevice()) {
    if (drawFlags & kPanelDrawClient) {
      dev->SetTexture(0, 0);
      dev->SetQuadColors(colors[0], colors[1], colors[2], colors[3]);
      dev->DrawRect(rect.left, rect.top, rect.right, rect.bottom);
    }
    if (drawFlags & kPanelDrawImage) {
      // Pressed is tested before hover, because a button being pressed is normally hovered too and
      // would otherwise never show its pressed picture.
      if (down) {
        PaintDownImage();
      } else if (IsHover()) {
        PaintHoverImage();
      } else {
        dev->SetQuadColors(colors[0], colors[1], colors[2], colors[3]);
        PaintImage();
      }
    }
    if ((drawFlags & kPanelDrawBorder) && style != kButtonStyleNone) {
      // The picture may have left its texture set, and the border is drawn without one.
      dev->SetTexture(0, 0);
      PaintStyleBorder();
    }
  }
  PaintText();
  krUIWin::Draw();
}

void krUIButton::PaintDownImage() {
  if (krRDevBase* dev = CurrentDevice())
    dev->SetQuadColors(downColors[0], downColors[1], downColors[2], downColors[3]);
  PaintImageWith(downTexture, downUV, downShader);
}

void krUIButton::PaintHoverImage() {
  if (krRDevBase* dev = CurrentDevice())
    dev->SetQuadColors(hoverColors[0], hoverColors[1], hoverColors[2], hoverColors[3]);
  PaintImageWith(hoverTexture, hoverUV, hoverShader);
}

void krUIButton::PaintStyleBorder() {
  switch (style) {
  case kButtonStyleNormal:
    // Hover plays no part in this style, so a checked krUICheck stays lowered when the mouse
    // leaves it.
    if (down)
      PaintLowered();
    else
      PaintRaised();
    break;
  case kButtonStyleFlat:
    if (!IsHover()) break;
    if (down)
      PaintLowered();
    else
      PaintRaised();
    break;
  case kButtonStyleBorder:
    if (!IsHover())
      PaintLine();
    else if (down)
      PaintLowered();
    else
      PaintRaised();
    break;
  default:
    break;
  }
}

void krUIButton::UpdateLayout() {
  krUIWin::UpdateLayout();
  // All four edges move, so the size stays the same: 10 to 50 becomes 11 to 51. PlaceText has to
  // follow, or the caption would miss the shift.
  if (down && borderWidth != 0) {
    client.left += 1;
    client.top += 1;
    client.right += 1;
    client.bottom += 1;
  }
  PlaceText();
}

// ---- Input -------------------------------------------------------------------------------------

void krUIButton::OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                           win::LParam lParam) {
  // The window's handler goes first, so that a hover change it makes already counts in the IsHover
  // tests below.
  krUIWin::OnMessage(window, message, wParam, lParam);
  // The halves are read as signed because a point left of or above the origin has negative
  // coordinates. Other messages carry something else here, and the switch uses the point for
  // presses only.
  const float px = float(win::SignedLow(lParam));
  const float py = float(win::SignedHigh(lParam));
  switch (message) {
  // Windows sends down, up, double click, up. The first release therefore gives a normal click,
  // and this mark makes the second one a double click.
  case win::kLButtonDblClk:
    doubleClick = 1;
    [[fallthrough]];
  case win::kLButtonDown:
    if (IsHover()) {
      if (ContainsPoint(px, py)) SetDown(true);
    } else {
      doubleClick = 0;
      SetDown(false);
    }
    break;
  case win::kLButtonUp:
    // The mark is cleared after the release, since SetDown reads it to choose between OnClick and
    // OnDBClick.
    SetDown(false);
    doubleClick = 0;
    break;
  default:
    break;
  }
  // Checked after messages of every kind. With hover gone, SetDown releases the button but calls
  // no click handler.
  if (!IsHover()) {
    doubleClick = 0;
    SetDown(false);
  }
}

void krUIButton::SetDown(bool on) {
  // Only a change of state has an effect; a repeated press or release falls through both tests
  // without sound or refresh.
  if (down && !on) {
    // Released before the click is told, so that a handler that lets the button go again finds
    // it released and does not click twice.
    down = 0;
    if (IsHover()) {
      if (!doubleClick) {
        OnClick();
      } else {
        OnDBClick();
        if (!onDBClick.IsBound()) OnClick();
      }
    }
    // The button is still used after the click handlers return, so a handler must not delete it.
    Refresh();
    PlaySound(soundUp);
    return;
  }
  if (on && !down) {
    down = 1;
    Refresh();
    PlaySound(soundDown);
  }
}

// Without a manager or a sound name this stays silent.
void krUIButton::PlaySound(const KRSTR& sound) {
  if (mgr && sound.length > 0) mgr->PlaySoundNamed(sound.text, 100);
}
