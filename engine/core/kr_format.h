// printf-style formatting for short-lived texts.
// FormatText writes into a 4096-byte buffer of the calling thread, valid until that thread's next
// FormatText call. Never pass outside text as the format.
#pragma once

#include <cstddef>

constexpr int kFormatBufferSize = 4096;

const char* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* FormatInto(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
