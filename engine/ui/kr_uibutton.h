// krUIButton ("Button"): a panel that reacts to pressing, with normal, hover and pressed pictures
// and colours.
//
// A left press on the hovered button presses it; releasing it while still hovered clicks
// (OnClick), and a press that came from a double click gives OnDBClick on its release (then also
// OnClick when no onDBClick callback is bound). Moving off a pressed button lets it go without a
// click. While pressed the caption shifts one pixel right and down.
//
// Style draws the border: Normal raised or lowered, Flat only while hovered, Border a plain line
// until hovered; None draws none. Setting a picture ("Image") switches the background fill off
// and the style to None; the picture then serves all three states until "ImageUp" (hover) or
// "ImageDown" (pressed) give their own.
#pragma once

#include "engine/ui/kr_uipanel.h"

#include <cstdint>

// style
constexpr uint8_t kButtonStyleNone = 0;
constexpr uint8_t kButtonStyleNormal = 1;
constexpr uint8_t kButtonStyleFlat = 2;
constexpr uint8_t kButtonStyleBorder = 3;
// SetButtonImage kinds
constexpr int32_t kButtonImageNormal = 2;
constexpr int32_t kButtonImageHover = 3;
constexpr int32_t kButtonImageDown = 4;

uint8_t krUIButtonStyleFromName(const char* name);
const char* krUIButtonStyleName(uint8_t style);

class krUIButton : public krUIPanel {
public:
  uint8_t style = kButtonStyleNormal;
  uint8_t down = 0;        // pressed (checked for a check box)
  uint8_t doubleClick = 0; // the press came from a double click
  uint32_t downColors[4];
  uint32_t hoverColors[4];
  KRSTR hoverImageName, downImageName;
  int32_t hoverTexture = 0, downTexture = 0;
  krShader* downShader = nullptr;
  krShader* hoverShader = nullptr;
  float hoverUV[4] = {0, 0, 1, 1};
  float downUV[4] = {0, 0, 1, 1};
  KRSTR soundDown, soundUp;

  // Focusable from the start.
  explicit krUIButton(krUIMgr* manager = nullptr);

  const char* GetClassName() override { return "Button"; }
  int32_t Command(char* word, krReader& reader) override;
  krUIWin* Clone() override;
  void SaveParams(std::FILE* file) override;
  void Draw() override;
  void OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                 win::LParam lParam) override;
  // The window's layout; while pressed the client area moves by one pixel; then PlaceText.
  void UpdateLayout() override;
  // Normal, pressed and hover colours.
  void SetColor(uint32_t color) override;
  void SetAlpha(float value) override;

  virtual void CopyButton(krUIButton* other);
  virtual void PaintDownImage();
  virtual void PaintHoverImage();
  virtual void PaintStyleBorder();
  virtual void SetDownColors(const uint32_t four[4]);
  virtual void SetDownColor(uint32_t color);
  virtual void SetHoverColors(const uint32_t four[4]);
  virtual void SetHoverColor(uint32_t color);
  virtual void SetButtonImage(const char* name, int32_t kind);
  // Press (true) or release (false); a release of a pressed, hovered button clicks.
  virtual void SetDown(bool on);

protected:
  // The button's own keywords; 0 when the word is none of them.
  int32_t ButtonCommand(char* word, krReader& reader);
  void PlaySound(const KRSTR& sound);
};
