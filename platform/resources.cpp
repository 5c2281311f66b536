/*
 * Keeps a table of pointers to resource bytes, searched in order by type and id under one lock.
 * Registering a known key overwrites its entry in place, so a key occurs at most once and both
 * lookup and removal can stop at the first match.
 */
#include "platform/resources.h"

#include <mutex>
#include <vector>

namespace {

struct Entry {
  int32_t type;
  int32_t id;
  const uint8_t* data;
  size_t size;
};

// Function-local statics: registrations run during static initialisation, in any order.
std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
std::vector<Entry>& Table() {
  static std::vector<Entry> table;
  return table;
}

} // namespace

bool FindResource(int32_t type, int32_t id, const uint8_t** data, size_t* size) {
  std::lock_guard<std::mutex> hold(TableLock());
  for (const Entry& e : Table()) {
    if (e.type != type || e.id != id) continue;
    // Either output pointer may be null, for a caller that needs only the other; on a miss neither
    // is written.
    if (data) *data = e.data;
    if (size) *size = e.size;
    return true;
  }
  return false;
}

void RegisterResource(int32_t type, int32_t id, const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> hold(TableLock());
  for (Entry& e : Table()) {
    if (e.type == type && e.id == id) {
      e.data = data;
      e.size = size;
      return;
    }
  }
  Table().push_back({type, id, data, size});
}

void UnregisterResource(int32_t type, int32_t id) {
  std::lock_guard<std::mutex> hold(TableLock());
  auto& table = Table();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].type == type && table[i].id == id) {
      table.erase(table.begin() + (std::ptrdiff_t)i);
      return;
    }
  }
}
