// The engine's debug log. Each line goes, with its colour, to the log viewer (`orbin log`) when
// one is listening; otherwise nothing is formatted or stored. Usable from any thread.
// Never pass outside text as the format: log it through "%s".
#pragma once

#include <cstdint>

// Colour words (red in the low byte, then green, then blue).
constexpr int32_t kLogError = 0x0000FF;
constexpr int32_t kLogSuccess = 0x00FF00;
constexpr int32_t kLogD3D = 0x009B00;
constexpr int32_t kLogMesh = 0x00C800;
constexpr int32_t kLogMeshWrite = 0x009B37;
constexpr int32_t kLogScreen = 0xC86400;
constexpr int32_t kLogBrowser = 0xFFFF00;

// Longest text of one line, without its terminating zero.
constexpr int32_t kLogTextMax = 4089;

void LogMessage(int32_t colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
