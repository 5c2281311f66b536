// krUIMemo ("Memo"): a read-only block of text lines. Every line is its own krText with its own
// colours, word-wrapped to the text area (the client rectangle less the scroll bar); the
// vertical bar, a built-in child reached from files as "Param ScrollH", moves the view by text
// rows.
//
// Lines come from program code (AddLine...), from "Line colour word" keys and from a text file
// ("File"). The memo's own caption is not drawn: its icons (ReplaceIcon) go to every line.
// Save writes the panel's keys and the bar's block only: the lines are not written.
#pragma once

#include "engine/ui/kr_uilines.h"
#include "engine/ui/kr_uipanel.h"

class krUIScrollH;

class krUIMemo : public krUIPanel {
public:
  using UILine = krUILine;
  static constexpr uint8_t kAutoScroll = 0x01; // AddLineColors ends on the last row

  uint8_t memoFlags = 0;
  float textW = 0, textH = 0;
  KRRECTF textRect; // where lines are drawn (absolute)
  krUIScrollH* scrollH = nullptr;
  kr::List<UILine*> lines;      // owned, top to bottom
  kr::List<UILine*> shownLines; // placed by the last LayoutShown, drawn in this order

  explicit krUIMemo(krUIMgr* manager = nullptr);
  ~krUIMemo() override;

  const char* GetClassName() override { return "Memo"; }
  int32_t Command(char* word, krReader& reader) override;
  void ParamChild(const char* childName, krReader& reader) override;
  krUIWin* Clone() override;
  void Save(std::FILE* file) override;
  // The panel's, then the text area, every line's layout and the scroll range.
  void Refresh() override;
  void PaintText() override;
  void ReplaceIcon(const char* key, const char* image, float w, float h) override;

  virtual void CopyMemo(krUIMemo* other);
  virtual void CloneMemoChildren(krUIMemo* other);
  // Appends every line of the file (empty lines too) in the text colours. A missing file changes
  // nothing.
  virtual void LoadText(const char* fileName);
  // Appends a line; returns its index.
  virtual int32_t AddLineColors(const uint32_t colours[4], const char* value);
  virtual int32_t AddLineColor(uint32_t colour, const char* value);
  virtual int32_t AddLine(const char* value);
  virtual void DeleteLine(int32_t index);
  virtual void ClearLines();
  virtual void SetLineColors(int32_t index, const uint32_t colours[4]);
  virtual void SetLineColor(int32_t index, uint32_t colour);
  virtual void LayoutLine(UILine* line);
  virtual void LayoutLines();
  // The bar's max from the rows that do not fit, then LayoutShown.
  virtual void UpdateScrollRange();
  virtual int32_t FindTopLine(int32_t& row);
  virtual void AddIconRectAll(const char* key, int32_t texture, float w, float h,
                              const float uv[4]);
  virtual void AddIconAll(const char* key, int32_t texture, float w, float h);
  // Places the lines from the bar's value on (the bar's onChange).
  virtual void LayoutShown();

  bool IsAutoScroll() const { return memoFlags & kAutoScroll; }
  void SetAutoScroll(bool on) { SetFlag(memoFlags, kAutoScroll, on); }

protected:
  int32_t MemoCommand(char* word, krReader& reader);
};
