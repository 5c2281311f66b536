// Fuzz target: KRDDS::Load, then decoding every level to pixels as `orbin image` does, and
// turning every level upside down as the texture upload may.
#include "engine/image/kr_dds.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 20)) return 0;
  KRDDS dds;
  if (!dds.Load(data, "fuzz.dds", (int32_t)size)) return 0;
  krImage pixels;
  for (krDDSImage* face : dds.faces) {
    dds.DecodeLevel(*face, &pixels);
    for (krDDSImage& mip : face->mips) dds.DecodeLevel(mip, &pixels);
  }
  dds.FlipAll();
  return 0;
}
