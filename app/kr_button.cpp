/*
 * Turns pointer messages into bits of `flags` and paints from those bits: WindowProc sets and
 * clears them, TextColour and DrawsUnderline derive the look, and Paint draws what these two
 * report. A click takes another path, through OnClick to the link opener and then to the callback.
 */
#include "app/kr_button.h"

#include "engine/core/kr_log.h"
#include "platform/web_link.h"

CKRButton::CKRButton() {
  openLink = [](const std::string& url) {
    std::string error;
    if (OpenWebLink(url, &error)) return true;
    LogMessage(kLogError, "link not opened: %s", error.c_str());
    return false;
  };
}

bool CKRButton::CreateLink(const std::string& label, int32_t x, int32_t y, gtkui::Dialog& parent,
                           const std::string& url) {
  text = label;
  const gtkui::TextExtent extent = MeasureText(text);
  if (!Create(parent, x, y, extent.width, extent.height + 1)) return false;
  // Measured again in the window's own font.
  const gtkui::TextExtent own = MeasureText(text);
  // The extra pixel leaves a row below the text for the underline, which Paint draws at height -
  // 1: text 14 pixels high gives a window of 15 and a line at y = 14.
  Resize(own.width, own.height + 1);
  SetLink(url);
  Show();
  return true;
}

void CKRButton::SetLink(const std::string& url) {
  linkTarget = url;
  if (url.empty())
    flags &= ~kTooltipActive;
  else
    flags |= kTooltipActive;
  SetTooltip(url);
}

void CKRButton::SetDisabledLook(bool disabled) {
  if (disabled)
    flags |= kDisabledLook;
  else
    flags &= ~kDisabledLook;
  Invalidate();
}

uint32_t CKRButton::TextColour() const {
  // The disabled look wins over hovering, here and in DrawsUnderline.
  if (flags & kDisabledLook) return disabledColour;
  return (flags & kHover) ? hoverColour : normalColour;
}

bool CKRButton::DrawsUnderline() const {
  return (flags & kHover) && !(flags & kDisabledLook) && (flags & kUnderline);
}

void CKRButton::OnClick() {
  if (!linkTarget.empty()) {
    // Outside text could name a program to run (file:, custom schemes): only web links open.
    if (IsWebLink(linkTarget))
      openLink(linkTarget);
    else
      LogMessage(kLogError, "link not opened: not an http or https address: %s",
                 linkTarget.c_str());
  }
  // Runs for a button without a link too, and also when the link was refused or did not open.
  if (callback) callback(*this);
}

win::LParam CKRButton::WindowProc(uint32_t message, win::WParam, win::LParam) {
  switch (message) {
  case win::kMouseMove:
    // One request per visit of the pointer: kTracking holds back further ones until kMouseLeave
    // clears it.
    if (!(flags & kTracking)) {
      TrackMouseEvent(kHoverMs);
      flags |= kTracking;
    }
    SetCursor(gtkui::Cursor::Hand);
    break;
  case gtkui::kMouseHover:
    flags |= kHover;
    Invalidate();
    break;
  case gtkui::kMouseLeave:
    flags &= ~(kHover | kTracking);
    Invalidate();
    break;
  case win::kLButtonDown:
  case win::kLButtonDblClk:
    flags |= kPressed;
    Invalidate();
    break;
  case win::kLButtonUp:
    flags &= ~kPressed;
    Invalidate();
    break;
  case gtkui::kClicked:
    OnClick();
    break;
  default:
    break;
  }
  return 0;
}

void CKRButton::Paint(gtkui::Painter& painter, int32_t width, int32_t height) {
  const uint32_t colour = TextColour();
  painter.Text(0, 0, text, colour);
  if (DrawsUnderline()) painter.Line(0, height - 1, width - 1, height - 1, colour);
}
