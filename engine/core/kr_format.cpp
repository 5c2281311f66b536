/*
 * Both functions format with vsnprintf, which cuts text that is too long and still ends it with a
 * zero.
 */
#include "engine/core/kr_format.h"

#include <cstdarg>
#include <cstdio>

const char* FormatText(const char* format, ...) {
  thread_local char buffer[kFormatBufferSize];
  // Empties the previous result first, so that result cannot serve as an argument here.
  buffer[0] = 0;
  if (!format) return buffer;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

char* FormatInto(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0) return buffer;
  buffer[0] = 0;
  if (!format) return buffer;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return buffer;
}
