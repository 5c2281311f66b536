// Lists: which items show, the scroll range by items, item clicks and double clicks, removal
// and the selection, the highlight, copies, write-back and long lists.
#include "engine/ui/kr_uilist.h"
#include "engine/ui/kr_uiscroll.h"
#include "tests/engine/ui/ui_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ItemCalls {
  std::vector<std::string> order;
  void Click(krUIWin* w) { order.push_back("click " + Sel(w)); }
  void DBClick(krUIWin* w) { order.push_back("dbclick " + Sel(w)); }
  static std::string Sel(krUIWin* w) {
    auto* list = dynamic_cast<krUIList*>(w);
    return list ? std::to_string(list->selIndex) : "?";
  }
};

class ListTest : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    mgr.Init();
  }
  // A list 200 x 100 at (10, 10); its client starts at (11, 11).
  krUIList* MakeList(int items, float itemHeight = 30, const std::string& listName = "L") {
    LoadText(mgr, "Object List\n{\nName " + listName + "\nRectWH 10 10 200 100\n}\n");
    auto* list = dynamic_cast<krUIList*>(mgr.FindByName(listName.c_str()));
    EXPECT_NE(list, nullptr);
    if (!list) return nullptr;
    for (int i = 0; i < items; ++i) list->AddItem(Item(itemHeight, "item" + std::to_string(i)));
    return list;
  }
  krUIWin* Item(float h, const std::string& itemName) {
    auto* item = new krUIPanel(&mgr);
    item->SetRectWH(0, 0, 50, h);
    item->name.Set(itemName.c_str());
    return item;
  }
  // The shown items by index.
  static std::vector<int> Shown(krUIList* list) {
    std::vector<int> out;
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetItem(i)->IsShown()) out.push_back(i);
    return out;
  }
  krUIMgr mgr;
};

TEST_F(ListTest, OnlyItemsThatFitWholeAreShownAndTheBarStepsByItems) {
  krUIList* list = MakeList(5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Shown(list), (std::vector<int>{0, 1, 2}));
  // Summed from the last item, the heights reach 100 at index 1.
  EXPECT_EQ(list->scrollH->max, 2);
  EXPECT_TRUE(list->scrollH->IsEnabled());
  EXPECT_FLOAT_EQ(list->GetItem(1)->rect.top, 11 + 30);
  EXPECT_FLOAT_EQ(list->itemWidth, 198 - 16);
  EXPECT_FLOAT_EQ(list->GetItem(0)->GetWidth(), 198 - 16);

  list->scrollH->SetValue(2);
  EXPECT_EQ(list->topIndex, 2);
  EXPECT_EQ(Shown(list), (std::vector<int>{2, 3, 4}));
  EXPECT_FLOAT_EQ(list->GetItem(2)->rect.top, 11);
  // Values past the range stop at the last page.
  list->scrollH->SetValue(9);
  EXPECT_EQ(Shown(list), (std::vector<int>{2, 3, 4}));

  // SetTopItem moves the view without telling onChange.
  int changes = 0;
  list->scrollH->onChange.Bind(&changes, [](void* n, krUIWin*, int32_t) { ++*(int*)n; });
  list->SetTopItem(1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(list->scrollH->value, 1);
  EXPECT_EQ(Shown(list), (std::vector<int>{1, 2, 3}));

  // When everything fits the bar goes off at 0.
  krUIList* small = MakeList(0, 30, "Small");
  ASSERT_NE(small, nullptr);
  small->AddItem(Item(30, "s0"));
  EXPECT_FALSE(small->scrollH->IsEnabled());
  EXPECT_EQ(small->scrollH->value, 0);
}

TEST_F(ListTest, PressesAndDoubleClicksSelectItemsAndCallBack) {
  krUIList* list = MakeList(5);
  ASSERT_NE(list, nullptr);
  ItemCalls calls;
  list->onItemClick.Bind<&ItemCalls::Click>(&calls);
  list->onItemDBClick.Bind<&ItemCalls::DBClick>(&calls);
  struct Step {
    uint32_t message;
    int x, y;
    int selected;
    std::vector<std::string> calls;
  };
  const Step script[] = {
      {win::kLButtonDown, 50, 11 + 45, 1, {"click 1"}},
      {win::kLButtonUp, 50, 11 + 45, 1, {}},
      {win::kLButtonDblClk, 50, 11 + 45, 1, {"click 1", "dbclick 1"}},
      {win::kLButtonDown, 50, 11 + 5, 0, {"click 0"}},
      // Inside the list, below the shown items: no item.
      {win::kLButtonDown, 50, 11 + 95, -1, {}},
      {win::kLButtonDown, 50, 11 + 65, 2, {"click 2"}},
      // Outside the list: nothing changes.
      {win::kLButtonDown, 300, 300, 2, {}},
  };
  for (const Step& s : script) {
    SCOPED_TRACE(std::to_string(s.message) + " at " + std::to_string(s.y));
    calls.order.clear();
    Send(mgr, s.message, s.x, s.y, win::kMkLButton);
    EXPECT_EQ(list->selIndex, s.selected);
    EXPECT_EQ(calls.order, s.calls);
  }
  EXPECT_EQ(list->listFlags & krUIList::kInDoubleClick, 0);
  EXPECT_EQ(list->GetSelected(), list->GetItem(2));
}

TEST_F(ListTest, RemovingItemsKeepsTheSelectionNumber) {
  krUIList* list = MakeList(5);
  ASSERT_NE(list, nullptr);
  list->selIndex = 2;
  krUIWin* third = list->GetItem(3);
  list->RemoveAt(1);
  EXPECT_EQ(list->GetCount(), 4);
  EXPECT_EQ(list->selIndex, 2); // the highlight moves to the item after the one selected
  EXPECT_EQ(list->GetSelected(), third);
  EXPECT_EQ(mgr.FindByName("item1"), nullptr);
  EXPECT_EQ(Shown(list), (std::vector<int>{0, 1, 2}));
  list->RemoveItem(third);
  EXPECT_EQ(list->selIndex, -1);
  // Scrolled to the last page, a removal keeps the view on the new last page.
  for (int i = 0; i < 3; ++i) list->AddItem(Item(30, "more" + std::to_string(i)));
  list->scrollH->SetValue(list->scrollH->max);
  EXPECT_EQ(Shown(list), (std::vector<int>{3, 4, 5}));
  list->RemoveAt(0);
  EXPECT_EQ(list->scrollH->value, 2);
  EXPECT_EQ(list->topIndex, 2);
  EXPECT_EQ(Shown(list), (std::vector<int>{2, 3, 4}));
  list->RemoveAt(0);
  list->RemoveAt(0);
  // Out of range and windows that are not items change nothing else.
  list->RemoveAt(-1);
  list->RemoveAt(99);
  EXPECT_EQ(list->GetItem(99), nullptr);
  EXPECT_EQ(list->GetCount(), 3);
  list->ClearItems();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->selIndex, -1);
  EXPECT_EQ(list->children.count, 2); // the bars
}

TEST_F(ListTest, TheSelectedItemIsTintedAfterTheItemsAreDrawn) {
  krUIList* list = MakeList(5);
  ASSERT_NE(list, nullptr);
  list->selIndex = 1;
  device.ClearCalls();
  list->Draw();
  const defDeviceCall* last = device.Last("DrawRect");
  ASSERT_NE(last, nullptr);
  const std::string top = FormatArgs("0x%08X", device.MakeColor(0, 0, 100, 50));
  EXPECT_EQ(device.Texts({"SetQuadColors"}).back(),
            "SetQuadColors(" + top + "," + top + "," +
                FormatArgs("0x%08X", device.MakeColor(50, 0, 100, 100)) + "," +
                FormatArgs("0x%08X", device.MakeColor(50, 0, 100, 100)) + ")");
  EXPECT_EQ(last->Text(), device.Texts({"DrawRect"}).back());
  EXPECT_NE(last->args.find("41"), std::string::npos) << last->args; // the item's top, 11 + 30
  // A selection out of view draws no highlight.
  list->selIndex = 4;
  device.ClearCalls();
  list->Draw();
  EXPECT_EQ(device.Count("EnableClipPlanes"), 0);
}

TEST_F(ListTest, ClonesCopyTheItemsAndSavedListsReloadThemAsPlainChildren) {
  krUIList* list = MakeList(3);
  ASSERT_NE(list, nullptr);
  krUIWin* copyWin = list->Clone();
  auto* copy = dynamic_cast<krUIList*>(copyWin);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetCount(), 3);
  EXPECT_NE(copy->GetItem(0), list->GetItem(0));
  EXPECT_EQ(copy->children.count, 5);
  EXPECT_EQ(copy->children[copy->children.count - 1], copy->scrollH);
  delete copyWin;

  const std::string saved = SaveText(mgr);
  EXPECT_NE(saved.find("Object List\r\n{\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Param ScrollW\r\n{\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Param ScrollH\r\n{\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("Object ScrollH"), std::string::npos);
  EXPECT_NE(saved.find("Name item2"), std::string::npos);
  krUIMgr other;
  other.Init();
  LoadText(other, saved);
  auto* back = dynamic_cast<krUIList*>(other.FindByName("L"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetCount(), 0);
  EXPECT_NE(back->FindByName("item2"), nullptr); // drawn, but not an item
  EXPECT_EQ(back->children.count, 5);
}

TEST_F(ListTest, LongListsScrollAndClearWithoutTouchingEveryItem) {
  krUIList* list = MakeList(0);
  ASSERT_NE(list, nullptr);
  constexpr int kItems = 100000;
  const int32_t windowsBefore = mgr.windowCount;
  for (int i = 0; i < kItems; ++i) {
    auto* item = new krUIPanel(&mgr);
    item->SetRectWH(0, 0, 50, 20);
    list->AddItem(item);
  }
  // Five items reach the height; the fifth would end on the bottom edge, so four show.
  EXPECT_EQ(list->scrollH->max, kItems - 4);
  EXPECT_EQ(Shown(list), (std::vector<int>{0, 1, 2, 3}));
  list->scrollH->SetValue(float(kItems - 4));
  EXPECT_EQ(Shown(list), (std::vector<int>{kItems - 4, kItems - 3, kItems - 2, kItems - 1}));
  list->scrollH->StepUp();
  EXPECT_EQ(list->topIndex, kItems - 4);
  list->scrollH->SetValue(500);
  EXPECT_EQ(Shown(list), (std::vector<int>{500, 501, 502, 503}));
  // Clicks find the shown item.
  Send(mgr, win::kLButtonDown, 50, 11 + 25, win::kMkLButton);
  EXPECT_EQ(list->selIndex, 501);
  list->ClearItems();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(mgr.windowCount, windowsBefore);
}

} // namespace
