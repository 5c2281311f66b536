#include "app/command_args.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

bool ParseWholeArg(const char* text, long min, long max, long* out) {
  if (!text || !*text || std::isspace((unsigned char)*text)) return false;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end || value < min || value > max) return false;
  *out = value;
  return true;
}

bool ParseNumberArg(const char* text, double min, double max, double* out) {
  if (!text || !*text || std::isspace((unsigned char)*text)) return false;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (*end || !std::isfinite(value) || value < min || value > max) return false;
  *out = value;
  return true;
}

bool ParseSizeArg(const char* text, int min, int max, int* width, int* height) {
  if (!text) return false;
  int w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w < min || h < min || w > max || h > max)
    return false;
  *width = w;
  *height = h;
  return true;
}
