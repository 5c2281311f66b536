#include "graph/orbin_find.h"

#include "engine/core/kr_map.h"
#include "graph/orbin_framing.h"
#include "graph/orbin_mgr.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstring>

namespace {

// A text extending the previous query is re-checked node by node only when the previous matches
// hold less than this share of the index's bytes; otherwise one scan of everything is faster.
constexpr size_t kNarrowShare = 8;

// True when `hit` begins a character of the text that has a character start at `start`. A byte
// below 0x81 always ends a character (it is ASCII, or the second byte of a pair), so a character
// starts right behind it: only the run of high bytes before the hit is walked, pairing each lead
// byte with the byte after it unless that is the zero byte that ends a field (each field was
// folded on its own).
bool AtCharacterStart(const char* text, size_t start, size_t hit) {
  size_t from = hit;
  while (from > start && (unsigned char)text[from - 1] >= 0x81) --from;
  while (from < hit) from += kr::IsLeadByte((unsigned char)text[from]) && text[from + 1] ? 2 : 1;
  return from == hit;
}

void AppendFolded(std::string& out, const KRSTR& text) {
  const size_t at = out.size();
  out.append(text.GetText(), (size_t)text.length);
  kr::FoldInPlace(out.data() + at, text.length);
  out.push_back('\0');
}

} // namespace

bool OrbinFinder::IndexCurrent() const {
  return indexed >= 0 && indexed == graph.nodes.count;
}

void OrbinFinder::Reset() {
  indexed = -1;
}

void OrbinFinder::BuildIndex() {
  folded.clear(); // keeps its storage for the next build
  starts.clear();
  starts.reserve((size_t)graph.nodes.count + 1);
  for (OrbinNode* node : graph.nodes) {
    starts.push_back((uint32_t)folded.size());
    AppendFolded(folded, node->name);
    AppendFolded(folded, node->info);
  }
  starts.push_back((uint32_t)folded.size());
  indexed = graph.nodes.count;
}

void OrbinFinder::ScanAll(const std::string& needle, std::vector<int32_t>& out) const {
  out.clear();
  const char* text = folded.data();
  const size_t size = folded.size(), length = needle.size();
  size_t from = 0;
  int32_t node = 0; // the node holding `from`; it only moves forward, so finding the node of
                    // every hit costs one pass over `starts` in all
  while (from + length <= size) {
    const void* found = memmem(text + from, size - from, needle.data(), length);
    if (!found) break;
    const size_t hit = (size_t)(static_cast<const char*>(found) - text);
    while (hit >= starts[(size_t)node + 1]) ++node;
    if (!AtCharacterStart(text, starts[(size_t)node], hit)) {
      from = hit + 1;
      continue;
    }
    out.push_back(node);
    from = starts[(size_t)++node];
  }
}

bool OrbinFinder::NodeHolds(int32_t node, const std::string& needle) const {
  const char* text = folded.data();
  const size_t start = starts[(size_t)node], end = starts[(size_t)node + 1];
  for (size_t from = start; from + needle.size() <= end;) {
    const void* found = memmem(text + from, end - from, needle.data(), needle.size());
    if (!found) return false;
    const size_t hit = (size_t)(static_cast<const char*>(found) - text);
    if (AtCharacterStart(text, start, hit)) return true;
    from = hit + 1;
  }
  return false;
}

void OrbinFinder::ClearMatches() {
  matches.clear();
  current = -1;
}

int32_t OrbinFinder::Search(const char* text) {
  std::string needle = text ? text : "";
  kr::FoldInPlace(needle.data(), (int32_t)needle.size());
  if (needle.empty()) {
    query.clear();
    ClearMatches();
    return 0;
  }
  const bool fresh = IndexCurrent();
  if (!fresh) BuildIndex();
  const int32_t kept = current >= 0 ? matches[(size_t)current] : -1;
  // Every text holding the new query holds the old one when the new one extends it.
  const bool narrows = fresh && !query.empty() && needle.size() >= query.size() &&
                       needle.compare(0, query.size(), query) == 0;
  size_t candidateBytes = 0;
  if (narrows)
    for (int32_t m : matches) candidateBytes += starts[(size_t)m + 1] - starts[(size_t)m];
  if (narrows && candidateBytes < folded.size() / kNarrowShare) {
    scratch.clear();
    for (int32_t m : matches)
      if (NodeHolds(m, needle)) scratch.push_back(m);
  } else {
    ScanAll(needle, scratch);
  }
  matches.swap(scratch);
  query = std::move(needle);
  current = matches.empty() ? -1 : 0;
  if (kept >= 0) {
    auto at = std::lower_bound(matches.begin(), matches.end(), kept);
    if (at != matches.end() && *at == kept) current = (int32_t)(at - matches.begin());
  }
  return MatchCount();
}

int32_t OrbinFinder::SearchUtf8(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  std::string converted(length, '\0');
  converted.resize(Utf8ToCp950(text, length, converted.data(), length));
  // The conversion writes the default character for what the code page lacks.
  const auto defaults = [](const char* p, size_t n) {
    return std::count(p, p + n, kCp950DefaultChar);
  };
  if (defaults(converted.data(), converted.size()) > defaults(text, length)) {
    query.clear();
    ClearMatches();
    return 0;
  }
  return Search(converted.c_str());
}

OrbinNode* OrbinFinder::Match(int32_t i) const {
  if (i < 0 || i >= MatchCount()) return nullptr;
  const int32_t node = matches[(size_t)i];
  return node < graph.nodes.count ? graph.nodes[node] : nullptr;
}

OrbinNode* OrbinFinder::Next() {
  if (matches.empty()) return nullptr;
  current = (current + 1) % MatchCount();
  return Current();
}

OrbinNode* OrbinFinder::Previous() {
  if (matches.empty()) return nullptr;
  current = (current + MatchCount() - 1) % MatchCount();
  return Current();
}

bool OrbinFinder::SelectCurrent() {
  OrbinNode* node = Current();
  if (!node) return false;
  graph.SelectNode(node);
  // The user asked for this node: show it even where the type filter hides its type.
  node->targetAlpha = 1;
  if (graph.camera.orbit.z > kStartCameraDistance) graph.camera.orbit.z = kStartCameraDistance;
  return true;
}
