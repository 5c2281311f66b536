// ToolBar: a row of picture buttons, each sending a command id when pressed, with a tooltip and
// a hover notification (for the status bar's help line). The pictures come from image lists of
// equal cells; a button shows the cell of its image index from the list that fits its state
// (the hot list while hovered, the disabled list while disabled, else the normal list).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gtkui {

// `count` cells of cellWidth x cellHeight side by side: rows of cellWidth * count RGBA pixels
// (not premultiplied), top-down.
struct ToolImageList {
  int32_t cellWidth = 0, cellHeight = 0, count = 0;
  std::vector<uint8_t> rgba;
};

struct ToolButtonDesc {
  uint32_t command; // 0: a separator
  int32_t image;    // cell of the image lists
  std::string tip;  // tooltip
};

enum class ToolImageKind { Normal, Hot, Disabled };

class ToolBar {
public:
  ToolBar();
  ToolBar(const ToolBar&) = delete;
  ToolBar& operator=(const ToolBar&) = delete;
  virtual ~ToolBar();

  // Makes the (empty) toolbar widget. False before GTK is initialised.
  bool CreateBar();
  bool IsCreated() const;
  void SetButtons(const std::vector<ToolButtonDesc>& buttons);
  // Takes an image list for one state (the toolbar keeps its own copy) and shows it. False, the
  // toolbar unchanged, for a list whose pixels do not match its sizes.
  bool SetImageList(ToolImageKind kind, const ToolImageList& list);
  const ToolImageList* ImageList(ToolImageKind kind) const;
  void EnableButton(uint32_t command, bool enabled);
  // Where a button is in its top-level window's client area, in pixels. False when it is not
  // on the screen.
  bool ButtonRect(uint32_t command, int32_t* x, int32_t* y, int32_t* width, int32_t* height) const;
  void Show(bool shown);
  bool IsShown() const;

  std::function<void(uint32_t command)> onCommand;
  // The command under the pointer, 0 when it leaves the buttons.
  std::function<void(uint32_t command)> onHover;

  // The GtkToolbar, for the frame's top band.
  void* Widget() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace gtkui
