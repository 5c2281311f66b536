/*
 * Works out which text rows of a scrolled area are visible and where their lines go. Lines must be
 * laid out first, since the later steps read the stored heights. HiddenUIRows then gives the
 * scroll bar's range, and PlaceUILines turns the bar's value back into a line and a row through
 * FindUIRow. Range and search both count an empty line as one row, so they stay in step.
 */
#include "engine/ui/kr_uilines.h"

#include "engine/ui/kr_uiwin.h"

namespace {

// Row heights of a line; an empty line is one row of the line's height.
int32_t RowCount(krUILine& line) {
  const int32_t n = line.text.GetLineCount();
  return n > 0 ? n : 1;
}

float RowHeight(krUILine& line, int32_t row) {
  if (line.text.lines.count == 0) return line.height;
  return line.text.lines[row].height;
}

} // namespace

void LayoutUILine(krUILine& line, float w, float h) {
  line.text.Layout(w, h, false);
  float extentW = 0, extentH = 0;
  line.text.GetExtent(extentW, extentH);
  // Without this an empty line would have no height and the next line would be placed over it.
  if (extentH == 0) extentH = line.text.GetLineHeight();
  line.height = extentH;
}

int32_t HiddenUIRows(const kr::List<krUILine*>& lines, float areaHeight) {
  float remaining = areaHeight;
  int32_t hidden = 0;
  for (int32_t i = lines.count - 1; i >= 0; --i) {
    krUILine& line = *lines[i];
    const int32_t rows = RowCount(line);
    if (remaining <= 0) {
      hidden += rows;
      continue;
    }
    // A row cut by the top edge counts as hidden: scrolling up one more shows it whole.
    for (int32_t r = rows - 1; r >= 0; --r) {
      if (remaining <= 0) {
        ++hidden;
        continue;
      }
      remaining -= RowHeight(line, r);
      if (remaining < 0) ++hidden;
    }
  }
  return hidden;
}

// Takes each line's rows off the value until it falls inside a line: with lines of 2 and 3 rows,
// value 3 becomes 1, which is row 1 of the second line.
int32_t FindUIRow(const kr::List<krUILine*>& lines, int32_t value, int32_t& row) {
  row = 0;
  for (int32_t i = 0; i < lines.count; ++i) {
    const int32_t rows = RowCount(*lines[i]);
    if (value < rows) {
      row = value;
      return i;
    }
    value -= rows;
  }
  return lines.count;
}

void PlaceUILines(const kr::List<krUILine*>& lines, int32_t value, const KRRECTF& area,
                  kr::List<krUILine*>& shown) {
  shown.SetCount(0);
  float y = area.top;
  int32_t row = 0;
  // A line is placed as a whole, so when the view starts at a later row of it, y is moved above
  // the area by the rows before that one and the clip hides them.
  int32_t i = FindUIRow(lines, value < 0 ? 0 : value, row);
  if (i < lines.count)
    for (int32_t r = 0; r < row && r < lines[i]->text.lines.count; ++r)
      y -= lines[i]->text.lines[r].height;
  for (; i < lines.count; ++i) {
    krUILine& line = *lines[i];
    line.text.SetPos(area.left, y);
    line.text.SetClip(&area);
    shown.Add(&line);
    y += line.height;
    if (y >= area.bottom) break;
  }
}

// Starts from the client rectangle and cuts off the bar's width and the field's height; a part
// that is null, hidden or aligned to another side takes nothing.
KRRECTF UITextArea(krUIWin& panel, krUIWin* bar, krUIWin* field) {
  KRRECTF r = panel.client;
  if (bar && bar->IsShown()) {
    if (bar->GetAlign() == kAlignLeft) r.left += bar->GetWidth();
    if (bar->GetAlign() == kAlignRight) r.right -= bar->GetWidth();
  }
  if (field && field->IsShown()) {
    if (field->GetAlign() == kAlignTop) r.top += field->GetHeight();
    if (field->GetAlign() == kAlignBottom) r.bottom -= field->GetHeight();
  }
  return r;
}
