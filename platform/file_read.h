// Reading whole disk files. Copying a large file out of the system's file cache is most of the
// time its reading takes, and that is work for the processor: several threads share it.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads the first `size` bytes of the open file into `out`, whatever the file's position. True
// when all of them were read.
bool ReadFileStart(std::FILE* file, char* out, size_t size);
