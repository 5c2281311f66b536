// Pasting into edit fields: the work is bounded by the field's length limit, not by the size of
// what the clipboard holds.
//   PasteLimited/N:   N bytes on the clipboard pasted into a 20-byte field (emptied again)
//   TypeLimited:      baseline, the same 20 bytes typed one character message at a time
//   PasteUnlimited:   a 4 MB clipboard into a field without a limit (stops at kMaxPasteBytes)
//   SetTextUnlimited: baseline, kMaxPasteBytes set as the text at once
// Measured (RelWithDebInfo, shared machine): a 20-byte paste 0.11 x typing the 20 bytes; 1 MB
// 2.7 x and 4 MB 11 x, all of the growth being the host's copy of the clipboard text (the field
// looks at 21 bytes of it); 4 MB into an unlimited field 1.9 x setting its 64 KB at once.
#include "bench/bench_ratio.h"
#include "engine/ui/kr_uiedit.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uitexthost.h"

#include <string>

namespace {

struct MemoryClipboard : krUITextHost {
  std::string text;
  bool SetClipboardText(const char* bytes, int32_t n) override {
    text.assign(bytes, size_t(n));
    return true;
  }
  bool GetClipboardText(std::string& out) override {
    out = text;
    return true;
  }
  bool IsInputMethodOpen() override { return false; }
  void MoveComposition(float, float) override {}
};

struct Field {
  MemoryClipboard clipboard;
  krUIMgr mgr;
  krUIEdit* edit;
  explicit Field(int32_t maxLength) {
    SetUITextHost(&clipboard);
    mgr.Init();
    edit = new krUIEdit(&mgr);
    mgr.root->AddChild(edit);
    edit->SetRectWH(0, 0, 300, 24);
    edit->SetMaxLength(maxLength);
    edit->SetFocused(true);
  }
  ~Field() { SetUITextHost(nullptr); }
};

void PasteLimited(benchmark::State& state) {
  Field field(20);
  field.clipboard.text.assign(size_t(state.range(0)), 'p');
  for (auto _ : state) {
    field.edit->EditChar(22);
    benchmark::DoNotOptimize(field.edit->text.GetLength());
    field.edit->SetText("");
  }
}
BENCHMARK(PasteLimited)->Arg(20)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);

void TypeLimited(benchmark::State& state) {
  Field field(20);
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) field.edit->EditChar('p');
    benchmark::DoNotOptimize(field.edit->text.GetLength());
    field.edit->SetText("");
  }
}
BENCHMARK(TypeLimited)->Unit(benchmark::kMicrosecond);

void PasteUnlimited(benchmark::State& state) {
  Field field(0);
  field.clipboard.text.assign(4u << 20, 'p');
  for (auto _ : state) {
    field.edit->EditChar(22);
    benchmark::DoNotOptimize(field.edit->text.GetLength());
    field.edit->SetText("");
  }
}
BENCHMARK(PasteUnlimited)->Unit(benchmark::kMillisecond);

void SetTextUnlimited(benchmark::State& state) {
  Field field(0);
  const std::string text(size_t(krUIEdit::kMaxPasteBytes), 'p');
  for (auto _ : state) {
    field.edit->SetText(text.c_str());
    benchmark::DoNotOptimize(field.edit->text.GetLength());
    field.edit->SetText("");
  }
}
BENCHMARK(SetTextUnlimited)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("paste 20 B into 20 B vs typing 20", "PasteLimited/20", "TypeLimited");
  reporter.PrintRatio("paste 1 MB into 20 B vs typing 20", "PasteLimited/1048576", "TypeLimited");
  reporter.PrintRatio("paste 4 MB into 20 B vs typing 20", "PasteLimited/4194304", "TypeLimited");
  reporter.PrintRatio("paste 4 MB unlimited vs setting 64 KB", "PasteUnlimited",
                      "SetTextUnlimited");
  return 0;
}
