/*
 * Runs each text through one pipeline: SetText decodes the bytes, BuildNodes measures them,
 * BuildIndex links bytes to nodes, Layout places the nodes, and ApplyIcons covers key strings and
 * lays out again if it found some. Layout works relative to the box; SetPos turns the result into
 * screen rectangles, so a move needs no new layout. Draw and hit tests read the shown list, while
 * byte-based queries and colouring go through the map. Edits change the bytes and rerun the
 * pipeline through ResetText. Node colours survive that by node index, so insertion and deletion
 * shift the nodes first.
 */
#include "engine/ui/kr_text.h"

#include "engine/render/kr_fontbase.h"
#include "engine/render/kr_rdevbase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

// Twice kNoFontMetric, the same ratio GetDefaultTabWidth uses when there is a font.
constexpr float kNoFontTabWidth = 32.0f;
constexpr float kNoFontMetric = 16.0f;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Single-byte word characters: ASCII letters, digits and '_'.
bool IsWordByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsWordNode(const krText::defTextNode& node) {
  return (node.code >> 8) == 0 && IsWordByte((uint8_t)(node.code & 0xFF));
}

uint8_t FirstByte(const krText::defTextNode& node) {
  return (uint8_t)(node.code & 0xFF);
}

// The high half is enough to tell the two kinds apart: Widen pairs a lead byte only with a nonzero
// second byte, so a two-byte code cannot have a zero high half.
bool IsOneByte(const krText::defTextNode& node) {
  return (node.code >> 8) == 0;
}

// The pen snapped down to a tab stop; no stops without a positive width.
float SnapToTab(float pen, float tabWidth) {
  if (!(tabWidth > 0)) return pen;
  // Callers get to the next stop by combining this with a tab's own advance of one tabWidth. With
  // stops every 32 and the pen at 40, the single line goes 40 + 32 = 72, snapped to 64; the
  // wrapped layout snaps 40 to 32 and then adds 32, also 64.
  return tabWidth * std::trunc(pen / tabWidth);
}

void SetNodeColors(krText::defTextNode& node, const uint32_t colors[4]) {
  for (int32_t c = 0; c < 4; ++c) node.colors[c] = colors[c];
}

// Every match of the needle in the text, each search starting one byte after the last match.
template <typename F> void ForEachMatch(const KRSTR& text, const char* needle, F&& visit) {
  if (!needle || !*needle || text.length == 0) return;
  std::string_view haystack(text.text, (size_t)text.length);
  std::string_view key(needle);
  // Advancing by one byte lets matches overlap: "aa" in "aaa" is visited at 0 and at 1. The view
  // points into the text's own buffer, so a visitor must not change the text.
  for (size_t at = haystack.find(key); at != std::string_view::npos;
       at = haystack.find(key, at + 1))
    visit((int32_t)at, (int32_t)key.size());
}

// Sets the count of a list that is reused across texts, growing its storage by doubling (from 16)
// so that a text typed one character at a time does not reallocate every time.
template <typename T> void GrowTo(kr::List<T>& list, int32_t n) {
  if (n > list.capacity) {
    // For example, a capacity of 16 and a need for 40 gives 64. Storage does not shrink here when
    // n is smaller.
    int32_t capacity = list.capacity < 16 ? 16 : list.capacity;
    while (capacity < n) capacity *= 2;
    list.Reserve(capacity);
  }
  list.SetCount(n);
}

} // namespace

// Editing moves nodes with memmove.
static_assert(std::is_trivially_copyable_v<krText::defTextNode>);

krText::~krText() {
  krText::Clear();
}

// Looked up anew on each call from the stored index, so no font pointer is held that a change of
// device could leave dangling.
krFontBase* krText::Font() const {
  krRDevBase* device = CurrentDevice();
  return device ? device->GetFont(font) : nullptr;
}

// ---- Building ----

void krText::Clear() {
  icons.DeleteAll();
  nodes.SetCount(0);
  map.SetCount(0);
  shown.SetCount(0);
  lines.SetCount(0);
  text.Set("");
}

// Must pair bytes exactly as Widen does, since InsertChars uses it to predict how many nodes the
// new bytes will need. The bytes 'A', 0x81, 0x40 count as 2 characters.
int32_t krText::CountChars(const char* bytes, int32_t n) {
  int32_t chars = 0;
  for (int32_t i = 0; i < n; ++i, ++chars)
    if ((uint8_t)bytes[i] >= 0x80 && i + 1 < n) ++i;
  return chars;
}

// The result points into the codes list, so it holds only until the next call. The first byte goes
// in the low half: 0x81 followed by 0x40 becomes 0x4081.
const uint16_t* krText::Widen(const char* value, int32_t& count) {
  codes.count = 0;
  count = 0;
  if (!value || !*value) return nullptr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(value);
  for (int32_t i = 0; bytes[i]; ++i) {
    uint8_t first = bytes[i];
    // A lead byte at the very end has no second byte to read: it stands alone.
    if (first >= 0x80 && bytes[i + 1]) {
      codes.Add((uint16_t)(first | bytes[i + 1] << 8));
      ++i;
    } else {
      codes.Add(first);
    }
  }
  count = codes.count;
  return codes.data;
}

void krText::SetText(const char* value, int32_t fontIndex, const KRRECTF* box, bool wrapLines) {
  wrap = wrapLines ? 1 : 0;
  text.Set(value);
  font = fontIndex;
  // A width that is already set, whether preset by the owner or taken from an earlier font, is
  // kept even when the font index changes. It has to be known before BuildNodes, which gives tabs
  // this advance.
  if (tabWidth == 0) tabWidth = GetDefaultTabWidth();
  FetchCellSize();
  if (box) {
    KRRECTF b = *box; // may be our own bounds
    x = b.left;
    y = b.top;
    width = b.right - b.left;
    height = b.bottom - b.top;
    bounds = b;
  } else {
    x = y = width = height = 0;
  }
  if (text.length == 0) {
    Clear();
    return;
  }
  int32_t count = 0;
  const uint16_t* glyphCodes = Widen(text.text, count);
  GrowTo(nodes, count);
  // The order matters: BuildIndex reads the codes stored here to tell one-byte from two-byte
  // characters, and ApplyIcons finds its nodes through the map that BuildIndex fills.
  BuildNodes(glyphCodes, 0, count);
  BuildIndex();
  Layout(width, height, true);
  ApplyIcons();
}

// Hands the text's own buffer back to SetText, so this path depends on KRSTR::Set accepting its
// own contents as the source.
void krText::ResetText() {
  KRRECTF box = bounds;
  SetText(text.GetText(), font, &box, wrap & 1);
}

// Rewrites what depends on the character but leaves node.colors untouched. A node index therefore
// keeps its colours when the text is set again, which the editing methods and CopyFrom rely on.
void krText::BuildNodes(const uint16_t* glyphCodes, int32_t firstNode, int32_t count) {
  if (!glyphCodes || firstNode < 0) return;
  int32_t end = std::min(nodes.count, firstNode + count);
  for (int32_t i = firstNode; i < end; ++i) {
    defTextNode& node = nodes[i];
    node.code = glyphCodes[i - firstNode];
    int32_t w = 0, h = 0;
    node.glyph = GetGlyph(node.code, w, h);
    node.w = node.code == 9 ? tabWidth : (float)w;
    node.h = (float)h;
    // Default quad for a glyph without a texture part: the whole cell. The block below narrows it
    // when the font supplies a quad.
    node.drawW = cellW;
    node.drawH = cellH;
    // A position that showed an icon before is a plain character again.
    node.flags = 0;
    node.uv = KRRECTF();
    node.drawX = node.drawY = 0;
    // The glyph is the part of its cell that shows, from its font's page texture.
    float rect[4], uv[4];
    if (node.glyph > 0 && GetGlyphQuad(node.code, rect, uv)) {
      node.flags = kNodeTexRect;
      node.uv = KRRECTF{uv[0], uv[1], uv[2], uv[3]};
      node.drawX = rect[0];
      node.drawY = rect[1];
      node.drawW = rect[2] - rect[0];
      node.drawH = rect[3] - rect[1];
    }
  }
}

// Both bytes of a two-byte character map to the same node, which is what IsTrailByte tests for.
// For 'A', 0x81, 0x40, 'B' the map is 0, 1, 1, 2 and the nodes start at bytes 0, 1 and 3.
void krText::BuildIndex() {
  if (text.length > 0)
    GrowTo(map, text.length);
  else
    map.SetCount(0);
  if (map.count > 0) std::memset(map.data, 0, sizeof(int32_t) * (size_t)map.count);
  int32_t offset = 0;
  for (int32_t i = 0; i < nodes.count && offset < text.length; ++i) {
    defTextNode& node = nodes[i];
    map[offset] = i;
    node.charIndex = offset;
    node.byteCount = 1;
    if (!IsOneByte(node) && offset + 1 < text.length) {
      node.byteCount = 2;
      map[offset + 1] = i;
      offset += 2;
    } else {
      offset += 1;
    }
  }
}

// ---- Layout ----

void krText::Layout(float boxWidth, float boxHeight, bool reclip) {
  width = boxWidth;
  height = boxHeight;
  lines.count = 0;
  if (nodes.count > 0) {
    lines.Add(defTextLine());
    // Wrapping needs a bounded box with room for at least one em and one line; otherwise the text
    // runs on a single line even with the wrap bit set.
    bool wrapped = (wrap & 1) && width != 0 && height != 0 && GetEmWidth() <= width &&
                   GetLineHeight() <= height;
    if (wrapped)
      LayoutWrapped();
    else
      LayoutSingleLine();
  }
  bounds = KRRECTF{x, y, x + width, y + height};
  // With reclip set, a rectangle given earlier to SetClip is replaced. Relayout passes true, so
  // spacing, wrap, icon and text changes all drop a custom clip and the owner has to set it again.
  if (reclip) clip = KRRECTF{0, 0, width, height};
  CullToClip();
  SetPos(x, y);
}

// Carriage returns and line feeds get no special treatment here; they advance by their glyph width
// like other characters.
void krText::LayoutSingleLine() {
  float pen = 0, lineH = 0;
  for (defTextNode& node : nodes) {
    node.relX = pen;
    node.relY = 0;
    // Hidden nodes (behind an icon) stay where they are and take no room.
    if (node.w == 0) continue;
    pen += node.w + charSpacing;
    if (FirstByte(node) == 9) pen = SnapToTab(pen, tabWidth);
    lineH = std::max(lineH, node.h);
  }
  lines[0].height = lineH;
  lines[0].charCount = text.length;
}

// Greedy wrapping that steps back to the start of a word when it overflows. With 10-pixel glyphs,
// no spacing and width 60, "aaaa bbbb" puts the first b at 50 to 60; the second would end at 70,
// so node 5 opens line two at pen 0 and line one keeps 5 bytes. Nodes from the restart point are
// visited again and their positions overwritten.
void krText::LayoutWrapped() {
  float pen = 0, lineY = 0, lineH = 0, savedH = 0, lastPen = 0;
  int32_t wordStart =
      0; // node where the current breakable word began; 0 none, -1 after a line feed
  bool inWord = false, sawSpace = false;
  int32_t i = 0;
  // Closes the current line just before the given node and opens the next one at it. The reference
  // to the old line must not be used after lines.Add, which may move the storage.
  auto startLine = [&](float lineHeight, int32_t node) {
    defTextLine& line = lines[lines.count - 1];
    line.height = lineHeight;
    line.charCount = nodes[node].charIndex - line.firstChar;
    defTextLine next;
    next.y = lineY + lineHeight;
    next.firstChar = nodes[node].charIndex;
    next.firstNode = node;
    lines.Add(next);
    lineY = next.y;
  };
  while (i < nodes.count) {
    defTextNode& node = nodes[i];
    if (node.w == 0) {
      node.relX = pen;
      node.relY = lineY + lineSpacing;
      ++i;
      continue;
    }
    lineH = std::max(lineH, node.h + lineSpacing);
    uint8_t first = FirstByte(node);
    bool oneByte = IsOneByte(node);
    // Word tracking: breaking between words starts only after the text's first space.
    if (!oneByte) {
      inWord = false;
      wordStart = 0;
    } else if (pen == 0) {
      wordStart = 0;
    } else if (sawSpace && IsWordByte(first)) {
      if (!inWord && wordStart < 1) {
        wordStart = i;
        // Height of the line as of the word's first character. If the word moves down, later and
        // taller characters in it must not stretch the line it leaves.
        savedH = lineH;
      }
      inWord = true;
    } else {
      if (first == ' ') sawSpace = true;
      inWord = false;
      wordStart = 0;
    }
    node.relX = pen;
    node.relY = lineY + lineSpacing;
    if (oneByte && first == 13) {
      pen = lastPen = 0;
      ++i;
      continue;
    }
    // The new line's first node is the line feed itself, so its byte counts toward the line it
    // opens, although its own position was already set on the line above.
    if (oneByte && first == 10) {
      // A bare line feed keeps the column; after a carriage return the column is 0.
      startLine(lineH, i);
      pen = lastPen;
      wordStart = -1;
      ++i;
      continue;
    }
    if (oneByte && first == 9) pen = SnapToTab(pen, tabWidth);
    float next = pen + node.w + charSpacing;
    lastPen = next;
    // A character wider than the box at the start of a line stays there.
    int32_t restart = wordStart > 0 ? wordStart : i;
    // The last test keeps the loop finite: a break is allowed only when it restarts at a node
    // beyond the current line's first one, so every break makes progress.
    if (next <= width || pen == 0 || restart <= lines[lines.count - 1].firstNode) {
      pen = next;
      ++i;
      continue;
    }
    // Break: the whole word moves down when it began on this line, else this character does.
    startLine(wordStart > 0 ? savedH : lineH, restart);
    pen = lastPen = lineH = 0;
    wordStart = 0;
    i = restart;
  }
  defTextLine& last = lines[lines.count - 1];
  // A zero height means that no visible node followed the last break, so the line keeps the height
  // it has.
  if (lineH != 0) last.height = lineH;
  last.charCount = text.length - last.firstChar;
}

// The shown list needs no rebuild because the clip is relative to the origin and moves along with
// the text.
void krText::SetPos(float newX, float newY) {
  x = newX;
  y = newY;
  for (defTextNode& node : nodes) {
    node.rect.left = x + node.relX;
    node.rect.top = y + node.relY;
    node.rect.right = node.rect.left + node.w;
    node.rect.bottom = node.rect.top + node.h;
    // Ends the tab's rectangle on the stop where the next character starts. A tab at 40 with stops
    // every 32 would reach 72 and is cut back to 64.
    if (node.code == 9 && tabWidth > 0)
      node.rect.right = x + SnapToTab(node.rect.right - x, tabWidth);
    const float left = node.rect.left + node.drawX, top = node.rect.top + node.drawY;
    node.drawRect = KRRECTF{left, top, left + node.drawW, top + node.drawH};
  }
  bounds = KRRECTF{x, y, x + width, y + height};
}

void krText::SetSpacing(float charSpace, float lineSpace) {
  charSpacing = charSpace;
  lineSpacing = lineSpace;
  Relayout();
}

void krText::SetWrap(bool wrapLines) {
  wrap = wrapLines ? 1 : 0;
  Relayout();
}

void krText::SetClip(const KRRECTF* rect) {
  if (rect)
    clip = KRRECTF{rect->left - x, rect->top - y, rect->right - x, rect->bottom - y};
  else
    clip = KRRECTF{0, 0, width, height};
  CullToClip();
}

// Works on whole nodes: one that sticks out of the clip on any side is left out, not cut. Hidden
// nodes are dropped too, so neither Draw nor HitTest sees them.
void krText::CullToClip() {
  shown.count = 0;
  for (int32_t i = 0; i < nodes.count; ++i) {
    const defTextNode& node = nodes[i];
    if (node.w == 0 || node.h == 0 || node.relX < clip.left || node.relY < clip.top ||
        node.relX + node.w > clip.right)
      continue;
    // Later nodes lie lower still.
    if (node.relY + node.h > clip.bottom) break;
    shown.Add(i);
  }
}

void krText::Draw() {
  krRDevBase* device = CurrentDevice();
  if (!device) return;
  for (int32_t index : shown) {
    const defTextNode& node = nodes[index];
    if (node.drawW <= 0 || node.drawH <= 0) continue; // a glyph that shows nothing
    // The texture rectangle is device state, so it is reset after each quad that sets it;
    // otherwise a following node without one would be drawn with the wrong part of its texture.
    bool texRect = (node.flags & kNodeTexRect) != 0;
    if (texRect)
      device->SetQuadTexRect(node.uv.left, node.uv.top, node.uv.right, node.uv.bottom, 0);
    device->SetQuadColors(node.colors[0], node.colors[1], node.colors[2], node.colors[3]);
    device->SetTexture(node.glyph, 0);
    device->DrawRect(node.drawRect.left, node.drawRect.top, node.drawRect.right,
                     node.drawRect.bottom);
    if (texRect) device->ResetQuadTexCoords(0);
  }
}

// ---- Font queries ----

float krText::GetDefaultTabWidth() {
  krFontBase* f = Font();
  return f ? 2 * f->defaultAdvance : kNoFontTabWidth;
}

void krText::FetchCellSize() {
  krFontBase* f = Font();
  if (!f) return;
  cellW = f->cellWidth;
  cellH = f->cellHeight;
}

float krText::GetEmWidth() {
  krFontBase* f = Font();
  return f ? f->defaultAdvance : kNoFontMetric;
}

float krText::GetLineHeight() {
  krFontBase* f = Font();
  return f ? f->lineHeight : kNoFontMetric;
}

int32_t krText::GetGlyph(uint16_t glyphCode, int32_t& outW, int32_t& outH) {
  outW = outH = 0;
  krFontBase* f = Font();
  return f ? f->GetGlyph(glyphCode, &outW, &outH) : 0;
}

bool krText::GetGlyphQuad(uint16_t glyphCode, float rect[4], float uv[4]) {
  krFontBase* f = Font();
  return f && f->GetGlyphQuad(glyphCode, rect, uv);
}

// ---- Queries ----

void krText::GetExtent(float& outW, float& outH) {
  outW = outH = 0;
  for (const defTextNode& node : nodes) {
    outW = std::max(outW, node.relX + node.w);
    outH = std::max(outH, node.relY + node.h);
  }
}

// Changes to the decoding, the advances or the tab rule must be made here as well as in the
// methods it mirrors, or measured labels will differ from drawn ones. A null value measures 0 x 0,
// but the font index and tab width are stored first.
void krText::MeasureLine(const char* value, int32_t fontIndex, float& outW, float& outH) {
  outW = outH = 0;
  font = fontIndex;
  if (tabWidth == 0) tabWidth = GetDefaultTabWidth();
  if (!value) return;
  // The decoding of Widen, the node sizes of BuildNodes and the pen of LayoutSingleLine.
  const auto* bytes = reinterpret_cast<const uint8_t*>(value);
  const bool hasFont = Font() != nullptr; // without one every glyph measures 0 x 0
  float pen = 0;
  for (int32_t i = 0; bytes[i]; ++i) {
    uint16_t code = bytes[i];
    if (code >= 0x80 && bytes[i + 1]) code = (uint16_t)(code | bytes[++i] << 8);
    int32_t glyphW = 0, glyphH = 0;
    if (hasFont) GetGlyph(code, glyphW, glyphH);
    float w = code == 9 ? tabWidth : (float)glyphW;
    // Taken before the zero-width skip and before the pen moves, as GetExtent would see it. Two
    // 10-pixel glyphs with spacing 2 measure 22, without the trailing space, and a tab at 40
    // counts up to 72 even though the pen then snaps to 64.
    outW = std::max(outW, pen + w);
    outH = std::max(outH, (float)glyphH);
    if (w == 0) continue;
    pen += w + charSpacing;
    if (code == 9) pen = SnapToTab(pen, tabWidth);
  }
}

void krText::GetClippedExtent(float& outW, float& outH) {
  outW = outH = 0;
  for (int32_t index : shown) {
    const defTextNode& node = nodes[index];
    outW = std::max(outW, node.relX + node.w);
    outH = std::max(outH, node.relY + node.h);
  }
}

int32_t krText::GetLength() {
  return text.length;
}

int32_t krText::NodeOfByte(int32_t index) const {
  if (index < 0 || index >= text.length || index >= map.count) return -1;
  int32_t node = map[index];
  return node >= 0 && node < nodes.count ? node : -1;
}

uint8_t krText::GetCharBytes(int32_t index) {
  int32_t node = NodeOfByte(index);
  return node < 0 ? 0 : nodes[node].byteCount;
}

uint8_t krText::GetLastCharBytes() {
  return GetCharBytes(text.length - 1);
}

uint16_t krText::GetLastCharCode() {
  int32_t node = NodeOfByte(text.length - 1);
  return node < 0 ? 0 : nodes[node].code;
}

bool krText::GetCharRect(int32_t index, KRRECTF& out) {
  int32_t node = NodeOfByte(index);
  if (node < 0) return false;
  out = nodes[node].rect;
  return true;
}

int32_t krText::GetLineCount() {
  return lines.count;
}

// Since edges are included, a point on the border between two characters belongs to the one
// earlier in the text.
int32_t krText::HitTest(float px, float py) {
  for (int32_t index : shown) {
    const KRRECTF& r = nodes[index].rect;
    if (px >= r.left && px <= r.right && py >= r.top && py <= r.bottom)
      return nodes[index].charIndex;
  }
  return -1;
}

// In "ab cd", a hit on 'd' walks back to byte 3 and returns length 2; a hit on the space starts at
// byte 2 and returns 3, the space plus "cd". When nothing is hit, start is left unchanged.
int32_t krText::HitWord(float px, float py, int32_t& start) {
  int32_t p = HitTest(px, py);
  if (p < 0) return 0;
  int32_t hit = NodeOfByte(p);
  if (hit < 0) return 0;
  start = p;
  if (IsWordNode(nodes[hit])) {
    int32_t first = hit;
    while (first > 0 && IsWordNode(nodes[first - 1])) --first;
    start = nodes[first].charIndex;
  }
  int32_t end = p + nodes[hit].byteCount;
  // Word characters are one byte long, so adding 1 to the last one's index gives the end.
  for (int32_t k = hit + 1; k < nodes.count && IsWordNode(nodes[k]); ++k)
    end = nodes[k].charIndex + 1;
  return end - start;
}

bool krText::IsTrailByte(int32_t index) {
  return index >= 1 && index < text.length && index < map.count && map[index] == map[index - 1];
}

// ---- Colours ----

void krText::SetColorsRange(const uint32_t colors[4], int32_t first, int32_t count) {
  if (!colors) return;
  if (count == 0) count = text.length;
  // The 64-bit sum cannot overflow for a large first plus count. The end comes from the unclamped
  // first, so first -2 with count 5 colours bytes 0 to 2.
  int64_t end = std::min<int64_t>((int64_t)first + count, text.length);
  for (int64_t p = std::max(first, 0); p < end && p < map.count; ++p) {
    int32_t node = map[p];
    if (node < 0 || node >= nodes.count) break;
    if (nodes[node].flags & kNodeIcon) continue;
    SetNodeColors(nodes[node], colors);
  }
}

void krText::SetColorRange(uint32_t color, int32_t first, int32_t count) {
  const uint32_t colors[4] = {color, color, color, color};
  SetColorsRange(colors, first, count);
}

void krText::SetColors(const uint32_t colors[4]) {
  SetColorsRange(colors, 0, 0);
}

void krText::SetColor(uint32_t color) {
  SetColorRange(color, 0, 0);
}

void krText::SetColorsOf(const uint32_t colors[4], const char* substring) {
  ForEachMatch(text, substring,
               [&](int32_t at, int32_t length) { SetColorsRange(colors, at, length); });
}

void krText::SetColorOf(uint32_t color, const char* substring) {
  const uint32_t colors[4] = {color, color, color, color};
  SetColorsOf(colors, substring);
}

// ---- Icons ----

krText::defTextIcon* krText::AddIconRect(const char* key, int32_t texture, float iconW, float iconH,
                                         const float uv[4]) {
  // The limit comes from byteCount: an icon's node stores its key length there, in 8 bits.
  if (!key || !*key || std::strlen(key) > 255) return nullptr;
  auto* icon = new defTextIcon;
  icon->key.Set(key);
  icon->texture = texture;
  icon->w = iconW;
  icon->h = iconH;
  if (uv) {
    icon->uv = KRRECTF{uv[0], uv[1], uv[2], uv[3]};
    icon->flags = kIconTexRect;
  }
  icons.Add(icon);
  ApplyIcons();
  // The text keeps ownership, and the pointer dies with ClearIcons or Clear, including the Clear
  // that an empty SetText performs. Nodes have copied the icon's values by now, so later changes
  // to its fields show only once a rebuild puts it again.
  return icon;
}

krText::defTextIcon* krText::AddIcon(const char* key, int32_t texture, float iconW, float iconH) {
  return AddIconRect(key, texture, iconW, iconH, nullptr);
}

// The first node of an occurrence becomes the picture and the rest are hidden with w = 0, so the
// node count stays the same. In full mode, key ":)" in "a:)b" turns the map from 0, 1, 2, 3 into
// 0, 1, 1, 3 and sets node 1's byteCount to 2.
bool krText::PutIcon(defTextIcon* icon, bool full) {
  if (!icon || icon->key.length == 0 || nodes.count == 0) return false;
  bool found = false;
  ForEachMatch(text, icon->key.text, [&](int32_t at, int32_t length) {
    int32_t end = at + length;
    // Only whole characters: a match that starts or ends inside a character (a trail byte, or
    // a key already shown as an icon) is not an occurrence.
    if (IsTrailByte(at) || (end < text.length && IsTrailByte(end))) return;
    int32_t b = NodeOfByte(at), last = NodeOfByte(end - 1);
    if (b < 0 || last < b) return;
    // Checked over the whole range before anything is written, so a rejected match leaves no
    // half-hidden characters. It also means that, in full mode, the icon added first wins where
    // keys overlap, and that applying icons again skips those already in place.
    for (int32_t k = b; k <= last; ++k)
      if ((nodes[k].flags & kNodeIcon) || (k > b && nodes[k].w == 0)) return;
    for (int32_t k = b + 1; k <= last; ++k) nodes[k].w = 0;
    defTextNode& node = nodes[b];
    if (full) {
      for (int32_t q = at + 1; q < end; ++q) map[q] = b;
      node.byteCount = (uint8_t)length;
      node.flags |= kNodeIcon;
    }
    node.glyph = icon->texture;
    node.w = node.drawW = icon->w;
    node.h = node.drawH = icon->h;
    node.drawX = node.drawY = 0;
    SetNodeColors(node, icon->colors);
    if (icon->flags & kIconTexRect) {
      node.flags |= kNodeTexRect;
      node.uv = icon->uv;
    } else {
      // The whole picture, not the cell of the glyph it covers.
      node.flags &= (uint8_t)~kNodeTexRect;
      node.uv = KRRECTF();
    }
    found = true;
  });
  return found;
}

// Without the icon flag, colour operations still reach these nodes. Their screen rectangles change
// only at the next SetPos or Layout.
void krText::ApplyIcon(defTextIcon* icon) {
  PutIcon(icon, false);
}

void krText::ApplyIcons() {
  bool any = false;
  // The |= evaluates PutIcon for each icon; a short-circuiting || would stop placing icons after
  // the first one found.
  for (defTextIcon* icon : icons) any |= PutIcon(icon, true);
  if (any) Relayout();
}

void krText::ClearIcons() {
  // Must come before ResetText, which would otherwise put the icons back. The rebuild restores the
  // hidden characters, because BuildNodes gives them their widths and clears the flags.
  icons.DeleteAll();
  ResetText();
}

// ---- Editing ----

void krText::FillChars(uint8_t value, int32_t first, int32_t count) {
  if (count <= 0 || text.length == 0) return;
  int32_t begin = std::max(first, 0);
  int64_t end = std::min<int64_t>((int64_t)first + count, text.length);
  for (int64_t i = begin; i < end; ++i) text.text[i] = (char)value;
  ResetText();
}

void krText::DeleteChars(int32_t index, int32_t count) {
  if (index < 0 || index >= text.length || count < 1) return;
  count = std::min(count, text.length - index);
  int32_t first = NodeOfByte(index), last = NodeOfByte(index + count - 1);
  if (first >= 0 && last >= first) {
    // The nodes behind the deleted characters move down over them, colours and all.
    int32_t tail = nodes.count - (last + 1);
    // Only the colours matter in this move, as ResetText rebuilds the other fields. Deleting bytes
    // 1 and 2 of "abcd" moves node 3 to place 1 and leaves 2 nodes. The ranges may overlap, hence
    // memmove.
    if (tail > 0) std::memmove(&nodes[first], &nodes[last + 1], sizeof(defTextNode) * (size_t)tail);
    nodes.count = first + tail;
  }
  text.Erase(index, count);
  ResetText();
}

// An index equal to the text length appends; no node has to move then, so the block that makes
// room is skipped.
void krText::InsertChars(int32_t index, const char* bytes, int32_t count) {
  if (!bytes || count <= 0 || index < 0 || index > text.length) return;
  count = (int32_t)strnlen(bytes, (size_t)count); // the text cannot hold a zero byte
  if (count == 0) return;
  int32_t at = NodeOfByte(index);
  if (index < text.length && at >= 0) {
    // Make room in front of the character at the index; the new characters start white.
    int32_t added = CountChars(bytes, count);
    int32_t old = nodes.count;
    GrowTo(nodes, old + added);
    // Addresses are taken after GrowTo, which may have moved the storage. Inserting 2 characters
    // at node 1 of "abc" moves nodes 1 and 2 to places 3 and 4 and frees 1 and 2.
    std::memmove(&nodes[at + added], &nodes[at], sizeof(defTextNode) * (size_t)(old - at));
    for (int32_t k = at; k < at + added; ++k)
      for (uint32_t& c : nodes[k].colors) c = kWhite;
  }
  text.Insert(index, bytes, count);
  ResetText();
}

// Spacings are set first because SetText lays out with them, and colours last because they need
// the new nodes. Icons and the tab width are not taken over from the other text.
void krText::CopyFrom(const krText& other) {
  if (&other == this) return;
  charSpacing = other.charSpacing;
  lineSpacing = other.lineSpacing;
  KRRECTF box = other.bounds;
  SetText(other.text.GetText(), other.font, &box, other.wrap & 1);
  int32_t n = std::min(nodes.count, other.nodes.count);
  for (int32_t i = 0; i < n; ++i) SetNodeColors(nodes[i], other.nodes[i].colors);
}
