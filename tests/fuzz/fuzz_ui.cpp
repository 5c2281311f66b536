// Fuzz target for the .ui loader: the input is read as a screen file into a fresh manager, which
// is then written back, sent a few mouse messages, advanced, drawn and deleted.
#include "engine/core/kr_reader.h"
#include "engine/ui/kr_uimgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<char> text(data, data + size);
  text.push_back(0);
  krUIMgr* mgr = new krUIMgr;
  {
    krReader reader(text.data(), (int32_t)size, "fuzz.ui");
    mgr->Load(reader);
  }
  if (std::FILE* sink = std::fopen("/dev/null", "wb")) {
    mgr->Save(sink);
    std::fclose(sink);
  }
  const int points[][2] = {{10, 10}, {30, 120}, {5, 300}, {100, 100}, {-4, 7}};
  for (const auto& p : points) {
    const win::LParam at = win::MakeLParam(p[0], p[1]);
    mgr->OnMessage(nullptr, win::kMouseMove, 0, at);
    mgr->OnMessage(nullptr, win::kLButtonDown, 0, at);
    mgr->OnMessage(nullptr, win::kLButtonUp, 0, at);
    mgr->OnMessage(nullptr, win::kRButtonUp, 0, at);
    mgr->Update(1.0f / 30);
  }
  mgr->Draw();
  delete mgr;
  return 0;
}
