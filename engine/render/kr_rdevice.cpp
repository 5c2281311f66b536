/*
 * Maps texture names to indices for the shared device record; failed lookups give 0, which
 * registration never stores.
 */
#include "engine/render/kr_rdevice.h"

krRDevice krDeviceSettings;

void krRDevice::RegisterTextureName(const char* name, int32_t texture) {
  if (!name || !*name || texture <= 0) return;
  if (auto* node = names.GetNode(name)) node->value = texture;
}

int32_t krRDevice::FindTextureName(const char* name) {
  int32_t texture = 0;
  if (!name || !names.Find(name, &texture)) return 0;
  return texture;
}
