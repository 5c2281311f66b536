// krRegister: name-to-factory register, the base of the widget, emitter and force registers.
// Names match exactly (letter case counts).
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_map.h"

class krRegister {
public:
  using Factory = void* (*)();

  kr::List<char*> names; // heap copies, in registration order
  krMap<void*> factories;

  krRegister() = default;
  krRegister(const krRegister&) = delete;
  krRegister& operator=(const krRegister&) = delete;
  virtual ~krRegister() { names.FreeAll(); }

  void Register(const char* name, Factory factory);
  // A new object of the named type, or none when the name is unknown.
  void* Create(const char* name);
};
