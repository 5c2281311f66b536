// The text conversions at the scraper boundary: pages are UTF-8 or escaped ASCII, the program's
// own texts code page 950.
//
// Each returns a zero-terminated text in one of the graph manager's two scratch buffers, valid
// until the next conversion: copy it at once (into a node's KRSTR) or use it immediately. The
// input may be the result of the previous conversion. Inputs are bounded views, so page text can
// be converted where it stands.
#pragma once

#include <string_view>

class OrbinMgr;

// Code page 950 -> UTF-8.
const char* ToUtf8(OrbinMgr& mgr, std::string_view cp950);
// UTF-8 -> code page 950; characters the code page lacks and malformed bytes become '?'.
const char* FromUtf8(OrbinMgr& mgr, std::string_view utf8);
// Every "amp;" removed (so the entity &amp; becomes a plain "&") and every byte 128..255 written
// as "%" and two upper-case hexadecimal digits.
const char* EncodeUrlBytes(OrbinMgr& mgr, std::string_view text);
// Every "/" removed, then one backslash at the end removed: a script-escaped URL ("\/" for each
// "/") keeps backslashes as its path separators.
const char* StripSlashes(OrbinMgr& mgr, std::string_view text);
// Copies the text, turning each \uXXXX and \\uXXXX escape (either letter case) into the code
// page 950 form of that UTF-16 code unit. An escape of U+0000 gives '?' so the text is not cut.
const char* DecodeUnicodeEscapes(OrbinMgr& mgr, std::string_view text);

// The same conversions giving the result with its length (the text is zero-terminated behind
// the view), for callers that copy it into a KRSTR with SetBytes.
std::string_view ToUtf8View(OrbinMgr& mgr, std::string_view cp950);
std::string_view FromUtf8View(OrbinMgr& mgr, std::string_view utf8);
std::string_view EncodeUrlBytesView(OrbinMgr& mgr, std::string_view text);
std::string_view StripSlashesView(OrbinMgr& mgr, std::string_view text);
std::string_view DecodeUnicodeEscapesView(OrbinMgr& mgr, std::string_view text);
