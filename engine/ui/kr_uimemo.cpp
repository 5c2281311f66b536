/*
 * Keeps a list of separately coloured lines and scrolls them by text row beside a built-in bar.
 * Lines come in through AddLineColors, LoadText or CopyMemo and are laid out to the text area that
 * Refresh measures. UpdateScrollRange then sets the bar's maximum from the rows that do not fit,
 * and LayoutShown fills shownLines, which PaintText draws. shownLines borrows its pointers from
 * lines, so a line has to leave shownLines before it is deleted.
 */
#include "engine/ui/kr_uimemo.h"

#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uiparts.h"
#include "engine/ui/kr_uiscroll.h"

#include <string>

namespace {

// Codes start above zero because Command takes 0 to mean that the key is not a memo key;
// kMemoAutoScroll comes out as 1005.
enum : int32_t {
  kMemoLine = 1001,
  kMemoFile,
  kMemoLineColor,
  kMemoLineColor4,
  kMemoAutoScroll,
};

void UVOf(const krText::defTextIcon& icon, float out[4]) {
  out[0] = icon.uv.left;
  out[1] = icon.uv.top;
  out[2] = icon.uv.right;
  out[3] = icon.uv.bottom;
}

} // namespace

krUIMemo::krUIMemo(krUIMgr* manager) : krUIPanel(manager) {
  drawFlags |= kPanelMultiLine;
  scrollH = new krUIScrollH(mgr);
  scrollH->SetWidth(16);
  scrollH->SetAlign(kAlignRight);
  scrollH->onChange.Bind<&krUIMemo::LayoutShown>(this);
  AddChild(scrollH);
}

krUIMemo::~krUIMemo() {
  shownLines.SetCount(0);
  for (UILine* line : lines) delete line;
  lines.SetCount(0);
}

// ---- Keywords, copies, write-back -------------------------------------------------------------

int32_t krUIMemo::MemoCommand(char* word, krReader& reader) {
  if (krSameWord(word, "Line") || krSameWord(word, "Text")) {
    const uint32_t colour = ParseColour(reader.NextWord());
    const char* value = reader.NextWord();
    AddLineColor(colour, std::string(value ? value : "").c_str());
    return kMemoLine;
  }
  if (krSameWord(word, "File")) {
    const char* file = reader.NextWord();
    LoadText(std::string(file ? file : "").c_str());
    return kMemoFile;
  }
  if (krSameWord(word, "LineColor")) {
    // The index is read in its own statement because C++ does not fix the order in which arguments
    // are evaluated: two NextWord calls inside one call could swap index and colour.
    const int32_t index = ParseInt(reader.NextWord());
    SetLineColor(index, ParseColour(reader.NextWord()));
    return kMemoLineColor;
  }
  if (krSameWord(word, "LineColor[4]")) {
    const int32_t index = ParseInt(reader.NextWord());
    uint32_t four[4];
    for (uint32_t& c : four) c = ParseColour(reader.NextWord());
    SetLineColors(index, four);
    return kMemoLineColor4;
  }
  if (krSameWord(word, "AutoScroll")) {
    SetAutoScroll(ParseBool(reader.NextWord()));
    return kMemoAutoScroll;
  }
  return 0;
}

int32_t krUIMemo::Command(char* word, krReader& reader) {
  // Memo keys are tried first, so "Text" adds a line here and does not reach the panel.
  if (int32_t code = MemoCommand(word, reader)) return code;
  return krUIPanel::Command(word, reader);
}

void krUIMemo::ParamChild(const char* childName, krReader& reader) {
  if (krSameWord(childName, "ScrollH")) {
    scrollH->Load(reader);
    return;
  }
  krUIPanel::ParamChild(childName, reader);
}

krUIWin* krUIMemo::Clone() {
  auto* copy = new krUIMemo(mgr);
  copy->CopyMemo(this);
  copy->CloneMemoChildren(this);
  return copy;
}

void krUIMemo::CopyMemo(krUIMemo* other) {
  // A self-copy must stop here, since the steps below delete the very lines they would then read.
  if (!other || other == this) return;
  CopyPanel(other);
  scrollH->CopyScroll(other->scrollH);
  shownLines.SetCount(0);
  for (UILine* line : lines) delete line;
  lines.SetCount(0);
  for (UILine* from : other->lines) {
    auto* line = new UILine;
    line->text.CopyFrom(from->text);
    line->height = from->height;
    lines.Add(line);
  }
  LayoutLines();
  UpdateScrollRange();
}

void krUIMemo::CloneMemoChildren(krUIMemo* other) {
  // The two lists name each memo's own bar, which CopyMemo has already handled through CopyScroll.
  CloneChildrenKeeping(*this, other, {scrollH}, {other ? other->scrollH : nullptr});
}

void krUIMemo::Save(std::FILE* file) {
  SaveWithParts(*this, file, {{scrollH, "ScrollH"}});
}

// ---- Lines -----------------------------------------------------------------------------------

void krUIMemo::LoadText(const char* fileName) {
  if (!fileName || !*fileName) return;
  krReader reader;
  if (!reader.Open(fileName, nullptr)) return;
  const bool wrap = drawFlags & kPanelMultiLine;
  while (char* value = reader.ReadLine()) {
    auto* line = new UILine;
    line->text.SetText(value, font, &textRect, wrap);
    line->text.SetColors(textColors);
    lines.Add(line);
  }
  // One pass after the loop keeps long files cheap. Loading 100 lines into an empty memo lays out
  // 100 lines, while 100 AddLine calls would each run Refresh over the whole list, 1 + 2 + ... +
  // 100 = 5050 layouts.
  LayoutLines();
  UpdateScrollRange();
}

int32_t krUIMemo::AddLineColors(const uint32_t colours[4], const char* value) {
  auto* line = new UILine;
  // The line joins the list before it is coloured because SetLineColors finds it by index.
  const int32_t index = lines.Add(line);
  line->text.SetText(value ? value : "", font, &client, (drawFlags & kPanelMultiLine) != 0);
  SetLineColors(index, colours);
  // The memo's own text holds the icons set so far, so a line added later still gets them.
  for (krText::defTextIcon* icon : text.icons) {
    float uv[4];
    UVOf(*icon, uv);
    line->text.AddIconRect(icon->key.GetText(), icon->texture, icon->w, icon->h, uv);
  }
  LayoutLine(line);
  UpdateScrollRange();
  Refresh();
  // This must follow the range update. If ten rows fit and an eleventh arrives, max has just gone
  // from 0 to 1; set earlier, the value would stay at 0.
  if (IsAutoScroll()) scrollH->SetValue(scrollH->max);
  return index;
}

int32_t krUIMemo::AddLineColor(uint32_t colour, const char* value) {
  const uint32_t four[4] = {colour, colour, colour, colour};
  return AddLineColors(four, value);
}

int32_t krUIMemo::AddLine(const char* value) {
  return AddLineColors(textColors, value);
}

void krUIMemo::DeleteLine(int32_t index) {
  if (index < 0 || index >= lines.count) return;
  UILine* line = lines[index];
  lines.RemoveAt(index);
  // The borrowed pointer goes before the delete, or PaintText could draw a freed line. Later lines
  // move down one index, so any index a caller kept past this one is stale.
  shownLines.Remove(line);
  delete line;
  UpdateScrollRange();
}

void krUIMemo::ClearLines() {
  shownLines.SetCount(0);
  for (UILine* line : lines) delete line;
  lines.SetCount(0);
  UpdateScrollRange();
}

void krUIMemo::SetLineColors(int32_t index, const uint32_t colours[4]) {
  if (index < 0 || index >= lines.count) return;
  krText& lineText = lines[index]->text;
  lineText.SetColorsRange(colours, 0, lineText.GetLength());
}

void krUIMemo::SetLineColor(int32_t index, uint32_t colour) {
  const uint32_t four[4] = {colour, colour, colour, colour};
  SetLineColors(index, four);
}

void krUIMemo::LayoutLine(UILine* line) {
  if (line) LayoutUILine(*line, textW, textH);
}

void krUIMemo::LayoutLines() {
  for (UILine* line : lines) LayoutLine(line);
}

void krUIMemo::UpdateScrollRange() {
  scrollH->SetMax(float(HiddenUIRows(lines, textH)));
  // Called directly because the lines may have changed while the bar's maximum and value stayed
  // the same.
  LayoutShown();
}

int32_t krUIMemo::FindTopLine(int32_t& row) {
  // The cast drops the fraction, so a value of 3.7 means row 3, as in LayoutShown.
  return FindUIRow(lines, int32_t(scrollH->value), row);
}

void krUIMemo::LayoutShown() {
  PlaceUILines(lines, int32_t(scrollH->value), textRect, shownLines);
}

// ---- Icons, layout, drawing
// ----------------------------------------------------------------------

void krUIMemo::AddIconRectAll(const char* key, int32_t texture, float w, float h,
                              const float uv[4]) {
  text.AddIconRect(key, texture, w, h, uv);
  for (UILine* line : lines) line->text.AddIconRect(key, texture, w, h, uv);
  Refresh();
}

void krUIMemo::AddIconAll(const char* key, int32_t texture, float w, float h) {
  text.AddIcon(key, texture, w, h);
  for (UILine* line : lines) line->text.AddIcon(key, texture, w, h);
  Refresh();
}

void krUIMemo::ReplaceIcon(const char* key, const char* image, float w, float h) {
  if (!key || !*key) return;
  float uv[4] = {0, 0, 1, 1};
  const int32_t handle = mgr ? mgr->LoadImage(image ? image : "", uv, nullptr) : 0;
  AddIconRectAll(key, handle, w, h, uv);
}

void krUIMemo::Refresh() {
  // Each step feeds the next: the text area gives the width, the width the line layout, and the
  // layout the number of hidden rows.
  krUIPanel::Refresh();
  textRect = UITextArea(*this, scrollH, nullptr);
  textW = textRect.right - textRect.left;
  textH = textRect.bottom - textRect.top;
  LayoutLines();
  UpdateScrollRange();
}

void krUIMemo::PaintText() {
  for (UILine* line : shownLines) line->text.Draw();
}
