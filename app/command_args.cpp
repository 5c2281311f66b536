/*
 * Turns a command's table of options into parsed values, error messages and help text. A command
 * builds each entry with a target helper such as Whole or Size, which records where the value goes
 * and its limits. ParseCommandArgs passes the table to ParseArgs, which walks the arguments and
 * stores through those targets, then prints help or a usage error when the command should not run.
 * Usage lines, help and "needs" messages are made from the same table, so a changed limit or name
 * shows up in all of them.
 */
#include "app/command_args.h"

#include "app/commands.h"
#include "engine/core/kr_assert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Accepts the text only if all of it is a number within the inclusive range, and leaves *out alone
// otherwise. Empty text and leading spaces are refused first because strtol would read them as 0
// or skip them.
bool ParseWholeArg(const char* text, long min, long max, long* out) {
  if (!text || !*text || std::isspace((unsigned char)*text)) return false;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // A leftover character, as in "12x", fails here. A number too big for long is clamped by strtol
  // to the end of its range, which is still outside any narrower limits.
  if (*end || value < min || value > max) return false;
  *out = value;
  return true;
}

bool ParseNumberArg(const char* text, double min, double max, double* out) {
  if (!text || !*text || std::isspace((unsigned char)*text)) return false;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  // strtod also reads "inf" and "nan". NaN has to be caught by isfinite, because both range
  // comparisons are false for it.
  if (*end || !std::isfinite(value) || value < min || value > max) return false;
  *out = value;
  return true;
}

bool ParseSizeArg(const char* text, int min, int max, int* width, int* height) {
  if (!text) return false;
  int w = 0, h = 0;
  char tail = 0;
  // The extra %c detects trailing text: "800x600" converts 2 items, "800x600px" converts 3 and
  // "800" only 1, so exactly 2 is the full form. The limits apply to each side separately.
  if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w < min || h < min || w > max || h > max)
    return false;
  *width = w;
  *height = h;
  return true;
}

OptionTarget Flag(bool* out) {
  OptionTarget t;
  t.kind = OptionKind::kFlag, t.flag = out;
  return t;
}

// Stores the argument pointer itself, not a copy, so the value is valid as long as argv is.
OptionTarget Text(const char** out) {
  OptionTarget t;
  t.kind = OptionKind::kText, t.text = out;
  return t;
}

OptionTarget Whole(long* out, long min, long max) {
  OptionTarget t;
  t.kind = OptionKind::kWhole, t.whole = out, t.wholeMin = min, t.wholeMax = max;
  return t;
}

OptionTarget Number(double* out, double min, double max) {
  OptionTarget t;
  t.kind = OptionKind::kNumber, t.number = out, t.min = min, t.max = max;
  return t;
}

OptionTarget Size(int* width, int* height, int min, int max) {
  OptionTarget t;
  t.kind = OptionKind::kSize, t.width = width, t.height = height, t.min = min, t.max = max;
  return t;
}

// Each use appends valuesPerUse pointers to one flat list, so with 2 the caller reads it in pairs.
OptionTarget Repeated(std::vector<const char*>* out, int valuesPerUse) {
  OptionTarget t;
  t.kind = OptionKind::kRepeated, t.list = out, t.valuesPerUse = valuesPerUse;
  return t;
}

// The callback returns false to refuse a value. It may give a reason, or leave it empty to get the
// standard "needs" message.
OptionTarget Call(std::function<bool(const char* value, std::string* error)> take) {
  OptionTarget t;
  t.kind = OptionKind::kCall, t.call = std::move(take);
  return t;
}

// With kOnce a second -o is an error. Without that flag, a later use would silently replace the
// earlier value.
CommandOption OutputOption(const char** out, const char* valueName, const char* help) {
  return {"--output", "-o", Text(out), valueName, help, kRequired | kOnce, "an output file"};
}

CommandOption SeedOption(long* seed) {
  return {"--seed", nullptr, Whole(seed, 0, 2147483647), "N",
          "seed of the random numbers (default: from the clock)"};
}

namespace {

// A lone "-" counts as a positional. A negative number counts as an option here, but is accepted
// as an option's value, because values are taken by count without this test.
bool IsOption(const char* arg) {
  return arg[0] == '-' && arg[1] != 0;
}

bool IsHelp(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// The form an option is shown in: its short name when it has one ("-o is required").
const char* ShownName(const CommandOption& option) {
  return option.shortName ? option.shortName : option.name;
}

// "1e+06" would be a poor way to write a range a user types: whole numbers stay whole.
std::string NumberText(double value) {
  char text[64];
  // The bound keeps the cast within long long and below the point where a double stops holding
  // every whole number. So 1000000 is written in full, and 0.1 goes to %g.
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    std::snprintf(text, sizeof text, "%lld", (long long)value);
  else
    std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Needs(const CommandOption& option) {
  // The option's own wording wins, for limits the generated text cannot express, such as a lower
  // end that is excluded.
  if (option.needs) return option.needs;
  const OptionTarget& t = option.target;
  const std::string min = NumberText(t.min), max = NumberText(t.max);
  switch (t.kind) {
  case OptionKind::kWhole:
    return "a whole number from " + std::to_string(t.wholeMin) + " to " +
           std::to_string(t.wholeMax);
  case OptionKind::kNumber:
    return "a number from " + min + " to " + max;
  case OptionKind::kSize:
    return "WIDTHxHEIGHT from " + min + "x" + min + " to " + max + "x" + max;
  default:
    return option.valueName ? option.valueName : "a value";
  }
}

// A table entry whose value has nowhere to go is a fault of the command, not of its user.
bool HasTarget(const OptionTarget& t) {
  switch (t.kind) {
  case OptionKind::kFlag:
    return t.flag != nullptr;
  case OptionKind::kText:
    return t.text != nullptr;
  case OptionKind::kWhole:
    return t.whole != nullptr && t.wholeMin <= t.wholeMax;
  case OptionKind::kNumber:
    return t.number != nullptr && t.min <= t.max;
  case OptionKind::kSize:
    return t.width != nullptr && t.height != nullptr && t.min <= t.max;
  case OptionKind::kRepeated:
    return t.list != nullptr && t.valuesPerUse >= 1;
  case OptionKind::kCall:
    return (bool)t.call;
  }
  return false;
}

// Names must match exactly, so "--name=value" is not found. The result points into spec.options,
// and ParseArgs relies on that to work out its index.
const CommandOption* FindOption(const CommandSpec& spec, const char* arg) {
  for (const CommandOption& option : spec.options)
    if (std::strcmp(option.name, arg) == 0 ||
        (option.shortName && std::strcmp(option.shortName, arg) == 0))
      return &option;
  return nullptr;
}

// Takes the value(s) of one use of `option`; false with the reason in `error`.
bool TakeValue(const CommandOption& option, const char* typed, const char* const* values,
               std::string* error) {
  const OptionTarget& t = option.target;
  // A flag may be the last argument, in which case there is no values[0] to read.
  const char* value = t.kind == OptionKind::kFlag ? nullptr : values[0];
  bool ok = true;
  switch (t.kind) {
  case OptionKind::kFlag:
    *t.flag = true;
    break;
  case OptionKind::kText:
    *t.text = value;
    break;
  case OptionKind::kWhole:
    ok = ParseWholeArg(value, t.wholeMin, t.wholeMax, t.whole);
    break;
  case OptionKind::kNumber:
    ok = ParseNumberArg(value, t.min, t.max, t.number);
    break;
  case OptionKind::kSize:
    ok = ParseSizeArg(value, (int)t.min, (int)t.max, t.width, t.height);
    break;
  case OptionKind::kRepeated:
    t.list->insert(t.list->end(), values, values + t.valuesPerUse);
    break;
  case OptionKind::kCall: {
    std::string reason;
    if (t.call(value, &reason)) break;
    *error = reason.empty() ? std::string(typed) + " needs " + Needs(option)
                            : std::string(typed) + ": " + reason;
    return false;
  }
  }
  // The parsers only say yes or no. The message uses the name as typed, so "-o" and "--output" are
  // each reported back in the user's own form.
  if (!ok) *error = std::string(typed) + " needs " + Needs(option);
  return ok;
}

int ValuesPerUse(const OptionTarget& target) {
  if (target.kind == OptionKind::kFlag) return 0;
  return target.kind == OptionKind::kRepeated ? target.valuesPerUse : 1;
}

// One option's part of the usage line: "-o OUT", "--url URL FILE".
std::string UsageWord(const CommandOption& option) {
  std::string word = ShownName(option);
  if (option.valueName) word += std::string(" ") + option.valueName;
  return word;
}

// The usage line after "orbin NAME": the positionals, the options in table order, required
// ones bare and the others in brackets; when that is too long for a line, the optional ones
// become "[OPTIONS]".
std::string MadeUsage(const CommandSpec& spec) {
  std::string required, all;
  const CommandPositionals& p = spec.positionals;
  if (p.name) {
    // A maximum other than 1 adds dots and a minimum of 0 adds brackets: FILE, FILE... or
    // [FILE...].
    std::string word = std::string(p.name) + (p.max == 1 ? "" : "...");
    if (p.min == 0) word = "[" + word + "]";
    required += " " + word, all += " " + word;
  }
  bool optional = false;
  for (const CommandOption& option : spec.options) {
    const std::string word = UsageWord(option);
    const bool repeated = option.target.kind == OptionKind::kRepeated;
    if (option.flags & kRequired) {
      // A required option that repeats is shown once bare and once in brackets: "--url URL FILE
      // [--url URL FILE ...]".
      const std::string part = " " + word + (repeated ? " [" + word + " ...]" : "");
      required += part, all += part;
    } else {
      all += " [" + word + (repeated ? " ..." : "") + "]";
      optional = true;
    }
  }
  const std::string head = *spec.name ? std::string("orbin ") + spec.name : "orbin";
  // The 7 is the length of "usage: ", which CommandUsage puts in front. The settle command's line
  // has 57 characters, so 64 with the prefix, and is shown in full.
  if (head.size() + all.size() + 7 <= 80) return head + all;
  return head + required + (optional ? " [OPTIONS]" : "");
}

} // namespace

// Targets are written as the arguments are read, so after kError some of them may already hold new
// values and the caller should not use them.
ArgsResult ParseArgs(const CommandSpec& spec, int argc, const char* const* argv,
                     std::string* error) {
  // Help is looked for before anything else, so it wins over errors elsewhere on the line, even
  // when it stands where an option's value would. After "--" it is an ordinary argument.
  for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (IsHelp(argv[i])) return ArgsResult::kHelp;

  const CommandPositionals& p = spec.positionals;
  KR_ASSERT(p.max == kAnyCount || p.min <= p.max);
  for (const CommandOption& option : spec.options)
    KR_ASSERT(option.name && HasTarget(option.target));
  std::vector<bool> seen(spec.options.size(), false);
  int positionals = 0;
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    // Only the first "--" is dropped; a later one is a positional like the rest.
    if (!optionsEnded && std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !IsOption(arg)) {
      if (p.max != kAnyCount && positionals >= p.max) {
        *error = p.max == 0   ? std::string("unknown argument '") + arg + "'"
                 : p.max == 1 ? std::string("give one ") + p.what
                              : std::string("too many arguments");
        return ArgsResult::kError;
      }
      if (p.out) p.out->push_back(arg);
      ++positionals;
      continue;
    }
    const CommandOption* option = FindOption(spec, arg);
    if (!option) {
      *error = std::string("unknown option '") + arg + "'";
      return ArgsResult::kError;
    }
    // The options lie in one contiguous vector, so the pointer difference is the index into seen.
    const size_t index = (size_t)(option - spec.options.data());
    if ((option->flags & kOnce) && seen[index]) {
      *error = std::string(arg) + " can be given only once";
      return ArgsResult::kError;
    }
    seen[index] = true;
    const int count = ValuesPerUse(option->target);
    // argc - 1 - i is the number of arguments left after this one. The check must come before
    // TakeValue, which reads that many without looking at argc.
    if (argc - 1 - i < count) {
      *error = std::string(arg) + " needs " + Needs(*option);
      return ArgsResult::kError;
    }
    if (!TakeValue(*option, arg, argv + i + 1, error)) return ArgsResult::kError;
    // Skips the values just taken; the loop's own step passes the option. With "--url URL FILE" at
    // 0, i becomes 2 and the next round starts at 3.
    i += count;
  }

  if (positionals < p.min) {
    *error = std::string("no ") + p.what + " given";
    return ArgsResult::kError;
  }
  // Required options can only be checked at the end, since they may stand anywhere on the line.
  for (size_t i = 0; i < spec.options.size(); ++i) {
    if ((spec.options[i].flags & kRequired) && !seen[i]) {
      *error = std::string(ShownName(spec.options[i])) + " is required";
      return ArgsResult::kError;
    }
  }
  return ArgsResult::kGo;
}

std::string CommandUsage(const CommandSpec& spec) {
  return "usage: " + (spec.usage ? std::string(spec.usage) : MadeUsage(spec)) + "\n";
}

std::string OptionLines(const std::vector<CommandOption>& options) {
  std::vector<std::string> left;
  size_t width = 0;
  for (const CommandOption& option : options) {
    std::string words = option.shortName ? std::string(option.shortName) + ", " : "";
    words += option.name;
    if (option.valueName) words += std::string(" ") + option.valueName;
    width = std::max(width, words.size());
    left.push_back(words);
  }
  std::string text;
  // Pads to the widest entry plus two spaces. If that is "-o, --output OUT" with 16 characters,
  // "--dt S" with 6 gets 12 spaces.
  for (size_t i = 0; i < options.size(); ++i)
    text += "  " + left[i] + std::string(width + 2 - left[i].size(), ' ') + options[i].help + "\n";
  return text;
}

std::string CommandHelp(const CommandSpec& spec) {
  std::vector<CommandOption> options = spec.options;
  // The null target is harmless because this copy is only printed; ParseArgs recognises help
  // itself and does not see this entry.
  options.push_back({"--help", "-h", Flag(nullptr), nullptr, "show this help"});
  return CommandUsage(spec) + "\n" + spec.about + "\n\nOptions:\n" + OptionLines(options);
}

int CommandUsageError(const CommandSpec& spec, const std::string& message) {
  const std::string who = *spec.name ? std::string("orbin ") + spec.name : "orbin";
  std::fprintf(stderr, "%s: %s\n%s", who.c_str(), message.c_str(), CommandUsage(spec).c_str());
  return kExitUsage;
}

// *status is set only when the result is false. On true it is left as it was, so callers may pass
// an uninitialised variable but must not read it then.
bool ParseCommandArgs(const CommandSpec& spec, int argc, const char* const* argv, int* status) {
  std::string error;
  switch (ParseArgs(spec, argc, argv, &error)) {
  case ArgsResult::kGo:
    return true;
  case ArgsResult::kHelp:
    std::fputs(CommandHelp(spec).c_str(), stdout);
    *status = kExitOk;
    return false;
  case ArgsResult::kError:
    break;
  }
  *status = CommandUsageError(spec, error);
  return false;
}
