/*
 * Makes and looks up the graph's nodes and links, sets their rest lengths and target alphas, and
 * tears everything down. A node is found through nameMap and a link through linkIndex; a miss
 * creates the object and enters it in its own list, in its lookup structure and in objects,
 * through which Shutdown deletes it. Link creation also extends both ends' neighbour lists, whose
 * counts RecomputeRestLengths reads later.
 */
#include "graph/orbin_mgr.h"

namespace {
// Default scatter randomness: a small linear congruential generator over 0..32767.
int32_t DefaultRandom(void* state) {
  auto* seed = static_cast<uint32_t*>(state);
  *seed = *seed * 214013u + 2531011u;
  // Bits 16 to 30 are taken, as the low bits of such a generator repeat quickly: seed 1 becomes
  // 2745024 and gives 41.
  return (int32_t)((*seed >> 16) & 0x7FFF);
}
} // namespace

OrbinMgr::OrbinMgr() : random(DefaultRandom), randomState(&defaultSeed) {}

OrbinMgr::~OrbinMgr() {
  Shutdown();
}

void OrbinMgr::SetRandomSource(RandomSource source, void* state) {
  random = source ? source : DefaultRandom;
  randomState = source ? state : &defaultSeed;
}

uint32_t OrbinMgr::BeginWalk() {
  if (++walkMark == 0) {
    // The counter wrapped: clear old marks so none can be mistaken for the new walk.
    for (OrbinNode* n : nodes) n->visitMark = 0;
    walkMark = 1;
  }
  return walkMark;
}

OrbinNode* OrbinMgr::FindNode(const char* name) {
  OrbinNode* node = nullptr;
  if (!name || !*name) return nullptr;
  return nameMap.Find(name, &node) ? node : nullptr;
}

OrbinNode* OrbinMgr::FindOrAddNode(const char* name) {
  if (!name || !*name) return nullptr;
  auto* entry = nameMap.GetNode(name);
  if (entry->value) return entry->value;
  OrbinNode* node = AddNamedNode(entry, name);
  objects.Add(node);
  return node;
}

OrbinNode* OrbinMgr::AddNamedNode(krIMap<OrbinNode*>::defNode* entry, const char* name) {
  auto* node = new OrbinNode(this);
  node->name.SetBytes(name, entry->key.length); // folding keeps the length
  // Read before the Add, so that nodes[index] is the node itself.
  node->index = nodes.count;
  nodes.Add(node);
  entry->value = node;
  return node;
}

OrbinLink* OrbinMgr::FindOrAddLink(OrbinNode* a, OrbinNode* b) {
  if (OrbinLink* found = linkIndex.Find(a, b)) return found;
  auto* link = new OrbinLink(this, a, b);
  link->restLength = TypeRestLength(a->type, b->type);
  a->neighbours.Add(b);
  b->neighbours.Add(a);
  links.Add(link);
  objects.Add(link);
  linkIndex.Add(a, b, link);
  return link;
}

void OrbinMgr::RecomputeRestLengths() {
  for (OrbinLink* link : links) {
    // Ends of 3 and 5 neighbours with equal types give 0.8 + 10 = 10.8.
    float degrees = (float)(link->from->neighbours.count + link->to->neighbours.count);
    link->restLength = degrees * 0.1f + TypeRestLength(link->from->type, link->to->type);
  }
}

void OrbinMgr::SetTypeAlpha(int32_t type, float alpha) {
  // Only showing is limited to the selection's hops; hiding falls through to the loop and reaches
  // nodes outside them too.
  if (alpha == 1.0f && linkLevel != 0 && selected) {
    selected->SetTargetAlpha(alpha, linkLevel, type);
    return;
  }
  for (OrbinNode* node : nodes)
    if (type < 0 || node->type == type) node->targetAlpha = alpha;
}

void OrbinMgr::ApplyFilter(int32_t filterCase) {
  // Hiding comes first, since the cases below only show; an unknown case leaves every node hidden.
  SetTypeAlpha(-1, 0.0f);
  switch (filterCase) {
  case 0:
    SetTypeAlpha(-1, 1.0f);
    break;
  case 1:
    SetTypeAlpha(People, 1.0f);
    break;
  case 2:
    SetTypeAlpha(Place, 1.0f);
    break;
  case 3:
    SetTypeAlpha(Other, 1.0f);
    break;
  default:
    break;
  }
}

void OrbinMgr::Refresh() {
  for (OrbinNode* node : nodes) node->Refresh();
}

void OrbinMgr::Shutdown() {
  // The fetch threads end first: they hold nodes that are about to be deleted.
  StopFetching();
  DeleteBursts();
  nameMap.Reset();
  // Its keys are node addresses, which later nodes may reuse.
  linkIndex.Clear();
  nodes.SetCount(0);
  links.SetCount(0);
  selected = hovered = grabbed = nullptr;
  objects.DeleteAll();
}

OrbinMgr& TheOrbinMgr() {
  static OrbinMgr mgr;
  return mgr;
}
