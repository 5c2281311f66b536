/*
 * Keeps a column of item windows, shows one page of them and ties the page to the vertical bar. A
 * move of the bar reaches OnScroll, which sets topIndex and lays the page out; adding and removing
 * items recompute the bar's range in turn. The item list, the item set and the list's children
 * must change together, because layout, hit tests and deletion each rely on them. Clicks go
 * through ItemAt, which sets the selection that Draw highlights after the panel has drawn.
 */
#include "engine/ui/kr_uilist.h"

#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uiparts.h"
#include "engine/ui/kr_uiscroll.h"

#include <cmath>
#include <cstdlib>

namespace {

// The fallback words used without a device hold alpha, blue, green and red from the high byte
// down: 0x32640000 is alpha 50 and blue 100.
uint32_t Colour(int r, int g, int b, int a, uint32_t withoutDevice) {
  if (krRDevBase* dev = CurrentDevice()) return dev->MakeColor(r, g, b, a);
  return withoutDevice;
}

} // namespace

krUIList::krUIList(krUIMgr* manager) : krUIPanel(manager) {
  bevel = kBevelLower;
  scrollH = new krUIScrollH(mgr);
  scrollH->SetWidth(16);
  scrollH->SetAlign(kAlignRight);
  // The vertical bar drives the list through this callback; it starts disabled and UpdateScrollBar
  // enables it once the items fill the height.
  scrollH->onChange.Bind<&krUIList::OnScroll>(this);
  scrollH->SetEnabled(false);
  AddChild(scrollH);
  scrollW = new krUIScrollW(mgr);
  scrollW->SetHeight(16);
  scrollW->SetAlign(kAlignBottom);
  scrollW->SetEnabled(false);
  AddChild(scrollW);
  scrollW->SetShown(false);
  scrollH->SetShown(true);
  const uint32_t top = Colour(0, 0, 100, 50, 0x32640000u);
  const uint32_t bottom = Colour(50, 0, 100, 100, 0x64640032u);
  selColors[0] = selColors[1] = top;
  selColors[2] = selColors[3] = bottom;
}

// The items go while the list's own members still exist; the remaining children are left to the
// base class.
krUIList::~krUIList() {
  DeleteAllItems();
}

// ---- Files and copies --------------------------------------------------------------------------

void krUIList::ParamChild(const char* childName, krReader& reader) {
  // The block is loaded into the bar the constructor made, so the list's pointer and the bound
  // callback stay valid.
  if (krSameWord(childName, "ScrollW")) {
    scrollW->Load(reader);
    return;
  }
  if (krSameWord(childName, "ScrollH")) {
    scrollH->Load(reader);
    return;
  }
  krUIPanel::ParamChild(childName, reader);
}

krUIWin* krUIList::Clone() {
  auto* copy = new krUIList(mgr);
  copy->CopyList(this);
  copy->CloneListChildren(this);
  return copy;
}

void krUIList::CopyList(krUIList* other) {
  if (!other || other == this) return;
  CopyPanel(other);
  scrollW->CopyScroll(other->scrollW);
  scrollH->CopyScroll(other->scrollH);
  // Must be set before the items are added, since AddItem gives every clone this width.
  itemWidth = other->itemWidth;
  ClearItems();
  for (krUIWin* item : other->items) AddItem(item->Clone());
}

// Replaces the children that are neither bars nor items. The bars are taken out first so that the
// deletion below misses them, and are added back last so that they draw over the new children.
void krUIList::CloneListChildren(krUIList* other) {
  for (krUIWin* bar : {(krUIWin*)scrollW, (krUIWin*)scrollH}) {
    children.Remove(bar);
    bar->parent = nullptr;
  }
  // Runs backwards so that a child leaving the list as it is deleted does not shift the ones still
  // to visit.
  for (int32_t i = children.count - 1; i >= 0; --i)
    if (!IsItem(children[i])) delete children[i];
  if (other && other != this) {
    for (krUIWin* child : other->children) {
      if (child == other->scrollW || child == other->scrollH || other->IsItem(child)) continue;
      AddChild(child->Clone());
    }
  }
  AddChild(scrollW);
  AddChild(scrollH);
}

void krUIList::Save(std::FILE* file) {
  SaveWithParts(*this, file, {{scrollW, "ScrollW"}, {scrollH, "ScrollH"}});
}

// ---- Items -------------------------------------------------------------------------------------

void krUIList::ShowScrollBars(int32_t mode) {
  // Bit 0 of the mode is the horizontal bar and bit 1 the vertical one, so 3 shows both.
  if (mode < 0 || mode > 3) return;
  scrollW->SetShown(mode & 1);
  scrollH->SetShown(mode & 2);
}

void krUIList::LayoutItems() {
  // Only the items the last layout showed can be shown now: hide them, then show the new ones.
  const int32_t oldEnd = shownEnd < items.count ? shownEnd : items.count;
  for (int32_t i = shownFirst; i < oldEnd; ++i) items[i]->SetShown(false);
  int32_t first = topIndex < 0 ? 0 : topIndex;
  if (first > items.count) first = items.count;
  shownFirst = shownEnd = first;
  float y = 0;
  // With a height of 100 and items 30 high, y goes 30, 60, 90, 120: three items are shown, and the
  // fourth is placed but stays hidden. An item ending exactly at the height is hidden too, which
  // matches the test in UpdateScrollBar.
  for (int32_t i = first; i < items.count && y < height; ++i) {
    krUIWin* item = items[i];
    item->SetPos(0, y);
    y += item->GetHeight();
    item->SetShown(y < height); // only items that fit whole
    shownEnd = i + 1;
  }
  // Lets AddItem skip the layout when the page already reaches the bottom.
  viewFull = y >= height;
}

void krUIList::SetTopItem(int32_t index) {
  // The upper limit is applied before the lower one, so the index ends at 0 even if the maximum
  // were negative.
  const int32_t most = int32_t(scrollH->max);
  if (index > most) index = most;
  if (index < 0) index = 0;
  // Without SetValue, so without onChange; the view and the thumb follow here.
  scrollH->value = float(index);
  scrollH->Refresh();
  topIndex = index;
  LayoutItems();
}

// Takes ownership of the window. Null, the list itself and a window that is already an item are
// ignored, so items holds no duplicates.
void krUIList::AddItem(krUIWin* window) {
  if (!window || window == this || IsItem(window)) return;
  window->SetWidth(itemWidth);
  window->SetShown(false); // kept hidden unless the layout shows it
  items.Add(window);
  itemSet.insert(window);
  // A full view does not change when an item is appended below it.
  if (!viewFull) LayoutItems();
  // Puts the window last among the children, which is where KeepBarsOnTop expects it.
  AddChild(window);
  KeepBarsOnTop();
  UpdateScrollBar();
}

// Needs at least one child. In the usual case three slots rotate, so [a, W, H, new] becomes [a,
// new, W, H] without searching the children.
void krUIList::KeepBarsOnTop() {
  const int32_t n = children.count;
  krUIWin* added = children[n - 1];
  if (n >= 3 && (children[n - 2] == scrollH || children[n - 2] == scrollW) &&
      (children[n - 3] == scrollH || children[n - 3] == scrollW)) {
    children[n - 1] = children[n - 2];
    children[n - 2] = children[n - 3];
    children[n - 3] = added;
    return;
  }
  // Reached when the two bars are not directly below the new child, as after another child was
  // added on top of them.
  scrollH->BringToFront();
  scrollW->BringToFront();
}

void krUIList::RemoveAt(int32_t index) {
  if (index >= 0 && index < items.count) RemoveItem(items[index]);
}

void krUIList::RemoveItem(krUIWin* window) {
  if (!window) return;
  if (window->parent == this) {
    children.Remove(window);
    window->parent = nullptr;
  }
  // A child that is not an item is only detached and not deleted, so it is then up to the caller.
  if (!IsItem(window)) return;
  const int32_t index = items.IndexOf(window);
  items.RemoveAt(index);
  itemSet.erase(window);
  // Keeps the shown range on the same windows after the shift: removing item 1 turns [3, 6) into
  // [2, 5).
  if (index < shownEnd) --shownEnd;
  if (index < shownFirst) --shownFirst;
  if (!UpdateScrollBar() && topIndex > 0) --topIndex;
  // A shorter range clamps the bar's value without onChange: the view follows it, so that it
  // does not stay past the last page with room left at the bottom.
  if (topIndex > int32_t(scrollH->value)) topIndex = int32_t(scrollH->value);
  LayoutItems();
  // Deleted once the lists, the bar and the layout no longer refer to it.
  delete window;
  if (index == selIndex) selIndex = -1;
}

void krUIList::DeleteAllItems() {
  if (items.count == 0) return;
  // Out of the tree first: each deletion then forgets its window without walking the others.
  kr::List<krUIWin*> keep;
  for (krUIWin* child : children)
    if (!IsItem(child)) keep.Add(child);
  children = std::move(keep);
  // The items are moved out before the first deletion, so code that looks at the list meanwhile
  // finds it empty rather than holding dead windows.
  kr::List<krUIWin*> doomed = std::move(items);
  items.SetCount(0);
  itemSet.clear();
  shownFirst = shownEnd = 0;
  viewFull = false;
  for (int32_t i = doomed.count - 1; i >= 0; --i) {
    doomed[i]->parent = nullptr;
    delete doomed[i];
  }
}

void krUIList::ClearItems() {
  // DeleteAllItems leaves topIndex and selIndex alone, so they are reset here before the layout
  // reads them.
  topIndex = 0;
  selIndex = -1;
  DeleteAllItems();
  LayoutItems();
  UpdateScrollBar();
}

int32_t krUIList::ItemAt(float px, float py) {
  // Only items in the last layout's range can be shown.
  const int32_t from = topIndex > shownFirst ? topIndex : shownFirst;
  const int32_t to = shownEnd < items.count ? shownEnd : items.count;
  for (int32_t i = from < 0 ? 0 : from; i < to; ++i) {
    krUIWin* item = items[i];
    if (!item->IsShown() || !item->ContainsPoint(px, py)) continue;
    // Set before the callbacks run, so that a handler can call GetSelected.
    selIndex = i;
    onItemClick(this);
    if (listFlags & kInDoubleClick) onItemDBClick(this);
    return i;
  }
  selIndex = -1;
  return -1;
}

krUIWin* krUIList::GetItem(int32_t index) {
  return index >= 0 && index < items.count ? items[index] : nullptr;
}

// Adds heights from the last item up until a page is full. With a height of 100 and five items 30
// high, the sum reaches 120 at index 1, so the maximum is 2 and the last page shows items 2 to 4.
bool krUIList::UpdateScrollBar() {
  scrollH->SetEnabled(true);
  float sum = 0;
  for (int32_t i = items.count - 1; i >= 0; --i) {
    sum += items[i]->GetHeight();
    if (sum >= height) {
      scrollH->SetMax(float(i + 1));
      return true;
    }
  }
  scrollH->SetValue(0);
  scrollH->SetEnabled(false);
  return false;
}

void krUIList::OnScroll() {
  const float v = scrollH->value;
  // Converting a NaN or an infinity to an integer is undefined, so such a value counts as the top.
  topIndex = std::isfinite(v) ? int32_t(v) : 0;
  LayoutItems();
}

void krUIList::SetSelColors(const uint32_t four[4]) {
  for (int32_t i = 0; i < 4; ++i) selColors[i] = four[i];
}

void krUIList::SetSelColor(uint32_t colour) {
  for (uint32_t& c : selColors) c = colour;
}

// ---- Input, layout, drawing
// ----------------------------------------------------------------------

void krUIList::OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                         win::LParam lParam) {
  krUIWin::OnMessage(window, message, wParam, lParam);
  if (message != win::kLButtonDown && message != win::kLButtonDblClk) return;
  // The flag is set only around the ItemAt call, which reads it to decide whether to run
  // onItemDBClick as well.
  if (message == win::kLButtonDblClk) listFlags |= kInDoubleClick;
  // The position is packed as x in the low 16 bits and y in the high ones: 0x00320064 is x 100, y
  // 50.
  const float px = float(uint32_t(lParam) & 0xFFFFu);
  const float py = float((uint32_t(lParam) >> 16) & 0xFFFFu);
  if (ContainsPoint(px, py)) ItemAt(px, py);
  listFlags &= uint8_t(~kInDoubleClick);
}

void krUIList::Refresh() {
  krUIPanel::Refresh();
  // Read after the panel's Refresh, which comes first so that the client rectangle is current.
  itemWidth = std::fabs(client.right - client.left);
  if (scrollH->IsShown()) itemWidth -= scrollH->GetWidth();
  LayoutItems();
}

// Children take space in list order: each gets what is left of the client area, then ConsumeSpace
// cuts off its share. The size is read before SetLayoutRect, which may change it.
void krUIList::LayoutChildren() {
  layoutRect = client;
  for (int32_t i = 0; i < children.count; ++i) {
    krUIWin* child = children[i];
    // A hidden item is laid out when a layout shows it (SetPos).
    if (!child->IsShown() && IsItem(child)) continue;
    const float w = child->GetWidth();
    const float h = child->GetHeight();
    child->SetLayoutRect(layoutRect);
    ConsumeSpace(w, h, child->GetAlign());
    child->Refresh();
  }
}

void krUIList::Draw() {
  krUIPanel::Draw();
  if (selIndex >= 0) PaintSelection();
}

void krUIList::PaintSelection() {
  krUIWin* item = GetItem(selIndex);
  krRDevBase* dev = CurrentDevice();
  // GetItem returns null for an index past the end, so a selection that outlived its item draws
  // nothing.
  if (!item || !item->IsShown() || !dev) return;
  dev->EnableClipPlanes(false);
  dev->SetTexture(0, 0);
  dev->SetQuadColors(selColors[0], selColors[1], selColors[2], selColors[3]);
  dev->DrawRect(item->rect.left, item->rect.top, item->rect.right, item->rect.bottom);
}
