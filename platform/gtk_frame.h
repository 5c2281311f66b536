// FrameWindow: the program's main window as the window system shows it: a menu bar, a top band
// (toolbar, then a titled address box that fills the rest of the row), the find bar while it is
// open, a client area for the panes, and a status bar with a message pane and lock-key
// indicators.
//
// Commands from the menu, accelerators and the toolbar all arrive as one call of onCommand with
// the command's id. User-interface thread only.
#pragma once

#include "platform/gtk_app.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gtkui {

class FindBar;
class ToolBar;

// One menu item. Items of the same popup are consecutive; `text` empty is a separator. An '&'
// in a text marks the next letter as its mnemonic ("&&" is an '&').
struct MenuItemDesc {
  std::string popup;
  std::string text;
  uint32_t command = 0;
  bool check = false; // a check item (toggles)
};

// "&View" -> "_View": the platform's mnemonic form of an '&' text.
std::string MnemonicText(const std::string& ampersandText);

enum class LockKey { Caps, Num, Scroll };

// A status bar indicator: its text shows while the lock key is on.
struct IndicatorDesc {
  std::string text;
  LockKey key;
};

// Modifiers of an accelerator.
constexpr uint32_t kModControl = 1, kModShift = 2, kModAlt = 4;

class FrameWindow {
public:
  FrameWindow();
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;
  virtual ~FrameWindow();

  // The top-level window with its empty bands, not shown yet.
  bool CreateFrame(const std::string& title, int32_t width, int32_t height);
  void DestroyFrame();
  bool IsFrameCreated() const;
  void ShowFrame();

  // The program's icon, from an encoded picture file (PNG). False when it cannot be decoded.
  bool SetIcon(const uint8_t* bytes, size_t size);

  void SetMenu(const std::vector<MenuItemDesc>& items);
  // Sets a check item without sending its command.
  void SetMenuChecked(uint32_t command, bool checked);
  void SetMenuVisible(uint32_t command, bool visible);
  // A key ('A'..'Z', '0'..'9' as their ASCII codes) with kMod* modifiers sends `command`, wherever
  // the keyboard focus is in the window.
  void AddAccelerator(uint32_t key, uint32_t modifiers, uint32_t command);

  // The toolbar goes first in the top band; the address box follows with its title.
  void AddToolBar(ToolBar& toolBar);
  void CreateAddressBox(const std::string& title, int32_t width);
  void SetAddressText(const std::string& utf8);
  std::string AddressText() const;
  bool AddressHasFocus() const;
  // The find bar goes between the top band and the client area (it shows itself when opened).
  void AddFindBar(FindBar& findBar);

  void SetIndicators(const std::vector<IndicatorDesc>& indicators);
  // The indicator texts as they show now (empty for a lock that is off).
  std::vector<std::string> IndicatorTexts() const;
  void SetStatusText(const std::string& utf8);
  std::string StatusText() const;
  void ShowStatusBar(bool shown);
  bool IsStatusBarShown() const;

  std::function<void(uint32_t command)> onCommand;
  // The command of the menu item under the pointer, 0 when none.
  std::function<void(uint32_t command)> onMenuSelect;
  // Enter in the address box, with its text.
  std::function<void(const std::string& text)> onAddressEnter;
  // The user asks to close the window. Without a handler the main loop ends.
  std::function<void()> onClose;

  gtkapp::TopWindow& Top();
  // The client area (a GtkBox), for the platform layer's own children.
  void* ClientWidget() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace gtkui
