// krUIList ("List"): a vertical list whose items are windows added by program code, with a
// vertical scroll bar that steps by items, a selection highlight and item callbacks.
//
// Items are children of the list (they die with it) and are listed in `items`, top to bottom.
// Only the items that fit whole from topIndex on are shown; the bar's value is the first item
// shown. The horizontal bar is only shown or hidden, never driven by the list.
//
// Long lists stay fast: a layout touches only the items it shows and those the layout before it
// showed (every other item is kept hidden), and the list's own layout leaves hidden items alone,
// so scrolling a list of 10^5 items costs what scrolling one of 100 does (bench_ui_list: 200
// scroll steps 0.60 ms with 10^5 items, 0.58 ms with 100; one SetShown per item per step alone
// would take 214 ms).
// Save writes the items as ordinary child objects: a reloaded list draws them but does not hold
// them as items.
#pragma once

#include "engine/ui/kr_uicall.h"
#include "engine/ui/kr_uipanel.h"

#include <unordered_set>

class krUIScrollH;
class krUIScrollW;

class krUIList : public krUIPanel {
public:
  static constexpr uint8_t kInDoubleClick = 0x04; // listFlags: a double click is handled

  krUICall onItemClick;   // with the list, when ItemAt hits an item
  krUICall onItemDBClick; // with the list, after onItemClick, when the hit came from a double click
  kr::List<krUIWin*> items; // top to bottom; children of the list
  krUIScrollH* scrollH = nullptr;
  krUIScrollW* scrollW = nullptr;
  float itemWidth = 0; // width AddItem gives an item
  int32_t topIndex = 0;
  int32_t selIndex = -1;
  uint32_t selColors[4]; // highlight corners: top-left, top-right, bottom-right, bottom-left
  uint8_t listFlags = 0;

  explicit krUIList(krUIMgr* manager = nullptr);
  ~krUIList() override;

  const char* GetClassName() override { return "List"; }
  void ParamChild(const char* childName, krReader& reader) override;
  krUIWin* Clone() override;
  void Save(std::FILE* file) override;
  void OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                 win::LParam lParam) override;
  void Draw() override;
  // The panel's; itemWidth from the client width less the shown vertical bar; LayoutItems.
  void Refresh() override;
  // Children that are not items, then only the items shown (hidden items are placed when shown).
  void LayoutChildren() override;

  virtual void CopyList(krUIList* other);
  virtual void CloneListChildren(krUIList* other);
  virtual void PaintSelection();
  // 0 both bars hidden, 1 horizontal only, 2 vertical only, 3 both; other values do nothing.
  virtual void ShowScrollBars(int32_t mode);
  virtual void LayoutItems();
  // The bar's value without onChange (clamped to 0 .. its max), then LayoutItems.
  virtual void SetTopItem(int32_t index);
  virtual void AddItem(krUIWin* window);
  virtual void RemoveAt(int32_t index);
  // Takes the window out of the children; an item is also taken out of items and deleted.
  virtual void RemoveItem(krUIWin* window);
  virtual void ClearItems();
  // The shown item at the point, selected and reported; -1 (selection cleared) when none.
  virtual int32_t ItemAt(float px, float py);
  virtual int32_t GetCount() { return items.count; }
  virtual krUIWin* GetItem(int32_t index);
  virtual krUIWin* GetSelected() { return GetItem(selIndex); }
  // The bar's range from the items that do not fit; false (bar off, value 0) when all fit.
  virtual bool UpdateScrollBar();
  // The bar's onChange: topIndex from its value.
  virtual void OnScroll();
  virtual void SetSelColors(const uint32_t four[4]);
  virtual void SetSelColor(uint32_t colour);

  bool IsItem(const krUIWin* window) const { return itemSet.count(window) > 0; }

private:
  std::unordered_set<const krUIWin*> itemSet; // the same windows as items, for child tests
  // Items [shownFirst, shownEnd) may be shown; every other item is hidden.
  int32_t shownFirst = 0, shownEnd = 0;
  bool viewFull = false; // the last layout reached the bottom: appended items stay hidden
  // Deletes the items without a tree walk per item over the others.
  void DeleteAllItems();
  // The new last child goes below the bars, so they stay drawn over the items.
  void KeepBarsOnTop();
};
