/*
 * Keeps a scrolling log of text lines in a pool and feeds it from a command field. AddLine takes a
 * pool line, wraps it to the text area, updates the scroll range and moves to the end; LayoutShown
 * then picks the lines in view, which PaintText draws. lineOrder and shownLines hold pointers into
 * the pool, so both are emptied before the pool goes. A change of size runs through Refresh, which
 * lays out all lines in use again.
 */
#include "engine/ui/kr_uiconsole.h"

#include "engine/core/kr_log.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/ui/kr_uiedit.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uiparts.h"
#include "engine/ui/kr_uiscroll.h"

#include <string>

namespace {
constexpr int32_t kConsoleMaxLine = 1101;
} // namespace

krUIConsole::krUIConsole(krUIMgr* manager) : krUIPanel(manager) {
  drawFlags |= kPanelMultiLine;
  commandEdit = new krUIEdit(mgr);
  commandEdit->SetAlign(kAlignBottom);
  commandEdit->SetHeight(20);
  commandEdit->textAlignW = kAlignLeft;
  commandEdit->onEnter.Bind<&krUIConsole::RunCommand>(this);
  commandEdit->SetMaxLength(80);
  scrollH = new krUIScrollH(mgr);
  scrollH->SetAlign(kAlignRight);
  scrollH->SetWidth(16);
  scrollH->onChange.Bind<&krUIConsole::LayoutShown>(this);
  AddChild(commandEdit);
  AddChild(scrollH);
  // This comes last because it updates the scroll bar, which has to exist by then.
  SetMaxLines(kDefaultLines);
}

krUIConsole::~krUIConsole() {
  // The pool is declared after the two lists and so is destroyed before them; emptying them leaves
  // no pointers to freed lines.
  lineOrder.SetCount(0);
  shownLines.SetCount(0);
}

int32_t krUIConsole::Command(char* word, krReader& reader) {
  if (krSameWord(word, "MaxLine")) {
    SetMaxLines(ParseInt(reader.NextWord()));
    return kConsoleMaxLine;
  }
  return krUIPanel::Command(word, reader);
}

void krUIConsole::ParamChild(const char* childName, krReader& reader) {
  // The file's block is loaded into the part the constructor made; no second bar or field is
  // created.
  if (krSameWord(childName, "ScrollH")) {
    scrollH->Load(reader);
    return;
  }
  if (krSameWord(childName, "Command")) {
    commandEdit->Load(reader);
    return;
  }
  krUIPanel::ParamChild(childName, reader);
}

krUIWin* krUIConsole::Clone() {
  auto* copy = new krUIConsole(mgr);
  copy->CopyConsole(this);
  copy->CloneConsoleChildren(this);
  return copy;
}

void krUIConsole::CopyConsole(krUIConsole* other) {
  if (!other || other == this) return;
  CopyPanel(other);
  scrollH->CopyScroll(other->scrollH);
  commandEdit->CopyEdit(other->commandEdit);
  // The copy gets an empty pool of the same size; the lines themselves are not copied.
  SetMaxLines(other->poolSize);
}

void krUIConsole::CloneConsoleChildren(krUIConsole* other) {
  // The copy's constructor has already made its own bar and field, so these are passed as pairs
  // with the other's and not left to CloneChildren.
  CloneChildrenKeeping(*this, other, {scrollH, commandEdit},
                       {other ? other->scrollH : nullptr, other ? other->commandEdit : nullptr});
}

void krUIConsole::Save(std::FILE* file) {
  // These names have to match the ones ParamChild tests, or a saved console would not find its
  // parts again.
  SaveWithParts(*this, file, {{scrollH, "ScrollH"}, {commandEdit, "Command"}});
}

// ---- Lines
// -----------------------------------------------------------------------------------

void krUIConsole::SetMaxLines(int32_t n) {
  if (n < 0) n = 0;
  if (n > kMostLines) {
    LogMessage(kLogError, "Console MaxLine %d is too many, %d kept", n, kMostLines);
    n = kMostLines;
  }
  lineOrder.SetCount(0);
  shownLines.SetCount(0);
  pool.reset(n > 0 ? new UILine[size_t(n)] : nullptr);
  poolSize = n;
  UpdateScrollRange();
}

krUIConsole::UILine* krUIConsole::AddLine(const char* value, const uint32_t* colours,
                                          int32_t fontIndex) {
  if (poolSize <= 0) return nullptr;
  UILine* line = nullptr;
  if (lineOrder.count < poolSize) {
    line = &pool[lineOrder.count];
  } else {
    line = lineOrder[0];
    lineOrder.RemoveAt(0);
  }
  lineOrder.Add(line);
  line->text.SetText(value ? value : "", fontIndex, &textRect, (drawFlags & kPanelMultiLine) != 0);
  line->text.SetColors(colours ? colours : textColors);
  LayoutLine(line);
  UpdateScrollRange();
  // The range has to be updated first, so that max already counts the new line.
  scrollH->SetValue(scrollH->max);
  return line;
}

void krUIConsole::ClearLines() {
  lineOrder.SetCount(0);
  // This also rebuilds shownLines through LayoutShown. The pool keeps its old texts until AddLine
  // reuses the lines.
  UpdateScrollRange();
  scrollH->SetValue(scrollH->max);
}

void krUIConsole::RunCommand() {
  const std::string command = commandEdit->GetText();
  if (command.empty()) return;
  AddLine(command.c_str(), nullptr, 0);
  onCommand(this);
  // Text that an onCommand handler puts into the field is wiped here too.
  commandEdit->SetText("");
}

void krUIConsole::LayoutLine(UILine* line) {
  if (line) LayoutUILine(*line, textW, textH);
}

void krUIConsole::UpdateScrollRange() {
  scrollH->SetMax(float(HiddenUIRows(lineOrder, textH)));
  LayoutShown();
}

int32_t krUIConsole::FindTopLine(int32_t& row) {
  // The bar's value can have a fraction; it is cut to a whole row, so 2.7 means row 2.
  return FindUIRow(lineOrder, int32_t(scrollH->value), row);
}

void krUIConsole::LayoutShown() {
  PlaceUILines(lineOrder, int32_t(scrollH->value), textRect, shownLines);
}

// ---- Layout and drawing
// ------------------------------------------------------------------------

void krUIConsole::Refresh() {
  krUIPanel::Refresh();
  // Each step needs the one before: the area gives the width, the width the line breaks, and those
  // the number of rows to scroll.
  textRect = UITextArea(*this, scrollH, commandEdit);
  textW = textRect.right - textRect.left;
  textH = textRect.bottom - textRect.top;
  for (UILine* line : lineOrder) LayoutLine(line);
  UpdateScrollRange();
}

void krUIConsole::PaintText() {
  for (UILine* line : shownLines) line->text.Draw();
}
