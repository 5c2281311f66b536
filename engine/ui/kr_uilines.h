// Text lines in a scrolled text area, shared by the memo and the console: each line is its own
// krText, word-wrapped to the area's width, and a vertical scroll bar whose value counts the
// text rows above the view.
//
// A line of n laid-out rows takes n rows of the scroll range; an empty line (no rows) takes one
// row of its own height.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/ui/kr_text.h"

#include <cstdint>

class krUIWin;

struct krUILine {
  krText text;
  float height = 0; // laid-out height of the line (LayoutUILine)
};

// Lays the line out in a w x h area (clip left alone) and sets its height: the text's extent,
// or one font line for an empty line.
void LayoutUILine(krUILine& line, float w, float h);

// Rows that do not fit whole in an area `areaHeight` high when the view shows the last row at
// the bottom: the scroll bar's max.
int32_t HiddenUIRows(const kr::List<krUILine*>& lines, float areaHeight);

// The line that holds row `value` counted from the first line's first row, and that row within
// it; lines.count (and row 0) when no line holds it.
int32_t FindUIRow(const kr::List<krUILine*>& lines, int32_t value, int32_t& row);

// Places the lines from row `value` on down into `area` (absolute), clipped to it, and fills
// `shown` with the lines placed, top to bottom.
void PlaceUILines(const kr::List<krUILine*>& lines, int32_t value, const KRRECTF& area,
                  kr::List<krUILine*>& shown);

// The client rectangle of `panel` less the space of its vertical bar and, when given, its
// command field (each only while shown, on the side it is aligned to).
KRRECTF UITextArea(krUIWin& panel, krUIWin* bar, krUIWin* field);
