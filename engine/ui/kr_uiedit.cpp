/*
 * A one-field text editor for single-byte and double-byte text. Messages reach EditKey, EditChar
 * or the mouse methods, which change the text and caret and then pass the result through SetText,
 * where the limit, selection, mask and onTextSet are dealt with. Caret, selection and limit count
 * bytes, not characters, so they are adjusted to avoid splitting a double-byte character. A
 * password field keeps the real text and draws a mask of the same byte length, which lets one set
 * of indexes serve both.
 */
#include "engine/ui/kr_uiedit.h"

#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uitexthost.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

enum : int32_t {
  kEditMaxLength = 301,
  kEditPWChar,
  kEditAutoHeight,
  kEditIsTab,
};

// Line height of an empty field without a font.
constexpr float kNoFontLineHeight = 20;

// Bytes from 0x80 up are taken as the first half of a two-byte character.
bool IsLeadByte(uint8_t b) {
  return b >= 0x80;
}

} // namespace

krUIEdit::krUIEdit(krUIMgr* manager) : krUIPanel(manager) {
  flags |= kFocusable;
  // 0x64 is 100, so the fallback holds the same four channel values when there is no device.
  if (krRDevBase* dev = CurrentDevice())
    selColor = dev->MakeColor(100, 100, 100, 100);
  else
    selColor = 0x64646464u;
}

// ---- Keywords, copies and write-back ----------------------------------------------------------

int32_t krUIEdit::Command(char* word, krReader& reader) {
  if (krSameWord(word, "MaxLength")) {
    SetMaxLength(ParseInt(reader.NextWord()));
    return kEditMaxLength;
  }
  if (krSameWord(word, "PWChar")) {
    const char* c = reader.NextWord();
    // Only the first byte counts. A missing word gives 0, which turns masking off.
    SetPasswordChar(c ? uint8_t(c[0]) : 0);
    return kEditPWChar;
  }
  if (krSameWord(word, "AutoHeight")) {
    SetAutoHeight(ParseBool(reader.NextWord()));
    return kEditAutoHeight;
  }
  if (krSameWord(word, "IsTab")) {
    SetFlag(editFlags, kIsTab, ParseBool(reader.NextWord()));
    return kEditIsTab;
  }
  return krUIPanel::Command(word, reader);
}

krUIWin* krUIEdit::Clone() {
  auto* copy = new krUIEdit(mgr);
  copy->CopyEdit(this);
  copy->CloneChildren(this);
  return copy;
}

void krUIEdit::CopyEdit(krUIEdit* other) {
  if (!other || other == this) return;
  // The limit and the flags first: the copied text must not be cut at this field's default.
  maxLength = other->maxLength;
  // The blink state stays this field's own; the other bits come from the source.
  editFlags = uint8_t((editFlags & kCaretShown) | (other->editFlags & ~kCaretShown));
  selColor = other->selColor;
  CopyPanel(other);
  SetMaxLength(other->maxLength);
  SetPasswordChar(other->pwChar);
  SetAutoHeight(other->editFlags & kAutoHeight);
  // The caret and selection follow the text because they are clamped to its length; in a still
  // empty field they would all become 0.
  SetCaret(other->caret);
  selStart = other->selStart;
  selLength = other->selLength;
  KeepSelectionInside();
}

void krUIEdit::SaveParams(std::FILE* file) {
  if (!file) return;
  krUIWin::SaveParams(file);
  // The field's own lines come before the text: a reload cuts the text at the limit it has then.
  std::fprintf(file, "\tMaxLength %d\r\n", maxLength);
  if (pwChar) std::fprintf(file, "\tPWChar %c\r\n", char(pwChar));
  std::fprintf(file, "\tAutoHeight %s\r\n", (editFlags & kAutoHeight) ? "true" : "false");
  if (editFlags & kIsTab) std::fputs("\tIsTab true\r\n", file);
  // A password field's text stays out of the file.
  SavePanelParams(file, true, !IsPassword());
}

// ---- Text ------------------------------------------------------------------------------------

int32_t krUIEdit::WholeCharsThatFit(const char* bytes, int32_t n, int32_t room) {
  // Returns a byte count that ends between characters; a negative room means no limit. For "a"
  // plus one double-byte character and room 2 the result is 1, since the second character would
  // need bytes 1 and 2, three in all.
  int32_t i = 0;
  while (i < n) {
    const int32_t size = IsLeadByte(uint8_t(bytes[i])) ? 2 : 1;
    if (i + size > n) break; // a lead byte alone at the end
    if (room >= 0 && i + size > room) break;
    i += size;
  }
  return i;
}

void krUIEdit::SetText(const char* value) {
  // The copy is needed because the editing methods call SetText(GetText()), so value may point at
  // the very text that is replaced.
  std::string bytes = value ? value : "";
  const int32_t n = int32_t(std::min<size_t>(bytes.size(), INT32_MAX / 2));
  bytes.resize(size_t(WholeCharsThatFit(bytes.data(), n, maxLength > 0 ? maxLength : -1)));
  krUIPanel::SetText(bytes.c_str());
  if (editFlags & kAutoHeight) Refresh();
  const int32_t length = text.GetLength();
  // The new text may have a double-byte character across the old caret index; the caret then moves
  // behind it.
  if (text.IsTrailByte(caret)) ++caret;
  if (caret < 0) caret = 0;
  // A caret past the new end takes the selection with it. Otherwise the selection is kept and
  // trimmed below.
  if (caret > length) {
    caret = length;
    selStart = caret;
    selLength = 0;
  }
  KeepSelectionInside();
  RebuildMask();
  // Typing, deleting and pasting all end in SetText, so this callback runs for them as well as for
  // text set by the program.
  onTextSet(this);
}

void krUIEdit::KeepSelectionInside() {
  const int32_t length = text.GetLength();
  selStart = std::clamp(selStart, 0, length);
  // selLength is limited before the addition, so a huge value cannot overflow the sum. With length
  // 5, start 3 and selLength 10, the end is min(3 + 5, 5) = 5 and 2 bytes stay selected.
  int32_t end = selLength > 0 ? std::min(selStart + std::min(selLength, length), length) : selStart;
  // The start moves back and the end forward, so a double-byte character touched by the selection
  // is selected whole.
  if (text.IsTrailByte(selStart)) --selStart;
  if (text.IsTrailByte(end)) ++end;
  selLength = end - selStart;
}

void krUIEdit::SetPasswordChar(uint8_t c) {
  // The mask is filled byte by byte, where the first half of a double-byte character could not
  // stand alone.
  pwChar = IsLeadByte(c) ? uint8_t('*') : c;
  RebuildMask();
}

void krUIEdit::RebuildMask() {
  if (!pwChar) {
    maskText.Clear();
    return;
  }
  // Starting from a copy gives the mask the byte length of the text, so caret and selection
  // indexes hold for both: five bytes of text give five mask characters.
  maskText.CopyFrom(text);
  maskText.FillChars(pwChar, 0, maskText.GetLength());
  maskText.SetColors(textColors);
  PlaceTextOf(maskText);
}

void krUIEdit::SetAutoHeight(bool on) {
  SetFlag(editFlags, kAutoHeight, on);
  if (!on) return;
  SetTextAlign(kAlignLeft, kAlignTop);
  Refresh();
}

// ---- Layout and drawing ------------------------------------------------------------------------

void krUIEdit::Refresh() {
  krUIPanel::Refresh();
  if (!(editFlags & kAutoHeight)) return;
  float w = 0, h = 0;
  text.GetExtent(w, h);
  // An empty field keeps the height of one line and does not shrink to its border.
  if (text.GetLength() == 0) {
    krRDevBase* dev = CurrentDevice();
    h = dev && dev->GetFont(font) ? text.GetLineHeight() : kNoFontLineHeight;
  }
  // A 16 pixel line with a border of 2 gives 20.
  const float wanted = h + 2.0f * float(borderWidth);
  if (wanted == height) return;
  // Stored before the layout below, because the nested call ends only when it finds height equal
  // to wanted.
  height = wanted;
  // Stacked against an edge, the siblings after it move too; laying out calls this again, which
  // then finds the height right.
  if (parent && align >= kAlignTop && align <= kAlignBottom)
    parent->LayoutChildren();
  else
    krUIPanel::Refresh();
}

void krUIEdit::PlaceText() {
  krUIPanel::PlaceText();
  if (pwChar) PlaceTextOf(maskText);
}

void krUIEdit::GetCaretPlace(float& outX, float& outY, float& outH) {
  krText& shown = ShownText();
  const int32_t length = shown.GetLength();
  KRRECTF r;
  // The caret stands at the left edge of the character it precedes. At the end of the text, or
  // when that character has no rectangle, it goes to the right edge of the last one, and in an
  // empty field to the start of the text.
  if (length > 0 && caret < length && shown.GetCharRect(caret, r)) {
    outX = r.left;
  } else if (length > 0 && shown.GetCharRect(length - 1, r)) {
    outX = r.right;
  } else {
    outX = shown.x;
    outY = shown.y;
    outH = shown.GetLineHeight();
    return;
  }
  outY = r.top;
  outH = r.bottom - r.top;
}

void krUIEdit::PaintText() {
  krRDevBase* dev = CurrentDevice();
  krText& shown = ShownText();
  // The selection is drawn before the text so that the characters stay visible on top of it.
  if (dev && selLength > 0) {
    dev->SetColor(selColor);
    dev->SetTexture(0, 0);
    const int32_t end = selStart + selLength;
    for (int32_t i = 0; i < shown.shown.count; ++i) {
      const krText::defTextNode& node = shown.nodes[shown.shown[i]];
      // The end is exclusive: start 2 and length 3 mark the characters at bytes 2, 3 and 4.
      if (node.charIndex < selStart || node.charIndex >= end || node.rect.left < 0) continue;
      dev->DrawRect(node.rect.left, node.rect.top, node.rect.right, node.rect.bottom);
    }
  }
  if (shown.GetLength() > 0) shown.Draw();
  // The timer message flips kCaretShown, which makes the caret blink.
  if (dev && IsFocused() && (editFlags & kCaretShown)) {
    float cx = 0, cy = 0, ch = 0;
    GetCaretPlace(cx, cy, ch);
    dev->SetTexture(0, 0);
    dev->SetQuadColors(textColors[0], textColors[1], textColors[2], textColors[3]);
    dev->DrawRect(cx - 1, cy, cx + 1, cy + ch);
  }
}

// ---- Caret and selection -----------------------------------------------------------------------

void krUIEdit::SetCaret(int32_t index) {
  const int32_t length = text.GetLength();
  caret = std::clamp(index, 0, length);
  // An index inside a double-byte character moves forward: with one at bytes 1 and 2, index 2
  // becomes 3.
  if (text.IsTrailByte(caret)) ++caret;
  UpdateCaret();
}

void krUIEdit::UpdateCaret() {
  if (!IsFocused() || !(editFlags & kImeAtCaret)) return;
  krUITextHost* host = GetUITextHost();
  if (!host || !host->IsInputMethodOpen()) return;
  float cx = 0, cy = 0, ch = 0;
  GetCaretPlace(cx, cy, ch);
  // The composition window goes one em to the right of the caret, so it does not cover it.
  host->MoveComposition(cx + ShownText().GetEmWidth(), cy);
}

void krUIEdit::SetFocused(bool on) {
  krUIPanel::SetFocused(on);
  // UpdateCaret returns at once in a field without focus, so it is called after the focus has been
  // set.
  if (on) UpdateCaret();
}

int32_t krUIEdit::PositionAt(float px, float py) {
  krText& shown = ShownText();
  // Stays -1 when the point is above or below all shown rows; callers take that as no position.
  int32_t best = -1;
  float bestDistance = 0;
  for (int32_t i = 0; i < shown.shown.count; ++i) {
    const krText::defTextNode& node = shown.nodes[shown.shown[i]];
    const KRRECTF& r = node.rect;
    if (py < r.top || py > r.bottom) continue;
    // A hit gives the position before the character, also when the point is in its right half.
    if (px >= r.left && px <= r.right) return node.charIndex;
    // Before the nearest character to the right, or after the nearest one to the left.
    const bool right = r.left > px;
    // With single-byte characters at 0 to 10 and 10 to 20 and px at 25, the distances are 15 and
    // 5, so the second wins and the result is 1 + 1 = 2.
    const float distance = right ? r.left - px : px - r.right;
    if (best >= 0 && distance >= bestDistance) continue;
    best = right ? node.charIndex : node.charIndex + node.byteCount;
    bestDistance = distance;
  }
  return best;
}

void krUIEdit::ClickAt(float px, float py) {
  // The selection is dropped before the point is looked up, so a click beside the text clears it
  // but leaves the caret where it was.
  anchor = selStart = caret;
  selLength = 0;
  const int32_t p = PositionAt(px, py);
  if (p < 0) return;
  SetCaret(p);
  anchor = selStart = caret;
}

void krUIEdit::SelectTo(float px, float py) {
  const int32_t p = PositionAt(px, py);
  if (p < 0) {
    selStart = caret;
    selLength = 0;
    return;
  }
  dragPos = p;
  SetCaret(p);
  // The caret may be on either side of the anchor: anchor 6 and caret 2 select four bytes from 2.
  selStart = std::min(anchor, caret);
  selLength = std::abs(anchor - caret);
  KeepSelectionInside();
}

void krUIEdit::SelectWordAt(float px, float py) {
  int32_t start = 0;
  const int32_t n = ShownText().HitWord(px, py, start);
  if (n == 0) return;
  // The caret goes behind the word, where typing would continue.
  SetCaret(start + n);
  selStart = start;
  selLength = n;
  KeepSelectionInside();
}

// ---- Editing -----------------------------------------------------------------------------------

void krUIEdit::DeleteSelection() {
  KeepSelectionInside();
  if (selLength > 0) text.DeleteChars(selStart, selLength);
  SetCaret(selStart);
  selLength = 0;
  // The text was changed in place; passing it through SetText brings the mask, the automatic
  // height and onTextSet up to date. selLength is already 0, so the old selection cannot fall on
  // the bytes that moved up.
  SetText(GetText());
}

void krUIEdit::Backspace() {
  if (selLength > 0) {
    DeleteSelection();
    return;
  }
  if (caret < 1) return;
  int32_t c = caret >= text.GetLength() ? text.GetLastCharBytes() : text.GetCharBytes(caret - 1);
  // Keeps the step between one byte and the start of the text, whatever size was reported. With
  // caret 3 and a size of 2, bytes 1 and 2 go and the caret ends at 1.
  c = std::clamp(c, 1, caret);
  text.DeleteChars(caret - c, c);
  SetCaret(caret - c);
  SetText(GetText());
}

void krUIEdit::EditKey(uint32_t virtualKey) {
  const int32_t length = text.GetLength();
  switch (virtualKey) {
  case win::kVkEnd:
    SetCaret(length);
    break;
  case win::kVkHome:
    SetCaret(0);
    break;
  case win::kVkLeft:
    // At least one byte, so the caret moves even if the size is reported as 0.
    if (caret > 0) SetCaret(caret - std::max<int32_t>(1, text.GetCharBytes(caret - 1)));
    selStart = caret;
    selLength = 0;
    break;
  case win::kVkRight:
    if (caret < length) SetCaret(caret + std::max<int32_t>(1, text.GetCharBytes(caret)));
    selStart = caret;
    selLength = 0;
    break;
  case win::kVkDelete:
    if (selLength > 0) {
      DeleteSelection();
    } else if (caret < length) {
      // The caret stays, since the characters behind it move up to it.
      text.DeleteChars(caret, std::max<int32_t>(1, text.GetCharBytes(caret)));
      SetText(GetText());
    }
    break;
  default:
    break;
  }
}

void krUIEdit::InsertTyped(const char* bytes, int32_t n) {
  text.InsertChars(caret, bytes, n);
  SetCaret(caret + n);
  SetText(GetText());
  // onTextSet has already run inside SetText when this is called.
  onChar(this);
}

void krUIEdit::EditChar(uint32_t code) {
  // Character messages carry one code-page byte each; a zero byte cannot be in the text.
  if (code == 0 || code > 0xFF) return;
  // A control code never completes a double-byte character.
  if (code < 0x20) pendingLead = 0;
  // Ctrl with a letter arrives as the letter's place in the alphabet, so Ctrl+V is 22. Codes 8, 9,
  // 13 and 27 are Backspace, Tab, Enter and Escape.
  switch (code) {
  case 1: // Ctrl+A
    selStart = 0;
    selLength = text.GetLength();
    return;
  case 3: // Ctrl+C
    if (selLength > 0) CopySelection();
    return;
  case 8:
    Backspace();
    return;
  case 9:
    if (editFlags & kIsTab) {
      onTab(this);
      return;
    }
    // Without kIsTab the tab goes on and is inserted like a typed character.
    break;
  case 13:
    onEnter(this);
    return;
  case 22: // Ctrl+V
    Paste();
    return;
  case 24: // Ctrl+X: a password field keeps its text
    if (selLength > 0 && !IsPassword()) {
      CopySelection();
      DeleteSelection();
    }
    return;
  case 27:
    onEscape(this);
    return;
  default:
    break;
  }
  // The selection goes before the limit is tested, so typing over it works in a full field: with a
  // limit of 5 and 2 of 5 bytes selected, 3 are left and one more fits.
  if (selLength > 0) DeleteSelection();
  char bytes[2];
  int32_t n = 1;
  // A double-byte character comes as two messages. The first byte waits in pendingLead and leaves
  // the text alone; the next completes it. This test precedes the lead-byte test because the
  // second byte may itself be 0x80 or higher.
  if (pendingLead) {
    bytes[0] = char(pendingLead);
    bytes[1] = char(code);
    n = 2;
    pendingLead = 0;
  } else if (IsLeadByte(uint8_t(code))) {
    pendingLead = int32_t(code);
    return;
  } else {
    bytes[0] = char(code);
  }
  // With one byte of room, a double-byte character is dropped whole and not inserted by half.
  if (maxLength > 0 && text.GetLength() + n > maxLength) {
    pendingLead = 0;
    return;
  }
  InsertTyped(bytes, n);
}

// ---- Clipboard ---------------------------------------------------------------------------------

void krUIEdit::CopySelection() {
  if (IsPassword()) return;
  // The pointer and length passed on below have to lie inside the text.
  KeepSelectionInside();
  if (selLength <= 0) return;
  krUITextHost* host = GetUITextHost();
  if (host) host->SetClipboardText(GetText() + selStart, selLength);
}

void krUIEdit::Paste() {
  // Without text to paste the selection stays: it is not lost for nothing.
  krUITextHost* host = GetUITextHost();
  std::string clip;
  if (!host || !host->GetClipboardText(clip)) return;
  // Deleted before the room is worked out, so its bytes count as free: with a limit of 10, 8 bytes
  // of text and 3 selected, the room is 5.
  if (selLength > 0) DeleteSelection();
  const int32_t room = maxLength > 0 ? std::max(0, maxLength - text.GetLength()) : kMaxPasteBytes;
  // Plain text ends at its first zero byte; nothing past the room (and one more byte, which
  // tells whether a character at its end is whole) is looked at.
  const size_t size = strnlen(clip.data(), std::min<size_t>(clip.size(), size_t(room) + 1));
  // With room 3 and a clip of "ab" plus a double-byte character, 4 bytes are looked at and 2 fit.
  const int32_t fit = WholeCharsThatFit(clip.data(), int32_t(size), room);
  if (fit > 0) {
    text.InsertChars(caret, clip.data(), fit);
    SetCaret(caret + fit);
  }
  SetText(GetText());
}

// ---- Input -------------------------------------------------------------------------------------

void krUIEdit::OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                         win::LParam lParam) {
  krUIPanel::OnMessage(window, message, wParam, lParam);
  // The panel still gets the message when the field is hidden, but editing stops here.
  if (!IsShown()) return;
  const float px = float(win::SignedLow(lParam));
  const float py = float(win::SignedHigh(lParam));
  switch (message) {
  case win::kKeyDown:
    if (!IsFocused()) break;
    // Typed characters, Backspace and Enter are handled under kChar; these keys produce no
    // character message.
    switch (wParam) {
    case win::kVkEnd:
    case win::kVkHome:
    case win::kVkLeft:
    case win::kVkRight:
    case win::kVkDelete:
      EditKey(uint32_t(wParam));
      break;
    default:
      break;
    }
    break;
  case win::kChar:
    if (IsFocused()) EditChar(uint32_t(wParam));
    break;
  case win::kTimer:
    if (wParam != krUIMgr::kTimerId || !IsFocused()) break;
    // Flips the caret between shown and hidden on each tick while the field has focus.
    editFlags ^= kCaretShown;
    UpdateCaret();
    break;
  case win::kMouseMove:
    if ((wParam & win::kMkLButton) && ContainsPoint(px, py)) SelectTo(px, py);
    break;
  case win::kLButtonDown:
    if (ContainsPoint(px, py)) ClickAt(px, py);
    break;
  case win::kLButtonUp:
    // Acts only with nothing selected, so the release that follows a double click or a drag keeps
    // the selection.
    if (selLength == 0 && ContainsPoint(px, py)) SelectTo(px, py);
    break;
  case win::kLButtonDblClk:
    if (ContainsPoint(px, py)) SelectWordAt(px, py);
    break;
  default:
    break;
  }
}
