// FindBar: the main window's find box, a strip the frame shows above its panes: a search entry,
// buttons for the previous and the next match, the match count and a close button. Hidden until
// Open.
//
// Keys in the entry, as desktop programs have them: Enter and Down go to the next match,
// Shift+Enter and Up to the previous one (Ctrl+G and Shift+Ctrl+G too), Escape closes the bar;
// while an input method is composing, all of them are its. Every other key is the entry's. The
// bar hears no key while the focus is elsewhere, so it takes none from the browser, the address
// box or the 3D view; the frame opens it with an accelerator (Ctrl+F), which works wherever the
// focus is. User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace gtkui {

class FindBar {
public:
  FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;
  ~FindBar();

  // Makes the bar's widget, hidden. False before GTK is initialised.
  bool CreateBar();
  bool IsCreated() const;
  // Shows the bar and gives the keyboard focus to the entry with its text selected, so that
  // typing replaces it; its window becomes the active one. The widget that had the keyboard (in
  // that window or in a floating pane's) gets it back on Close.
  void Open();
  // Hides the bar; the focus goes back where it was before Open, when that widget is still shown.
  void Close();
  bool IsOpen() const;
  // Whether the entry has the keyboard focus.
  bool HasFocus() const;

  // The entry's text, UTF-8.
  std::string Text() const;
  // The match count beside the entry ("3 of 12", "no match"); `failed` marks the entry as
  // finding nothing.
  void SetStatus(const std::string& utf8, bool failed);
  std::string StatusText() const;

  // Every change of the entry's text, as the user types.
  std::function<void(const std::string& text)> onChanged;
  // To the next match (forward) or the previous one.
  std::function<void(bool forward)> onGo;

  // The bar's GtkBox, for the frame to pack.
  void* Widget() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace gtkui
