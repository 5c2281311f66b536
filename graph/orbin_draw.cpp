// Showing the graph and exploring it: camera control by mouse, hover, selection, dragging, the
// selection marker, and drawing (icon billboards and ribbons in 3D; label boxes, the hover frame,
// the info panel and the status lines in 2D).
#include "engine/core/kr_colorword.h"
#include "engine/core/kr_format.h"
#include "engine/core/kr_msg.h"
#include "engine/core/kr_reader.h"
#include "engine/image/kr_image.h"
#include "engine/image/kr_scale.h"
#include "engine/render/kr_fontbase.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/render/kr_shadermgr.h"
#include "engine/render/kr_texture.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uipanel.h"
#include "graph/orbin_colour.h"
#include "graph/orbin_link.h"
#include "graph/orbin_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Index into the key table of krInputState, tested in Interact to tell a burst from a plain
// selection.
constexpr int32_t kAltKey = 18;
constexpr int32_t kLinearFilter = 2, kPointFilter = 1;
constexpr float kIconScale = 0.01f;   // world units per half icon pixel
constexpr uint32_t kRibbonFlags = 11; // texture creation flags of the ribbon picture
constexpr const char* kRibbonPicture = "ui04.png";
constexpr int32_t kBoxPictureWidth = 256; // columns of the label box picture in a glyph page

// Pictures downloaded by the fetch worker become textures of the interface's texture cache, packed
// with the other pictures of their kind so that a run of icons draws from one texture.
OrbinTexture MakePictureTexture(void* user, const char* name, const krImage& picture,
                                OrbinFetchMode mode) {
  // The user pointer is the krUIMgr that Attach registered with the hook. Without it or its shader
  // manager there is no texture cache to fill, and the result is an empty texture.
  auto* ui = static_cast<krUIMgr*>(user);
  if (!ui || !ui->shaders) return OrbinTexture();
  return MakeOrbinPictureTexture(ui->shaders->textures, name, picture, mode);
}

} // namespace

// Sets up two sources for the label box. The ribbon texture can always be asked for; the copy in
// the font's glyph pages is optional, and ribbonPicture stays at -1 when any step towards it
// fails. DrawOverlay reads that as "use the ribbon texture".
void OrbinMgr::LoadRibbon(krTexture& textures) {
  ribbonTexture = textures.LoadTexture(kRibbonPicture, kRibbonFlags);
  ribbonPicture = -1;
  krRDevBase* device = textures.Device();
  krFontBase* font = device ? device->GetFont(0) : nullptr;
  krImage picture, shown;
  if (ribbonTexture <= 0 || !font || !picture.LoadFile(kRibbonPicture) ||
      !picture.ConvertToBGRA(picture))
    return;
  // A one-line label's box: the ribbon as its mipmapped texture shows at that height (the
  // texture's level follows the height, a box being wider than high), a row per pixel and as
  // many columns as a long label has pixels.
  ribbonPictureHeight = font->lineHeight + 2 * OrbinNode::kLabelMargin;
  // The copy fits one height only, so DrawOverlay compares a box with ribbonPictureHeight before
  // using it.
  if (ResampleAsMipmapped(picture, kBoxPictureWidth, (int32_t)ribbonPictureHeight, &shown))
    ribbonPicture = font->AddPagePicture(shown);
}

// Connects the graph to the interface and starts the downloads. Both uiMgr and the texture hook
// keep the bare pointer, so the interface has to outlive their use. A null ui is allowed: the
// graph then runs without widgets, ribbon or texture hook.
void OrbinMgr::Attach(krUIMgr* ui) {
  displayFlags |= ShowNames | ShowIcons;
  camera.orbit = {45, 315, 20};
  camera.Orbit();
  zoomSpeed = 0.06f;
  // Starting from the current mouse position keeps the first ControlCamera call from seeing a
  // large jump.
  lastMouseX = krInputState.mouseX;
  lastMouseY = krInputState.mouseY;
  uiMgr = ui;
  selectWidget = ui ? ui->FindByName("Select") : nullptr;
  if (ui) {
    ui->onClick.Bind<&OrbinMgr::OnCommand>(this);
    if (ui->shaders) LoadRibbon(ui->shaders->textures);
    SetTextureHook(MakePictureTexture, ui);
  }
  // Started last, so that the texture hook is in place before the first picture can arrive.
  StartFetchWorker();
}

// Mouse movement since the last call changes the goals of the camera, and Follow then moves the
// camera towards them. The buttons are tested independently, so panning, zooming and orbiting can
// combine in one call.
void OrbinMgr::ControlCamera(float dt) {
  const defInputState& in = krInputState;
  if (selected) camera.goalTarget = selected->pos;
  int32_t dx = in.mouseX - lastMouseX, dy = in.mouseY - lastMouseY;
  lastMouseX = in.mouseX;
  lastMouseY = in.mouseY;
  float chase = 4;
  if (in.buttons[2]) {
    // The selection has to go, or the line at the top would set the goal back to the selected node
    // on the next call and undo the pan.
    selected = nullptr;
    const KRVEC3 right = camera.RightAxis(), up = camera.UpAxis();
    camera.goalTarget -= right * ((float)dx * dt * 20);
    camera.goalTarget += up * ((float)dy * dt * 20);
    chase = 10;
  }
  if (in.buttons[1]) {
    // With the zoomSpeed of 0.06 from Attach, each pixel changes the distance by 1.2: from 20,
    // dragging up 10 pixels gives 8. The lower limit of 1 keeps the eye from reaching or passing
    // the target.
    camera.orbit.z += zoomSpeed * (float)dy * 20;
    if (camera.orbit.z < 1) camera.orbit.z = 1;
  }
  // While a node is grabbed, the same button drags that node, so the view must not turn with it.
  if (in.buttons[0] && !grabbed) {
    camera.orbit.x += (float)dy;
    camera.orbit.y += (float)dx;
    if (camera.orbit.x < -80) camera.orbit.x = -80;
    if (camera.orbit.x > 80) camera.orbit.x = 80;
    chase = 10;
  }
  KRVEC3 offset;
  camera.up.y = SphericalOffset(camera.orbit, offset);
  // Measured from the target as it is now, not from goalTarget, so the eye's goal travels along as
  // the target moves.
  camera.goalEye = camera.target + offset;
  // The step grows with dt. At dt 0.02 it is 0.08 normally and 0.2 while panning or orbiting;
  // zooming alone keeps the slower rate.
  camera.Follow(chase * dt);
}

// The old selection's label and those of its neighbours turn white first. A null node or the node
// already selected ends there and leaves the selection in place; Interact tints it again on its
// next call.
void OrbinMgr::SelectNode(OrbinNode* node) {
  if (selected) selected->SetTextColor(0xFFFFFFFFu);
  if (!node || node == selected) return;
  selected = node;
  selected->OnSelect();
  // typeFilter runs from -1 (all) and ApplyFilter counts from 0 (all), hence the + 1. The current
  // filter is applied again with the new selection in place.
  if (typeFilter + 1 >= 0 && typeFilter + 1 <= 3) ApplyFilter(typeFilter + 1);
}

// Only ever sets hovered and never clears it, so where boxes overlap, the node tested last wins.
void OrbinMgr::HoverTest(OrbinNode* node) {
  float x = (float)krInputState.mouseX, y = (float)krInputState.mouseY;
  if (PointInRect(node->screenRect, x, y)) hovered = node;
}

// Handles one call's worth of mouse events in a fixed order: press, move, hover and click, button
// up, release. Each step reads flags or fields the earlier ones set, so the order matters.
void OrbinMgr::Interact(float /*dt*/) {
  defInputState& in = krInputState;
  if (selected) {
    // Repeated on each call, since Refresh or a drag may have given the node another colour. The
    // opacity byte survives: 0x80FFFFFF becomes 0x80FFFF00.
    selected->color = WithLowBytes(selected->color, 0, 255, 255);
    selected->SetTextColor(selected->color);
  }
  if (in.mouseEvents & defInputState::kPressed) {
    grabbed = hovered;
    // The distance at the moment of the press is kept for the whole drag, so the node follows the
    // mouse at that distance instead of coming nearer or going away.
    if (grabbed) grabDepth = Vec3Length(grabbed->pos - camera.eye);
    pressX = in.mouseX;
    pressY = in.mouseY;
    // A move recorded together with the press is dropped, so that the press itself does not start
    // a drag.
    in.mouseEvents &= (uint8_t)~defInputState::kMoved;
  }
  if (in.mouseEvents & defInputState::kMoved) {
    in.mouseEvents &= (uint8_t)~defInputState::kPressed;
    if (grabbed) {
      displayFlags |= Dragging;
      KRVEC3 p = camera.ScreenToWorld((float)in.mouseX, (float)in.mouseY, grabDepth);
      // Both positions are set together, so that the simulation continues from the place where the
      // node is drawn.
      grabbed->simPos = grabbed->pos = p;
      grabbed->color = WithLowBytes(grabbed->color, 80, 100, 255);
      grabbed->SetTextColor(grabbed->color);
    }
  }
  // Over a widget the mouse belongs to the screen, not to the graph.
  const bool overGraph = !uiMgr || uiMgr->hover == uiMgr->root || !uiMgr->hover;
  if (overGraph) {
    if (hovered) {
      if (selectWidget) {
        float half = selectWidget->GetWidth() * 0.5f;
        selectWidget->SetPos(hovered->screenPos.x - half, hovered->screenPos.y - half);
      }
      if (uiMgr) {
        // The opposite fade is stopped first, here and in the branch below, so that the two tracks
        // do not work against each other.
        uiMgr->StopTrack("SelectFadeout");
        uiMgr->PlayTrack("SelectFadein", 1);
      }
      // A release counts as a click when the horizontal and vertical distances from the press add
      // up to less than 2: one pixel to the right is still a click, one right and one down is a
      // drag.
      const bool click = (in.mouseEvents & defInputState::kReleased) &&
                         std::abs(in.mouseX - pressX) + std::abs(in.mouseY - pressY) < 2;
      if (click && in.lastButton == 0) {
        if (in.keys[kAltKey]) {
          hovered->Burst();
        } else {
          SelectNode(hovered);
        }
      } else if (click && in.lastButton == 1) {
        if (navigateTarget && navigateFn) navigateFn(navigateTarget, hovered->hyperLink.GetText());
      }
    } else if (uiMgr) {
      uiMgr->StopTrack("SelectFadein");
      uiMgr->PlayTrack("SelectFadeout", 1);
    }
  }
  if (!in.buttons[0]) {
    displayFlags &= (uint8_t)~Dragging;
    if (grabbed) {
      grabbed->SetTextColor(0xFFFFFFFFu);
      // The grabbed node may be a neighbour of the selected one or share neighbours with it, so
      // turning its labels white can wipe out the selection's tint, which is put back here.
      if (selected) selected->SetTextColor(selected->color);
    }
    grabbed = nullptr;
  }
  // Comes last because the click test above needs kReleased. Clearing all three flags makes sure
  // that one release is handled once.
  if (in.mouseEvents & defInputState::kReleased) {
    displayFlags &= (uint8_t)~Dragging;
    in.mouseEvents &=
        (uint8_t) ~(defInputState::kPressed | defInputState::kReleased | defInputState::kMoved);
  }
}

// Recomputes colour and box size from the node's type, alpha and text. The label is only measured
// here; Label lays out its glyphs when they are first needed.
void OrbinNode::Refresh() {
  switch (type) {
  case Place:
    color = MakeNativeColor(255, 200, 200, 255);
    break;
  case Other:
    color = MakeNativeColor(200, 200, 255, 255);
    break;
  default:
    color = 0xFFFFFFFFu;
    break;
  }
  // Truncated, so an alpha of 0.5 gives 127.5 and then opacity 127.
  color = WithOpacity(color, OpacityOf(alpha * 255));
  text.MeasureLine(LabelText(), 0, textWidth, textHeight);
  labelPending = true;
  pendingColor = color;
  pendingX = pendingY = 0; // a text set without a box starts at the origin
  // From here on textWidth and textHeight include the margin on both sides: a text 40 by 12 with a
  // margin of 4 gives a box of 48 by 20.
  float w = textWidth + 2 * margin, h = textHeight + 2 * margin;
  textWidth = w;
  textHeight = h;
  halfWidth = w / 2;
  halfHeight = h / 2;
  // With names hidden the box shrinks to a square as high as the label.
  if (!(mgr->displayFlags & OrbinMgr::ShowNames)) halfWidth = halfHeight;
}

// Lays out the glyphs on the first call after a Refresh and applies the colour and position stored
// meanwhile; later calls return the text at once. DrawOverlay calls it after its visibility tests,
// so labels that are not shown cost no layout.
krText& OrbinNode::Label() {
  if (!labelPending) return text;
  labelPending = false;
  text.SetText(LabelText(), 0, nullptr, true);
  float w = 0, h = 0;
  text.GetExtent(w, h);
  KRRECTF clip{0, 0, w, h};
  text.SetClip(&clip);
  text.SetColor(pendingColor);
  text.SetPos(pendingX, pendingY);
  return text;
}

// Until the label is laid out, the position is only stored, because Label applies the stored one
// and would overwrite anything set on the text before. SetLabelColor follows the same rule.
void OrbinNode::SetLabelPos(float x, float y) {
  if (!labelPending) {
    text.SetPos(x, y);
    return;
  }
  pendingX = x;
  pendingY = y;
}

void OrbinNode::SetLabelColor(uint32_t colour) {
  if (!labelPending) {
    text.SetColor(colour);
    return;
  }
  pendingColor = colour;
}

// Colours the labels of this node and its direct neighbours, one step and no further. The nodes'
// own colour fields stay as they are.
void OrbinNode::SetTextColor(uint32_t colour) {
  SetLabelColor(colour);
  for (OrbinNode* m : neighbours) m->SetLabelColor(colour);
}

void OrbinNode::Draw() {
  krRDevBase* device = CurrentDevice();
  // A fully transparent node has to be skipped rather than drawn, since Draw3D has depth writing
  // on and an unseen quad could still hide what lies behind it.
  if (!device || (color >> 24) == 0 || !(mgr->displayFlags & OrbinMgr::ShowIcons) || !icon.texture)
    return;
  // These are half extents: an icon 64 pixels wide reaches 0.64 units to each side. v points down,
  // so the corners run top left, top right, bottom right, bottom left.
  const KRVEC3 u = mgr->camera.RightAxis() * ((float)icon.width * kIconScale);
  const KRVEC3 v = mgr->camera.UpAxis() * (-(float)icon.height * kIconScale);
  const KRVEC3 corners[4] = {pos - u - v, pos + u - v, pos + u + v, pos - u + v};
  device->SetTexture(icon.texture, 0);
  // The icon's place in its atlas; the quad's coordinates are the defaults again afterwards.
  device->SetQuadTexRect(icon.texRect[0], icon.texRect[1], icon.texRect[2], icon.texRect[3], 0);
  device->DrawQuad(corners, color);
  device->ResetQuadTexCoords(0);
}

void OrbinLink::Draw() {
  krRDevBase* device = CurrentDevice();
  if (!device) return;
  const uint32_t opacity = color >> 24;
  // The ribbon blends from one node's colour to the other's but keeps the link's own opacity:
  // opacity 0x40 with a node colour of 0xFFC8C8FF gives 0x40C8C8FF.
  const uint32_t c1 = WithOpacity(from->color, opacity), c2 = WithOpacity(to->color, opacity);
  KRVEC3 corners[4];
  SegmentQuad(fromPos, toPos, kRibbonHalfWidth, mgr->camera.eye, corners);
  const uint32_t colours[4] = {c1, c1, c2, c2};
  device->SetTexture(mgr->ribbonTexture, 0);
  device->DrawQuadColors(corners, colours);
}

void OrbinMgr::Draw3D() {
  krRDevBase* device = CurrentDevice();
  if (!device) return;
  device->EnableDepthTest(true);
  device->EnableDepthWrite(true);
  for (OrbinNode* node : nodes) node->Draw();
  // Ribbons are still hidden by icons in front of them, but no longer write depth, so that
  // crossing translucent ribbons do not cut each other out.
  device->EnableDepthWrite(false);
  for (OrbinLink* link : links) link->Draw();
  DrawBursts();
}

void OrbinNode::DrawOverlay() {
  krRDevBase* device = CurrentDevice();
  // Written as a negated range so that a depth that is NaN is rejected too.
  if (!device || !(screenPos.z >= 0 && screenPos.z <= 1) ||
      !(mgr->displayFlags & OrbinMgr::ShowNames))
    return;
  // A label wholly outside the view would draw no pixel: its glyphs stay within a cell of its box.
  const krFontBase* font = device->GetFont(0);
  // With cells of 16, a box ending at x = -10 is still drawn, since -10 + 16 is not below 0.
  const float slack = font ? std::max(font->cellWidth, font->cellHeight) : 0;
  if (screenRect.right + slack < 0 || screenRect.bottom + slack < 0 ||
      screenRect.left - slack > mgr->camera.viewportWidth ||
      screenRect.top - slack > mgr->camera.viewportHeight)
    return;
  krText& label = Label(); // laid out first: the box may come from its glyphs' page
  // The box shows the ribbon picture: from the page of the label's glyphs where the page carries
  // it, so that the whole label draws from one texture, else from the ribbon texture.
  int32_t boxTexture = mgr->ribbonTexture;
  float uv[4] = {0, 0, 1, 1};
  // The first shown glyph stands for the whole label. An empty label gives page 0, which selects
  // the ribbon texture below.
  const int32_t page = label.shown.count > 0 ? label.nodes[label.shown[0]].glyph : 0;
  const bool usual =
      std::fabs(screenRect.bottom - screenRect.top - mgr->ribbonPictureHeight) < 0.01f;
  if (font && page > 0 && usual && mgr->ribbonPicture >= 0 &&
      font->GetPagePictureRect(mgr->ribbonPicture, page, uv))
    boxTexture = page;
  device->SetTexture(boxTexture, 0);
  device->SetTextureFilter(kLinearFilter, 0);
  device->SetQuadTexRect(uv[0], uv[1], uv[2], uv[3], 0);
  // A third of the node's opacity, so the box stays fainter than its text: 255 gives 85.
  device->SetColor(WithOpacity(color, (color >> 24) / 3));
  device->DrawRect(screenRect.left, screenRect.top, screenRect.right, screenRect.bottom);
  device->ResetQuadTexCoords(0);
  // Point filtering, no texture and white are restored before the text and the next object draw.
  device->SetTextureFilter(kPointFilter, 0);
  device->SetTexture(0, 0);
  device->SetColor(0xFFFFFFFFu);
  label.Draw();
}

// Leaves its colour and texture set, so whatever draws next has to choose its own, as DrawInfo
// does with the colour.
void OrbinNode::DrawHover() {
  krRDevBase* device = CurrentDevice();
  if (!device) return;
  device->SetTexture(mgr->ribbonTexture, 0);
  device->SetColor(device->MakeColor(255, 255, 0, 155));
  device->SetTextureFilter(kLinearFilter, 0);
  device->DrawRect(screenRect.left, screenRect.top, screenRect.right, screenRect.bottom);
  device->SetTextureFilter(kPointFilter, 0);
}

void OrbinNode::DrawInfo() {
  krRDevBase* device = CurrentDevice();
  if (!device) return;
  device->SetColor(0xFFFFFFFFu);
  const OrbinPicture* shown = &picture;
  if (!picture.texture) {
    // Asked for on each draw until the texture is there; the icon stands in meanwhile.
    mgr->RequestPicture(this);
    shown = &icon;
  }
  const float x0 = screenRect.right, y0 = screenRect.top;
  if (shown->texture) {
    device->SetTexture(shown->texture, 0);
    device->SetQuadTexRect(shown->texRect[0], shown->texRect[1], shown->texRect[2],
                           shown->texRect[3], 0);
    device->DrawRect(x0, y0, x0 + (float)shown->width, y0 + (float)shown->height);
    device->ResetQuadTexCoords(0);
    device->SetTexture(0, 0);
  }
  // The text starts 5 pixels right of the picture. Lines are 16 apart: networks come at y + 32
  // below an info line, or move up to y + 16 without one.
  const int32_t x = (int32_t)(screenRect.right + (float)shown->width + 5);
  int32_t y = (int32_t)screenRect.top;
  device->DrawText(0, (float)x, (float)y, name.GetText());
  if (info.length) {
    device->DrawText(0, (float)x, (float)(y + 16), info.GetText());
    y += 32;
  } else {
    y += 16;
  }
  if (networks.length) device->DrawText(0, (float)x, (float)y, networks.GetText());
}

void OrbinMgr::Draw2D() {
  krRDevBase* device = CurrentDevice();
  if (!device) return;
  // All labels come first, so that the hover frame and info panel lie on top of them.
  for (OrbinObject* object : objects) object->DrawOverlay();
  if (hovered) {
    hovered->DrawHover();
    if (!grabbed) hovered->DrawInfo();
  }
  const float height = camera.viewportHeight;
  const uint32_t cyan = device->MakeColor(0, 255, 255, 255);
  const int32_t loading = fetchQueue.Count();
  if (loading > 0) {
    device->SetColor(cyan);
    device->DrawText(0, 0, height - 20, FormatText("Loading OrbinNode %d", loading));
  }
  // The counts show only while the mouse is in the bottom 20 pixels: in a view 600 high, from y =
  // 581 on.
  if ((float)krInputState.mouseY > height - 20) {
    device->SetColor(cyan);
    device->DrawText(0, 200, height - 20,
                     FormatText("OrbinNode %d Link %d", nodes.count, links.count));
  }
}

// Chooses the action by the widget's name. A widget that is not a krUIPanel still performs its
// command; only the caption update is left out.
void OrbinMgr::OnCommand(krUIWin* widget) {
  if (!widget || !widget->name.length) return;
  const char* name = widget->name.GetText();
  auto* button = dynamic_cast<krUIPanel*>(widget);
  if (krSameWord(name, "ShowPeople")) {
    typeFilter = People;
    ApplyFilter(1);
  } else if (krSameWord(name, "ShowPlace")) {
    typeFilter = Place;
    ApplyFilter(2);
  } else if (krSameWord(name, "ShowOther")) {
    typeFilter = Other;
    ApplyFilter(3);
  } else if (krSameWord(name, "ShowAll")) {
    typeFilter = -1;
    ApplyFilter(0);
  } else if (krSameWord(name, "ShowName")) {
    displayFlags ^= ShowNames;
    // OrbinNode::Refresh derives the box width from ShowNames, so the boxes must be computed
    // again. ShowIcons is tested at each draw and needs no refresh.
    Refresh();
    // "顯示人名 %s"
    if (button)
      button->SetText(
          FormatText("\xC5\xE3\xA5\xDC\xA4H\xA6W %s", (displayFlags & ShowNames) ? "on" : "off"));
  } else if (krSameWord(name, "ShowIcon")) {
    displayFlags ^= ShowIcons;
    // "顯示縮圖 %s"
    if (button)
      button->SetText(FormatText("\xC5\xE3\xA5\xDC\xC1Y\xB9\xCF %s",
                                 (displayFlags & ShowIcons) ? "on" : "off"));
  } else if (krSameWord(name, "LinkLevel")) {
    // Runs 0, 1, 2, 3 and back to 0, where 0 means no limit, and the active filter is applied
    // again with the new level.
    linkLevel = (linkLevel + 1) % 4;
    if (typeFilter + 1 >= 0 && typeFilter + 1 <= 3) ApplyFilter(typeFilter + 1);
    // "鏈結級數 ∞" / "鏈結級數 %d"
    if (button) {
      if (linkLevel == 0)
        button->SetText("\xC3\xEC\xB5\xB2\xAF\xC5\xBC\xC6 \xA1\xDB");
      else
        button->SetText(FormatText("\xC3\xEC\xB5\xB2\xAF\xC5\xBC\xC6 %d", linkLevel));
    }
  }
}
