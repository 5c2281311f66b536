// Saving a file whole, so that a failed or killed save never leaves half a file.
//
// A regular file, also one that symbolic links lead to, is replaced: the bytes go to an unnamed
// temporary file in the same folder (O_TMPFILE), which is flushed, given a name and renamed over
// the file the links end at. The links stay links. Until the rename the old file is as it was,
// and a save killed while writing leaves nothing behind. Where the file system has no unnamed
// files, a named temporary file beside the target takes its place; it is locked while in use,
// and the next save of the same target removes any that a killed save left.
//
// A FIFO or a character device (a pipe, a terminal, /dev/null) is written directly and stays
// what it is; so is what a descriptor link names (/dev/stdout, /dev/fd/N, /proc/self/fd/N).
// Folders, block devices and sockets are refused.
#pragma once

#include <cstddef>
#include <string>

// Returns true when the whole content reached `path`. On failure `error` (when given) holds a
// one-line reason.
bool WriteFileReplacing(const char* path, const void* bytes, size_t size, std::string* error);

// For tests: false makes every save take the named fallback, as on a file system without
// unnamed files. The default is true.
void UseUnnamedTemporaryFiles(bool use);
