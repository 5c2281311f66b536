// Writes particle systems as effect files (the chunk format of
// engine/particles/kr_particle_file.h): a system chunk holding the parameter chunk, the emitter,
// the forces and the children in that order. Reading what this writes and writing it again gives
// the same bytes.
#pragma once

#include "engine/core/kr_bytewriter.h"

#include <cstdint>
#include <string>

class krParticle;

// Appends the system (and its children) as one system chunk.
void WriteParticleSystem(const krParticle& system, krByteWriter& out);
// The whole file of one root system.
std::string EffectFileBytes(const krParticle& root);
// Writes the file; false with a reason when it cannot be written.
bool SaveEffectFile(const krParticle& root, const char* path, std::string* error);

// Effects that between them use every emitter and force type, nested systems and the spin, for
// the fuzz target's seed corpus: (file name, root) pairs written by kremi corpus.
struct defSampleEffect {
  const char* name;
  krParticle* (*make)();
};
extern const defSampleEffect kSampleEffects[];
extern const int kSampleEffectCount;

// The program's burst effect "exp01.emi": an outer system of 1000 camera-facing glows and a child
// of 100 stretched sparks, both additive, thrown out of a sphere by a repelling gravity.
krParticle* MakeBurstEffect();
