// The desktop's clipboard (GTK's CLIPBOARD selection) for texts in the program's code page (950).
// Texts are converted to UTF-8 on the way out and back to code page 950 on the way in;
// characters the code page lacks become its default character, the rest is kept. GTK must be
// initialised; user-interface thread only.
#pragma once

#include <cstddef>
#include <string>

namespace gtkclip {

// Puts n bytes of code-page text on the clipboard, replacing what it held. False when GTK has
// no display.
bool SetText(const char* cp950, size_t n);
// The clipboard's text in the code page. False when it holds none (or GTK has no display). The
// wait for another program's answer runs GTK's main loop for at most GTK's own time limit.
bool GetText(std::string& cp950);

} // namespace gtkclip
