// OrbinMgr: owns every node and link of the social graph, finds nodes by name, makes links
// without duplicates, and drives the graph's per-frame work. One instance lives for the whole
// process (TheOrbinMgr()); tests make their own.
#pragma once

#include "engine/core/kr_camera.h"
#include "engine/core/kr_list.h"
#include "engine/core/kr_map.h"
#include "engine/ui/kr_uiwin.h"
#include "graph/orbin_fetch.h"
#include "graph/orbin_fetch_queue.h"
#include "graph/orbin_layout.h"
#include "graph/orbin_link.h"
#include "graph/orbin_link_index.h"
#include "graph/orbin_node.h"
#include "graph/orbin_object.h"

#include <cstddef>
#include <cstdint>
#include <string>

class krReader;
class krUIMgr;
class krParticle;
class krTexture;

// How LoadGraphBytes shares its work between threads.
struct OrbinLoadOptions {
  int32_t threads = 0;              // at most this many; 0: the machine's, at most 16
  int32_t bytesPerThread = 1 << 20; // a shorter text is read on the calling thread alone
  int32_t itemsPerThread = 4096;    // statements worth a thread of their own, once read
};

class OrbinMgr : public krUIWin {
public:
  // The fetch worker's bits are its queue's (OrbinFetchQueue::WorkerFlags).
  enum DisplayFlags : uint8_t {
    Dragging = 0x02,  // a node is being dragged
    ShowNames = 0x10, // label boxes shown
    ShowIcons = 0x20, // node icons shown
  };

  // Uniform integers 0..32767 for scattering; tests inject a seeded one.
  using RandomSource = int32_t (*)(void* state);

  float zoomSpeed = 0;
  float grabDepth = 0;
  int32_t lastMouseX = 0, lastMouseY = 0;
  int32_t pressX = 0, pressY = 0;
  uint8_t displayFlags = 0;
  krCamera camera; // the 3D view's camera
  OrbinNode* selected = nullptr;
  OrbinNode* hovered = nullptr;
  OrbinNode* grabbed = nullptr;
  kr::List<OrbinLink*> links;      // creation order, not owning
  kr::List<OrbinNode*> nodes;      // creation order, not owning
  kr::List<OrbinObject*> objects;  // nodes and links interleaved in creation order; owning
  krIMap<OrbinNode*> nameMap{17};  // lower-cased name -> node
  kr::List<krParticle*> particles; // running burst effects, owned
  // The icon fetch queue (last queued first) and the state its worker shares with this thread.
  OrbinFetchQueue fetchQueue;
  int32_t typeFilter = -1; // -1 all types shown, else the one type shown
  int32_t linkLevel = 0;   // 0 unlimited, 1..3 hops from the selection
  krUIMgr* uiMgr = nullptr;
  krUIWin* selectWidget = nullptr;
  int32_t ribbonTexture = 0;
  // The ribbon picture's index among the pictures font 0's glyph pages carry (-1: none), as it
  // shows on a label box of ribbonPictureHeight pixels: such a box is drawn from the page of its
  // glyphs, so that the whole label is one texture.
  int32_t ribbonPicture = -1;
  float ribbonPictureHeight = 0;
  void* navigateTarget = nullptr;
  void (*navigateFn)(void* target, const char* url) = nullptr;
  kr::List<char> convertBuffer[2]; // scratch for the page scrapers' text conversions

  OrbinMgr();
  ~OrbinMgr() override;

  OrbinNode* FindNode(const char* name);
  // Finds the node, or makes it with the name as given. An empty name gives none.
  OrbinNode* FindOrAddNode(const char* name);
  // The one link between a and b (in either order), made when absent.
  OrbinLink* FindOrAddLink(OrbinNode* a, OrbinNode* b);
  void RecomputeRestLengths();
  void SetTypeAlpha(int32_t type, float alpha);
  // Case 0 shows every type, 1..3 one type; with a link level and a selection only the nodes
  // within that many hops of the selection.
  void ApplyFilter(int32_t filterCase);

  void Refresh() override;
  // The frame step: camera control, the spring layout, burst effects, then interaction.
  void Update(float dt) override;

  // Glides the camera to show the whole graph (FrameNodes) from its current direction: the window
  // calls it after loading graph files, and Update when F or Home is pressed. The selection is
  // dropped, since the camera follows it. An empty graph gets the start camera's target and
  // distance.
  void FrameGraph();
  // Makes `node` the selection as a click on it does (the camera then follows it), and re-applies
  // the type filter.
  void SelectNode(OrbinNode* node);

  // Gives the camera a view of width x height pixels (the host view does this on every size
  // change) and puts it at its initial orbit. A zero size keeps the previous projection.
  void SetUpView(float width, float height);

  // Called by the 3D view once the screen is loaded: display flags, the camera's first orbit,
  // the selection marker, the click hook, the ribbon texture, and the picture worker.
  void Attach(krUIMgr* ui);
  // Loads the ribbon picture "ui04.png" through a texture table, and gives font 0's glyph pages a
  // copy of it for the label boxes.
  void LoadRibbon(krTexture& textures);
  // The display buttons of the screen: names, icons, link level, and type filters.
  void OnCommand(krUIWin* widget);
  // The 3D pass (icons, then ribbons) and the 2D pass (labels, hover frame, info, status).
  void Draw3D();
  void Draw2D();

  // Steps of Update: mouse camera control first, interaction last; the hover test runs in every
  // live node's Update.
  void ControlCamera(float dt);
  // Burst effects (graph/orbin_burst.cpp): advanced from the last to the first, each deleted
  // once it has ended; drawn after the links of the 3D pass; all deleted by Shutdown.
  void UpdateBursts(float dt);
  void DrawBursts();
  void DeleteBursts();
  void Interact(float dt);
  void HoverTest(OrbinNode* node);

  // Label push of node n on every node whose label box overlaps its own, except the pairs of a
  // crowded screen cell, which take turns (PushCrowds). Virtual so that tests can compare it with
  // a visit of every pair.
  virtual void PushLabels(OrbinNode* n, float dt);
  // The push of n on one overlapping node m, with the camera's right and up axes.
  static void PushLabel(OrbinNode* n, OrbinNode* m, const KRVEC3& right, const KRVEC3& up,
                        float dt);

  // The graph file's bytes: every node block in creation order, then every link block.
  std::string GraphText();
  // Writes the graph file, replacing `path` only once the whole file is written. False (with a
  // one-line reason in `error`) when it could not be written; an old file is then untouched.
  bool SaveGraph(const char* path, std::string* error = nullptr);

  // Reads a graph file (mounted packs first, then the disk) and merges it into the graph: nodes
  // matched by name, links by their pair. False (with a reason in `error`) when the file cannot
  // be opened; the graph is then unchanged.
  bool LoadGraph(const char* path, std::string* error = nullptr,
                 const OrbinLoadOptions& options = OrbinLoadOptions());
  // Merges the graph text a reader stands on.
  void LoadGraphText(krReader& reader);
  // After a load: places each node from nodes[firstNode] on that the file gave no position 10
  // units from the first node it links to, at random, as the scrapers place new friends, so that
  // a file of links alone lays out (its nodes would all stay at the origin). In node order.
  void PlaceUnplacedNodes(int32_t firstNode);
  // Merges graph text of `size` bytes (which may be changed). A large text is read and applied
  // by several threads; the graph is the one LoadGraphText makes of it. Returns the number of
  // pieces the text was read in: 1 when it was read in one pass.
  int32_t LoadGraphBytes(char* bytes, int32_t size, const char* name,
                         const OrbinLoadOptions& options = OrbinLoadOptions());
  // For batched loading: reads the link index slot of the pair, so that its miss starts early.
  uintptr_t TouchLinkSlot(const OrbinNode* a, const OrbinNode* b) const {
    return linkIndex.Touch(a, b);
  }
  // Picture fetching (graph/orbin_fetch.cpp). Everything here is for the user-interface thread.
  // Starts the icon fetch worker unless it runs; Attach calls it.
  void StartFetchWorker();
  // Wakes the icon fetch worker so that it starts on newly queued nodes.
  void SignalFetch();
  // Puts a node on the icon fetch queue with its current icon URL, unless it is waiting there
  // already (its queued URL is then brought up to date). Does not wake the worker.
  void QueueIconFetch(OrbinNode* node);
  // Holds the worker for a scrape: stops its walk after the download in progress, waiting for
  // that download (calling `pump` about every 10 ms meanwhile, to keep the window responsive),
  // and keeps it from walking until ReleaseFetchWorker. Holds nest.
  void HoldFetchWorker(void (*pump)(void* user) = nullptr, void* user = nullptr);
  // Ends one hold; the last release wakes the worker on what is queued.
  void ReleaseFetchWorker();
  // Starts the fetch of a node's large picture the first time it is asked for while it has no
  // texture (DrawInfo calls it each frame the panel shows).
  void RequestPicture(OrbinNode* node);
  // One fetch on this thread: downloads `url` into `slot` and makes its texture at once. False
  // when no texture resulted; the slot then keeps its texture.
  bool FetchPicture(const char* url, OrbinPicture& slot, OrbinFetchMode mode);
  // Gives finished downloads to their nodes. Update calls it once per frame.
  void DeliverPictures();
  // Who turns downloaded pictures into textures: the owner of the render device.
  void SetTextureHook(OrbinTextureHook hook, void* user);
  // Download settings of every later fetch (cache folder, timeouts, size cap).
  void SetFetchOptions(const HttpDownloadOptions& options);
  // Ends the worker and every picture thread, aborting their downloads, and drops the queue and
  // what was not delivered. Shutdown calls it first.
  void StopFetching();

  // Deletes every node, link and effect. Harmless to run twice.
  void Shutdown();

  void SetRandomSource(RandomSource source, void* state);
  int32_t Random() { return random(randomState); }

  // Starts a graph walk: nodes whose visitMark differs from the returned mark are unvisited.
  uint32_t BeginWalk();
  // Scratch queue for walks, reused so that a walk allocates nothing once warm.
  kr::List<OrbinNode*>& WalkQueue() { return walkQueue; }

private:
  friend class OrbinGraphLoader; // fills the link index from several threads

  // A new node for a name map entry that has none, listed in `nodes`; the caller lists it in
  // `objects` (a loader lists the node that a link makes just before that link).
  OrbinNode* AddNamedNode(krIMap<OrbinNode*>::defNode* entry, const char* name);

  // Every link by its unordered pair of end nodes, so FindOrAddLink is constant time.
  OrbinLinkIndex linkIndex;
  OrbinLabelGrid labelGrid; // this frame's label boxes
  RandomSource random;
  void* randomState;
  // The default generator's state: each manager draws its own sequence, so that two managers
  // given the same graph place it alike.
  uint32_t defaultSeed = 1;
  uint32_t walkMark = 0;
  kr::List<OrbinNode*> walkQueue;
  OrbinFetcher fetcher{fetchQueue};
};

// The program's one graph manager.
OrbinMgr& TheOrbinMgr();
