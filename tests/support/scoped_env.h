// ScopedEnv: sets or removes an environment variable for the life of the object, then puts back
// what was there before (a value, or no variable at all).
//   ScopedEnv config("XDG_CONFIG_HOME", tmp.dir.c_str());
//   ScopedEnv noRoot("ORBIN_SOCIAL_ROOT", nullptr); // removed
//   config.Set("/elsewhere");                       // changed again; the old value still returns
#pragma once

#include <cstdlib>
#include <string>

class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name(name) {
    const char* old = std::getenv(name);
    hadValue = old != nullptr;
    if (old) saved = old;
    Set(value);
  }
  ~ScopedEnv() { Set(hadValue ? saved.c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // nullptr removes the variable.
  void Set(const char* value) {
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }

private:
  std::string name, saved;
  bool hadValue = false;
};
