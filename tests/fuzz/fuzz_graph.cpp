// Graph file loader: any bytes load without a crash, the same whether read in one pass or split
// between threads, and what the program saves loads back as the same graph.
#include "engine/core/kr_reader.h"
#include "graph/orbin_mgr.h"

#include <cstdint>
#include <cstdlib>
#include <string>

static void Load(OrbinMgr& mgr, std::string bytes) {
  krReader reader(bytes.data(), (int32_t)bytes.size(), "fuzz.txt");
  mgr.LoadGraphText(reader);
}

// A coordinate just below zero is written "-0.000" and reads back as 0, written "0.000": the same
// position. Fold that one spelling before comparing saves.
static std::string FoldNegativeZero(std::string text) {
  size_t at = 0;
  while ((at = text.find("\tPos ", at)) != std::string::npos) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    for (size_t p = text.find("-0.000", at); p != std::string::npos && p < end;
         p = text.find("-0.000", p)) {
      bool whole =
          (text[p - 1] == ' ') && (p + 6 == end || text[p + 6] == ' ' || text[p + 6] == '\r');
      if (whole) {
        text.erase(p, 1);
        --end;
      } else {
        ++p;
      }
    }
    at = end;
  }
  return text;
}

// What a load decides beyond the saved text: neighbour lists and the fetch queue.
static std::string Relations(OrbinMgr& mgr) {
  std::string out;
  for (OrbinNode* n : mgr.nodes) {
    out += n->name.GetText();
    for (OrbinNode* m : n->neighbours) (out += ' ') += m->name.GetText();
    out += '\n';
  }
  for (OrbinNode* n = mgr.fetchQueue.Head(); n; n = n->nextFetch) (out += ' ') += n->name.GetText();
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  OrbinMgr mgr;
  Load(mgr, input);
  std::string saved = mgr.GraphText();
  // Split between threads in the smallest pieces, the text makes the same graph.
  OrbinMgr split;
  std::string bytes = input;
  split.LoadGraphBytes(bytes.data(), (int32_t)bytes.size(), "fuzz.txt", {3, 1, 1});
  if (split.GraphText() != saved || Relations(split) != Relations(mgr)) std::abort();
  OrbinMgr again;
  Load(again, saved);
  // Numbers are already rounded the way the writer rounds them, so saving again gives the same
  // bytes, and no node, link or text is lost on the way.
  if (FoldNegativeZero(again.GraphText()) != FoldNegativeZero(saved) ||
      again.nodes.count != mgr.nodes.count || again.links.count != mgr.links.count)
    std::abort();
  return 0;
}
