/*
 * Converts between a value in a range and a thumb position on a track. Arrow clicks, held arrows
 * and drags all end in SetValue, which clamps, refreshes and then calls onChange. Refresh runs the
 * virtual UpdateBar, where the horizontal and vertical classes place the thumb between the arrows.
 * The arrows and the thumb are ordinary children as well as members, so copying and saving have to
 * single them out by pointer.
 */
#include "engine/ui/kr_uiscroll.h"

#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uimgr.h"

#include <cmath>

namespace {

// Command's results for the four keywords handled here; other words return what the panel returns.
enum : int32_t {
  kScrollMin = 201,
  kScrollMax,
  kScrollValue,
  kScrollChangeValue,
};

// The arrow masks: 8 x 4, rows top to bottom, '#' opaque.
struct defArrowMask {
  const char* name;
  const char* rows[4];
};
constexpr defArrowMask kArrowMasks[] = {
    {"IMG_RIGHT", {"..#.....", "..##....", "..###...", "..####.."}},
    {"IMG_LEFT", {".....#..", "....##..", "...###..", "..####.."}},
    {"IMG_UP", {"...#....", "..###...", ".#####..", "#######."}},
    {"IMG_DOWN", {"#######.", ".#####..", "..###...", "...#...."}},
};

void CreateArrowImages(krUIMgr* mgr) {
  if (!mgr) return;
  for (const defArrowMask& mask : kArrowMasks) {
    // One byte per pixel, row by row, 1 for '#' and 0 otherwise: the '#' in row 1, column 2 of
    // IMG_RIGHT lands in bytes[10].
    uint8_t bytes[8 * 4];
    for (int32_t row = 0; row < 4; ++row)
      for (int32_t col = 0; col < 8; ++col) bytes[row * 8 + col] = mask.rows[row][col] == '#';
    float uv[4];
    mgr->CreateMaskImage(mask.name, uv, bytes, 8, 4);
  }
}

// Values for ranges: what is not finite (an overflowing number) reads as 0.
float NextFloat(krReader& reader) {
  // A NaN must not get through: comparisons with it are false, so the clamps in SetValue would let
  // it pass.
  const float v = krToFloat(ParseFloat(reader.NextWord()));
  return std::isfinite(v) ? v : 0.0f;
}

uint32_t Black() {
  if (krRDevBase* dev = CurrentDevice()) return dev->MakeColor(0, 0, 0, 255);
  return 0xFF000000u;
}

void SavePart(std::FILE* file, const char* keyword, krUIWin* part) {
  std::fprintf(file, "Param %s\r\n", keyword);
  std::fputs("{\r\n", file);
  part->SaveParams(file);
  std::fputs("}\r\n", file);
}

} // namespace

krUIScroll::krUIScroll(krUIMgr* manager) : krUIPanel(manager) {
  bevel = kBevelLower;
  arrow1 = new krUIButton(manager);
  arrow2 = new krUIButton(manager);
  arrow1->SetRectWH(0, 0, 16, 16);
  arrow2->SetRectWH(0, 0, 16, 16);
  arrow1->onClick.Bind<&krUIScroll::StepDown>(this);
  arrow2->onClick.Bind<&krUIScroll::StepUp>(this);
  bar = new krUIPanel(manager);
  bar->SetNotify(false);
  // UpdateBar later sets the position and the size across the track; the 16 along the track
  // remains as the thumb's length.
  bar->SetRectWH(20, 0, 16, 16);
  bar->bevel = kBevelRaise;
  AddChild(arrow1);
  AddChild(arrow2);
  AddChild(bar);
}

// Runs in the constructors of the derived classes, where their own UpdateBar is already in effect,
// so the closing Refresh places the thumb. From the base constructor it would reach the empty
// UpdateBar.
void krUIScroll::SetUpArrows(bool vertical) {
  CreateArrowImages(mgr);
  arrow1->SetAlign(vertical ? kAlignTop : kAlignLeft);
  arrow2->SetAlign(vertical ? kAlignBottom : kAlignRight);
  const char* names[2] = {vertical ? "IMG_UP" : "IMG_LEFT", vertical ? "IMG_DOWN" : "IMG_RIGHT"};
  krUIButton* arrows[2] = {arrow1, arrow2};
  for (int32_t i = 0; i < 2; ++i) {
    krUIButton* arrow = arrows[i];
    // The button's own picture rule: no background fill, one picture for every state.
    arrow->SetButtonImage(names[i], kButtonImageNormal);
    arrow->drawFlags |= kPanelDrawBorder;
    arrow->SetColor(Black());
    arrow->borderWidth = 1;
    // The masks are 8 x 4, so the left and right arrows are drawn at twice the mask's height.
    arrow->SetImageWH(8, vertical ? 4 : 8);
    arrow->SetImageAlign(kAlignCenter, kAlignCenter);
    arrow->style = kButtonStyleNormal;
  }
  Refresh();
}

// ---- Keywords, copies and write-back ----------------------------------------------------------

int32_t krUIScroll::Command(char* word, krReader& reader) {
  // Bounds are checked as they are read, so the order of the words matters. With the defaults,
  // "Min 150" is cut to 99 (100 less one step), and a later "Max 200" does not bring the 150 back.
  if (krSameWord(word, "Min")) {
    SetMin(NextFloat(reader));
    return kScrollMin;
  }
  if (krSameWord(word, "Max")) {
    SetMax(NextFloat(reader));
    return kScrollMax;
  }
  if (krSameWord(word, "Value")) {
    // On a disabled bar the number is still consumed, but SetValue ignores it.
    SetValue(NextFloat(reader));
    return kScrollValue;
  }
  if (krSameWord(word, "ChangeValue")) {
    SetStep(NextFloat(reader));
    return kScrollChangeValue;
  }
  return krUIPanel::Command(word, reader);
}

krUIWin* krUIScroll::PartNamed(const char* partName) {
  if (krSameWord(partName, "Arrow1")) return arrow1;
  if (krSameWord(partName, "Arrow2")) return arrow2;
  if (krSameWord(partName, "Bar")) return bar;
  return nullptr;
}

void krUIScroll::ParamChild(const char* childName, krReader& reader) {
  if (krUIWin* part = PartNamed(childName)) {
    part->Load(reader);
    // The block may have changed an arrow's or the thumb's rectangle, from which the thumb's place
    // is worked out.
    Refresh();
    return;
  }
  krUIPanel::ParamChild(childName, reader);
}

krUIWin* krUIScroll::Clone() {
  auto* copy = new krUIScroll(mgr);
  copy->CopyScroll(this);
  copy->CloneChildren(this);
  return copy;
}

void krUIScroll::CopyScroll(krUIScroll* other) {
  if (!other || other == this) return;
  CopyPanel(other);
  arrow1->CopyButton(other->arrow1);
  arrow2->CopyButton(other->arrow2);
  bar->CopyPanel(other->bar);
  step = other->step;
  repeatDelay = other->repeatDelay;
  // SetRange rather than SetValue, so that a disabled bar is copied too and onChange stays silent.
  SetRange(other->min, other->max, other->value);
}

void krUIScroll::CloneChildren(krUIWin* source) {
  // A source that is not a scroll bar becomes null here: the extra children are then deleted and
  // nothing is cloned.
  CloneScrollChildren(dynamic_cast<krUIScroll*>(source));
}

void krUIScroll::CloneScrollChildren(krUIScroll* other) {
  // Cloning from itself would delete the very children that are to be cloned.
  if (other == this) return;
  krUIWin* parts[3] = {arrow1, arrow2, bar};
  for (krUIWin* part : parts) {
    // Taken out before the delete loop, which would otherwise free objects the three members still
    // point to.
    children.Remove(part);
    part->parent = nullptr;
  }
  while (children.count > 0) delete children[children.count - 1];
  if (other) {
    for (int32_t i = 0; i < other->children.count; ++i) {
      krUIWin* child = other->children[i];
      if (child == other->arrow1 || child == other->arrow2 || child == other->bar) continue;
      AddChild(child->Clone());
    }
  }
  for (krUIWin* part : parts) AddChild(part);
  Refresh();
}

void krUIScroll::SaveParams(std::FILE* file) {
  if (!file) return;
  krUIPanel::SaveParams(file);
  // A reload sets the range one bound at a time, each checked against the other: a minimum at or
  // above the default maximum (100) only loads back after the maximum.
  const bool maxFirst = min >= 100;
  if (maxFirst && max != 100) std::fprintf(file, "\tMax %3.2f\r\n", max);
  if (min != 0) std::fprintf(file, "\tMin %3.2f\r\n", min);
  if (!maxFirst && max != 100) std::fprintf(file, "\tMax %3.2f\r\n", max);
  // Follows both bounds because loading clamps it: 150 in a range up to 200 would come back as 100
  // if read before Max.
  if (value != 0) std::fprintf(file, "\tValue %3.2f\r\n", value);
  if (step != 1) std::fprintf(file, "\tChangeValue %3.2f\r\n", step);
}

void krUIScroll::Save(std::FILE* file) {
  if (!file) return;
  std::fprintf(file, "Object %s\r\n", GetClassName());
  std::fputs("{\r\n", file);
  SaveParams(file);
  for (int32_t i = 0; i < children.count; ++i) {
    krUIWin* child = children[i];
    if (child == arrow1)
      SavePart(file, "Arrow1", child);
    else if (child == arrow2)
      SavePart(file, "Arrow2", child);
    else if (child == bar)
      SavePart(file, "Bar", child);
    else
      child->Save(file);
  }
  std::fputs("}\r\n", file);
}

// ---- Value -------------------------------------------------------------------------------------

void krUIScroll::SetMin(float v) {
  // With max 100 and step 1, a minimum of 120 becomes 99. The value may be pushed up here without
  // a call to onChange.
  min = v;
  if (v >= max) min = max - step;
  if (min > value) value = min;
  Refresh();
}

// Unlike SetMin, this lets the bounds meet: with min 20, a maximum of 10 becomes 20, and
// ThumbStart handles that empty range.
void krUIScroll::SetMax(float v) {
  max = v;
  if (v <= min) max = min;
  if (max < value) value = max;
  Refresh();
}

void krUIScroll::SetValue(float v) {
  if (!IsEnabled()) return;
  if (v < min) v = min;
  if (v > max) v = max;
  value = v;
  Refresh();
  // Comes last, so the receiver finds the new value stored and the thumb already moved.
  onChange(this);
}

void krUIScroll::SetRange(float newMin, float newMax, float newValue) {
  min = newMin;
  max = newMax;
  value = newValue;
  Refresh();
}

void krUIScroll::Refresh() {
  krUIPanel::Refresh();
  UpdateBar();
}

// Positions beyond the track count as its ends, so a drag may leave the bar.
float krUIScroll::ValueOnTrack(float p, float c, float d) {
  if (p < c) p = c;
  if (p > d) p = d;
  const float track = d - c;
  // Arrows that touch or overlap leave no track to divide by.
  if (!(track > 0)) return min;
  // Continuous case: on a track from 100 to 300 with range 0 to 50, position 150 gives 50 * 50 /
  // 200 = 12.5.
  if (step <= 1) return min + (p - c) * (max - min) / track;
  // The end must give max itself. With range 0 to 25 and step 10, the rounding below would give 30
  // there.
  if (p >= d) return max;
  const float n = (max - min) / step;
  if (!(n > 0)) return min;
  // Adding half a step's width before floor rounds to the nearest step. On a track from 0 to 200
  // with range 0 to 100 and step 10, position 47 gives floor(10 * 57 / 200) = 2, so 20, while
  // position 50 gives 30.
  return std::floor(n * (p - c + track / n * 0.5f) / track) * step + min;
}

float krUIScroll::ThumbStart(float a, float b, float size) {
  // An empty range would divide by zero below.
  if (max == min) return a;
  float t = (value - min) / (max - min);
  // A range stored unchecked (SetRange) can put the value outside: the thumb stays on the track.
  if (!(t > 0)) t = 0;
  if (t > 1) t = 1;
  // The thumb's size is taken off the track so that at max its far edge meets b. With a = 16, b =
  // 184, size 16 and a quarter of the range, it starts at 16 + 152 * 0.25 = 54.
  return a + (b - a - size) * t;
}

// ---- Input -------------------------------------------------------------------------------------

void krUIScroll::OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                           win::LParam lParam) {
  krUIPanel::OnMessage(window, message, wParam, lParam);
  // A new press starts counting from 0 even when no timer message came since the last release.
  if (message == win::kLButtonUp) holdTime = 0;
  if (message != win::kTimer || wParam != krUIMgr::kTimerId) return;
  // Held arrows repeat once they have been down for repeatDelay (checked before counting, so the
  // first repeat comes on the timer message after the one that reached it).
  const bool held1 = arrow1->down != 0, held2 = arrow2->down != 0;
  if (held1) {
    // With the default delay of 0.3, three timer messages add 0.1 each and the fourth makes the
    // first repeat.
    if (holdTime >= repeatDelay)
      StepDown();
    else
      holdTime += 0.1f;
  }
  if (held2) {
    if (holdTime >= repeatDelay)
      StepUp();
    else
      holdTime += 0.1f;
  }
  if (!held1 && !held2) holdTime = 0;
}

void krUIScroll::TrackDrag(uint32_t message, win::WParam wParam, float px, float py) {
  switch (message) {
  case win::kLButtonDown:
    // Only a press that starts on the bar begins a drag; the press alone leaves the value as it is
    // until the mouse moves.
    if (IsHover() && ContainsPoint(px, py)) flags2 |= kScrollDragging;
    break;
  case win::kMouseMove:
    // The message's own button state is checked too, so a flag left set by a release that never
    // arrived does not move the value.
    if ((wParam & win::kMkLButton) && (flags2 & kScrollDragging)) SetValue(PositionToValue(px, py));
    break;
  case win::kLButtonUp:
    flags2 &= uint8_t(~kScrollDragging);
    break;
  default:
    break;
  }
}

// ---- Horizontal --------------------------------------------------------------------------------

krUIScrollW::krUIScrollW(krUIMgr* manager) : krUIScroll(manager) {
  SetUpArrows(false);
}

krUIWin* krUIScrollW::Clone() {
  auto* copy = new krUIScrollW(mgr);
  copy->CopyScroll(this);
  copy->CloneChildren(this);
  return copy;
}

void krUIScrollW::OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                            win::LParam lParam) {
  krUIScroll::OnMessage(window, message, wParam, lParam);
  if (!IsShown()) return;
  // The coordinates are read as signed, since a position left of or above the window is negative
  // and would otherwise turn into a large positive one.
  TrackDrag(message, wParam, float(win::SignedLow(lParam)), float(win::SignedHigh(lParam)));
}

float krUIScrollW::PositionToValue(float px, float /*py*/) {
  return ValueOnTrack(px, arrow1->rect.right, arrow2->rect.left);
}

void krUIScrollW::UpdateBar() {
  if (!bar || !arrow1 || !arrow2) return;
  bar->height = client.bottom - client.top;
  const float start = ThumbStart(arrow1->rect.right, arrow2->rect.left, bar->width);
  // ThumbStart answers in the coordinates of the arrows' rectangles, while SetPos takes an offset
  // from the client rectangle.
  bar->SetPos(start - client.left, 0);
}

// ---- Vertical ----------------------------------------------------------------------------------

krUIScrollH::krUIScrollH(krUIMgr* manager) : krUIScroll(manager) {
  SetUpArrows(true);
}

krUIWin* krUIScrollH::Clone() {
  auto* copy = new krUIScrollH(mgr);
  copy->CopyScroll(this);
  copy->CloneChildren(this);
  return copy;
}

void krUIScrollH::OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                            win::LParam lParam) {
  krUIScroll::OnMessage(window, message, wParam, lParam);
  if (!IsShown()) return;
  TrackDrag(message, wParam, float(win::SignedLow(lParam)), float(win::SignedHigh(lParam)));
}

float krUIScrollH::PositionToValue(float /*px*/, float py) {
  // arrow1 sits at the top, so the value grows downwards.
  return ValueOnTrack(py, arrow1->rect.bottom, arrow2->rect.top);
}

void krUIScrollH::UpdateBar() {
  if (!bar || !arrow1 || !arrow2) return;
  // Across the track the thumb fills the client width; its height is the size handed to
  // ThumbStart.
  bar->width = client.right - client.left;
  const float start = ThumbStart(arrow1->rect.bottom, arrow2->rect.top, bar->height);
  bar->SetPos(0, start - client.top);
}
