// The channel between the engine's log and the log viewer (`orbin log`).
//
// One record per line: the colour as a signed 32-bit little-endian word (red in the low byte),
// then the text, at most kLogChannelTextMax bytes, and a terminating zero. Each line is sent on
// its own connection to a Unix seqpacket socket in a private (0700) folder of the user's runtime
// directory: $XDG_RUNTIME_DIR/orbin/log.sock, or /tmp/orbin-UID/log.sock when that is unset.
// The sender never waits: without a viewer, or with one that is not keeping up, the line is
// dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kLogChannelTextMax = 4089;
constexpr size_t kLogChannelRecordMax = 4 + kLogChannelTextMax + 1;

// The socket's path, creating its private folder when missing. Empty (with a reason in *error)
// when no safe folder can be had: it exists but is not a directory of ours, or the path is too
// long for a socket address.
std::string LogSocketPath(std::string* error);
// Forgets the sender's cached socket address, so the next line looks at the environment again.
void ResetLogChannelPath();

// One line's connection. Connect is the only cost of a line nobody listens to.
class LogSender {
public:
  LogSender() = default;
  LogSender(const LogSender&) = delete;
  LogSender& operator=(const LogSender&) = delete;
  ~LogSender();

  // Connects without waiting; false when no viewer accepts right now.
  bool Connect();
  // Sends one whole record (at most kLogChannelRecordMax bytes) without waiting.
  bool Send(const void* record, size_t length);

private:
  int fd = -1;
};

// The colour and text of a received record. False for a record that is too short, too long or
// not zero-terminated.
bool ParseLogRecord(const uint8_t* data, size_t size, int32_t* colour, std::string* text);

// Builds a record: colour, then the text cut to kLogChannelTextMax bytes, then a zero.
// Returns the record's length (text length + 5); `out` holds kLogChannelRecordMax bytes.
size_t MakeLogRecord(int32_t colour, const char* text, uint8_t* out);

// Makes a log text safe to print on a terminal. UTF-8 stays, other text is read as code page
// 950; control bytes (C0 and DEL) and undecodable bytes are shown as \xNN, the C1 control
// characters (U+0080..U+009F) as \u0080..\u009F. For a terminal that does not take UTF-8, on
// which the bytes of UTF-8 text could act as C1 controls, every character beyond ASCII is shown
// as \uXXXX (\UXXXXXXXX beyond the first plane).
std::string LogTextForTerminal(const std::string& text, bool utf8Terminal = true);
// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) says the terminal takes UTF-8.
bool TerminalTakesUtf8();

// The viewer's end.
class LogListener {
public:
  LogListener() = default;
  LogListener(const LogListener&) = delete;
  LogListener& operator=(const LogListener&) = delete;
  ~LogListener() { Close(); }

  // Binds the socket. Fails (with a reason) when another viewer is already listening. A viewer
  // holds a lock beside the socket for as long as it listens, so of two starting at once only
  // one can listen.
  bool Listen(std::string* error);
  // Waits up to timeoutMs (-1: forever) for the next record from a sender of this user.
  // 1: a record is in *record; 0: timed out; -1: the socket failed.
  int Receive(std::string* record, int timeoutMs);
  void Close();
  const std::string& Path() const { return path; }

private:
  int fd = -1;
  int lockFd = -1;
  std::string path;
};
