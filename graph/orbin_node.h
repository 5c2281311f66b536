// OrbinNode: a person, place or other named thing of the graph.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/core/kr_str.h"
#include "engine/ui/kr_text.h"
#include "graph/orbin_object.h"
#include "graph/orbin_pool.h"
#include "graph/orbin_types.h"

#include <cstdint>
#include <string>

// A picture slot of a node: the texture region that shows it and where it comes from.
struct OrbinPicture {
  int32_t texture = 0;             // texture id; 0 = no picture yet
  float texRect[4] = {0, 0, 0, 0}; // left, top, right, bottom in texture coordinates
  int32_t width = 0, height = 0;
  KRSTR url;
};

class OrbinNode : public OrbinObject {
public:
  enum FetchFlags : uint32_t { IconFetched = 1, PictureRequested = 2 };

  KRSTR name;      // the key: unique in the graph without regard to ASCII letter case
  KRSTR hyperLink; // opened when the node is activated
  KRSTR info;      // display label; the label shows name when empty
  KRSTR networks;  // free text
  int32_t type = People;
  KRVEC3 pos;    // drawn position
  KRVEC3 simPos; // simulated position, which pos follows
  KRVEC3 velocity;
  KRVEC3 force; // accumulator of the current frame
  float followRate = 1.0f;
  static constexpr float kLabelMargin = 5.0f;
  float margin = kLabelMargin; // pixels between the label box and its text
  float textWidth = 0, textHeight = 0;
  float halfWidth = 0, halfHeight = 0;
  krText text;                     // the label; use Label() to read it (see there)
  KRRECTF screenRect;              // label box in view pixels
  uint32_t color = 0;              // native colour word; top byte is the opacity
  kr::List<OrbinNode*> neighbours; // in link order, not owning; once per link
  OrbinPicture icon;
  OrbinPicture picture;
  uint32_t fetchFlags = 0;        // user-interface thread only
  OrbinNode* nextFetch = nullptr; // next node of the icon fetch queue (queue lock)
  bool fetchQueued = false;       // waiting in the icon fetch queue (queue lock)
  KRSTR fetchUrl;                 // the icon URL as it was queued (queue lock)

  // Bookkeeping for graph walks: the last walk that reached this node, and its index in the
  // manager's node list.
  uint32_t visitMark = 0;
  int32_t index = -1;
  bool positionGiven = false; // a graph file gave the node its position

private:
  // A label measured by Refresh but not yet laid out, and what it gets when it is.
  bool labelPending = false;
  uint32_t pendingColor = 0;
  float pendingX = 0, pendingY = 0;

public:
  explicit OrbinNode(OrbinMgr* mgr);
  ORBIN_POOLED(OrbinNode)

  KRVEC3 GetPosition() const override { return pos; }
  void Draw() override;
  void DrawOverlay() override;
  void DrawHover() override;
  void ClearForces() override;
  void ApplyForces(float dt) override;
  void Update(float dt) override;
  void Save(OrbinWriter& out) override;
  void Load(krReader& reader, bool escaped) override;

  // Rebuilds the label: text, colour and box size.
  virtual void Refresh();
  virtual void OnSelect() {}
  // The info panel beside the hovered node: its large picture (fetched on first need) and texts.
  virtual void DrawInfo();
  // Places every neighbour at random, 10 units from this node.
  virtual void ScatterNeighbours();
  // Places m (pos and simPos) at random, 10 units from this node.
  void PlaceNear(OrbinNode* m);
  // Sets targetAlpha here and on every node within `depth` hops through neighbours of `type`
  // (-1: any type).
  virtual void SetTargetAlpha(float alpha, int32_t depth, int32_t type);
  // Pushes every other node away (60000 / distance^2) and starts the burst effect here.
  virtual void Burst();
  virtual void QueueIconFetch();
  // Colours the label of this node and of every neighbour.
  virtual void SetTextColor(uint32_t colour);

  // Label steps of Update that drawing fills in: move the label to its box, give it `color`.
  void PlaceLabel() { SetLabelPos(screenRect.left + margin, screenRect.top + margin); }
  void LabelColorChanged() { SetLabelColor(color); }

  // The label, laid out now when Refresh only measured it. Refresh measures the text and leaves
  // the per-character layout to the first use, so that loading or scraping a large graph does not
  // lay out labels that are never drawn; the position and colour given in between are applied
  // then, which leaves the label as an immediate layout would have.
  krText& Label();
  void SetLabelPos(float x, float y);
  void SetLabelColor(uint32_t colour);

  // The label text: the info when present, else the name.
  const char* LabelText() const { return info.length ? info.GetText() : name.GetText(); }
};
