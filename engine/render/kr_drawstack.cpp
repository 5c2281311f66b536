/*
 * Hands out render nodes in index order from fixed chunks: the index divided by the chunk size
 * picks the chunk, the remainder the slot. Clear only rewinds the counts, so a node pointer kept
 * across it will later name a reused node.
 */
#include "engine/render/kr_drawstack.h"

#include <cstdint>
#include <limits>

defDrawStack::defDrawStack() {
  chunks.Add(new defRenderNode[kDrawStackChunkNodes]);
}

defDrawStack::~defDrawStack() {
  for (defRenderNode* chunk : chunks) delete[] chunk;
}

defRenderNode* defDrawStack::NewNode() {
  if (nodeCount == std::numeric_limits<int32_t>::max()) return nullptr;
  int32_t chunk = nodeCount / kDrawStackChunkNodes;
  // With one chunk held, nodeCount 4096 gives chunk 1, slot 0, and the second chunk is added;
  // after a Clear it is found already there.
  if (chunk == chunks.count) chunks.Add(new defRenderNode[kDrawStackChunkNodes]);
  defRenderNode* node = &chunks[chunk][nodeCount % kDrawStackChunkNodes];
  *node = defRenderNode();
  ++nodeCount;
  return node;
}

void defDrawStack::Clear() {
  nodeCount = 0;
  opaque.count = 0; // keep the arrays for the next frame
  masked.count = 0;
  sorted.Clear();
  ++generation;
}

defRenderNode* defDrawStack::NodeAt(int32_t index) {
  if (index < 0 || index >= nodeCount) return nullptr;
  return &chunks[index / kDrawStackChunkNodes][index % kDrawStackChunkNodes];
}
