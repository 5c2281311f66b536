/*
 * Builds a form with a caption bar and close button, and reads, copies and saves it. The
 * constructor creates the caption as a child of the form and the close button as a child of the
 * caption; an icon joins the caption only when SetIcon is called. Because the caption always
 * exists, the other methods use it unchecked, and copying and saving treat it apart from the
 * ordinary children.
 */
#include "engine/ui/kr_uiform.h"

#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uibutton.h"
#include "engine/ui/kr_uiimage.h"
#include "engine/ui/kr_uimgr.h"

#include <string>

namespace {

enum : int32_t {
  kFormIcon = 901,
  kFormCaption,
};

// The close cross, 8 x 8, rows top to bottom.
constexpr const char* kCloseMask[8] = {
    "........", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "........",
};

// The fallback is for when there is no device to build a native colour. The constants passed in
// hold alpha, blue, green, red from the high byte down: 0, 100, 250 with alpha 255 is 0xFFFA6400.
uint32_t Colour(int r, int g, int b, int a, uint32_t withoutDevice) {
  if (krRDevBase* dev = CurrentDevice()) return dev->MakeColor(r, g, b, a);
  return withoutDevice;
}

// The rest of the line, or its part in double quotes.
std::string CaptionText() {
  const char* rest = krWordRest();
  std::string value = rest ? rest : "";
  const size_t begin = value.find_first_not_of('"');
  // Leading quotes are dropped, then the text ends at the next quote: "File list" x gives File
  // list. A line of nothing but quotes has no start position, and substr would throw on it, so it
  // becomes empty here.
  value = begin == std::string::npos ? std::string() : value.substr(begin);
  const size_t quote = value.find('"');
  if (quote != std::string::npos) value.resize(quote);
  return value;
}

} // namespace

krUIForm::krUIForm(krUIMgr* manager) : krUIPanel(manager) {
  if (mgr) {
    // One byte per pixel, 1 where the mask has '#', stored row by row: the cross's first pixel,
    // row 1 column 1, is byte 9.
    uint8_t bytes[64];
    for (int32_t row = 0; row < 8; ++row)
      for (int32_t col = 0; col < 8; ++col) bytes[row * 8 + col] = kCloseMask[row][col] == '#';
    float uv[4];
    mgr->CreateMaskImage("IMG_CLOSE", uv, bytes, 8, 8);
  }
  flags |= kNotify | kFocusable | kDraggable;
  flags2 |= kResizable;
  bevel = kBevelRaise;

  caption = new krUIPanel(mgr);
  const uint32_t top = Colour(0, 0, 150, 255, 0xFF960000u);
  const uint32_t low = Colour(0, 100, 250, 255, 0xFFFA6400u);
  const uint32_t gradient[4] = {top, top, low, low};
  caption->SetColors(gradient);
  caption->SetAlign(kAlignTop);
  caption->SetHeight(16);
  caption->SetNotify(false);
  caption->borderWidth = 2;
  caption->SetTextColor(0xFFFFFFFFu);
  AddChild(caption);

  closeButton = new krUIButton(mgr);
  // The button's picture rule, as the scroll arrows have it: no fill, the cross over the caption.
  closeButton->SetButtonImage("IMG_CLOSE", kButtonImageNormal);
  closeButton->SetRectWH(0, 0, 12, 14);
  closeButton->drawFlags |= kPanelDrawBorder;
  closeButton->SetColor(Colour(0, 0, 0, 255, 0xFF000000u));
  closeButton->SetImageWH(8, 8);
  closeButton->SetImageAlign(kAlignCenter, kAlignCenter);
  closeButton->style = kButtonStyleFlat;
  closeButton->SetAlign(kAlignRight);
  // Bound to this form, so the button must not outlive it; it sits below the form in the window
  // tree.
  closeButton->onClick.Bind<&krUIForm::Close>(this);
  caption->AddChild(closeButton);
}

int32_t krUIForm::Command(char* word, krReader& reader) {
  if (krSameWord(word, "Icon")) {
    SetIcon(reader.NextWord());
    return kFormIcon;
  }
  if (krSameWord(word, "Caption")) {
    SetCaption(CaptionText().c_str());
    return kFormCaption;
  }
  return krUIPanel::Command(word, reader);
}

// Passes a "Param" block to the built-in part it names, which loads it itself; other names go to
// the panel.
void krUIForm::ParamChild(const char* childName, krReader& reader) {
  krUIWin* part = nullptr;
  if (krSameWord(childName, "Caption")) part = caption;
  if (krSameWord(childName, "Close")) part = closeButton;
  if (krSameWord(childName, "Icon")) {
    // Before any "Icon" key there is no icon to read the block: it is passed over.
    if (!icon) {
      if (mgr) mgr->SkipNextBlock();
      return;
    }
    part = icon;
  }
  if (part) {
    part->Load(reader);
    return;
  }
  krUIPanel::ParamChild(childName, reader);
}

krUIWin* krUIForm::Clone() {
  // The constructor has already made the new form's caption and close button, so CopyForm fills
  // them in place and CloneFormChildren leaves the caption out. Cloning it too would give the copy
  // two captions.
  auto* copy = new krUIForm(mgr);
  copy->CopyForm(this);
  copy->CloneFormChildren(this);
  return copy;
}

void krUIForm::CopyForm(krUIForm* other) {
  if (!other || other == this) return;
  CopyPanel(other);
  caption->CopyPanel(other->caption);
  if (icon && other->icon) icon->CopyImage(other->icon);
  closeButton->CopyButton(other->closeButton);
}

void krUIForm::CloneFormChildren(krUIForm* other) {
  // Counts down so that a child leaving the list as it is deleted shifts only places already
  // visited. With a null source the form is left with just its caption.
  for (int32_t i = children.count - 1; i >= 0; --i)
    if (children[i] != caption) delete children[i];
  if (!other || other == this) return;
  for (int32_t i = 0; i < other->children.count; ++i)
    if (other->children[i] != other->caption) AddChild(other->children[i]->Clone());
}

void krUIForm::Save(std::FILE* file) {
  if (!file) return;
  std::fprintf(file, "Object %s\r\n", GetClassName());
  std::fputs("{\r\n", file);
  SaveParams(file);
  for (int32_t i = 0; i < children.count; ++i) {
    krUIWin* child = children[i];
    if (child != caption) {
      child->Save(file);
      continue;
    }
    // Written as a parameter block, not as an object: the constructor makes the caption on
    // loading, and ParamChild then fills that one in.
    std::fputs("Param Caption\r\n{\r\n", file);
    caption->SaveParams(file);
    std::fputs("}\r\n", file);
  }
  std::fputs("}\r\n", file);
}

void krUIForm::SetIcon(const char* imageName) {
  // The first icon stays; later calls change nothing.
  if (icon) return;
  icon = new krUIImage(mgr);
  // Sized from the caption's height less its border: 16 - 2 = 14 with the constructor's values.
  icon->SetWidth(caption->height - float(caption->borderWidth));
  icon->SetAlign(kAlignLeft);
  icon->SetImage(imageName);
  icon->SetNotify(false);
  caption->AddChild(icon);
}

void krUIForm::SetCaption(const char* value) {
  caption->SetText(value);
}

void krUIForm::Close() {
  // Deletion is put off because this runs from the close button's own click, and the button
  // belongs to the form being removed. Without a manager nothing happens.
  if (mgr) mgr->DeleteLater(this);
}
