#include "graph/orbin_file.h"

#include "engine/core/kr_parallel.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "graph/orbin_file_blocks.h"
#include "graph/orbin_mgr.h"
#include "platform/file_write.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool TextNeedsEscaping(const KRSTR& text) {
  return text.length && std::strpbrk(text.text, "\r\n") != nullptr;
}
bool NameNeedsEscaping(const KRSTR& name) {
  return name.length && std::strpbrk(name.text, " \t\r\n") != nullptr;
}

void AppendEscaped(std::string& out, const char* text, const char* special) {
  for (const char* p = text; *p; ++p) {
    if (*p == '%' || std::strchr(special, *p)) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", (unsigned char)*p);
      out += code;
    } else {
      out += *p;
    }
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

} // namespace

void OrbinWriter::Name(const char* name) {
  if (!name) return;
  if (escaped)
    AppendEscaped(bytes, name, " \t\r\n");
  else
    bytes += name;
}

void OrbinWriter::Text(const char* text) {
  if (!text) return;
  if (escaped)
    AppendEscaped(bytes, text, "\r\n");
  else
    bytes += text;
}

std::string UnescapeGraphText(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p; ++p) {
    int hi, lo;
    if (*p == '%' && (hi = HexValue(p[1])) >= 0 && (lo = HexValue(p[2])) >= 0) {
      char byte = (char)(hi * 16 + lo);
      out += byte ? byte : '%'; // a zero byte cannot be held: keep the text as written
      if (byte) p += 2;
      continue;
    }
    out += *p;
  }
  return out;
}

namespace {

bool NodeNeedsEscaping(const OrbinNode& n) {
  return NameNeedsEscaping(n.name) || TextNeedsEscaping(n.hyperLink) || TextNeedsEscaping(n.info) ||
         TextNeedsEscaping(n.networks) || TextNeedsEscaping(n.icon.url) ||
         TextNeedsEscaping(n.picture.url);
}

} // namespace

bool GraphNeedsEscaping(const OrbinMgr& mgr) {
  for (const OrbinNode* n : mgr.nodes)
    if (NodeNeedsEscaping(*n)) return true;
  return false;
}

void OrbinNode::Save(OrbinWriter& out) {
  char number[256];
  out.Raw("Node ");
  out.Name(name.GetText());
  out.Raw("\r\n{\r\n\tHyperLink ");
  out.Text(hyperLink.GetText());
  std::snprintf(number, sizeof number, "\r\n\tType %d\r\n\tPos %0.3f %0.3f %0.3f\r\n\tInfo ", type,
                pos.x, pos.y, pos.z);
  out.Raw(number);
  out.Text(info.GetText());
  out.Raw("\r\n\tNetworks ");
  out.Text(networks.GetText());
  out.Raw("\r\n\tIcon ");
  out.Text(icon.url.GetText());
  out.Raw("\r\n\tPicture ");
  out.Text(picture.url.GetText());
  out.Raw("\r\n}\r\n");
}

void OrbinLink::Save(OrbinWriter& out) {
  char number[400];
  out.Raw("Link ");
  out.Name(from->name.GetText());
  out.Raw(" ");
  out.Name(to->name.GetText());
  std::snprintf(number, sizeof number, "\r\n{\r\n\tK %f\r\n\tValue %d\r\n}\r\n", k, value);
  out.Raw(number);
}

namespace {

// Graphs with fewer objects are written on the calling thread alone.
constexpr size_t kObjectsPerThread = 20000;

// The blocks of objects [begin, end) of the file's order: every node, then every link.
void SaveObjects(OrbinMgr& mgr, size_t begin, size_t end, OrbinWriter& out) {
  const size_t nodeCount = (size_t)mgr.nodes.count;
  for (size_t i = begin; i < end; ++i) {
    if (i < nodeCount)
      mgr.nodes[(int32_t)i]->Save(out);
    else
      mgr.links[(int32_t)(i - nodeCount)]->Save(out);
  }
}

} // namespace

std::string OrbinMgr::GraphText() {
  const size_t total = (size_t)nodes.count + (size_t)links.count;
  const int32_t threads =
      total >= 2 * kObjectsPerThread ? kr::WorkerThreads((int32_t)(total / kObjectsPerThread)) : 1;
  OrbinWriter out;
  if (threads == 1) {
    out.escaped = GraphNeedsEscaping(*this);
    if (out.escaped) out.Raw(kEscapedFormatLine);
    SaveObjects(*this, 0, total, out);
    return std::move(out.bytes);
  }
  // A large graph: each thread writes the blocks of a few stretches of the file into texts of
  // their own, which are then joined in order. Blocks only read their object, so the bytes are
  // those of writing them one after another.
  kr::WorkerPool pool(threads);
  const size_t pieces = (size_t)threads * 4;
  std::atomic<bool> escaped{false};
  pool.Run(threads, [&](int32_t w) {
    const size_t count = (size_t)nodes.count;
    for (size_t i = count * (size_t)w / (size_t)threads;
         i < count * (size_t)(w + 1) / (size_t)threads && !escaped.load(); ++i)
      if (NodeNeedsEscaping(*nodes[(int32_t)i])) escaped = true;
  });
  std::vector<OrbinWriter> parts(pieces);
  std::atomic<size_t> next{0};
  pool.Run(threads, [&](int32_t) {
    for (size_t p; (p = next.fetch_add(1)) < pieces;) {
      parts[p].escaped = escaped.load();
      SaveObjects(*this, total * p / pieces, total * (p + 1) / pieces, parts[p]);
    }
  });
  out.escaped = escaped.load();
  size_t size = out.escaped ? std::strlen(kEscapedFormatLine) : 0;
  for (const OrbinWriter& part : parts) size += part.bytes.size();
  out.bytes.reserve(size);
  if (out.escaped) out.Raw(kEscapedFormatLine);
  for (OrbinWriter& part : parts) {
    out.bytes += part.bytes;
    std::string().swap(part.bytes); // freed as it goes
  }
  return std::move(out.bytes);
}

bool OrbinMgr::SaveGraph(const char* path, std::string* error) {
  std::string text = GraphText();
  return WriteFileReplacing(path, text.data(), text.size(), error);
}

// --- Loading ------------------------------------------------------------------------------

namespace {

bool IsBlockEnd(const char* key) {
  return key[0] == '}' && key[1] == 0;
}

// A number beyond the float range would put an infinity into the layout, which every spring
// would then spread as NaN over the whole graph: such a value reads as the fallback. A finite
// one is bounded, as far values overflow the layout's arithmetic too.
float BoundedOr(double value, float bound, float fallback) {
  float f = krToFloat(value);
  return std::isfinite(f) ? std::clamp(f, -bound, bound) : fallback;
}

// The rest of the key line: the value of a text key.
const char* RestOfLine() {
  const char* rest = krWordRest();
  return rest ? rest : "";
}

void SetText(KRSTR& field, const char* value, bool escaped) {
  if (!value) return;
  if (!escaped || !*value)
    field.Set(value);
  else
    field.Set(UnescapeGraphText(value).c_str());
}

} // namespace

bool ReadNodeFields(krReader& reader, OrbinNodeFields& out) {
  bool closed = false;
  while (char* key = reader.NextStatement()) {
    if (IsBlockEnd(key)) {
      closed = true;
      break;
    }
    // Keys in any letter case; the first letter picks the one or two candidates.
    const char first = kr::FoldAscii(key[0]);
    if (first == 'h' && krSameWord(key, "HyperLink"))
      out.hyperLink = RestOfLine();
    else if (first == 'i' && krSameWord(key, "Info"))
      out.info = RestOfLine();
    else if (first == 'n' && krSameWord(key, "Networks"))
      out.networks = RestOfLine();
    else if (first == 'i' && krSameWord(key, "Icon"))
      out.icon = RestOfLine();
    else if (first == 'p' && krSameWord(key, "Picture"))
      out.picture = RestOfLine();
    else if (first == 't' && krSameWord(key, "Type")) {
      out.hasType = true;
      out.type = ParseInt(reader.NextWord());
    } else if (first == 'p' && krSameWord(key, "Pos")) {
      float x = BoundedOr(ParseFloat(reader.NextWord()), kPositionBound, 0);
      float y = BoundedOr(ParseFloat(reader.NextWord()), kPositionBound, 0);
      float z = BoundedOr(ParseFloat(reader.NextWord()), kPositionBound, 0);
      out.hasPos = true;
      out.pos = KRVEC3(x, y, z);
    }
  }
  // The graph loader does not report missing values: they read as 0.
  krClearParseError();
  return closed;
}

void ApplyNodeFields(OrbinNode& node, const OrbinNodeFields& fields, bool escaped) {
  SetText(node.hyperLink, fields.hyperLink, escaped);
  SetText(node.info, fields.info, escaped);
  SetText(node.networks, fields.networks, escaped);
  SetText(node.icon.url, fields.icon, escaped);
  SetText(node.picture.url, fields.picture, escaped);
  if (fields.hasType) node.type = fields.type;
  if (fields.hasPos) {
    node.pos = node.simPos = fields.pos;
    node.positionGiven = true;
  }
}

void OrbinNode::Load(krReader& reader, bool escaped) {
  OrbinNodeFields fields;
  ReadNodeFields(reader, fields);
  ApplyNodeFields(*this, fields, escaped);
  Refresh();
  QueueIconFetch();
}

bool ReadLinkValues(krReader& reader, OrbinLinkValues& out) {
  bool closed = false;
  while (char* key = reader.NextStatement()) {
    if (IsBlockEnd(key)) {
      closed = true;
      break;
    }
    if (krSameWord(key, "K")) {
      out.hasK = true;
      out.k = BoundedOr(ParseFloat(reader.NextWord()), kSpringBound, 2.0f);
    } else if (krSameWord(key, "Value")) {
      out.hasValue = true;
      out.value = ParseInt(reader.NextWord());
    }
  }
  krClearParseError();
  return closed;
}

void ApplyLinkValues(OrbinLink& link, const OrbinLinkValues& values) {
  if (values.hasK) link.k = values.k;
  if (values.hasValue) link.value = values.value;
}

namespace {

// What the touching loads of link batches read, stored so that they are not optimised away.
volatile uintptr_t touchSink = 0;

// A link statement read ahead of making it.
struct PendingLink {
  std::string a, b; // the names as written first and second
  OrbinLinkValues values;
};

// A file's links are most of its statements, and each one looks up two names and touches two
// nodes and the link index at random places in memory. Consecutive link statements are read
// into a batch and the memory every one of them needs is requested for the whole batch, in a few
// passes, before the links are made one by one in file order: the cache misses then overlap
// instead of following each other, and the graph is the same as making each link as it is read.
class LinkBatch {
public:
  static constexpr size_t kSize = 64;

  explicit LinkBatch(OrbinMgr& mgr_) : mgr(mgr_) { pending.resize(kSize); }
  ~LinkBatch() { touchSink = sink; }

  PendingLink& Next() { return pending[count]; }
  // Takes the link filled in by Next; applies the batch when it is full.
  void Push() {
    if (++count == kSize) Apply();
  }

  void Apply() {
    if (count == 0) return;
    krIMap<OrbinNode*>& names = mgr.nameMap;
    const size_t n = 2 * count; // names: a and b of every link
    for (size_t i = 0; i < count; ++i) {
      hashes[2 * i] = names.HashOf(pending[i].a.c_str());
      hashes[2 * i + 1] = names.HashOf(pending[i].b.c_str());
    }
    // Plain loads rather than prefetch hints, which a machine may drop: each loop is short and
    // its loads are independent, so many of their misses are in flight at once.
    for (size_t i = 0; i < n; ++i) entries[i] = names.FirstEntry(hashes[i]);
    uintptr_t touched = 0;
    for (size_t i = 0; i < n; ++i)
      if (entries[i]) touched += (uintptr_t)entries[i]->value;
    for (size_t i = 0; i < n; ++i) {
      const char* name = i % 2 ? pending[i / 2].b.c_str() : pending[i / 2].a.c_str();
      const krIMap<OrbinNode*>::defNode* entry = names.FindNodeHashed(name, hashes[i]);
      nodes[i] = entry ? entry->value : nullptr;
    }
    for (size_t i = 0; i < n; ++i)
      if (nodes[i]) touched += (uintptr_t)nodes[i]->type + (uintptr_t)nodes[i]->neighbours.data;
    for (size_t i = 0; i < count; ++i)
      if (nodes[2 * i] && nodes[2 * i + 1])
        touched += mgr.TouchLinkSlot(nodes[2 * i], nodes[2 * i + 1]);
    for (size_t i = 0; i < n; ++i) {
      const kr::List<OrbinNode*>* list = nodes[i] ? &nodes[i]->neighbours : nullptr;
      // The last neighbour shares its line with the place the next one goes, as a rule.
      if (list && list->count > 0) touched += (uintptr_t)list->data[list->count - 1];
    }
    sink += touched;
    for (size_t i = 0; i < count; ++i) {
      PendingLink& p = pending[i];
      // The node named second is made first. A node found above still is the one of its name;
      // a name that was missing may have been made by an earlier link of the batch since.
      OrbinNode* nodeB = nodes[2 * i + 1] ? nodes[2 * i + 1] : mgr.FindOrAddNode(p.b.c_str());
      OrbinNode* nodeA = nodes[2 * i] ? nodes[2 * i] : mgr.FindOrAddNode(p.a.c_str());
      ApplyLinkValues(*mgr.FindOrAddLink(nodeA, nodeB), p.values);
      p.values = OrbinLinkValues();
    }
    count = 0;
  }

private:
  OrbinMgr& mgr;
  std::vector<PendingLink> pending;
  size_t count = 0;
  uint32_t hashes[2 * kSize] = {};
  const krIMap<OrbinNode*>::defNode* entries[2 * kSize] = {};
  OrbinNode* nodes[2 * kSize] = {};

  uintptr_t sink = 0;
};

} // namespace

void OrbinLink::Load(krReader& reader, bool /*escaped*/) {
  OrbinLinkValues values;
  ReadLinkValues(reader, values);
  ApplyLinkValues(*this, values);
}

void OrbinMgr::LoadGraphText(krReader& reader) {
  const int32_t firstNode = nodes.count;
  bool escaped = false;
  auto readName = [&](std::string& out, char* word) {
    if (escaped && word)
      out = UnescapeGraphText(word);
    else
      out.assign(word ? word : "");
  };
  LinkBatch batch(*this);
  std::string nodeName;
  while (char* key = reader.NextStatement()) {
    if (krSameWord(key, "Link")) {
      PendingLink& link = batch.Next();
      readName(link.a, reader.NextWord());
      readName(link.b, reader.NextWord());
      if (link.a.empty() || link.b.empty()) continue;
      ReadLinkValues(reader, link.values);
      batch.Push();
      continue;
    }
    // Every other statement sees the links before it made.
    batch.Apply();
    if (krSameWord(key, "Node")) {
      readName(nodeName, reader.NextWord());
      if (OrbinNode* node = FindOrAddNode(nodeName.c_str())) node->Load(reader, escaped);
    } else if (krSameWord(key, kEscapedFormatKeyword)) {
      escaped = ParseInt(reader.NextWord()) >= 2;
    }
  }
  batch.Apply();
  krClearParseError();
  PlaceUnplacedNodes(firstNode);
}

void OrbinMgr::PlaceUnplacedNodes(int32_t firstNode) {
  const int32_t count = nodes.count - firstNode;
  if (count <= 0) return;
  // A node's anchor is the first node it links to, other than itself.
  auto anchorOf = [](const OrbinNode* n) -> OrbinNode* {
    for (OrbinNode* m : n->neighbours)
      if (m != n) return m;
    return nullptr;
  };
  // Nodes of this load that wait for a place; all others are in place.
  enum : uint8_t { InPlace, Waiting, OnPath };
  std::vector<uint8_t> state((size_t)count, InPlace);
  for (int32_t i = 0; i < count; ++i)
    if (!nodes[firstNode + i]->positionGiven) state[(size_t)i] = Waiting;
  auto stateOf = [&](const OrbinNode* n) {
    return n->index >= firstNode ? state[(size_t)(n->index - firstNode)] : (uint8_t)InPlace;
  };
  // An anchor that waits itself is placed first, following anchors until one is in place or the
  // chain comes back on itself (two nodes linked first to each other): its last node then goes
  // around its anchor where that one is now, and the rest of the chain after it.
  std::vector<OrbinNode*> path;
  for (int32_t i = 0; i < count; ++i) {
    if (state[(size_t)i] != Waiting) continue;
    path.clear();
    for (OrbinNode* at = nodes[firstNode + i]; at && stateOf(at) == Waiting; at = anchorOf(at)) {
      state[(size_t)(at->index - firstNode)] = OnPath;
      path.push_back(at);
    }
    for (size_t k = path.size(); k-- > 0;) {
      OrbinNode* n = path[k];
      state[(size_t)(n->index - firstNode)] = InPlace;
      if (OrbinNode* anchor = anchorOf(n)) anchor->PlaceNear(n);
    }
  }
}
