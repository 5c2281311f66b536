// The arguments of orbin's commands. Each command declares a table of its options and its
// positionals; ParseCommandArgs reads argv against it and prints the --help made from the table
// or a usage error, so that every command follows the same rules and says the same things:
//
//   long frames = 300;
//   const char* output = nullptr;
//   std::vector<const char*> files;
//   const CommandSpec spec = {
//       "render", "Loads the graph file and draws it.",
//       {{"--frames", nullptr, Whole(&frames, 0, 1000000), "N", "frames of the layout"},
//        OutputOption(&output, "OUT.png", "the picture to write")},
//       {"FILE", "graph file", 1, 1, &files}};
//   int status;
//   if (!ParseCommandArgs(spec, argc, argv, &status)) return status;
//
// The rules: "--help" or "-h" anywhere (before "--") asks for help; "--" ends the options; an
// argument that starts with "-", other than "-" alone, is an option; an option's values are the
// arguments after it, whatever they look like; an option given again replaces its value, unless
// it is kOnce (refused) or repeated (every value kept, in order).
//
// The number readers below check the whole text: it must be exactly a number (or WIDTHxHEIGHT)
// within the given range, with nothing before or after it.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A whole number from min to max.
bool ParseWholeArg(const char* text, long min, long max, long* out);
// A finite number from min to max.
bool ParseNumberArg(const char* text, double min, double max, double* out);
// "WIDTHxHEIGHT" with both sides from min to max.
bool ParseSizeArg(const char* text, int min, int max, int* width, int* height);

enum class OptionKind { kFlag, kText, kWhole, kNumber, kSize, kRepeated, kCall };

// What an option takes and where its value goes; made by the functions below.
struct OptionTarget {
  OptionKind kind = OptionKind::kFlag;
  bool* flag = nullptr;
  const char** text = nullptr;
  long* whole = nullptr;
  double* number = nullptr;
  int* width = nullptr;
  int* height = nullptr;
  std::vector<const char*>* list = nullptr;
  // kCall: takes the value; false refuses it, with a reason or without (then "needs" is said).
  std::function<bool(const char* value, std::string* error)> call;
  long wholeMin = 0, wholeMax = 0; // the range of a whole number
  double min = 0, max = 0;         // the range of a number or of each side of a size
  int valuesPerUse = 1;            // kRepeated: the arguments each use takes ("--url URL FILE": 2)
};

OptionTarget Flag(bool* out);
OptionTarget Text(const char** out);
OptionTarget Whole(long* out, long min, long max);
OptionTarget Number(double* out, double min, double max);
OptionTarget Size(int* width, int* height, int min, int max);
// Every use appends its values to `out`.
OptionTarget Repeated(std::vector<const char*>* out, int valuesPerUse = 1);
OptionTarget Call(std::function<bool(const char* value, std::string* error)> take);

enum OptionFlags : unsigned {
  kRequired = 1, // the command cannot go on without it
  kOnce = 2,     // a second use is an error, not a new value
};

struct CommandOption {
  const char* name;      // "--frames"
  const char* shortName; // "-o", or nullptr
  OptionTarget target;
  const char* valueName; // "N" in the usage line and the help; nullptr for a flag
  const char* help;      // its line in --help
  unsigned flags = 0;
  // What a missing or refused value is told to need ("--frames needs ..."); by default said from
  // the kind and the range, or the value's name.
  const char* needs = nullptr;
};

// -o/--output FILE, the same in every command that writes one file: required, given once.
CommandOption OutputOption(const char** out, const char* valueName, const char* help);

// --seed N for the commands that draw random particles, so that a picture can be
// drawn again the same: -1 in `seed` when not given.
CommandOption SeedOption(long* seed);

constexpr int kAnyCount = -1;

struct CommandPositionals {
  const char* name = nullptr; // "FILE" in the usage line; nullptr when the command takes none
  const char* what = nullptr; // "graph file": "no graph file given", "give one graph file"
  int min = 0;
  int max = 0; // kAnyCount: no limit
  std::vector<const char*>* out = nullptr;
};

struct CommandSpec {
  const char* name;  // "render": messages begin "orbin render: "; "" for the program itself
  const char* about; // the help's text under the usage line
  std::vector<CommandOption> options = {};
  CommandPositionals positionals = {};
  // The usage line(s) after "usage: ", when the one made from the table would not do.
  const char* usage = nullptr;
};

enum class ArgsResult { kGo, kHelp, kError };

// Reads argv against the table, printing nothing. kError comes with the reason in `error`.
ArgsResult ParseArgs(const CommandSpec& spec, int argc, const char* const* argv,
                     std::string* error);

// "usage: orbin NAME ..." with a newline: spec.usage when given, else made from the table.
std::string CommandUsage(const CommandSpec& spec);
// The whole --help text: the usage, the about text, then one line per option.
std::string CommandHelp(const CommandSpec& spec);
// One line per option ("  -o, --output OUT  where to write"), the help texts in one column.
std::string OptionLines(const std::vector<CommandOption>& options);
// Prints "orbin NAME: message" and the usage on stderr; returns the usage exit status.
int CommandUsageError(const CommandSpec& spec, const std::string& message);

// ParseArgs, then prints the help (stdout) or the error (stderr). True when the command goes on;
// else `*status` is its exit status: success after the help, the usage status after an error.
bool ParseCommandArgs(const CommandSpec& spec, int argc, const char* const* argv, int* status);
