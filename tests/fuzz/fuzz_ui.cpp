// Fuzz target for the .ui loader: the input is read as a screen file into a fresh manager, which
// is then written back, sent a few mouse messages (presses, double clicks, drags), keys and
// characters (a double-byte one, Enter, Backspace, Tab) and timer ticks, advanced, drawn and
// deleted.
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
    mgr->OnMessage(nullptr, win::kLButtonDblClk, win::kMkLButton, at);
    mgr->OnMessage(nullptr, win::kMouseMove, win::kMkLButton, win::MakeLParam(p[0] + 9, p[1] + 3));
    mgr->OnMessage(nullptr, win::kLButtonUp, 0, at);
    // Whatever took the focus gets typing.
    for (uint32_t c : {uint32_t('a'), 0xA4u, 0x40u, 9u, 8u, 1u, 24u, 22u, 13u, 27u})
      mgr->OnMessage(nullptr, win::kChar, c, 0);
    for (uint32_t key : {0x25u, 0x27u, 0x24u, 0x23u, 0x2Eu})
      mgr->OnMessage(nullptr, win::kKeyDown, key, 0);
    mgr->OnMessage(nullptr, win::kTimer, krUIMgr::kTimerId, 0);
    mgr->Update(1.0f / 30);
  }
  mgr->Draw();
  delete mgr;
  return 0;
}
