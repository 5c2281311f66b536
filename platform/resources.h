// Resources of the program: byte arrays keyed by (type, id), generated at build time and
// registered before main (the engine pack is RCDATA 132). Tests may register their own.
#pragma once

#include <cstddef>
#include <cstdint>

// Resource types (the numbers the engine's resource identifiers were written against).
constexpr int32_t kResourceBitmap = 2; // the bytes of a BMP file
constexpr int32_t kResourceIcon = 3;   // the bytes of a PNG file
constexpr int32_t kResourceRcData = 10;

// Finds a registered resource. The bytes stay valid until it is unregistered.
bool FindResource(int32_t type, int32_t id, const uint8_t** data, size_t* size);
// Registers (or replaces) a resource; the bytes are not copied and must outlive the registration.
void RegisterResource(int32_t type, int32_t id, const uint8_t* data, size_t size);
void UnregisterResource(int32_t type, int32_t id);

// A static object of this type registers a resource during start-up (used by generated files).
struct ResourceRegistration {
  ResourceRegistration(int32_t type, int32_t id, const uint8_t* data, size_t size) {
    RegisterResource(type, id, data, size);
  }
};
