#include "engine/core/kr_log.h"

// Placeholder until the viewer channel lands: lines go nowhere.
void LogMessage(int32_t, const char*, ...) {}
