// Draw stacks (render queues). A frame's drawables are queued into a stack and drawn in three
// groups: opaque nodes, then masked nodes, each in queue order, then the sorted nodes in
// ascending key order (the caller's key grows towards the viewer for back-to-front blending).
#pragma once

#include "engine/core/kr_link.h"
#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"

#include <cstdint>

class krMesh;
class krShader;

constexpr int32_t kDrawStackChunkNodes = 4096; // node storage grows by chunks of this many
constexpr int32_t kDrawStackSortedPool = 2048; // sorted entries per stack and frame

struct defRenderNode {
  krShader* shader = nullptr; // material, or none
  krMesh* drawable = nullptr;
  KRMATRIX world; // the device's world matrix at queue time
};

class defDrawStack {
public:
  // Node storage: fixed chunks that are never moved or freed while the stack lives, so the lists
  // below can point into them.
  kr::List<defRenderNode*> chunks;
  int32_t nodeCount = 0;
  kr::List<defRenderNode*> opaque;
  kr::List<defRenderNode*> masked;
  kr::Link<defRenderNode*> sorted{kDrawStackSortedPool};
  // Advanced by every Clear, so that a walk over the lists stops when a node's drawing clears it.
  uint32_t generation = 0;

  defDrawStack();
  defDrawStack(const defDrawStack&) = delete;
  defDrawStack& operator=(const defDrawStack&) = delete;
  virtual ~defDrawStack();

  // The next node of the storage, reset to empty; a new chunk is added when the storage is full.
  // None only when the node count would overflow.
  defRenderNode* NewNode();
  // Empties the storage and the lists; nothing is freed, so the next frame allocates nothing.
  void Clear();
  int32_t Capacity() const { return chunks.count * kDrawStackChunkNodes; }
  defRenderNode* NodeAt(int32_t index);
};
