// Files dropped from a file manager arrive as a "text/uri-list": one URI per line (CR LF, or a
// bare LF), lines starting with '#' are comments. Only local files are taken: "file:" URIs whose
// host is empty or "localhost", percent-decoded to an absolute path. Anything else (other
// schemes, other hosts, a path with a NUL byte or a malformed escape, a relative path, a path
// longer than kMaxDroppedPath) is skipped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kMaxDroppedPath = 4096;

// The local paths of the list, in its order.
std::vector<std::string> LocalPathsFromUriList(const char* text, size_t length);

// The local path of one "file:" URI; false when it is not one.
bool LocalPathFromUri(const std::string& uri, std::string* path);
