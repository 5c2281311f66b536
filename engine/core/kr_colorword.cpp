/*
 * The callback pointer is atomic and loaded once per query, so the null test and the call see the
 * same value.
 */
#include "engine/core/kr_colorword.h"

#include <atomic>

namespace {
std::atomic<krColorOrderSource> colorOrderSource{nullptr};
} // namespace

krColorOrder CurrentColorOrder() {
  krColorOrderSource source = colorOrderSource.load(std::memory_order_acquire);
  return source ? source() : krColorOrder::RGBA;
}

void SetColorOrderSource(krColorOrderSource source) {
  colorOrderSource.store(source, std::memory_order_release);
}
