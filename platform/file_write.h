// Replacing a file safely: the bytes go to a temporary file beside the target, which is flushed,
// closed and then renamed over it. A failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <string>

// Returns true when the whole content reached the disk under `path`. On failure `error` (when
// given) holds a one-line reason.
bool WriteFileReplacing(const char* path, const void* bytes, size_t size, std::string* error);
