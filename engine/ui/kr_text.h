// krText: a block of laid-out 2D text. A code-page string becomes one node per character
// (a byte of 0x80 or above starts a two-byte character), laid out on one line or word-wrapped in
// a box, each node with its own four corner colours; chosen key strings are replaced by inline
// pictures (icons); the nodes inside a clip rectangle are drawn and answer hit tests.
//
// It reaches the current render device (CurrentDevice) for its font's metrics and glyphs and to
// draw; without a device or font it measures with the defaults named below and draws nothing.
// Coordinates are screen pixels of the 2D overlay (x right, y down).
//
// Use: SetText (with a box for widgets, without one for labels), a colour operation, then per
// frame SetPos when the owner moves, and Draw. A text set without a box shows nothing until
// SetClip gives it a clip rectangle.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/core/kr_str.h"

#include <cstdint>

class krFontBase;

class krText {
public:
  // One character or icon.
  struct defTextNode {
    int32_t charIndex = 0; // byte offset of the character in the text
    int32_t glyph = 0;     // texture drawn: the font's glyph, or an icon's picture
    // Corner colours (native words): top-left, top-right, bottom-right, bottom-left.
    uint32_t colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint16_t code = 0;          // first byte in the low half, second byte (0: one-byte) in the high
    uint8_t byteCount = 0;      // text bytes shown by this node: 1 or 2, an icon its key's length
    uint8_t flags = 0;          // kNodeTexRect (icons and glyphs), kNodeIcon
    float relX = 0, relY = 0;   // position relative to the box origin (Layout)
    float w = 0, h = 0;         // advance and height used by layout; w = 0 hides the node
    KRRECTF rect;               // absolute: (x + relX, y + relY) + (w, h); hit tests
    KRRECTF drawRect;           // absolute: (x + relX + drawX, y + relY + drawY) + (drawW, drawH)
    float drawW = 0, drawH = 0; // quad size: the part of the glyph's cell that shows (the whole
                                // cell for a glyph without texture), or the icon's size
    float drawX = 0, drawY = 0; // the quad's offset from the node's place (within the cell)
    KRRECTF uv;                 // texture sub-rectangle when kNodeTexRect is set: the glyph's
                                // cell in its font's page, or the icon's part of its picture
  };
  static constexpr uint8_t kNodeTexRect = 0x1;
  static constexpr uint8_t kNodeIcon = 0x2; // colour operations leave it alone

  // A picture that replaces every occurrence of its key. Owned by the text.
  struct defTextIcon {
    KRSTR key;
    int32_t texture = 0;
    float w = 0, h = 0; // size of the picture, also its advance
    KRRECTF uv{0, 0, 1, 1};
    uint32_t colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    int32_t flags = 0; // kIconTexRect: uv was given
  };
  static constexpr int32_t kIconTexRect = 0x1;

  struct defTextLine {
    int32_t firstChar = 0; // byte offset of the line's first character
    int32_t firstNode = 0;
    int32_t charCount = 0; // bytes up to the next line's first character (last: to the end)
    float y = 0;           // top, relative to the box
    float height = 0;
  };

  krText() = default;
  krText(const krText&) = delete;
  krText& operator=(const krText&) = delete;
  virtual ~krText();

  // Deletes the icons and empties everything; the text becomes "".
  virtual void Clear();
  // Decodes the text into codes (the scratch list); count = characters. None for an empty text.
  // A lead byte at the very end stands alone as a one-byte character.
  virtual const uint16_t* Widen(const char* value, int32_t& count);
  // The full rebuild: text, font index, box (x0, y0, x1, y1) or none (an unbounded line at the
  // origin), word wrap. An empty text clears everything, icons included; otherwise the icons are
  // put over the new text.
  virtual void SetText(const char* value, int32_t fontIndex, const KRRECTF* box, bool wrapLines);
  // Moves the origin; rectangles follow without a new layout.
  virtual void SetPos(float newX, float newY);
  // Places the nodes in lines within width x height; reclip sets the clip to the whole box.
  virtual void Layout(float boxWidth, float boxHeight, bool reclip);

  virtual void SetColors(const uint32_t colors[4]);
  virtual void SetColor(uint32_t color);
  // Colours every occurrence of the substring; none or "" colours nothing.
  virtual void SetColorsOf(const uint32_t colors[4], const char* substring);
  virtual void SetColorOf(uint32_t color, const char* substring);
  // Colours the nodes of the bytes [first, first + count) (count 0: the text's length), clipped to
  // the text; icons are left alone.
  virtual void SetColorsRange(const uint32_t colors[4], int32_t first, int32_t count);
  virtual void SetColorRange(uint32_t color, int32_t first, int32_t count);

  // Stores and lays out again.
  virtual void SetSpacing(float charSpace, float lineSpace);
  virtual void SetWrap(bool wrapLines);
  // clip = rectangle - (x, y); none: the whole box. Then the shown list is rebuilt.
  virtual void SetClip(const KRRECTF* rect);

  // Font queries, with defaults when there is no device or no such font.
  virtual float GetDefaultTabWidth(); // 2 x em width; 32
  virtual void FetchCellSize();       // cellW, cellH from the font; unchanged without
  virtual float GetEmWidth();         // 16
  virtual float GetLineHeight();      // 16
  // The font's glyph texture of a code, with its advance and height; 0, 0, 0 without a font.
  virtual int32_t GetGlyph(uint16_t glyphCode, int32_t& outW, int32_t& outH);
  // The part of the code's glyph cell that shows (relative to the cell, in pixels) and its
  // texture coordinates in the font's page; false without a font or for a glyph without texture.
  bool GetGlyphQuad(uint16_t glyphCode, float rect[4], float uv[4]);

  // Maxima of relX + w and relY + h over all nodes, or over the shown ones; 0, 0 when empty.
  virtual void GetExtent(float& outW, float& outH);
  // The extent SetText (value, fontIndex, no box) and GetExtent would give for a text without
  // icons, without building its nodes: owners of many short labels measure them all and lay out
  // only those they draw. Takes the font index and the tab width as SetText does.
  void MeasureLine(const char* value, int32_t fontIndex, float& outW, float& outH);
  virtual void GetClippedExtent(float& outW, float& outH);
  virtual int32_t GetLength();
  // Bytes of the character (or icon) at a byte index; 0 outside the text.
  virtual uint8_t GetCharBytes(int32_t index);
  // Of the character that holds the text's last byte; 0 when empty.
  virtual uint8_t GetLastCharBytes();
  virtual uint16_t GetLastCharCode();
  // The absolute rectangle of the character at a byte index; false outside the text.
  virtual bool GetCharRect(int32_t index, KRRECTF& out);
  virtual int32_t GetLineCount();
  // Byte index of the first shown character whose rectangle holds the point (edges included), or
  // -1.
  virtual int32_t HitTest(float px, float py);
  // The word (ASCII letters, digits, '_') under the point: start and the length in bytes; a hit
  // on another character gives it and the word after it. 0 when nothing is hit.
  virtual int32_t HitWord(float px, float py, int32_t& start);

  // New icons (uv given, or the whole picture), put over the text at once. None for an empty key
  // or one longer than 255 bytes.
  virtual defTextIcon* AddIconRect(const char* key, int32_t texture, float iconW, float iconH,
                                   const float uv[4]);
  virtual defTextIcon* AddIcon(const char* key, int32_t texture, float iconW, float iconH);
  // Shows one icon's picture over its occurrences without changing the byte map or laying out.
  virtual void ApplyIcon(defTextIcon* icon);
  // Deletes the icons and sets the text again.
  virtual void ClearIcons();
  // Puts every icon over its occurrences; lays out again when any was found.
  virtual void ApplyIcons();
  // Overwrites the bytes [first, first + count) (within the text) with the value, then sets the
  // text again (password display).
  virtual void FillChars(uint8_t value, int32_t first, int32_t count);

  virtual void BuildIndex();
  virtual void BuildNodes(const uint16_t* glyphCodes, int32_t firstNode, int32_t count);
  virtual void CullToClip();
  virtual void Draw();
  // Removes / inserts bytes; node colours move with their characters, new characters are white.
  virtual void DeleteChars(int32_t index, int32_t count);
  virtual void InsertChars(int32_t index, const char* bytes, int32_t count);
  // The other's spacings, text, font, box and wrap flag, then its colours node by node.
  virtual void CopyFrom(const krText& other);
  // True for the second byte of a two-byte character (or the later bytes of an icon's key).
  virtual bool IsTrailByte(int32_t index);

  // Node index of a byte; -1 outside the text.
  int32_t NodeOfByte(int32_t index) const;
  const char* GetText() const { return text.GetText(); }

  // The state, open to owners for reading. Writes go through the operations above, except the
  // spacings and the tab width, which an owner may preset before SetText.
  kr::List<uint16_t> codes; // scratch: the text as character codes
  uint8_t wrap = 0;         // bit 0: word wrap
  int32_t font = 0;         // index in the device's font list
  KRSTR text;
  float x = 0, y = 0;          // origin of the box
  float width = 0, height = 0; // size of the box; 0: no bound
  float cellW = 0, cellH = 0;  // the font's glyph cell
  KRRECTF bounds;              // (x, y, x + width, y + height)
  KRRECTF clip;                // relative to (x, y)
  float tabWidth = 0;          // distance between tab stops; set from the font while 0
  float charSpacing = 0;       // extra space after every character
  float lineSpacing = 0;       // extra space above every wrapped line
  kr::List<int32_t> map;       // node index of every byte of the text
  kr::List<defTextNode> nodes; // one per character, in text order
  kr::List<int32_t> shown;     // indices of the nodes inside the clip, in text order
  kr::List<defTextIcon*> icons;
  kr::List<defTextLine> lines;

protected:
  krFontBase* Font() const;
  void Relayout() { Layout(width, height, true); }
  // Number of characters in n bytes by the decoding rule.
  static int32_t CountChars(const char* bytes, int32_t n);
  // Puts one icon over its occurrences; `full` also rewrites the map, byte counts and icon flag.
  // True when any occurrence was found.
  bool PutIcon(defTextIcon* icon, bool full);
  void LayoutSingleLine();
  void LayoutWrapped();
  // SetText again with the current text, font, bounds and wrap flag.
  void ResetText();
};
