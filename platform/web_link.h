// Opening a web link with the desktop's default browser. Only http and https addresses are
// opened: a link is outside text, and a file: or custom-scheme address could start any program
// the desktop has registered for it. The address goes to the desktop's launcher as one URI, never
// through a shell.
#pragma once

#include <string>

// True for an absolute http or https address with a host and no spaces or control characters.
bool IsWebLink(const std::string& url);

// Asks the desktop to open `url` in the default browser. False (with a reason) when it is not a
// web link or the desktop cannot open it.
bool OpenWebLink(const std::string& url, std::string* error);
