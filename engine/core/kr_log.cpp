/*
 * Formats a line on the caller's stack and sends it as one record through a sender made for that
 * call, so concurrent calls share no text buffer here.
 */
#include "engine/core/kr_log.h"

#include "platform/log_channel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

static_assert(kLogTextMax == (int32_t)kLogChannelTextMax, "the log record's text limit");

void LogMessage(int32_t colour, const char* format, ...) {
  if (!format || !*format) return;
  // Connect first: without a viewer the line is never formatted.
  LogSender sender;
  if (!sender.Connect()) return;

  char text[kLogTextMax + 1];
  va_list args;
  va_start(args, format);
  // Text beyond kLogTextMax bytes is cut.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  uint8_t record[kLogChannelRecordMax];
  size_t length = MakeLogRecord(colour, text, record);
  sender.Send(record, length);
}
