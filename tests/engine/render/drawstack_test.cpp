// Draw stacks: queueing rules, draw order, the sorted pool, node storage that never moves, and
// matrix capture for shaded nodes.
#include "engine/render/kr_drawstack.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_shader.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drawables are only compared by address here, never drawn.
krMesh* Drawable(int i) {
  // A static array gives distinct addresses that stay the same between calls. The index must stay
  // below 8192.
  static int storage[8192];
  return reinterpret_cast<krMesh*>(&storage[i]);
}

KRMATRIX Translation(float x, float y, float z) {
  KRMATRIX m;
  // The translation sits in elements 12 to 14, which the tests read back directly.
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

class DrawStackTest : public ::testing::Test {
protected:
  // Each test gets a fresh device, so queued nodes and recorded calls do not carry over.
  RecordingDevice dev;

  // The drawables DrawNode was called with, in order.
  std::vector<const void*> Drawn() const {
    // Sees only the calls made since the last ClearCalls.
    std::vector<const void*> out;
    for (const auto& call : dev.Calls())
      if (call.name == "DrawNode") out.push_back(call.object);
    return out;
  }
};

} // namespace

TEST_F(DrawStackTest, ConstructorMakesTwoEmptyStacks) {
  EXPECT_EQ(dev.GetStackCount(), kDefaultDrawStacks);
  EXPECT_EQ(dev.GetCurrentStack(), 0);
  defDrawStack* s = dev.GetDrawStack(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nodeCount, 0);
  // Storage is there before the first node is queued, and the sorted pool has a fixed size of its
  // own.
  EXPECT_GE(s->Capacity(), 4096);
  EXPECT_EQ(s->sorted.capacity, 2048);
}

TEST_F(DrawStackTest, UnshadedNodeIsOpaqueAndDrawnWithItsQueueTimeWorld) {
  KRMATRIX atQueue = Translation(1, 2, 3);
  dev.SetWorld(atQueue);
  // An unshaded node goes into the opaque list, where the key 99 plays no part.
  dev.QueueNode(Drawable(0), nullptr, 99.0f);
  // The world changes between queueing and drawing, so a node that looked up the current world
  // when drawn would get 7, 7, 7.
  dev.SetWorld(Translation(7, 7, 7));
  EXPECT_EQ(dev.GetDrawStack(0)->opaque.count, 1);

  dev.ClearCalls();
  dev.DrawStack(0);
  const defDeviceCall* draw = dev.Last("DrawNode");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->object, Drawable(0));
  EXPECT_EQ(draw->object2, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(draw->matrix[i], atQueue[i]);
  KRMATRIX world;
  dev.GetWorld(&world);
  EXPECT_EQ(world[12], 1.0f); // the node's world is current while it is drawn
}

TEST_F(DrawStackTest, NoDrawShaderAndNullDrawableAreNotQueued) {
  krShader hidden;
  // The no-draw flag wins over the opaque flag.
  hidden.flags = kShaderNoDraw | kShaderOpaque;
  dev.QueueNode(Drawable(0), &hidden, 1);
  dev.QueueSortedNode(Drawable(1), &hidden, 1);
  dev.QueueNode(nullptr, nullptr, 1);
  dev.QueueSortedNode(nullptr, nullptr, 1);
  defDrawStack* s = dev.GetDrawStack(0);
  // Such nodes are not even stored, unlike those that overflow the sorted pool.
  EXPECT_EQ(s->nodeCount, 0);
  EXPECT_EQ(s->opaque.count + s->masked.count + s->sorted.count, 0);
}

TEST_F(DrawStackTest, ListsAreDrawnOpaqueMaskedThenSortedByKey) {
  krShader opaque, masked, blended, maskedOpaque;
  opaque.flags = kShaderOpaque;
  masked.flags = kShaderMask;
  maskedOpaque.flags = kShaderMask | kShaderOpaque; // Mask decides
  // blended: neither, so sorted
  dev.QueueNode(Drawable(0), &blended, 5);
  dev.QueueNode(Drawable(1), &masked, 0);
  dev.QueueNode(Drawable(2), &opaque, 0);
  dev.QueueNode(Drawable(3), &blended, 1);
  dev.QueueNode(Drawable(4), nullptr, 0);
  dev.QueueNode(Drawable(5), &blended, 5);
  dev.QueueNode(Drawable(6), &maskedOpaque, 0);
  dev.QueueSortedNode(Drawable(7), &opaque, 3); // sorted whatever the flags
  dev.QueueSortedNode(Drawable(8), nullptr, -1);

  dev.ClearCalls();
  dev.DrawStack(0);
  // Opaque nodes 2 and 4 come first, then masked nodes 1 and 6, both in queue order. The sorted
  // keys -1, 1, 3, 5, 5 give 8, 3, 7, 0, 5.
  EXPECT_EQ(Drawn(), (std::vector<const void*>{Drawable(2), Drawable(4), Drawable(1), Drawable(6),
                                               Drawable(8), Drawable(3), Drawable(7), Drawable(0),
                                               Drawable(5)}));
  // Lighting off and fog colour 0 come between the masked and the sorted nodes.
  std::vector<std::string> order = dev.Texts({"DrawNode", "EnableLighting", "SetFogColor"});
  // Nine nodes and two state calls. Four nodes come before the sorted part, so the state calls are
  // entries 4 and 5.
  ASSERT_EQ(order.size(), 11u);
  EXPECT_EQ(order[4], "EnableLighting(0)");
  EXPECT_EQ(order[5], "SetFogColor(0x00000000)");
}

TEST_F(DrawStackTest, PartialDrawsAndCapture) {
  krShader opaque, blended;
  opaque.flags = kShaderOpaque;
  dev.QueueNode(Drawable(0), &opaque, 0);
  dev.QueueNode(Drawable(1), &blended, 2);
  dev.QueueNode(Drawable(2), nullptr, 0);

  dev.ClearCalls();
  dev.DrawStackOpaque(0);
  EXPECT_EQ(Drawn(), (std::vector<const void*>{Drawable(0), Drawable(2)}));
  // The opaque walk leaves the lighting as it is. Only the sorted walks set it.
  EXPECT_EQ(dev.Count("EnableLighting"), 0);

  dev.ClearCalls();
  // The first argument decides whether the sorted nodes are lit. The fog colour is set to 0 either
  // way.
  dev.DrawStackSortedLit(true, 0);
  EXPECT_EQ(
      dev.Texts({"EnableLighting", "SetFogColor", "DrawNode"}),
      (std::vector<std::string>{"EnableLighting(1)", "SetFogColor(0x00000000)", "DrawNode()"}));
  dev.ClearCalls();
  dev.DrawStackSorted(0);
  EXPECT_EQ(dev.Texts({"EnableLighting"}), (std::vector<std::string>{"EnableLighting(0)"}));

  dev.ClearCalls();
  dev.CaptureStack(0);
  EXPECT_EQ(dev.Count("CaptureMatrices"), 3); // the null shader's call does nothing
}

TEST_F(DrawStackTest, EqualKeysKeepQueueOrder) {
  // A shader with its default flags is neither opaque nor masked, so its nodes are sorted.
  krShader blended;
  dev.QueueNode(Drawable(0), &blended, 5);
  dev.QueueNode(Drawable(1), &blended, 1);
  dev.QueueNode(Drawable(2), &blended, 5);
  dev.ClearCalls();
  dev.DrawStackSorted(0);
  EXPECT_EQ(Drawn(), (std::vector<const void*>{Drawable(1), Drawable(0), Drawable(2)}));
}

TEST_F(DrawStackTest, SortedPoolOverflowIsDroppedUntilCleared) {
  krShader blended;
  // One node more than the pool of 2048 can list.
  for (int i = 0; i < 2049; ++i) dev.QueueSortedNode(Drawable(i), &blended, (float)i);
  defDrawStack* s = dev.GetDrawStack(0);
  EXPECT_EQ(s->nodeCount, 2049); // stored, but the last one is not listed
  EXPECT_EQ(s->sorted.count, 2048);
  dev.ClearCalls();
  dev.DrawStack(0);
  std::vector<const void*> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2048u);
  // The keys rise with the index, so the last one drawn is 2047 and the dropped node is 2048.
  EXPECT_EQ(drawn.back(), Drawable(2047));

  dev.ClearDrawStack(0);
  EXPECT_EQ(s->nodeCount, 0);
  // After the clear the whole pool can be filled again. The keys now fall, so the node queued last
  // has the lowest, -2047.
  for (int i = 0; i < 2048; ++i) dev.QueueNode(Drawable(i), &blended, (float)-i);
  EXPECT_EQ(s->sorted.count, 2048);
  dev.ClearCalls();
  dev.DrawStackSorted(0);
  drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2048u);
  EXPECT_EQ(drawn.front(), Drawable(2047)); // lowest key first
}

TEST_F(DrawStackTest, StorageGrowsWithoutMovingQueuedNodes) {
  defDrawStack* s = dev.GetDrawStack(0);
  dev.QueueNode(Drawable(0), nullptr, 0);
  // Kept to compare addresses after growth. The lists hold pointers to nodes, which would dangle
  // if growing moved them.
  defRenderNode* first = s->NodeAt(0);
  for (int i = 1; i < 5000; ++i) dev.QueueNode(Drawable(i), nullptr, 0);
  EXPECT_EQ(s->nodeCount, 5000);
  EXPECT_GE(s->Capacity(), 5000);
  EXPECT_EQ(s->NodeAt(0), first);
  EXPECT_EQ(s->opaque[0], first);
  // An index equal to the node count is already out of range and gives null.
  EXPECT_EQ(s->NodeAt(5000), nullptr);

  dev.ClearCalls();
  dev.DrawStack(0);
  std::vector<const void*> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(drawn[i], Drawable(i)) << i;

  // Clearing keeps the grown storage for the next frame.
  int32_t capacity = s->Capacity();
  // Asking for the capacity again shows that only the counts are reset, not the memory.
  dev.ClearDrawStack(0);
  EXPECT_EQ(s->Capacity(), capacity);
  EXPECT_EQ(s->opaque.count, 0);
}

TEST_F(DrawStackTest, DrawingSurvivesClearsAndQueueingFromInsideANodesDraw) {
  krShader blended;
  for (int i = 0; i < 3; ++i) dev.QueueNode(Drawable(i), nullptr, 0);
  for (int i = 3; i < 6; ++i) dev.QueueNode(Drawable(i), &blended, (float)i);

  // A node's draw that queues more nodes: they wait for the next walk; the walk ends.
  int draws = 0;
  dev.onDrawNode = [&](defRenderNode*) {
    // The limit of 100 ends the test even if the walk should follow the nodes added during it.
    if (++draws < 100) {
      dev.QueueNode(Drawable(100 + draws), nullptr, 0);
      dev.QueueSortedNode(Drawable(200 + draws), &blended, 10.0f + draws);
    }
  };
  dev.ClearCalls();
  dev.DrawStackOpaque(0);
  // Only the three opaque nodes present at the start are drawn, though each of them has queued
  // another.
  EXPECT_EQ(Drawn().size(), 3u);

  // A node's draw that clears the stack ends the walk at once.
  dev.onDrawNode = [&](defRenderNode*) { dev.ClearDrawStack(0); };
  dev.ClearCalls();
  dev.DrawStack(0);
  // The stack held several more nodes in all lists, yet nothing follows the one whose draw cleared
  // it.
  EXPECT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(dev.GetDrawStack(0)->nodeCount, 0);
  dev.onDrawNode = nullptr;
  dev.ClearCalls();
  // With the hook gone, this shows that the clear really emptied the stack and did not just stop
  // the walk.
  dev.DrawStack(0);
  EXPECT_TRUE(Drawn().empty());

  // The same inside the sorted list, whose entries stay linked in the pool after a clear.
  for (int i = 0; i < 3; ++i) dev.QueueSortedNode(Drawable(i), &blended, (float)i);
  dev.onDrawNode = [&](defRenderNode*) { dev.ClearDrawStack(0); };
  dev.ClearCalls();
  dev.DrawStackSorted(0);
  // A walk that followed the old links would draw all three.
  EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(DrawStackTest, StackCountCurrentStackAndUnknownIndices) {
  dev.CreateDrawStacks(3);
  EXPECT_EQ(dev.GetStackCount(), 3);
  EXPECT_TRUE(dev.SetCurrentStack(2));
  // A refused index leaves the current stack at 2.
  EXPECT_FALSE(dev.SetCurrentStack(3));
  EXPECT_EQ(dev.GetCurrentStack(), 2);
  dev.QueueNode(Drawable(0), nullptr, 0);
  // Nodes go to the current stack, not to stack 0.
  EXPECT_EQ(dev.GetDrawStack(2)->nodeCount, 1);
  EXPECT_EQ(dev.GetDrawStack(0)->nodeCount, 0);

  dev.ClearCalls();
  dev.DrawStack(7);
  dev.DrawStack(-1);
  dev.DrawStackSortedLit(true, 3);
  dev.ClearDrawStack(9);
  dev.CaptureStack(5);
  // For an unknown stack not even the lighting and fog calls are made, so the device's state is
  // untouched.
  EXPECT_EQ(dev.Texts({"DrawNode", "EnableLighting", "SetFogColor"}).size(), 0u);

  dev.CreateDrawStacks(0);
  // The current stack returns to 0 when the stacks are made anew, as index 2 no longer exists.
  EXPECT_EQ(dev.GetCurrentStack(), 0);
  dev.QueueNode(Drawable(0), nullptr, 0); // no stack: nothing happens
  dev.QueueSortedNode(Drawable(0), nullptr, 0);
  // A negative count is treated as zero.
  dev.CreateDrawStacks(-4);
  EXPECT_EQ(dev.GetStackCount(), 0);
  EXPECT_EQ(dev.GetDrawStack(0), nullptr);
}

TEST_F(DrawStackTest, CaptureMatricesFillsTheBlockTheMaskAsksFor) {
  krShader shader;
  EXPECT_EQ(shader.matrices.count, 5);
  dev.SetWorld(Translation(1, 0, 0));
  dev.SetView(Translation(0, 2, 0));
  dev.SetProjection(krRDevBase::PerspectiveMatrix(45, 1, 1, 100));
  krFog fog;
  fog.start = 12;
  fog.color = 0x00FF0000;
  dev.SetFog(fog);

  // World, world x view, projection, view, and every derived matrix up to id 18.
  shader.captureMask = 0x3FFFF;
  dev.CaptureMatrices(&shader);
  // The block is indexed by the id itself, so id 18 needs 19 entries and the block grows from 5.
  ASSERT_EQ(shader.matrices.count, 19);
  KRMATRIX want;
  for (int id = 1; id <= 18; ++id) {
    ASSERT_TRUE(dev.GetSemanticMatrix(id, &want));
    for (int i = 0; i < 16; ++i) ASSERT_EQ(shader.matrices[id][i], want[i]) << id;
  }
  EXPECT_EQ(shader.fog.start, 12.0f);
  EXPECT_EQ(shader.fog.color, 0x00FF0000u);
  EXPECT_FLOAT_EQ(shader.fog.colorFloats[2], 1.0f); // blue on the OpenGL device

  // Only the asked entries change.
  krShader worldOnly;
  // A marker in an entry that the default mask does not ask for. It must survive, while entry 1
  // receives the world.
  worldOnly.matrices[4] = Translation(9, 9, 9);
  dev.CaptureMatrices(&worldOnly);
  EXPECT_EQ(worldOnly.matrices.count, 5);
  EXPECT_EQ(worldOnly.matrices[1][12], 1.0f);
  EXPECT_EQ(worldOnly.matrices[4][12], 9.0f);
  // A null shader is accepted and does nothing.
  dev.CaptureMatrices(nullptr);
}

TEST_F(DrawStackTest, QueueNodeCapturesFirstAndSharedShadersDrawEachNodesWorld) {
  krShader shared; // sorted, world capture only
  dev.SetWorld(Translation(1, 0, 0));
  dev.ClearCalls();
  dev.QueueNode(Drawable(0), &shared, 1);
  // Queueing makes this one call on the device and draws nothing yet.
  EXPECT_EQ(dev.Names(), (std::vector<std::string>{"CaptureMatrices"}));
  dev.SetWorld(Translation(2, 0, 0));
  dev.QueueNode(Drawable(1), &shared, 2);
  // The shader's block now holds the second world; each node must still draw with its own.
  std::vector<float> capturedX;
  dev.onDrawNode = [&](defRenderNode* node) {
    // Reads the shared block at the moment of drawing. Seeing 1 and then 2 means that the walk
    // captures again for each node with the world stored in it; without that both would read 2.
    capturedX.push_back(node->shader->matrices[kSemWorld][12]);
  };
  dev.DrawStack(0);
  EXPECT_EQ(capturedX, (std::vector<float>{1.0f, 2.0f}));
}
