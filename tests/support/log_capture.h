// LogCapture: points the engine's log at a private runtime folder for the life of the object and
// collects the lines that arrive there, so a test can check what was logged.
//   LogCapture log;
//   ... code that logs ...
//   EXPECT_EQ(log.Count("File not Found:x.png"), 1);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every text received so far (waiting briefly for late lines).
  std::vector<std::string> Lines();
  // The same, each as "colour:text" with the colour word in decimal.
  std::vector<std::string> LinesWithColour();
  // How many received lines equal the text.
  int Count(const std::string& text);
  bool Contains(const std::string& text) { return Count(text) > 0; }

  bool listening = false; // the private listener is up

private:
  struct Impl;
  Impl* impl;
  void Receive();
};
