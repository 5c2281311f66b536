// CKRButton: an owner-drawn hyperlink button. Its text is drawn on one line in blue, purple and
// underlined while the mouse hovers over it, with a hand cursor and the link's address as its
// tooltip. A click opens the link with the desktop's default browser (http and https links only),
// then calls the callback. The about box shows one.
#pragma once

#include "platform/owner_drawn.h"

#include <cstdint>
#include <functional>
#include <string>

namespace gtkui {
class Dialog;
}

class CKRButton : public gtkui::OwnerDrawnWindow {
public:
  // Text colours as platform colour words (0x00BBGGRR).
  static constexpr uint32_t kNormalColour = 0xFF0000; // blue
  static constexpr uint32_t kHoverColour = 0x800080;  // purple
  static constexpr uint32_t kGreyTextColour = 0x808080;

  // flags
  static constexpr uint32_t kHover = 0x01;
  static constexpr uint32_t kTracking = 0x02; // hover and leave notifications requested
  static constexpr uint32_t kDisabledLook = 0x04;
  static constexpr uint32_t kUnderline = 0x08; // underline while hovered
  static constexpr uint32_t kTooltipActive = 0x10;
  static constexpr uint32_t kPressed = 0x20;

  // The hover notification comes this long after the pointer entered.
  static constexpr uint32_t kHoverMs = 1;

  std::string linkTarget;
  // Called after every click (after the link was opened), with the button.
  std::function<void(CKRButton&)> callback;
  uint32_t normalColour = kNormalColour, hoverColour = kHoverColour,
           disabledColour = kGreyTextColour;
  uint32_t flags = kUnderline;
  std::string text;
  // Opens a link; the desktop's default browser unless replaced (tests do).
  std::function<bool(const std::string& url)> openLink;

  CKRButton();

  // Makes the button on the dialog at (x, y) pixels, sized to its text, with the link target and
  // tooltip `url`, and shows it.
  bool CreateLink(const std::string& text, int32_t x, int32_t y, gtkui::Dialog& parent,
                  const std::string& url);
  // The link target and the tooltip; an empty address turns the tooltip off.
  void SetLink(const std::string& url);
  void SetDisabledLook(bool disabled);

  // The text colour the button draws with now.
  uint32_t TextColour() const;
  // Whether the underline is drawn now.
  bool DrawsUnderline() const;

protected:
  win::LParam WindowProc(uint32_t message, win::WParam wParam, win::LParam lParam) override;
  void Paint(gtkui::Painter& painter, int32_t width, int32_t height) override;

private:
  void OnClick();
};
