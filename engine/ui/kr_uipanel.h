// krUIPanel ("Panel"): a rectangle with a background of four corner colours, an optional picture,
// a bevelled border and a caption. The text widgets, scroll bars, lists and buttons derive from it.
//
// drawFlags choose what is painted: the background (DrawClient), the picture (DrawImage), the
// border (DrawBorder, with a bevel other than None) and whether the caption wraps (MultiLine).
// The caption is a krText laid out in the client rectangle and placed by textAlignW/H; the
// picture is placed in the client rectangle by imageAlignW/H (Client fills it; Left, Right, Top,
// Bottom and Center centre an imageW x imageH picture on a quarter point or the middle).
// Colours are native colour words of the render device.
#pragma once

#include "engine/ui/kr_text.h"
#include "engine/ui/kr_uiwin.h"

#include <cstdint>

class krShader;

// bevel
constexpr uint8_t kBevelNone = 0;
constexpr uint8_t kBevelLine = 1;
constexpr uint8_t kBevelLower = 2;
constexpr uint8_t kBevelRaise = 3;
// drawFlags
constexpr uint8_t kPanelDrawImage = 0x01;
constexpr uint8_t kPanelDrawClient = 0x02;
constexpr uint8_t kPanelDrawBorder = 0x04;
constexpr uint8_t kPanelMultiLine = 0x08;

// The bevel value of a name ("None", "Line", "Lower", "Raise", any letter case); None otherwise.
uint8_t krUIBevelFromName(const char* name);
const char* krUIBevelName(uint8_t bevel);

// Default colours: (200, 200, 200, 255) for backgrounds and borders, (0, 0, 0, 255) for text, in
// the current device's order (the same words without a device).
uint32_t krUIDefaultPanelColor();
uint32_t krUIDefaultTextColor();

class krUIPanel : public krUIWin {
public:
  float textX = 0, textY = 0;
  KRSTR coloredText; // last text given to SetColoredText (colour codes included)
  krText text;
  uint32_t colors[4]; // top-left, top-right, bottom-right, bottom-left
  uint32_t borderColor;
  uint32_t textColors[4];
  uint8_t bevel = kBevelNone;
  uint8_t textAlignW = kAlignCenter, textAlignH = kAlignCenter;
  uint8_t drawFlags = kPanelDrawClient | kPanelDrawBorder;
  uint8_t imageAlignW = kAlignClient, imageAlignH = kAlignClient;
  KRSTR imageName;
  int32_t texture = 0;
  float imageUV[4] = {0, 0, 1, 1};
  krShader* imageShader = nullptr;
  int32_t font = 0;
  int32_t imageW = 0, imageH = 0;
  KRRECTF imageRect; // where the picture is drawn (absolute)

  explicit krUIPanel(krUIMgr* manager = nullptr);

  const char* GetClassName() override { return "Panel"; }
  int32_t Command(char* word, krReader& reader) override;
  krUIWin* Clone() override;
  void SaveParams(std::FILE* file) override;
  void Draw() override;
  // The window's Refresh, then PlaceText and PlaceImage.
  void Refresh() override;
  // An empty name switches the picture off.
  void SetImage(const char* name) override;
  // The alpha byte of the background and text colours, then the children.
  void SetAlpha(float value) override;
  // All four background colours.
  void SetColor(uint32_t color) override;
  // The first background colour (what colour tracks start from).
  uint32_t GetColor() override { return colors[0]; }
  void FlipW() override;
  void FlipH() override;

  // ---- Panel operations ----
  virtual void CopyPanel(krUIPanel* other);
  virtual void PaintBody();
  // width and height from the text's extent plus the border on both sides.
  virtual void AutoSize();
  virtual void PlaceText();
  virtual void PlaceImage();
  virtual void PaintImage();
  virtual void PaintLine();
  virtual void PaintLowered();
  virtual void PaintRaised();
  virtual void PaintText();
  virtual void SetText(const char* value);
  virtual void SetTextAlignW(uint8_t value);
  virtual void SetTextAlignH(uint8_t value);
  virtual void SetTextAlign(uint8_t w, uint8_t h);
  virtual void SetTextSpacing(float charSpacing, float lineSpacing);
  // A text with colour codes: a byte 3 followed by a four-byte colour word (lowest byte first)
  // colours the text after it. The codes are not shown. `length` counts bytes (the codes may
  // hold zero bytes); -1 takes a zero-terminated text.
  virtual void SetColoredText(const char* bytes, int32_t length = -1);
  virtual void SetColors(const uint32_t four[4]);
  // Stores the colours and recolours the whole text.
  virtual void SetTextColors(const uint32_t four[4]);
  virtual void SetTextColor(uint32_t color);
  virtual void SetMultiLine(bool on);
  // A picture made by program code.
  virtual void SetTexture(int32_t handle);
  virtual void SetImageWH(int32_t w, int32_t h);
  virtual void SetImageAlign(uint8_t w, uint8_t h);
  // The image (loaded with LoadImage) replaces every occurrence of the key in the caption.
  virtual void ReplaceIcon(const char* key, const char* image, float w, float h);

  const char* GetText() const { return text.text.GetText(); }

protected:
  // The panel's keyword lines without the window's; the button writes its pictures itself,
  // before them, and a password field leaves its text out.
  void SavePanelParams(std::FILE* file, bool withImage, bool withText = true);
  // PlaceText's rule for another text shown in place of the caption (a password mask).
  void PlaceTextOf(krText& shownText);
  // PaintImage with another picture: a shader, else the texture with its rectangle.
  void PaintImageWith(int32_t handle, const float uv[4], krShader* shader);
  // The text box handed to the caption: the client rectangle.
  void ApplyTextBox(const char* value);
  // After a text change: autosize and placement.
  void FinishText();
};
