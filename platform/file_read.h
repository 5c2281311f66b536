// Reading whole disk files. Copying a large file out of the system's file cache is most of the
// time its reading takes, and that is work for the processor: several threads share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Reads the first `size` bytes of the open file into `out`, whatever the file's position. True
// when all of them were read.
bool ReadFileStart(std::FILE* file, char* out, size_t size);

// Why the file at `path` cannot be read whole, for a message: "no such file", "a directory",
// "not a regular file (a FIFO)", "too large (3 GiB; at most 2 GiB)" or the system's reason.
// Empty when it is a readable regular file of at most `maxBytes` bytes.
std::string FileReadProblem(const char* path, uint64_t maxBytes);
