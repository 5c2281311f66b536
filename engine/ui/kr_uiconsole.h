// krUIConsole ("Console"): a fixed pool of text lines above a one-line command
// field. Enter in the field appends the command as a line and calls onCommand;
// when the pool is full the oldest line is reused; the view always jumps to the
// newest row.
//
// The built-in children are the command field ("Param Command", an edit field
// aligned to the bottom) and the vertical bar ("Param ScrollH"). "MaxLine N"
// sizes the pool; Save writes the panel's keys and the two parts' blocks, not
// the lines nor the pool size.
#pragma once

#include "engine/ui/kr_uicall.h"
#include "engine/ui/kr_uilines.h"
#include "engine/ui/kr_uipanel.h"

#include <memory>

class krUIEdit;
class krUIScrollH;

class krUIConsole : public krUIPanel {
public:
  using UILine = krUILine;
  static constexpr int32_t kDefaultLines = 24;
  // "MaxLine" beyond this is taken as this: a file must not make the program
  // allocate without bound.
  static constexpr int32_t kMostLines = 65536;

  krUICall onCommand; // with the console, after a command was entered (the
                      // field still holds it)
  KRRECTF textRect;   // where lines are drawn (absolute)
  float textW = 0, textH = 0;
  krUIScrollH* scrollH = nullptr;
  krUIEdit* commandEdit = nullptr;
  kr::List<UILine*> lineOrder;  // pool lines in use, oldest first
  kr::List<UILine*> shownLines; // placed by the last LayoutShown

  explicit krUIConsole(krUIMgr* manager = nullptr);
  ~krUIConsole() override;

  const char* GetClassName() override { return "Console"; }
  int32_t Command(char* word, krReader& reader) override;
  void ParamChild(const char* childName, krReader& reader) override;
  krUIWin* Clone() override;
  void Save(std::FILE* file) override;
  void Refresh() override;
  void PaintText() override;

  virtual void CopyConsole(krUIConsole* other);
  virtual void CloneConsoleChildren(krUIConsole* other);
  // Resizes the pool (0 or fewer: no lines are kept) and drops every line.
  virtual void SetMaxLines(int32_t n);
  // Appends a line in the colours (none: the text colours) and font; the view
  // goes to the bottom. None when the pool holds no lines.
  virtual UILine* AddLine(const char* value, const uint32_t* colours, int32_t fontIndex);
  virtual void ClearLines();
  // The command field's Enter: a non-empty command becomes a line, onCommand
  // runs, the field empties.
  virtual void RunCommand();
  virtual void LayoutLine(UILine* line);
  virtual void UpdateScrollRange();
  virtual int32_t FindTopLine(int32_t& row);
  virtual void LayoutShown();

  int32_t GetMaxLines() const { return poolSize; }
  const UILine* PoolLine(int32_t i) const { return i >= 0 && i < poolSize ? &pool[i] : nullptr; }

private:
  // The lines themselves; lineOrder and shownLines point into it. Replaced only
  // by SetMaxLines, which empties both first.
  std::unique_ptr<UILine[]> pool;
  int32_t poolSize = 0;
};
