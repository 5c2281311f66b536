// Effect files (".emi"): a tree of little-endian chunks, each a 32-bit identifier, a 32-bit byte
// size and the payload; a system's chunk list ends with the single value -1.
//
//   0x20000 system     its own chunk list (size counts up to and including the -1); inside a
//                      system's list it is a child system
//   0x20001 parameters baseOffset, startVelocity, weight, spin, drawMode, the texture name with
//                      its zero, then the 140-byte parameter block (colours as 0xAARRGGBB)
//   0x20100 emitter    the emitter's slice (its type name first)
//   0x20200 force      the force's slice (its type name first)
//   other              skipped by its size
//
// The reader treats the bytes as hostile: every size is checked against its parent chunk and the
// bytes present, names are bounded, systems nest at most kMaxEffectDepth deep, and pool sizes are
// checked against the limits below before any pool is allocated. A file that breaks any of these
// gives a log line and no effect.
#pragma once

#include <cstdint>

constexpr int32_t kChunkSystem = 0x20000;
constexpr int32_t kChunkParams = 0x20001;
constexpr int32_t kChunkEmitter = 0x20100;
constexpr int32_t kChunkForce = 0x20200;
constexpr int32_t kChunkListEnd = -1;

// Bytes of the parameter chunk besides the texture name: 36 before it, 140 of block after it.
constexpr int32_t kParamsHeadBytes = 36;
constexpr int32_t kParamsBlockBytes = 140;

// Limits of what one effect file may hold.
constexpr int32_t kMaxEffectDepth = 8; // a root and seven levels of children
constexpr int32_t kMaxEffectSystems = 256;
constexpr int32_t kMaxEffectParticles = 1 << 18; // over all its systems
constexpr int32_t kMaxForcesPerSystem = 64;
