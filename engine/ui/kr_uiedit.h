// krUIEdit ("Edit"): a one-line text field with caret, mouse and keyboard selection, clipboard,
// password masking, a length limit in bytes, double-byte input and placement of the input
// method's composition window.
//
// Text is in the program's code page (950): a byte of 0x80 or above starts a two-byte character
// (the rule of krText). Such a character is never split: the caret, deletions, selections, pasted
// text and the cut at the length limit all move by whole characters, and the text never ends in
// a lead byte alone. A double-byte character typed as two character messages (lead byte, then
// trail byte) is inserted once both have come.
//
// Keys reach the field only while it has the focus: End, Home, Left, Right and Delete as key
// messages; Ctrl+A, Ctrl+C, Backspace, Tab, Enter, Ctrl+V, Ctrl+X and Escape as characters.
// The clipboard and the composition window are the host's (kr_uitexthost.h).
//
// With a password character the field shows one mask character per byte and its text never
// leaves it: copy and cut do nothing, Save writes no text, and nothing logs it.
#pragma once

#include "engine/ui/kr_text.h"
#include "engine/ui/kr_uipanel.h"

#include <cstdint>

class krUIEdit : public krUIPanel {
public:
  // editFlags
  static constexpr uint8_t kCaretShown = 0x01; // blink phase: the caret is drawn
  static constexpr uint8_t kAutoHeight = 0x02;
  static constexpr uint8_t kIsTab = 0x04;          // Tab calls onTab instead of being typed
  static constexpr uint8_t kImeAtCaret = 0x08;     // keep the composition window at the caret
  static constexpr int32_t kDefaultMaxLength = 20; // bytes
  // The most one paste inserts into a field without a limit: every byte becomes a laid-out
  // character of about a hundred bytes, and the clipboard is another program's.
  static constexpr int32_t kMaxPasteBytes = 1 << 16;

  // Each called with the field.
  krUICall onEnter;        // Enter typed
  krUICall onEscape;       // Escape typed
  krUICall onTab;          // Tab typed while kIsTab is set
  krUICall onChar;         // a typed character was inserted
  krUICall onTextSet;      // SetText finished
  krText maskText;         // shown in place of the text while a password character is set
  int32_t anchor = 0;      // byte index where a mouse selection started
  int32_t dragPos = 0;     // byte index reached by the last mouse drag
  int32_t pendingLead = 0; // lead byte waiting for its trail byte; 0 when none
  uint8_t pwChar = 0;      // password character; 0 = none
  uint8_t editFlags = kImeAtCaret;
  int32_t maxLength = kDefaultMaxLength; // bytes; <= 0: no limit
  int32_t caret = 0;                     // byte index
  int32_t selStart = 0, selLength = 0;   // bytes
  uint32_t selColor;                     // selection highlight (native colour)

  // Focusable from the start.
  explicit krUIEdit(krUIMgr* manager = nullptr);

  const char* GetClassName() override { return "Edit"; }
  int32_t Command(char* word, krReader& reader) override;
  krUIWin* Clone() override;
  void SaveParams(std::FILE* file) override;
  void OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                 win::LParam lParam) override;
  // The panel's; with AutoHeight the height follows the text and the panel's runs again.
  void Refresh() override;
  void SetFocused(bool on) override;
  // The panel's rule, for the shown text (the mask while a password character is set).
  void PlaceText() override;
  // Selection, shown text, caret.
  void PaintText() override;
  // Cut at the limit on a character boundary, laid out, caret and selection kept inside,
  // mask rebuilt, then onTextSet.
  void SetText(const char* value) override;

  // ---- Edit operations ----
  virtual void CopyEdit(krUIEdit* other);
  // End, Home, Left, Right, Delete (virtual-key codes); other keys do nothing.
  virtual void EditKey(uint32_t virtualKey);
  // One character message (a code-page byte, or a control code).
  virtual void EditChar(uint32_t code);
  virtual void SetMaxLength(int32_t n) { maxLength = n; }
  // 0 switches masking off. A character with the high bit set would pair up with its neighbour
  // into double-byte characters, so '*' stands in for it.
  virtual void SetPasswordChar(uint8_t c);
  // When set, the text is aligned left and top.
  virtual void SetAutoHeight(bool on);
  // Moved to the text and off the second byte of a character, then UpdateCaret.
  virtual void SetCaret(int32_t index);
  // Moves the composition window to the caret (focused, kImeAtCaret, input method open).
  virtual void UpdateCaret();
  virtual void ClickAt(float px, float py);
  virtual void SelectTo(float px, float py);
  virtual void DeleteSelection();
  virtual void SelectWordAt(float px, float py);
  // Nothing for a password field or an empty selection.
  virtual void CopySelection();
  // The clipboard's text over the selection: whole characters, as many as the limit leaves
  // room for (kMaxPasteBytes without a limit). Nothing at all when the clipboard has no text.
  virtual void Paste();
  virtual uint16_t GetLastChar() { return text.GetLastCharCode(); }
  virtual void Backspace();

  // The text drawn: the mask while a password character is set.
  krText& ShownText() { return pwChar ? maskText : text; }
  bool IsPassword() const { return pwChar != 0; }
  // The caret's place (x of its left edge, top) and height, as drawn.
  void GetCaretPlace(float& outX, float& outY, float& outH);

private:
  // Byte index for a point (the search of ClickAt); -1 when no character is near.
  int32_t PositionAt(float px, float py);
  // The length of the longest prefix of bytes[0, n) made of whole characters that fits in
  // `room` bytes (no limit when room < 0), stopping at a lone lead byte at the end.
  static int32_t WholeCharsThatFit(const char* bytes, int32_t n, int32_t room);
  // Selection within the text, on character boundaries.
  void KeepSelectionInside();
  void RebuildMask();
  void InsertTyped(const char* bytes, int32_t n);
};
