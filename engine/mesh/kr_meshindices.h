// Index data of a mesh level (16- or 32-bit, possibly unaligned) copied into ints.
#pragma once

#include "engine/core/kr_list.h"

#include <cstdint>
#include <cstring>

// False (nothing copied) for an index size other than 2 or 4.
inline bool CopyIndices(const void* data, int32_t count, int32_t indexSize,
                        kr::List<int32_t>* out) {
  if (!data || count <= 0 || (indexSize != 2 && indexSize != 4)) return false;
  out->SetCount(count);
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < count; ++i) {
    if (indexSize == 2) {
      uint16_t value;
      std::memcpy(&value, bytes + (size_t)i * 2, 2);
      (*out)[i] = value;
    } else {
      std::memcpy(&(*out)[i], bytes + (size_t)i * 4, 4);
    }
  }
  return true;
}
