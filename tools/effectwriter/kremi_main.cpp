// kremi: the effect-file tool.
//   kremi burst OUT.emi      writes the program's burst effect (data/exp01.emi)
//   kremi copy IN.emi OUT.emi reads an effect file and writes it back
//   kremi corpus DIR          writes the sample effects (the fuzz target's seeds) into DIR
#include "engine/particles/kr_particle.h"
#include "tools/effectwriter/effect_writer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char** argv) {
  std::unique_ptr<krParticle> effect;
  const char* output = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "burst") == 0) {
    effect.reset(MakeBurstEffect());
    output = argv[2];
  } else if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
    effect.reset(LoadParticleFile(argv[2], nullptr));
    if (!effect) {
      std::fprintf(stderr, "kremi: %s is not a usable effect file\n", argv[2]);
      return 1;
    }
    output = argv[3];
  } else if (argc == 3 && std::strcmp(argv[1], "corpus") == 0) {
    for (int i = 0; i < kSampleEffectCount; ++i) {
      std::unique_ptr<krParticle> sample(kSampleEffects[i].make());
      const std::string path = std::string(argv[2]) + "/" + kSampleEffects[i].name;
      std::string error;
      if (!SaveEffectFile(*sample, path.c_str(), &error)) {
        std::fprintf(stderr, "kremi: %s\n", error.c_str());
        return 1;
      }
    }
    return 0;
  } else {
    std::fprintf(stderr,
                 "usage: kremi burst OUT.emi | kremi copy IN.emi OUT.emi | kremi corpus DIR\n");
    return 2;
  }
  std::string error;
  if (!SaveEffectFile(*effect, output, &error)) {
    std::fprintf(stderr, "kremi: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
