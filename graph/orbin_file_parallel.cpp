// Loading a large graph file on several threads.
//
// The text is cut at lines that start a "Node" or "Link" statement, and each piece is read on its
// own thread into statement records. A piece is usable only if its reader ended where a reader of
// the whole text would stand between statements: not inside a block and not inside a block
// comment. Then the next piece starts just where the whole-text reader would go on, and the
// records of all pieces in order are the statements of the text. Otherwise the text is read in
// one pass after all (the records are read from copies, so the text is still as it was).
//
// The records are applied in runs of consecutive node statements and of consecutive link
// statements. What must follow the order of the text (entries of the name map, the node, link
// and object lists, the fetch queue) is done on the calling thread; the rest (making the objects,
// setting their texts, finding duplicates, neighbour lists) is split between threads so that no
// two threads write the same object. The graph is the one LoadGraphText makes.
#include "engine/core/kr_file.h"
#include "engine/core/kr_parallel.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "graph/orbin_file.h"
#include "graph/orbin_file_blocks.h"
#include "graph/orbin_mgr.h"
#include "platform/file_read.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

struct NodeStatement {
  const char* name;    // as written; unescaped before it is looked up
  uint32_t hash;       // of name
  bool hasPercent;     // the name may read otherwise in an escaped file
  bool made = false;   // the statement adds the node: its memory waits for the constructor
  bool queues = false; // the statement puts the node on the fetch queue
  int32_t index = 0, nameLength = 0;
  OrbinNode* node = nullptr;
  OrbinNode* nextFetch = nullptr; // what follows the node on the queue, if it queues
  OrbinNodeFields fields;
};

struct LinkStatement {
  const char* a; // the names as written first and second
  const char* b;
  uint32_t hashA, hashB;
  bool percentA, percentB;
  bool madeA = false, madeB = false; // the statement made the node of that name
  bool isNew = false;                // the statement makes its link
  uint32_t ordinal = 0;              // in its run
  OrbinNode* nodeA = nullptr;
  OrbinNode* nodeB = nullptr;
  OrbinLink* link = nullptr;
  OrbinLinkValues values;
};

enum class RunKind : uint8_t { Nodes, Links, Format };

// Consecutive statements of one kind within a piece, or a format statement.
struct Run {
  RunKind kind;
  bool escaped; // for Format: what the statement sets
  size_t begin, count;
};

struct Piece {
  char* text = nullptr;         // the piece's bytes: in the text itself, or in `copy`
  std::unique_ptr<char[]> copy; // reading writes into the bytes it reads
  size_t size = 0;
  std::unique_ptr<krReader> reader; // kept: it holds the copy of a last line without line end
  std::vector<NodeStatement> nodes;
  std::vector<LinkStatement> links;
  std::vector<Run> runs;
  bool clean = true; // ended between statements
};

bool HasPercent(const char* text) {
  return std::strchr(text, '%') != nullptr;
}

void AddToRun(std::vector<Run>& runs, RunKind kind, size_t index) {
  if (!runs.empty() && runs.back().kind == kind) {
    ++runs.back().count;
    return;
  }
  runs.push_back({kind, false, index, 1});
}

// The statements of one piece, read as LoadGraphText reads them.
void ReadPiece(Piece& piece) {
  piece.reader = std::make_unique<krReader>(piece.text, (int32_t)piece.size, nullptr);
  krReader& reader = *piece.reader;
  // Room for about as many statements as the bytes can hold, taken once: growing these arrays
  // on several threads at once would have the kernel map and unmap large blocks meanwhile.
  piece.nodes.reserve(piece.size / 160 + 16);
  piece.links.reserve(piece.size / 48 + 16);
  while (char* key = reader.NextStatement()) {
    if (krSameWord(key, "Link")) {
      char* a = reader.NextWord();
      char* b = reader.NextWord();
      if (!a || !b) continue;
      LinkStatement& s = piece.links.emplace_back();
      s.a = a;
      s.b = b;
      s.hashA = krIMap<OrbinNode*>::HashOf(a);
      s.hashB = krIMap<OrbinNode*>::HashOf(b);
      s.percentA = HasPercent(a);
      s.percentB = HasPercent(b);
      if (!ReadLinkValues(reader, s.values)) piece.clean = false;
      AddToRun(piece.runs, RunKind::Links, piece.links.size() - 1);
    } else if (krSameWord(key, "Node")) {
      char* name = reader.NextWord();
      if (!name) continue;
      NodeStatement& s = piece.nodes.emplace_back();
      s.name = name;
      s.hash = krIMap<OrbinNode*>::HashOf(name);
      s.hasPercent = HasPercent(name);
      if (!ReadNodeFields(reader, s.fields)) piece.clean = false;
      AddToRun(piece.runs, RunKind::Nodes, piece.nodes.size() - 1);
    } else if (krSameWord(key, kEscapedFormatKeyword)) {
      piece.runs.push_back({RunKind::Format, ParseInt(reader.NextWord()) >= 2, 0, 0});
    }
  }
  if (reader.commentOpen) piece.clean = false;
  krClearParseError();
}

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

bool StartsWithKeyword(const char* p, const char* end, const char* lowerKeyword) {
  size_t n = std::strlen(lowerKeyword);
  if ((size_t)(end - p) <= n || !IsBlankOrTab(p[n])) return false;
  for (size_t i = 0; i < n; ++i)
    if (kr::FoldAscii(p[i]) != lowerKeyword[i]) return false;
  return true;
}

// The first line at or after `from` whose first word is "Node" or "Link", or `size` when none
// starts within a megabyte.
size_t StatementLineAtOrAfter(const char* bytes, size_t size, size_t from) {
  const char* end = bytes + size;
  const char* p = bytes + from;
  if (from > 0 && bytes[from - 1] != '\n') {
    p = (const char*)std::memchr(p, '\n', (size_t)(end - p));
    if (!p) return size;
    ++p;
  }
  const char* limit = (size_t)(end - p) > (1u << 20) ? p + (1u << 20) : end;
  while (p < limit) {
    const char* word = p;
    while (word < end && IsBlankOrTab(*word)) ++word;
    if (StartsWithKeyword(word, end, "node") || StartsWithKeyword(word, end, "link"))
      return (size_t)(p - bytes);
    p = (const char*)std::memchr(p, '\n', (size_t)(end - p));
    if (!p) return size;
    ++p;
  }
  return size;
}

// Which of `owners` (threads, or groups of work) looks after an object: by its memory page, so
// that objects side by side in memory mostly have the same owner.
int32_t OwnerOf(const void* object, int32_t owners) {
  uint64_t h = (uint64_t)((uintptr_t)object >> 12) * 0x9E3779B97F4A7C15ull;
  return (int32_t)((h >> 32) % (uint64_t)owners);
}

// A run of statements that may span pieces: the pieces' arrays in order.
template <typename T> struct Segment {
  std::vector<std::pair<T*, size_t>> parts;
  size_t total = 0;

  void Add(T* first, size_t count) {
    if (count == 0) return;
    parts.push_back({first, count});
    total += count;
  }
  void Clear() {
    parts.clear();
    total = 0;
  }
  // f(statement, ordinal) for each statement in order.
  template <typename F> void Each(F&& f) const {
    size_t ordinal = 0;
    for (const auto& [first, count] : parts)
      for (size_t i = 0; i < count; ++i) f(first[i], ordinal++);
  }
  // The statements [from, to) in order, as Each gives them.
  template <typename F> void Range(size_t from, size_t to, F&& f) const {
    size_t offset = 0;
    for (const auto& [first, count] : parts) {
      size_t begin = from > offset ? from - offset : 0;
      size_t end = to - offset < count ? to - offset : count;
      for (size_t i = begin; i < end; ++i) f(first[i], offset + i);
      offset += count;
      if (offset >= to) return;
    }
  }
};

// What the touching loads of grouped lookups read, kept so that they are not optimised away.
thread_local volatile uintptr_t touchSink = 0;

// Lookups are made in groups: the memory the whole group needs is loaded in a short loop first,
// so that its cache misses overlap rather than follow one another.
constexpr size_t kGroup = 16;

// Node memory taken from the pool 64 blocks at a time, under one lock each; what is left over
// goes back when the supply ends.
class NodeBlocks {
public:
  ~NodeBlocks() {
    for (size_t i = next; i < kBatch; ++i) Pool().Free(blocks[i]);
  }
  OrbinNode* Take() {
    if (next == kBatch) {
      Pool().AllocateMany(blocks, kBatch);
      next = 0;
    }
    return static_cast<OrbinNode*>(blocks[next++]);
  }

private:
  static constexpr size_t kBatch = 64;
  static OrbinBlockPool<sizeof(OrbinNode)>& Pool() {
    return OrbinBlockPool<sizeof(OrbinNode)>::Instance();
  }
  void* blocks[kBatch] = {};
  size_t next = kBatch;
};

} // namespace

class OrbinGraphLoader {
public:
  // inPlace: the pieces are read in the text itself, which saves copying it; a text that then
  // turns out not to split is left changed (TextChanged) and must be read anew.
  OrbinGraphLoader(OrbinMgr& mgr_, const OrbinLoadOptions& options_, bool inPlace_)
      : mgr(mgr_), options(options_), inPlace(inPlace_) {
    workers = options.threads > 0 ? options.threads : kr::WorkerThreads(16);
    krRDevBase* device = CurrentDevice();
    // Measuring a label with a font may make its glyph on the render device: that stays on this
    // thread.
    refreshOnWorkers = !(device && device->GetFont(0));
  }

  // Reads and applies the text and returns the number of pieces; 0 when it cannot be split,
  // with the graph unchanged.
  int32_t Load(char* bytes, size_t size) {
    if (!ReadPieces(bytes, size)) return 0;
    const int32_t firstNode = mgr.nodes.count;
    ApplyPieces();
    mgr.PlaceUnplacedNodes(firstNode);
    return (int32_t)pieces.size();
  }
  // Whether Load wrote into the text it was given.
  bool TextChanged() const { return inPlace && !pieces.empty(); }

private:
  OrbinMgr& mgr;
  OrbinLoadOptions options;
  bool inPlace;
  int32_t workers = 1;
  std::unique_ptr<kr::WorkerPool> pool; // made once the text is to be split
  bool refreshOnWorkers = true;
  std::vector<Piece> pieces;
  std::deque<std::string> unescapedNames; // names of escaped files, after unescaping
  Segment<NodeStatement> nodeRun;
  Segment<LinkStatement> linkRun;
  bool escaped = false;

  int32_t WorkersFor(size_t items) const {
    size_t per = options.itemsPerThread > 0 ? (size_t)options.itemsPerThread : 1;
    size_t wanted = 1 + items / per;
    return wanted < (size_t)workers ? (int32_t)wanted : workers;
  }

  bool ReadPieces(char* bytes, size_t size) {
    size_t per = options.bytesPerThread > 0 ? (size_t)options.bytesPerThread : 1;
    if (workers < 2 || size / per < 2) return false;
    // Pieces of equal size differ in their cost (links take more time per byte than nodes), so
    // there are a few per thread, and each thread takes the next piece when it is done.
    const size_t count = std::min(size / per, (size_t)workers * 4);
    std::vector<size_t> starts{0};
    for (size_t k = 1; k < count; ++k) {
      size_t at = StatementLineAtOrAfter(bytes, size, size / count * k);
      if (at > starts.back() && at < size) starts.push_back(at);
    }
    if (starts.size() < 2) return false;
    starts.push_back(size);
    pool = std::make_unique<kr::WorkerPool>(workers);
    pieces.resize(starts.size() - 1);
    auto readOne = [&](int32_t i) {
      Piece& piece = pieces[(size_t)i];
      piece.size = starts[(size_t)i + 1] - starts[(size_t)i];
      piece.text = bytes + starts[(size_t)i];
      if (!inPlace) {
        piece.copy.reset(new char[piece.size]);
        std::memcpy(piece.copy.get(), piece.text, piece.size);
        piece.text = piece.copy.get();
      }
      ReadPiece(piece);
    };
    std::atomic<size_t> nextPiece{0};
    pool->Run((int32_t)std::min(pieces.size(), (size_t)workers), [&](int32_t) {
      for (size_t i; (i = nextPiece.fetch_add(1)) < pieces.size();) readOne((int32_t)i);
    });
    // The last piece may end anywhere, as the whole text may.
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
      if (!pieces[i].clean) return false;
    return true;
  }

  void ApplyPieces() {
    for (Piece& piece : pieces) {
      for (const Run& run : piece.runs) {
        switch (run.kind) {
        case RunKind::Format:
          ApplyNodeRun();
          ApplyLinkRun();
          escaped = run.escaped;
          break;
        case RunKind::Nodes:
          ApplyLinkRun();
          nodeRun.Add(&piece.nodes[run.begin], run.count);
          break;
        case RunKind::Links:
          ApplyNodeRun();
          linkRun.Add(&piece.links[run.begin], run.count);
          break;
        }
      }
    }
    ApplyNodeRun();
    ApplyLinkRun();
    krClearParseError();
  }

  // The name a statement means: unescaped in an escaped file.
  const char* Unescaped(const char* name, bool hasPercent, uint32_t& hash,
                        std::deque<std::string>& store) {
    if (!escaped || !hasPercent) return name;
    store.push_back(UnescapeGraphText(name));
    hash = krIMap<OrbinNode*>::HashOf(store.back().c_str());
    return store.back().c_str();
  }

  void ApplyNodeRun() {
    if (nodeRun.total == 0) return;
    const int32_t n = WorkersFor(nodeRun.total);
    const size_t total = nodeRun.total;
    // In order: the name map entries, and memory for each node a statement adds, listed where
    // FindOrAddNode would list it. The map slots of a group are loaded before its lookups.
    mgr.nameMap.Reserve((int32_t)total);
    mgr.nodes.Reserve(mgr.nodes.count + (int32_t)total);
    mgr.objects.Reserve(mgr.objects.count + (int32_t)total);
    // Statements by the memory page of their node, in four groups per thread: a thread makes
    // and fills all nodes of the groups it takes, so no node is written by two threads.
    const int32_t groups = n == 1 ? 1 : n * 4;
    std::vector<std::vector<NodeStatement*>> owned((size_t)groups);
    for (auto& list : owned)
      list.reserve(total / (size_t)groups + total / (4 * (size_t)groups) + 16);
    NodeStatement* group[kGroup];
    size_t grouped = 0;
    NodeBlocks blocks;
    auto addGroup = [&] {
      // The names lie in the pieces' texts, which other threads read: they are cold here too.
      uintptr_t touched = 0;
      for (size_t i = 0; i < grouped; ++i)
        touched += (uintptr_t)mgr.nameMap.FirstEntry(group[i]->hash) + (uintptr_t)group[i]->name[0];
      touchSink = touchSink + touched;
      for (size_t i = 0; i < grouped; ++i) {
        NodeStatement& s = *group[i];
        auto* entry = mgr.nameMap.GetNodeHashed(s.name, s.hash);
        if (!entry->value) {
          entry->value = blocks.Take();
          s.made = true;
          s.index = mgr.nodes.count;
          s.nameLength = entry->key.length;
          mgr.nodes.Add(entry->value);
          mgr.objects.Add(entry->value);
        }
        s.node = entry->value;
        owned[(size_t)OwnerOf(s.node, groups)].push_back(&s);
      }
      grouped = 0;
    };
    nodeRun.Each([&](NodeStatement& s, size_t) {
      s.name = Unescaped(s.name, s.hasPercent, s.hash, unescapedNames);
      group[grouped++] = &s;
      if (grouped == kGroup) addGroup();
    });
    addGroup();
    // The fetch queue is filled as QueueIconFetch fills it, statement by statement; the icon
    // fetch worker waits for its lock meanwhile.
    OrbinFetchQueue::Batch fetches(mgr.fetchQueue);
    // Each thread makes and fills the nodes of its groups, in statement order.
    ForEachShare(n, (size_t)groups, [&](size_t g) {
      for (NodeStatement* s : owned[g]) {
        if (s->made) {
          OrbinNode* node = ::new (static_cast<void*>(s->node)) OrbinNode(&mgr);
          node->name.SetBytes(s->name, s->nameLength);
          node->index = s->index;
        }
        OrbinNode& node = *s->node;
        ApplyNodeFields(node, s->fields, escaped);
        if (refreshOnWorkers) node.Refresh();
        if (fetches.Mark(node)) s->queues = true;
      }
    });
    // In order: the queue links up, last queued first.
    OrbinNode* head = fetches.Head();
    int32_t queued = 0;
    nodeRun.Each([&](NodeStatement& s, size_t) {
      if (!refreshOnWorkers) s.node->Refresh();
      if (!s.queues) return;
      s.nextFetch = head;
      head = s.node;
      ++queued;
    });
    ForEachShare(n, (size_t)groups, [&](size_t g) {
      for (NodeStatement* s : owned[g])
        if (s->queues) fetches.Chain(*s->node, s->nextFetch);
    });
    fetches.Link(head, queued);
    nodeRun.Clear();
  }

  // FindOrAddNode, leaving the object list to the caller: a node that a link statement makes is
  // listed just before that link.
  OrbinNode* FindOrAddUnlisted(const char* name, uint32_t hash, bool& made) {
    auto* entry = mgr.nameMap.GetNodeHashed(name, hash);
    if (entry->value) return entry->value;
    made = true;
    return mgr.AddNamedNode(entry, name);
  }

  // Where share i of `count` begins in a run of `total` statements.
  static size_t ShareBegin(size_t total, size_t i, size_t count) { return total * i / count; }

  // Calls work(i) for every share i of `count` on n threads, each thread taking the next share
  // when it is done with one: a thread that the system holds back delays only its own share.
  template <typename Work> void ForEachShare(int32_t n, size_t count, Work&& work) {
    std::atomic<size_t> next{0};
    pool->Run(n, [&](int32_t) {
      for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
    });
  }

  // A pair for the worker of its index shard, with what it needs inline: the statements
  // themselves would be visited in shard order, that is all over memory.
  struct IndexJob {
    OrbinNode* a;
    OrbinNode* b;
    uint32_t ordinal, shard;
  };

  // What was found in one share of a link run.
  struct LinkShare {
    bool unresolved = false;                      // a name not in the map yet
    std::vector<std::vector<IndexJob>> byIndexer; // pairs per worker of the index
    size_t newLinks = 0;                          // statements that make their link
    size_t firstNew = 0;                          // new links of earlier shares
    std::vector<LinkStatement*> repeats;          // statements of pairs linked before
  };

  void ApplyLinkRun() {
    if (linkRun.total == 0) return;
    if (linkRun.total < (size_t)std::max(options.itemsPerThread, 1)) {
      ApplyLinksInOrder();
      linkRun.Clear();
      return;
    }
    const int32_t n = WorkersFor(linkRun.total);
    const size_t total = linkRun.total;
    const size_t shareCount = (size_t)n * 4;
    std::vector<LinkShare> shares(shareCount);
    std::vector<std::deque<std::string>> stores(shareCount);
    // Names to nodes, in groups whose map slots and entries are loaded first. The map is only
    // read here.
    ForEachShare(n, shareCount, [&](size_t c) {
      LinkShare& share = shares[c];
      share.byIndexer.resize((size_t)n);
      for (auto& list : share.byIndexer) list.reserve(total / (shareCount * (size_t)n) + 64);
      LinkStatement* group[kGroup];
      size_t grouped = 0;
      auto resolveGroup = [&] {
        const krIMap<OrbinNode*>& map = mgr.nameMap;
        const krIMap<OrbinNode*>::defNode* first[2 * kGroup];
        uintptr_t touched = 0;
        for (size_t i = 0; i < grouped; ++i) {
          first[2 * i] = map.FirstEntry(group[i]->hashA);
          first[2 * i + 1] = map.FirstEntry(group[i]->hashB);
          touched += (uintptr_t)group[i]->a[0] + (uintptr_t)group[i]->b[0]; // in the texts
        }
        for (size_t i = 0; i < 2 * grouped; ++i)
          if (first[i]) touched += (uintptr_t)first[i]->value + (uintptr_t)first[i]->key.text[0];
        touchSink = touchSink + touched;
        for (size_t i = 0; i < grouped; ++i) {
          LinkStatement& s = *group[i];
          const auto* a = map.FindNodeHashed(s.a, s.hashA);
          const auto* b = map.FindNodeHashed(s.b, s.hashB);
          s.nodeA = a ? a->value : nullptr;
          s.nodeB = b ? b->value : nullptr;
          if (!a || !b) {
            share.unresolved = true;
            continue;
          }
          const uint32_t shard = (uint32_t)OrbinLinkIndex::ShardOf(s.nodeA, s.nodeB);
          share.byIndexer[shard % (size_t)n].push_back({s.nodeA, s.nodeB, s.ordinal, shard});
        }
        grouped = 0;
      };
      linkRun.Range(ShareBegin(total, c, shareCount), ShareBegin(total, c + 1, shareCount),
                    [&](LinkStatement& s, size_t ordinal) {
                      s.a = Unescaped(s.a, s.percentA, s.hashA, stores[c]);
                      s.b = Unescaped(s.b, s.percentB, s.hashB, stores[c]);
                      s.ordinal = (uint32_t)ordinal;
                      group[grouped++] = &s;
                      if (grouped == kGroup) resolveGroup();
                    });
      resolveGroup();
    });
    bool madeNodes = false;
    for (const LinkShare& share : shares) madeNodes |= share.unresolved;
    if (madeNodes) {
      // In order: the nodes of names not seen yet, the one named second first; then every
      // statement goes to the worker of its index shard again, in order.
      for (LinkShare& share : shares)
        for (auto& list : share.byIndexer) list.clear();
      linkRun.Each([&](LinkStatement& s, size_t) {
        if (!s.nodeB) s.nodeB = FindOrAddUnlisted(s.b, s.hashB, s.madeB);
        if (!s.nodeA) s.nodeA = FindOrAddUnlisted(s.a, s.hashA, s.madeA);
        const uint32_t shard = (uint32_t)OrbinLinkIndex::ShardOf(s.nodeA, s.nodeB);
        shares[0].byIndexer[shard % (size_t)n].push_back({s.nodeA, s.nodeB, s.ordinal, shard});
      });
    }
    // Memory for each link that may be new.
    std::vector<void*> blocks(total);
    OrbinBlockPool<sizeof(OrbinLink)>::Instance().AllocateMany(blocks.data(), total);
    // Duplicates: each thread finds or adds the pairs of its own shards, in statement order. A
    // statement whose pair is new gets its own block as its link.
    OrbinLinkIndex& index = mgr.linkIndex;
    std::vector<OrbinLink*> linkOf(total);
    pool->Run(n, [&](int32_t w) {
      std::vector<size_t> counts(OrbinLinkIndex::kShards, 0);
      for (const LinkShare& share : shares)
        for (const IndexJob& job : share.byIndexer[(size_t)w]) ++counts[job.shard];
      for (size_t shard = 0; shard < counts.size(); ++shard)
        if (counts[shard]) index.ReserveShard(shard, counts[shard]);
      for (const LinkShare& share : shares) {
        const std::vector<IndexJob>& jobs = share.byIndexer[(size_t)w];
        for (size_t i = 0; i < jobs.size(); ++i) {
          if (i + kGroup < jobs.size())
            touchSink = touchSink + index.Touch(jobs[i + kGroup].a, jobs[i + kGroup].b);
          const IndexJob& job = jobs[i];
          OrbinLink* link = index.Find(job.a, job.b);
          if (!link) {
            link = static_cast<OrbinLink*>(blocks[job.ordinal]);
            index.Add(job.a, job.b, link);
          }
          linkOf[job.ordinal] = link;
        }
      }
    });
    // The new links, as FindOrAddLink makes them, with their block's values; the end nodes'
    // types of a group are loaded first.
    ForEachShare(n, shareCount, [&](size_t c) {
      LinkShare& share = shares[c];
      LinkStatement* group[kGroup];
      size_t grouped = 0;
      auto makeGroup = [&] {
        uintptr_t touched = 0;
        for (size_t i = 0; i < grouped; ++i)
          touched += (uintptr_t)group[i]->nodeA->type + (uintptr_t)group[i]->nodeB->type;
        touchSink = touchSink + touched;
        for (size_t i = 0; i < grouped; ++i) {
          LinkStatement& s = *group[i];
          auto* link = ::new (blocks[s.ordinal]) OrbinLink(&mgr, s.nodeA, s.nodeB);
          link->restLength = TypeRestLength(s.nodeA->type, s.nodeB->type);
          ApplyLinkValues(*link, s.values);
        }
        grouped = 0;
      };
      linkRun.Range(ShareBegin(total, c, shareCount), ShareBegin(total, c + 1, shareCount),
                    [&](LinkStatement& s, size_t) {
                      s.link = linkOf[s.ordinal];
                      s.isNew = s.link == blocks[s.ordinal];
                      if (!s.isNew) {
                        share.repeats.push_back(&s);
                        return;
                      }
                      ++share.newLinks;
                      group[grouped++] = &s;
                      if (grouped == kGroup) makeGroup();
                    });
      makeGroup();
    });
    // The lists in statement order: each share writes its new links at its own offset. A run
    // that made nodes lists them between its links, which takes one pass in order.
    size_t newLinks = 0;
    for (LinkShare& share : shares) {
      share.firstNew = newLinks;
      newLinks += share.newLinks;
    }
    std::vector<std::pair<OrbinNode*, OrbinNode*>> made(newLinks);
    const int32_t linkBase = mgr.links.count;
    mgr.links.SetCount(linkBase + (int32_t)newLinks);
    if (!madeNodes) {
      const int32_t objectBase = mgr.objects.count;
      mgr.objects.SetCount(objectBase + (int32_t)newLinks);
      ForEachShare(n, shareCount, [&](size_t c) {
        size_t at = shares[c].firstNew;
        linkRun.Range(ShareBegin(total, c, shareCount), ShareBegin(total, c + 1, shareCount),
                      [&](LinkStatement& s, size_t) {
                        if (!s.isNew) return;
                        mgr.links[linkBase + (int32_t)at] = s.link;
                        mgr.objects[objectBase + (int32_t)at] = s.link;
                        made[at++] = {s.nodeA, s.nodeB};
                      });
      });
    } else {
      size_t at = 0;
      linkRun.Each([&](LinkStatement& s, size_t) {
        if (s.madeB) mgr.objects.Add(s.nodeB);
        if (s.madeA) mgr.objects.Add(s.nodeA);
        if (!s.isNew) return;
        mgr.links[linkBase + (int32_t)at] = s.link;
        mgr.objects.Add(s.link);
        made[at++] = {s.nodeA, s.nodeB};
      });
    }
    // Repeated pairs in order, after the link they repeat; their memory goes back unused.
    for (const LinkShare& share : shares)
      for (LinkStatement* s : share.repeats) {
        ApplyLinkValues(*s->link, s->values);
        OrbinBlockPool<sizeof(OrbinLink)>::Instance().Free(blocks[s->ordinal]);
      }
    // Neighbour lists in link order, each node's by one thread; the nodes of a group are loaded
    // first, then the ends of their lists.
    pool->Run(n, [&](int32_t w) {
      std::pair<OrbinNode*, OrbinNode*> group[kGroup];
      size_t grouped = 0;
      auto addGroup = [&] {
        uintptr_t touched = 0;
        for (size_t i = 0; i < grouped; ++i) touched += (uintptr_t)group[i].first->neighbours.data;
        for (size_t i = 0; i < grouped; ++i) {
          const kr::List<OrbinNode*>& list = group[i].first->neighbours;
          if (list.count > 0) touched += (uintptr_t)list.data[list.count - 1];
        }
        touchSink = touchSink + touched;
        for (size_t i = 0; i < grouped; ++i) group[i].first->neighbours.Add(group[i].second);
        grouped = 0;
      };
      for (const auto& [a, b] : made) {
        if (OwnerOf(a, n) == w) {
          group[grouped++] = {a, b};
          if (grouped == kGroup) addGroup();
        }
        if (OwnerOf(b, n) == w) {
          group[grouped++] = {b, a};
          if (grouped == kGroup) addGroup();
        }
      }
      addGroup();
    });
    linkRun.Clear();
  }

  // A short run: one link after another, as LoadGraphText makes them.
  void ApplyLinksInOrder() {
    linkRun.Each([&](LinkStatement& s, size_t) {
      s.a = Unescaped(s.a, s.percentA, s.hashA, unescapedNames);
      s.b = Unescaped(s.b, s.percentB, s.hashB, unescapedNames);
      OrbinNode* b = mgr.FindOrAddNode(s.b);
      OrbinNode* a = mgr.FindOrAddNode(s.a);
      ApplyLinkValues(*mgr.FindOrAddLink(a, b), s.values);
    });
  }
};

int32_t OrbinMgr::LoadGraphBytes(char* bytes, int32_t size, const char* name,
                                 const OrbinLoadOptions& options) {
  if (!bytes || size <= 0) return 1;
  {
    OrbinGraphLoader loader(*this, options, false);
    if (int32_t pieces = loader.Load(bytes, (size_t)size)) return pieces;
  }
  krReader reader(bytes, size, name);
  LoadGraphText(reader);
  return 1;
}

bool OrbinMgr::LoadGraph(const char* path, std::string* error, const OrbinLoadOptions& options) {
  std::unique_ptr<krFile> file = path && *path ? krOpenFile(path, nullptr) : nullptr;
  bool loaded = false;
  if (file && file->size > 0) {
    // The file's bytes are ours to change: its pieces are read where they lie. Should the text
    // not split after all, it is opened again and read in one pass.
    OrbinGraphLoader loader(*this, options, true);
    loaded = loader.Load(file->start, (size_t)file->size) > 0;
    if (!loaded && loader.TextChanged()) {
      file.reset();
      file = krOpenFile(path, nullptr);
    }
  }
  if (!file) {
    if (error) {
      // Say what stands there instead; the engine's files hold less than 2 GiB.
      std::string why = FileReadProblem(path, INT32_MAX - 1);
      *error = std::string("cannot read ") + (path ? path : "") + ": " +
               (why.empty() ? "cannot be read" : why);
    }
    SignalFetch();
    return false;
  }
  if (!loaded) {
    krReader reader(file.get());
    LoadGraphText(reader);
  }
  file.reset();
  SignalFetch();
  return true;
}
