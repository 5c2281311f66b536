// Option values of the headless commands, checked whole: the text must be exactly a number (or
// WIDTHxHEIGHT) within the given range, with nothing before or after it.
#pragma once

// A whole number from min to max.
bool ParseWholeArg(const char* text, long min, long max, long* out);
// A finite number from min to max.
bool ParseNumberArg(const char* text, double min, double max, double* out);
// "WIDTHxHEIGHT" with both sides from min to max.
bool ParseSizeArg(const char* text, int min, int max, int* width, int* height);
