// krUIScroll, krUIScrollW ("ScrollW", horizontal) and krUIScrollH ("ScrollH", vertical): a value
// slider between two arrow buttons. Lists, memos and consoles scroll their contents with it.
//
// The bar owns three children made at construction: arrow1 (decrement), arrow2 (increment) and
// the thumb `bar`. A click on an arrow steps once on release; an arrow held down repeats on the
// manager's 100 ms timer once it has been held for repeatDelay seconds. The horizontal and
// vertical forms also take a drag anywhere on their track: the value follows the mouse
// (PositionToValue), on whole steps when step > 1. Every SetValue tells onChange.
//
// The arrows show built-in pictures ("IMG_LEFT", "IMG_RIGHT", "IMG_UP", "IMG_DOWN") made from
// 8 x 4 masks with the manager's CreateMaskImage. In .ui files the parts are reached with
// "Param Arrow1", "Param Arrow2" and "Param Bar" blocks, which is also how Save writes them.
#pragma once

#include "engine/ui/kr_uibutton.h"
#include "engine/ui/kr_uipanel.h"

#include <cstdint>

class krUIScroll : public krUIPanel {
public:
  // flags2: the track is being dragged.
  static constexpr uint8_t kScrollDragging = 0x08;

  krUIButton* arrow1 = nullptr; // decrement, a child
  krUIButton* arrow2 = nullptr; // increment, a child
  krUIPanel* bar = nullptr;     // the thumb, a child
  float holdTime = 0;           // seconds an arrow has been held
  float repeatDelay = 0.3f;     // hold time after which a held arrow repeats
  float min = 0, max = 100, value = 0;
  float step = 1;    // change per arrow step ("ChangeValue")
  krUICall onChange; // with the bar, after every SetValue

  explicit krUIScroll(krUIMgr* manager = nullptr);

  const char* GetClassName() override { return "Scroll"; }
  int32_t Command(char* word, krReader& reader) override;
  krUIWin* Clone() override;
  // Keeps the three parts (see CloneScrollChildren).
  void CloneChildren(krUIWin* source) override;
  void OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                 win::LParam lParam) override;
  // The panel's, then UpdateBar.
  void Refresh() override;
  // "Param Arrow1", "Param Arrow2", "Param Bar": that part reads the block; other names go to
  // the window's search.
  void ParamChild(const char* childName, krReader& reader) override;
  void SaveParams(std::FILE* file) override;
  // The whole block, the parts as Param blocks.
  void Save(std::FILE* file) override;

  // ---- Scroll operations ----
  virtual void CopyScroll(krUIScroll* other);
  // Deletes the children other than the three parts and adds clones of the other's children
  // other than its parts; the parts go last again.
  virtual void CloneScrollChildren(krUIScroll* other);
  // min := v (below max by one step when v >= max); the value follows into the range.
  virtual void SetMin(float v);
  // max := v (at least min); the value follows into the range.
  virtual void SetMax(float v);
  // Nothing unless enabled; clamps to [min, max], refreshes, then onChange.
  virtual void SetValue(float v);
  // Stores the three as given, without clamping.
  virtual void SetRange(float newMin, float newMax, float newValue);
  virtual void SetStep(float v) { step = v; }
  virtual float GetValue() { return value; }
  virtual void StepDown() { SetValue(value - step); }
  virtual void StepUp() { SetValue(value + step); }
  // The value a mouse position on the track stands for; the plain bar has no track.
  virtual float PositionToValue(float /*px*/, float /*py*/) { return value; }
  // Places the thumb by the value.
  virtual void UpdateBar() {}

protected:
  // The arrows' pictures and look; `vertical` picks the up and down arrows.
  void SetUpArrows(bool vertical);
  // The part the name stands for, or none.
  krUIWin* PartNamed(const char* partName);
  // PositionToValue along one axis: p on the track from c (arrow1's inner edge) to d (arrow2's).
  float ValueOnTrack(float p, float c, float d);
  // UpdateBar along one axis: where the thumb of size `size` starts between a and b.
  float ThumbStart(float a, float b, float size);
  // The track drag of the horizontal and vertical forms.
  void TrackDrag(uint32_t message, win::WParam wParam, float px, float py);
};

class krUIScrollW : public krUIScroll {
public:
  explicit krUIScrollW(krUIMgr* manager = nullptr);
  const char* GetClassName() override { return "ScrollW"; }
  krUIWin* Clone() override;
  void OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                 win::LParam lParam) override;
  float PositionToValue(float px, float py) override;
  void UpdateBar() override;
};

class krUIScrollH : public krUIScroll {
public:
  explicit krUIScrollH(krUIMgr* manager = nullptr);
  const char* GetClassName() override { return "ScrollH"; }
  krUIWin* Clone() override;
  void OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                 win::LParam lParam) override;
  float PositionToValue(float px, float py) override;
  void UpdateBar() override;
};
