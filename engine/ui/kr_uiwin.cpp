// krUIWin: the window base of the widget system (the interface is described in kr_uiwin.h).
//
// Sections, in file order:
//   (top)          keyword and alignment tables, small readers of .ui values
//   Life           construction and destruction, the attached particle systems
//   Reading        the .ui window keywords: Command, ParseObjects, ParamChild, Load
//   Copying        Clone, CloneChildren, CopyFrom; adding and placing children
//   Writing        SaveParams and Save, the .ui keywords written back
//   Frame          Update and Draw down the tree
//   Tree           finding by name, drawing order (BringToFront, MoveToEnd)
//   Layout         Refresh and LayoutChildren: alignment, client and clip rectangles, scaling
//   State          hit tests, alpha, hover and focus, Release
//   Notifications  the OnHover, OnClick, OnMouseEnter ... hooks and their callbacks
//   Input          OnMessage: clicks, dragging and resizing with the mouse
//   Particles      particle systems placed on the window's quad
#include "engine/ui/kr_uiwin.h"

#include "engine/core/kr_format.h"
#include "engine/core/kr_iface.h"
#include "engine/core/kr_log.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uiparticles.h"

#include <cmath>
#include <cstring>

namespace {

// Pairs an alignment keyword with its value. Two names may share a value: "Down" reads as Bottom
// and is saved as "Bottom".
struct defAlignName {
  const char* name;
  uint8_t value;
};
// The first name of each value is the one written back.
constexpr defAlignName kAlignNames[] = {
    {"None", kAlignNone},     {"Top", kAlignTop},       {"Left", kAlignLeft},
    {"Right", kAlignRight},   {"Bottom", kAlignBottom}, {"Down", kAlignBottom},
    {"Client", kAlignClient}, {"Center", kAlignCenter},
};

struct defKeyword {
  const char* word;
  int32_t code;
};
// Several words may give the same code, as "+Left" and "+X" do. Command acts on the code alone, so
// an alias needs nothing but a line here.
constexpr defKeyword kWindowKeywords[] = {
    {"Rect", kCmdRect},
    {"RectWH", kCmdRectWH},
    {"BorderWidth", kCmdBorderWidth},
    {"Top", kCmdTop},
    {"Left", kCmdLeft},
    {"Width", kCmdWidth},
    {"Height", kCmdHeight},
    {"Align", kCmdAlign},
    {"Name", kCmdName},
    {"Notify", kCmdNotify},
    {"Focus", kCmdFocus},
    {"Drag", kCmdDrag},
    {"Autosize", kCmdAutosize},
    {"Resize", kCmdResize},
    {"Hint", kCmdHint},
    {"Visible", kCmdVisible},
    {"Popup", kCmdPopup},
    {"Param", kCmdParam},
    {"FlipW", kCmdFlipW},
    {"FlipH", kCmdFlipH},
    {"Alpha", kCmdAlpha},
    {"Rotate", kCmdRotate},
    {"Anchor", kCmdAnchor},
    {"Scale", kCmdScale},
    {"Particle", kCmdParticle},
    {"SoundEnter", kCmdSoundEnter},
    {"SoundLeave", kCmdSoundLeave},
    {"+Left", kCmdStepX},
    {"+X", kCmdStepX},
    {"+Top", kCmdStepY},
    {"+Y", kCmdStepY},
    {"{", kCmdOpenBlock},
    {"}", kCmdEndBlock},
};

float NextFloat(krReader& reader) {
  return krToFloat(ParseFloat(reader.NextWord()));
}

// "Name" and "Hint": everything behind the one separator after the keyword, spaces kept.
const char* RestOfLine() {
  const char* rest = krWordRest();
  return rest ? rest : "";
}

// All four edges count as inside, so a point on the common edge of two touching rectangles lies in
// both; the order of the search then decides which one gets it.
bool PointInside(const KRRECTF& r, float px, float py) {
  return px >= r.left && px <= r.right && py >= r.top && py <= r.bottom;
}

} // namespace

// A missing or unknown word gives None, so a misspelt alignment leaves the window placed by its
// own coordinates.
uint8_t krUIAlignFromName(const char* name) {
  if (!name) return kAlignNone;
  for (const defAlignName& a : kAlignNames)
    if (krSameWord(name, a.name)) return a.value;
  return kAlignNone;
}

const char* krUIAlignName(uint8_t align) {
  for (const defAlignName& a : kAlignNames)
    if (a.value == align) return a.name;
  return "None";
}

int32_t krUIWin::WindowKeywordCode(const char* word) {
  if (!word) return kCmdUnknown;
  for (const defKeyword& k : kWindowKeywords)
    if (krSameWord(word, k.word)) return k.code;
  return kCmdUnknown;
}

void krUIWin::ScreenSize(float& w, float& h) {
  const krApp& app = GetIFace().app;
  w = (float)app.width;
  h = (float)app.height;
}

// ---- Life ----------------------------------------------------------------------------------

krUIWin::krUIWin(krUIMgr* manager) : krUIObject(manager) {
  // Without a manager the window is not counted; the destructor tests the same pointer, which
  // keeps the count balanced.
  if (!manager) return;
  borderWidth = (uint16_t)manager->defaultBorderWidth;
  ++manager->windowCount;
}

// Deletes the whole subtree, last child first. Each child is unlinked before its delete, so its
// destructor finds no parent and does not search this list. The manager is told while the object
// still exists, and the window takes itself out of its parent's list last, so a child may be
// deleted directly.
krUIWin::~krUIWin() {
  while (children.count > 0) {
    krUIWin* child = children[children.count - 1];
    children.RemoveAt(children.count - 1);
    child->parent = nullptr;
    delete child;
  }
  ClearParticles();
  if (mgr) {
    mgr->Forget(this);
    --mgr->windowCount;
  }
  if (parent) parent->children.Remove(this);
  parent = nullptr;
}

// particles and connections run in parallel, entry i of one belonging to entry i of the other, so
// they are emptied together.
void krUIWin::ClearParticles() {
  for (krParticle* p : particles) krUIParticles().Destroy(p);
  particles.SetCount(0);
  connections.SetCount(0);
}

// ---- Reading ---------------------------------------------------------------------------------

char* krUIWin::ParseObjects(krReader& reader) {
  // Handles the statements that are not window keywords and returns the first word that is left,
  // or null at the end of the input. A pending skip is asked about first, so that a block to be
  // passed over is not read as objects of this window.
  while (char* word = reader.NextStatement()) {
    if (mgr && mgr->SkipPendingBlock(word, reader)) continue;
    if (mgr && mgr->ReadObjectStatement(word, reader, this, false)) {
      reader.ReportError();
      continue;
    }
    return word;
  }
  return nullptr;
}

// Reads one keyword's values and applies them, mostly through the setters so that the layout
// follows at once. The code is returned because Load itself has to act on an unknown word, the end
// of the block and "Param"; for these no further words are taken here.
int32_t krUIWin::Command(char* word, krReader& reader) {
  const int32_t code = WindowKeywordCode(word);
  switch (code) {
  case kCmdRect: {
    KRRECTF r;
    r.left = NextFloat(reader);
    r.top = NextFloat(reader);
    r.right = NextFloat(reader);
    r.bottom = NextFloat(reader);
    SetRect(r);
    break;
  }
  case kCmdRectWH: {
    KRRECTF r;
    r.left = NextFloat(reader);
    r.top = NextFloat(reader);
    // The file gives a size where the rectangle wants edges: "RectWH 10 20 100 50" becomes right
    // 110 and bottom 70.
    r.right = r.left + NextFloat(reader);
    r.bottom = r.top + NextFloat(reader);
    SetRect(r);
    break;
  }
  case kCmdBorderWidth: {
    borderWidth = (uint16_t)ParseInt(reader.NextWord());
    // Setting the same rectangle again runs the layout, which derives the client area from the new
    // border.
    KRRECTF r{x, y, right, bottom};
    SetRect(r);
    break;
  }
  case kCmdTop:
    SetTop(NextFloat(reader));
    break;
  case kCmdLeft:
    SetLeft(NextFloat(reader));
    break;
  case kCmdWidth:
    SetWidth(NextFloat(reader));
    break;
  case kCmdHeight:
    SetHeight(NextFloat(reader));
    break;
  case kCmdAlign:
    SetAlign(krUIAlignFromName(reader.NextWord()));
    break;
  case kCmdName: {
    const char* rest = RestOfLine();
    // An empty rest of the line keeps the name the window already has.
    if (*rest) name.Set(rest);
    break;
  }
  case kCmdHint: {
    const char* rest = RestOfLine();
    if (*rest) hint.Set(rest);
    break;
  }
  case kCmdNotify:
    SetNotify(ParseBool(reader.NextWord()));
    break;
  case kCmdFocus:
    SetFocusable(ParseBool(reader.NextWord()));
    break;
  case kCmdDrag:
    SetDrag(ParseBool(reader.NextWord()));
    break;
  case kCmdAutosize:
    SetAutosize(ParseBool(reader.NextWord()));
    break;
  case kCmdResize:
    SetResize(ParseBool(reader.NextWord()));
    break;
  case kCmdVisible:
    SetShown(ParseBool(reader.NextWord()));
    break;
  case kCmdPopup: {
    const char* popupName = reader.NextWord();
    // The name is looked up now and not again later, so the popup window has to exist when this
    // line is read. It is hidden until a right click shows it.
    popup = (mgr && popupName) ? mgr->FindByName(popupName) : nullptr;
    if (popup == this) popup = nullptr; // a window cannot pop itself up
    if (popup) popup->SetShown(false);
    break;
  }
  case kCmdFlipW:
    FlipW();
    break;
  case kCmdFlipH:
    FlipH();
    break;
  case kCmdAlpha:
    SetAlpha(NextFloat(reader));
    break;
  case kCmdRotate:
    rotate = NextFloat(reader);
    break;
  case kCmdAnchor:
    anchorX = NextFloat(reader);
    anchorY = NextFloat(reader);
    break;
  case kCmdScale:
    scaleX = NextFloat(reader);
    scaleY = NextFloat(reader);
    break;
  case kCmdParticle: {
    // The offsets are read before the file name is tested, in the order they have in the line.
    // Separate statements keep that order, which function arguments would not.
    float ox = NextFloat(reader);
    float oy = NextFloat(reader);
    const char* file = reader.NextWord();
    if (file)
      AddParticle(ox, oy, file);
    else
      krRaiseParseError();
    break;
  }
  case kCmdSoundEnter:
    soundEnter.Set(reader.NextWord());
    break;
  case kCmdSoundLeave:
    soundLeave.Set(reader.NextWord());
    break;
  case kCmdStepX:
    stepX = NextFloat(reader);
    break;
  case kCmdStepY:
    stepY = NextFloat(reader);
    break;
  default:
    break;
  }
  return code;
}

// The search begins with this window itself and goes down the tree. The window found reads the
// block with its own Load, which consumes everything up to the closing brace.
void krUIWin::ParamChild(const char* childName, krReader& reader) {
  krUIWin* child = childName ? FindByName(childName) : nullptr;
  if (child) {
    child->Load(reader);
    return;
  }
  // The block that follows belongs to no window: pass over it.
  if (mgr) mgr->SkipNextBlock();
}

// Reads statements until the closing brace or the end of the input. An opening brace comes back
// from Command as a known code and needs no action, so the loop works whether or not the caller
// has consumed it. Errors are reported after each statement, which keeps a bad value from being
// blamed on a later line.
void krUIWin::Load(krReader& reader) {
  for (;;) {
    char* word = ParseObjects(reader);
    if (!word || !*word) break;
    const int32_t code = Command(word, reader);
    if (code == kCmdUnknown) {
      LogMessage(kLogError, "UIWin Command Unknown:%s", word);
    } else if (code == kCmdEndBlock) {
      reader.ReportError();
      break;
    } else if (code == kCmdParam) {
      ParamChild(reader.NextWord(), reader);
    }
    reader.ReportError();
  }
}

// ---- Copying ---------------------------------------------------------------------------------

krUIWin* krUIWin::Clone() {
  // The window's own values are copied before the children, so that the children are laid out
  // inside the final rectangle. The copy has no parent and belongs to the caller.
  krUIWin* copy = new krUIWin(mgr);
  copy->CopyFrom(this);
  copy->CloneChildren(this);
  return copy;
}

// The present children are deleted first; the loop ends because each destructor takes its window
// out of this list. The clones are then added in the source's order, which keeps both the drawing
// order and the stacking against the edges.
void krUIWin::CloneChildren(krUIWin* source) {
  while (children.count > 0) delete children[children.count - 1];
  if (!source || source == this) return;
  for (int32_t i = 0; i < source->children.count; ++i) AddChild(source->children[i]->Clone());
}

void krUIWin::CopyFrom(krUIWin* other) {
  if (!other || other == this) return;
  // The border has to be in place before SetRect, which derives the client area from it.
  borderWidth = other->borderWidth;
  KRRECTF r{other->x, other->y, other->right, other->bottom};
  SetRect(r);
  SetAlign(other->align);
  SetAlpha(other->alpha);
  // The copy carries the same name, so a search by name in a tree holding both finds whichever
  // comes first.
  name = other->name;
  flags = other->flags;
  flags2 = other->flags2;
  hint = other->hint;
  stepX = other->stepX;
  stepY = other->stepY;
  soundEnter = other->soundEnter;
  soundLeave = other->soundLeave;
  for (int32_t i = 0; i < other->connections.count; ++i) {
    const defPrtConnect& c = other->connections[i];
    // Loads a system of its own from the stored file name. Sharing the source's pointer would have
    // two windows destroy the same system.
    AddParticle(c.offsetX, c.offsetY, c.file.GetText());
  }
}

// Takes the child over from a former parent, which is not laid out again here. There is no test
// for a child that is already listed; AddChildOnce is the call for that case.
void krUIWin::AddChild(krUIWin* child) {
  if (!child || child == this) return;
  if (child->parent && child->parent != this) child->parent->children.Remove(child);
  child->parent = this;
  children.Add(child);
  PlaceLastChild();
}

void krUIWin::AddChildOnce(krUIWin* child) {
  if (!child || child == this) return;
  if (child->parent && child->parent != this) child->parent->children.Remove(child);
  child->parent = this;
  if (children.IndexOf(child) >= 0) {
    // The child keeps its place in the list, so the whole layout is run instead of only the last
    // step.
    LayoutChildren();
    return;
  }
  children.Add(child);
  PlaceLastChild();
}

void krUIWin::PlaceLastChild() {
  // The children before it are laid out already: the new last child takes what is left, as
  // LayoutChildren would give it at its turn.
  krUIWin* child = children[children.count - 1];
  const float w = child->GetWidth();
  const float h = child->GetHeight();
  // The child gets the remaining area before its own strip is taken off, because that strip is
  // where it will lie.
  child->SetLayoutRect(layoutRect);
  ConsumeSpace(w, h, child->GetAlign());
  child->Refresh();
}

// ---- Writing ---------------------------------------------------------------------------------

void krUIWin::SaveParams(std::FILE* file) {
  if (!file) return;
  if (borderWidth != 1) std::fprintf(file, "\tBorderWidth %d\r\n", (int)borderWidth);
  std::fprintf(file, "\tRectWH %d %d %d %d\r\n", krToInt(x), krToInt(y), krToInt(width),
               krToInt(height));
  if (align != kAlignNone) std::fprintf(file, "\tAlign %s\r\n", krUIAlignName(align));
  if (HasName()) std::fprintf(file, "\tName %s\r\n", name.text);
  if (hint.length > 0) std::fprintf(file, "\tHint %s\r\n", hint.text);
  if (popup && popup->HasName()) std::fprintf(file, "\tPopup %s\r\n", popup->name.text);
}

// Children are written as nested Object blocks inside this one, after the window's own values.
// ParseObjects meets them there on loading and attaches them to the window being read.
void krUIWin::Save(std::FILE* file) {
  if (!file) return;
  std::fprintf(file, "Object %s\r\n", GetClassName());
  std::fputs("{\r\n", file);
  SaveParams(file);
  for (int32_t i = 0; i < children.count; ++i) children[i]->Save(file);
  std::fputs("}\r\n", file);
}

// ---- Frame -----------------------------------------------------------------------------------

void krUIWin::Update(float dt) {
  if (particles.count > 0) {
    UpdateParticles();
    for (krParticle* p : particles) krUIParticles().Advance(p, dt);
  }
  for (int32_t i = 0; i < children.count; ++i) {
    krUIWin* child = children[i];
    if (child->IsShown()) child->Update(dt);
  }
}

// Particles are drawn before the children and so lie beneath them. They need the manager's 3D view
// and projection; Restore2D then brings back the state the flat windows are drawn in.
void krUIWin::Draw() {
  krRDevBase* device = CurrentDevice();
  if (particles.count > 0 && device && mgr) {
    device->SetProjection(mgr->projection);
    device->SetView(mgr->view);
    device->EnableClipPlanes(false);
    for (krParticle* p : particles) krUIParticles().Draw(p);
    krUIParticles().Restore2D();
  }
  onDrawChildren(this);
  for (int32_t i = 0; i < children.count; ++i) {
    krUIWin* child = children[i];
    if (!child->IsShown()) continue;
    if (device) {
      KRRECTF area;
      child->GetParentClip(area);
      // Set anew for each child, because drawing the sibling before it may have left the clip
      // rectangle of a deeper window on the device.
      device->SetClipRect(area.left, area.top, area.right, area.bottom);
    }
    child->onPreDraw(child);
    child->Draw();
  }
}

// ---- Tree ------------------------------------------------------------------------------------

krUIWin* krUIWin::FindByName(const char* windowName) {
  if (!windowName) return nullptr;
  if (HasName() && krSameWord(name.text, windowName)) return this;
  for (int32_t i = 0; i < children.count; ++i)
    if (krUIWin* hit = children[i]->FindByName(windowName)) return hit;
  return nullptr;
}

void krUIWin::BringToFront() {
  if (parent) parent->MoveToEnd(this);
}

// The last child is drawn last and hit first. The list order is also the stacking order of aligned
// children, so their places change at the next LayoutChildren, which is not run here.
void krUIWin::MoveToEnd(krUIWin* child) {
  int32_t at = children.IndexOf(child);
  if (at < 0 || at == children.count - 1) return;
  children.RemoveAt(at);
  children.Add(child);
}

// ---- Layout ----------------------------------------------------------------------------------

void krUIWin::Refresh() {
  UpdateLayout();
  LayoutChildren();
  PlaceParticles();
  if (mgr) mgr->RequestPaint();
}

// Deals out the client area in list order. With a client area of 200 by 100 at the origin and a
// border of 1, a Top child 20 high leaves the area from y = 21, a Left child 50 wide then leaves
// it from x = 51, and a Client child after both gets 51 to 200 by 21 to 100. Listed first, the
// Client child would get the whole area.
void krUIWin::LayoutChildren() {
  layoutRect = client;
  for (int32_t i = 0; i < children.count; ++i) {
    krUIWin* child = children[i];
    const float w = child->GetWidth();
    const float h = child->GetHeight();
    child->SetLayoutRect(layoutRect);
    ConsumeSpace(w, h, child->GetAlign());
    child->Refresh();
  }
}

// Takes a child's strip off the remaining area, with this window's border width as the gap to the
// next one. Client, Center and None take nothing, so the children after them are given the same
// area.
void krUIWin::ConsumeSpace(float w, float h, uint8_t childAlign) {
  const float b = (float)borderWidth;
  switch (childAlign) {
  case kAlignTop:
    layoutRect.top += h + b;
    break;
  case kAlignLeft:
    layoutRect.left += w + b;
    break;
  case kAlignRight:
    layoutRect.right -= w + b;
    break;
  case kAlignBottom:
    layoutRect.bottom -= h + b;
    break;
  default:
    break;
  }
}

// Gives the area, in screen coordinates, that the window's own x and y are measured in. An aligned
// window uses the share its parent handed it, an unaligned one the parent's whole client area, and
// one without a parent the screen from the manager's origin.
void krUIWin::GetParentRect(KRRECTF& out) {
  if (!parent) {
    float w, h;
    ScreenSize(w, h);
    out.left = mgr ? mgr->originX : 0;
    out.top = mgr ? mgr->originY : 0;
    out.right = w;
    out.bottom = h;
    return;
  }
  if (align != kAlignNone) {
    out = layoutArea;
    return;
  }
  parent->GetClientRect(out);
}

void krUIWin::GetParentClip(KRRECTF& out) {
  if (parent) {
    parent->GetClipRect(out);
    return;
  }
  float w, h;
  ScreenSize(w, h);
  out = KRRECTF{0, 0, w, h};
}

void krUIWin::GetRect(KRRECTF& out) {
  out = KRRECTF{x, y, right, bottom};
}

// Computes the placement in two steps: first x, y, right and bottom relative to the area, then
// rect, client and clip in screen coordinates. An edge alignment overwrites the size along its
// edge and keeps the other one, so a Top window always spans the area and keeps its height. The
// parent has to be laid out already, since both its area and its clip rectangle are read.
void krUIWin::UpdateLayout() {
  KRRECTF area;
  GetParentRect(area);
  const float W = area.right - area.left;
  const float H = area.bottom - area.top;
  switch (align) {
  case kAlignTop:
    width = W;
    x = y = 0;
    right = W;
    bottom = height;
    break;
  case kAlignLeft:
    height = H;
    x = y = 0;
    right = width;
    bottom = H;
    break;
  case kAlignRight:
    height = H;
    x = W - width;
    y = 0;
    right = W;
    bottom = H;
    break;
  case kAlignBottom:
    width = W;
    x = 0;
    y = H - height;
    right = W;
    bottom = H;
    break;
  case kAlignClient:
    width = W;
    height = H;
    x = y = 0;
    right = W;
    bottom = H;
    break;
  case kAlignCenter:
    // A window 50 wide in an area of 200 gets x = 75; one wider than the area gets a negative x
    // and sticks out equally on both sides.
    x = (W - width) / 2;
    y = (H - height) / 2;
    right = x + width;
    bottom = y + height;
    break;
  default:
    right = x + width;
    bottom = y + height;
    break;
  }
  // In an area 200 wide, a window 50 wide at x = 180 is shifted to 150. One 250 wide ends up at x
  // = 0 with right = 250: the right limit first puts x at -50, then the left limit moves it back.
  if (flags2 & kKeepInside) {
    // Shifted, not resized; the left and top limits win.
    if (right > W) {
      x -= right - W;
      right = W;
    }
    if (x < 0) {
      right -= x;
      x = 0;
    }
    if (bottom > H) {
      y -= bottom - H;
      bottom = H;
    }
    if (y < 0) {
      bottom -= y;
      y = 0;
    }
  }
  rect = KRRECTF{area.left + x, area.top + y, area.left + right, area.top + bottom};
  const float b = (float)borderWidth;
  client = KRRECTF{rect.left + b, rect.top + b, rect.right - b, rect.bottom - b};
  KRRECTF p;
  GetParentClip(p);
  // The clip is the client area widened by one unit on each side, unless the parent's clip is
  // tighter there. With client.left at 10, a parent clip from 0 gives 9 and one from 20 gives 20.
  clip.left = p.left <= client.left ? client.left - 1 : p.left;
  clip.top = p.top <= client.top ? client.top - 1 : p.top;
  clip.right = p.right >= client.right ? client.right + 1 : p.right;
  clip.bottom = p.bottom >= client.bottom ? client.bottom + 1 : p.bottom;
}

// Positions are relative to the parent's area, so scaling every level by the same factor scales
// the picture as a whole. The layout replaces the scaled position of aligned windows.
void krUIWin::ScalePos(float sx, float sy) {
  SetPos(x * sx, y * sy);
  for (int32_t i = 0; i < children.count; ++i) children[i]->ScalePos(sx, sy);
}

void krUIWin::ScaleSize(float sx, float sy) {
  SetRectWH(x, y, width * sx, height * sy);
  for (int32_t i = 0; i < children.count; ++i) children[i]->ScaleSize(sx, sy);
}

void krUIWin::ScaleRect(float sx, float sy) {
  SetPos(x * sx, y * sy);
  // SetPos has stored the scaled position, so x and y go in as they are and only the size is still
  // multiplied.
  SetRectWH(x, y, width * sx, height * sy);
  for (int32_t i = 0; i < children.count; ++i) children[i]->ScaleRect(sx, sy);
}

void krUIWin::SetPos(float newX, float newY) {
  x = newX;
  y = newY;
  right = x + width;
  bottom = y + height;
  Relayout();
}

// Always goes through the parent: a window that was stacked before and no longer is gives its
// strip back to the siblings, which Relayout's test of the new value alone would miss.
void krUIWin::SetAlign(uint8_t value) {
  align = value;
  // The change of alignment can move every later sibling.
  if (parent)
    parent->LayoutChildren();
  else
    Refresh();
}

// The range test needs the four edge alignments to have neighbouring values, with None, Client and
// Center outside them.
void krUIWin::Relayout() {
  // A window stacked against an edge moves the siblings after it; any other lays out alone, in
  // the area its parent handed it last (which its own size does not change).
  if (parent && align >= kAlignTop && align <= kAlignBottom)
    parent->LayoutChildren();
  else
    Refresh();
}

// Stores all the values before the single layout pass. For an aligned window that pass then
// overwrites the position and whatever size its alignment dictates.
void krUIWin::SetRectWH(float newX, float newY, float w, float h) {
  width = w;
  height = h;
  x = newX;
  y = newY;
  right = x + w;
  bottom = y + h;
  Relayout();
}

void krUIWin::SetRect(const KRRECTF& r) {
  SetRectWH(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// right is not updated here; each branch of UpdateLayout derives it from the new width. SetHeight
// relies on the same for bottom.
void krUIWin::SetWidth(float w) {
  width = w;
  Relayout();
}

void krUIWin::SetHeight(float h) {
  height = h;
  Relayout();
}

// Refresh is enough here: an aligned window gets its y from the layout again, and an unaligned one
// takes no space from its siblings.
void krUIWin::SetTop(float newY) {
  y = newY;
  Refresh();
}

void krUIWin::SetLeft(float newX) {
  x = newX;
  Refresh();
}

// ---- State -----------------------------------------------------------------------------------

krUIWin* krUIWin::HitTestClick(float px, float py) {
  if (!ContainsPoint(px, py)) return nullptr;
  for (int32_t i = children.count - 1; i >= 0; --i)
    if (krUIWin* hit = children[i]->HitTestClick(px, py)) return hit;
  if (IsEnabled() && IsShown() && (flags & kFocusable)) {
    flags |= kFocused;
    // Changes the order of the parent's list while the parent may be searching it; that search
    // returns as soon as it gets a hit, so it does not go on over the changed list.
    if ((flags & kDraggable) && parent) BringToFront();
    return this;
  }
  return nullptr;
}

// The same search as HitTestClick, but for windows that want notifications. It marks the window
// found and leaves other marks alone; ClearHover is what removes them.
krUIWin* krUIWin::HitTestHover(float px, float py) {
  if (!ContainsPoint(px, py)) return nullptr;
  for (int32_t i = children.count - 1; i >= 0; --i)
    if (krUIWin* hit = children[i]->HitTestHover(px, py)) return hit;
  if (IsEnabled() && IsShown() && (flags & kNotify)) {
    flags |= kHovered;
    return this;
  }
  return nullptr;
}

// Tests the client area and not the outer rectangle, so by this test the border does not belong to
// the window.
bool krUIWin::ContainsPointDefault(float px, float py) {
  return IsShown() && PointInside(client, px, py);
}

// Overwrites the value in the whole subtree and does not multiply: after SetAlpha(0.5) a child
// that had 0.2 has 0.5 as well.
void krUIWin::SetAlpha(float value) {
  alpha = value;
  for (int32_t i = 0; i < children.count; ++i) children[i]->SetAlpha(value);
}

void krUIWin::ClearHover() {
  flags &= (uint8_t)~kHovered;
  for (int32_t i = 0; i < children.count; ++i) children[i]->ClearHover();
}

void krUIWin::ClearFocus() {
  flags &= (uint8_t)~kFocused;
  for (int32_t i = 0; i < children.count; ++i) children[i]->ClearFocus();
}

// Children are told before their parent, so a parent's callback runs when its subtree has already
// been notified. Nothing is deleted here.
void krUIWin::Release() {
  for (int32_t i = 0; i < children.count; ++i) children[i]->Release();
  onRelease(this);
}

// ---- Notifications ---------------------------------------------------------------------------

void krUIWin::OnHover() {
  if (mgr) mgr->onHover(this);
  onHover(this);
}

// The manager's callback and event come first and the window's own callback last, so handlers on
// the manager must not delete the window. The other notifications keep this order.
void krUIWin::OnClick() {
  if (mgr) {
    mgr->onClick(this);
    mgr->FireEvent(this, kUIWinEventClick);
  }
  onClick(this);
}

void krUIWin::OnDBClick() {
  if (mgr) {
    mgr->onDBClick(this);
    mgr->FireEvent(this, kUIWinEventDBClick);
  }
  onDBClick(this);
}

void krUIWin::OnMouseEnter() {
  if (mgr) {
    mgr->onMouseEnter(this);
    mgr->FireEvent(this, kUIWinEventMouseEnter);
    // Sounds are played through the manager, so a window without one calls only its own callback.
    if (soundEnter.length > 0) mgr->PlaySoundNamed(soundEnter.text, 100);
  }
  onMouseEnter(this);
}

void krUIWin::OnMouseLeave() {
  if (mgr) {
    mgr->onMouseLeave(this);
    mgr->FireEvent(this, kUIWinEventMouseLeave);
    if (soundLeave.length > 0) mgr->PlaySoundNamed(soundLeave.text, 100);
  }
  onMouseLeave(this);
}

// ---- Input -----------------------------------------------------------------------------------

void krUIWin::OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                        win::LParam lParam) {
  if (!IsShown()) return;
  // Children see the message first, but nothing marks it as handled: every shown window in the
  // tree receives it and decides by its own flags and the pointer position.
  for (int32_t i = 0; i < children.count; ++i)
    children[i]->OnMessage(window, message, wParam, lParam);
  // The words are read as signed, because the pointer may be left of or above the view during a
  // drag: -5 would otherwise arrive as 65531.
  const float px = (float)win::SignedLow(lParam);
  const float py = (float)win::SignedHigh(lParam);
  switch (message) {
  case win::kMouseMove:
    if ((flags & kDraggable) && (flags & kDragging))
      DragTo(px, py);
    else if ((flags2 & kResizable) && (flags2 & kResizing))
      ResizeTo(px, py);
    break;
  case win::kLButtonDown:
    // A press on the border of a resizable window starts a resize; elsewhere, or when the window
    // cannot be resized, a draggable one starts a drag. onMouseDown follows in either case.
    if (IsHover() && IsShown() && PointInside(rect, px, py)) {
      if ((flags2 & kResizable) && !PointInside(client, px, py))
        BeginResize(px, py);
      else if (flags & kDraggable)
        BeginDrag(px, py);
      onMouseDown(this);
    }
    break;
  case win::kLButtonUp:
    // The release ends the action wherever the pointer is, since it may have left the window.
    if (flags & kDragging)
      EndDrag();
    else if (flags2 & kResizing)
      EndResize();
    break;
  case win::kRButtonUp:
    if (popup && mgr && IsHover() && IsShown() && PointInside(rect, px, py) &&
        ContainsPoint(px, py)) {
      // The owner is set before the popup is shown, so that it is already known when ShowPopup
      // runs.
      popup->popupOwner = this;
      mgr->ShowPopup(popup, px + 10, py - 10);
    }
    break;
  default:
    break;
  }
}

void krUIWin::BeginDrag(float px, float py) {
  // The layout decides where an aligned window lies, so dragging is not started for it.
  if (align != kAlignNone) return;
  // Keeps the distance from the pointer to the corner, so the window does not jump. With rect.left
  // at 100 and the pointer at 120, grabX is -20; moving to 150 puts the left edge at 130.
  grabX = rect.left - px;
  grabY = rect.top - py;
  flags |= kDragging;
}

void krUIWin::DragTo(float px, float py) {
  KRRECTF area;
  GetParentRect(area);
  float nx = grabX + px - area.left;
  float ny = grabY + py - area.top;
  if (nx < 0) nx = 0;
  // Keeps the window within its area: with an area 200 wide and a window 50 wide, x stays between
  // 0 and 150.
  if (nx > area.right - area.left - width) nx = area.right - area.left - width;
  if (ny < 0) ny = 0;
  if (ny > area.bottom - area.top - height) ny = area.bottom - area.top - height;
  x = nx;
  y = ny;
  // Only x and y were set; the layout derives right and bottom from them.
  Refresh();
}

void krUIWin::BeginResize(float px, float py) {
  // Works out which edges the pointer holds. One from each direction may be set together, so a
  // corner resizes both ways; grabX and grabY then each serve their own direction.
  resizeEdges = 0;
  if (px <= client.left) {
    resizeEdges |= kEdgeLeft;
    // The offset keeps the edge at its distance from the pointer: pressed at 102 with the edge at
    // 100 it is -2, so a pointer at 92 puts the edge at 90.
    grabX = rect.left - px;
  }
  if (py <= client.top) {
    resizeEdges |= kEdgeTop;
    grabY = rect.top - py;
  }
  if (px >= client.right) {
    resizeEdges |= kEdgeRight;
    grabX = rect.right - px;
  }
  if (py >= client.bottom) {
    resizeEdges |= kEdgeBottom;
    grabY = rect.bottom - py;
  }
  flags2 |= kResizing;
}

void krUIWin::ResizeTo(float px, float py) {
  KRRECTF area;
  GetParentRect(area);
  // Twice the border is the size at which the client area shrinks to nothing; below it the client
  // rectangle would turn inside out.
  const float least = 2.0f * (float)borderWidth;
  if (resizeEdges & kEdgeLeft) {
    x = px + grabX - area.left;
    // Moving the left edge needs right as the last layout left it: the width is the distance to
    // that fixed edge.
    width = right - x;
  } else if (resizeEdges & kEdgeRight) {
    right = px + grabX - area.left;
    width = right - x;
  }
  if (resizeEdges & kEdgeTop) {
    y = py + grabY - area.top;
    height = bottom - y;
  } else if (resizeEdges & kEdgeBottom) {
    bottom = py + grabY - area.top;
    height = bottom - y;
  }
  // The dragged edge stops at the least size; the opposite edge stays where it is.
  if (width < least) {
    width = least;
    // With a border of 4 the least width is 8. Dragging the left edge to 97 while right is 100
    // gives 3, so the width becomes 8 and x goes back to 92.
    if (resizeEdges & kEdgeLeft) x = right - width;
  }
  if (height < least) {
    height = least;
    if (resizeEdges & kEdgeTop) y = bottom - height;
  }
  Refresh();
}

// ---- Particles -------------------------------------------------------------------------------

krParticle* krUIWin::AddParticle(float offsetX, float offsetY, const char* file) {
  // An empty name or a failed load adds nothing to either list, which keeps them in step. The
  // window destroys the system later, so the returned pointer is only for use while the window
  // keeps it.
  if (!file || !*file) return nullptr;
  krParticle* p = krUIParticles().Load(file, mgr);
  if (!p) return nullptr;
  krUIParticles().SwitchOn(p);
  particles.Add(p);
  defPrtConnect c;
  c.offsetX = offsetX;
  c.offsetY = offsetY;
  c.file.Set(file);
  connections.Add(c);
  UpdateParticles();
  return p;
}

// Only computes world positions into the connections; the systems are moved by UpdateParticles.
void krUIWin::PlaceParticles() {
  if (!mgr) return;
  for (int32_t i = 0; i < connections.count; ++i) {
    defPrtConnect& c = connections[i];
    // Offsets grow with the window's scale: an offset of 5 at scale 2 from a left edge of 40 lands
    // at 50.
    mgr->ScreenToWorld(layoutRect.left + scaleX * c.offsetX, layoutRect.top + scaleY * c.offsetY,
                       c.pos);
  }
}

void krUIWin::UpdateParticles() {
  PlaceParticles();
  // The shorter count bounds the loop, so neither list is read past its end.
  const int32_t n = particles.count < connections.count ? particles.count : connections.count;
  for (int32_t i = 0; i < n; ++i) krUIParticles().MoveTo(particles[i], connections[i].pos);
}

// Gives the corners after scale and rotation, in the order top left, top right, bottom right,
// bottom left. Both are taken about the anchor, a fraction of the size: for left 100, width 200,
// anchor 0.5 and scale 2, the anchor lies at 200, sw is 400 and A is 200, so the quad runs from 0
// to 400 and the anchor stays in place.
void krUIWin::GetQuad(KRVEC3 corners[4]) {
  const float px = rect.left + width * anchorX;
  const float py = rect.top + height * anchorY;
  const float sw = scaleX * width;
  const float sh = scaleY * height;
  const float A = sw * anchorX;
  const float B = sh * anchorY;
  if (rotate == 0) {
    corners[0] = KRVEC3(px - A, py - B, 0);
    corners[1] = KRVEC3(px - A + sw, py - B, 0);
    corners[2] = KRVEC3(px - A + sw, py - B + sh, 0);
    corners[3] = KRVEC3(px - A, py - B + sh, 0);
    return;
  }
  // The factor turns degrees into radians.
  const float s = std::sin(rotate * 0.017453292f);
  const float c = std::cos(rotate * 0.017453292f);
  // u and v are the window's own x and y axes after the turn. As screen y points down, a positive
  // angle turns counterclockwise: at 90 degrees u is (0, -1), so the top edge runs upward.
  const KRVEC3 u(c, -s, 0);
  const KRVEC3 v(s, c, 0);
  // Steps back from the anchor along both axes to the top left corner; the others follow by adding
  // whole sides.
  corners[0] = KRVEC3(px, py, 0) - u * A - v * B;
  corners[1] = corners[0] + u * sw;
  corners[2] = corners[1] + v * sh;
  corners[3] = corners[0] + v * sh;
  PlaceParticlesOnQuad(corners, u, v);
}

void krUIWin::PlaceParticlesOnQuad(const KRVEC3 corners[4], const KRVEC3& axisX,
                                   const KRVEC3& axisY) {
  if (!mgr) return;
  for (int32_t i = 0; i < connections.count; ++i) {
    defPrtConnect& c = connections[i];
    // Walks from the top left corner along the turned axes, so an offset keeps its place relative
    // to the picture: at 90 degrees and scale 1, an offset of 10 in x lies 10 above that corner.
    KRVEC3 p = corners[0] + axisX * (scaleX * c.offsetX) + axisY * (scaleY * c.offsetY);
    mgr->ScreenToWorld(p.x, p.y, c.pos);
  }
}
