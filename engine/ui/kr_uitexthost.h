// krUITextHost: the host window's text services that edit fields use, the system clipboard and
// the input method's composition window. The platform layer installs one for the 3D view
// (SetUITextHost); tests install a fake. Without one, copy and paste do nothing and the
// composition window is left where it is.
//
// Texts cross this interface in the program's code page (950); the host converts them to and
// from the window system's encoding. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

class krUITextHost {
public:
  virtual ~krUITextHost() = default;

  // Puts n bytes of code-page text on the clipboard as plain text, replacing what it held.
  // False when the clipboard cannot be had.
  virtual bool SetClipboardText(const char* bytes, int32_t n) = 0;
  // The clipboard's plain text in the code page (characters the code page lacks become its
  // default character). False when it holds no text.
  virtual bool GetClipboardText(std::string& out) = 0;
  // Whether an input method is active on the host window.
  virtual bool IsInputMethodOpen() = 0;
  // Moves the composition (pre-edit) window to a point of the 3D view, in pixels.
  virtual void MoveComposition(float x, float y) = 0;
};

// The installed host, or none. The caller keeps ownership; install none before deleting it.
krUITextHost* GetUITextHost();
void SetUITextHost(krUITextHost* host);
