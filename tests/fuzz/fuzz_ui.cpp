// Fuzz target for the .ui loader: the input is read as a screen file into a fresh manager, which
// is then written back, sent mouse, timer, key and character messages, advanced, drawn and deleted.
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
  // Clicks, a drag, held buttons over timer messages, and typing into whatever took the focus:
  // printable, double-byte, lone lead and control bytes, and the editing keys.
  const int points[][2] = {{10, 10}, {30, 120}, {5, 300}, {100, 100}, {-4, 7}, {195, 15}};
  const uint8_t typed[] = {'a', 0xA4, 0xA4, 0xA4, 8, 1, 3, 24, 22, 9, 13, 27, 0x81, 'z', 0};
  const uint8_t keys[] = {win::kVkLeft, win::kVkRight, win::kVkHome, win::kVkEnd, win::kVkDelete};
  for (const auto& p : points) {
    const win::LParam at = win::MakeLParam(p[0], p[1]);
    mgr->OnMessage(nullptr, win::kMouseMove, 0, at);
    mgr->OnMessage(nullptr, win::kLButtonDown, win::kMkLButton, at);
    for (int tick = 0; tick < 5; ++tick) mgr->OnMessage(nullptr, win::kTimer, krUIMgr::kTimerId, 0);
    mgr->OnMessage(nullptr, win::kMouseMove, win::kMkLButton, win::MakeLParam(p[0] + 40, p[1]));
    mgr->OnMessage(nullptr, win::kLButtonUp, 0, at);
    mgr->OnMessage(nullptr, win::kLButtonDblClk, win::kMkLButton, at);
    mgr->OnMessage(nullptr, win::kLButtonUp, 0, at);
    for (uint8_t c : typed) mgr->OnMessage(nullptr, win::kChar, c, 0);
    for (uint8_t k : keys) mgr->OnMessage(nullptr, win::kKeyDown, k, 0);
    mgr->OnMessage(nullptr, win::kRButtonUp, 0, at);
    mgr->Update(1.0f / 30);
  }
  mgr->Draw();
  delete mgr;
  return 0;
}
