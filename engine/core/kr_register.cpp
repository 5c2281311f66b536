/*
 * Keeps factory functions as untyped pointers under their exact names and casts them back for the
 * call that makes an object.
 */
#include "engine/core/kr_register.h"

#include <cstring>

void krRegister::Register(const char* name, Factory factory) {
  if (!name || !*name) return;
  factories.Set(name, reinterpret_cast<void*>(factory));
  names.Add(strdup(name));
}

void* krRegister::Create(const char* name) {
  void* factory = nullptr;
  if (!factories.Find(name, &factory) || !factory) return nullptr;
  return reinterpret_cast<Factory>(factory)();
}
