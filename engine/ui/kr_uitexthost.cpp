/*
 * Holds one shared text host pointer, null until SetUITextHost stores one.
 */
#include "engine/ui/kr_uitexthost.h"

namespace {
krUITextHost* installedHost = nullptr;
} // namespace

krUITextHost* GetUITextHost() {
  return installedHost;
}

void SetUITextHost(krUITextHost* host) {
  installedHost = host;
}
