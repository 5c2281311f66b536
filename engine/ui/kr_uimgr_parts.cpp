// krUIMgr: the parts it owns — the track scripts, the file's event bindings and the shader
// manager with its texture table — and the operations that reach them.
#include "engine/core/kr_file.h"
#include "engine/core/kr_reader.h"
#include "engine/image/kr_image.h"
#include "engine/render/kr_shadermgr.h"
#include "engine/ui/kr_uievent.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uipanel.h"
#include "engine/ui/kr_uitrack.h"

#include <cstring>

namespace {
// Corner order is left, top, right, bottom, the same order the image loaders copy from an atlas
// entry. A null uv is accepted because callers may not want the coordinates.
void FullRect(float uv[4]) {
  if (!uv) return;
  uv[0] = uv[1] = 0;
  uv[2] = uv[3] = 1;
}
} // namespace

// The manager owns these three through raw pointers. Existing parts are overwritten, not freed, so
// DeleteParts must come before a second call.
void krUIMgr::CreateParts() {
  tracks = new krTrackScriptMgr;
  events = new krUIEventMgr(this);
  shaders = new krShaderMgr;
}

// The pointers are nulled because the other methods test them: after this, calls that reach a part
// do nothing or return null, false or 0, and a second DeleteParts has nothing to free.
void krUIMgr::DeleteParts() {
  delete events;
  delete tracks;
  delete shaders;
  events = nullptr;
  tracks = nullptr;
  shaders = nullptr;
}

// Empties the shader manager and the track groups but keeps the objects themselves, so loading can
// start again without CreateParts. The event bindings are left as they are.
void krUIMgr::ClearParts() {
  if (shaders) shaders->Clear();
  if (tracks) tracks->ClearGroups();
}

// ---- Tracks
// --------------------------------------------------------------------------------------

void krUIMgr::ForgetTrackTarget(krUIWin* window) {
  if (tracks) tracks->Forget(window);
}

bool krUIMgr::AnyTrackPlaying() {
  return tracks && tracks->IsPlaying();
}

// The new group is not yet known to the track manager and has no windows resolved. The caller
// holds it until it passes it to AddTrackGroup.
krTrackScriptGroup* krUIMgr::NewTrackGroup(krReader& reader) {
  if (!tracks) return nullptr;
  krTrackScriptGroup* group = new krTrackScriptGroup;
  group->Load(reader);
  return group;
}

// Takes the group over in both cases: it is added to the track manager, or deleted when there is
// none. The caller must therefore not delete it afterwards.
void krUIMgr::AddTrackGroup(krTrackScriptGroup* group) {
  if (!group) return;
  if (!tracks) {
    delete group;
    return;
  }
  group->Resolve(root);
  tracks->AddGroup(group);
}

void krUIMgr::LoadTrack(const char* fileName) {
  if (!tracks || !fileName) return;
  std::unique_ptr<krFile> file = krOpenFile(fileName, nullptr);
  if (!file) return;
  // The reader gets a bare pointer into file, which is declared first and so is destroyed after
  // the reader.
  krReader reader(file.get());
  tracks->LoadFile(reader);
}

// Resolve looks up the targets from the present root, and Capture has to follow it so that it
// works with those targets. PlayGroup repeats both before each fresh start, since windows may have
// changed since loading.
void krUIMgr::BindTrackGroup(krTrackScriptGroup* group) {
  if (!group) return;
  group->Resolve(root);
  group->Capture();
}

void krUIMgr::BindAllTrackGroups() {
  if (!tracks) return;
  for (int32_t i = 0; i < tracks->groups.count; ++i) BindTrackGroup(tracks->groups[i]);
}

void krUIMgr::UpdateTracks(float dt) {
  if (!tracks) return;
  tracks->Update(dt);
  // Every running track hands over its changes, also one aimed at no window, so that it
  // finishes.
  tracks->Apply();
}

void krUIMgr::PlayGroup(krTrackScriptGroup* group, int32_t repeat) {
  if (!group || !tracks) return;
  // A group already under way only gets the new repeat value. Binding it again would capture in
  // the middle of its run, and Play would be called for a group that is already in the list.
  if (group->IsPlaying() && tracks->playing.IndexOf(group) >= 0) {
    group->SetRepeat(repeat);
    return;
  }
  BindTrackGroup(group);
  tracks->Play(group, repeat);
}

void krUIMgr::PlayTrack(const char* groupName, int32_t repeat) {
  if (!tracks || !groupName) return;
  if (krTrackScriptGroup* group = tracks->FindGroup(groupName)) PlayGroup(group, repeat);
}

krTrackScriptGroup* krUIMgr::RemoveTrackGroup(const char* groupName) {
  if (!tracks || !groupName) return nullptr;
  return tracks->RemoveGroup(groupName);
}

void krUIMgr::StopTrack(const char* groupName) {
  if (tracks && groupName) tracks->StopGroupByName(groupName);
}

void krUIMgr::DeleteTrackGroup(const char* groupName) {
  if (tracks && groupName) tracks->DeleteGroup(groupName);
}

void krUIMgr::StopTrackGroup(krTrackScriptGroup* group) {
  if (tracks && group) tracks->StopGroup(group);
}

// Looks only through the groups in the playing list, so a group that is loaded but idle gives the
// same false as an unknown name.
bool krUIMgr::IsPlaying(const char* groupName) {
  if (!tracks || !groupName) return false;
  for (int32_t i = 0; i < tracks->playing.count; ++i)
    if (krSameWord(tracks->playing[i]->name.GetText(), groupName)) return true;
  return false;
}

// ---- Events
// --------------------------------------------------------------------------------------

void krUIMgr::EventsOnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                              win::LParam lParam) {
  if (events) events->OnMessage(window, message, wParam, lParam);
}

bool krUIMgr::EventsCommand(const char* word, krReader& reader) {
  return events && events->Command(word, reader);
}

void krUIMgr::FireEvent(krUIWin* window, int32_t kind) {
  if (events && window) events->Fire(window, kind);
}

void krUIMgr::PlaySoundNamed(const char* soundName, int32_t volume) {
  PlayUISound(soundName, volume);
}

// ---- Shaders and images ------------------------------------------------------------------------

void krUIMgr::UpdateShaders(float dt) {
  if (shaders) shaders->Update(dt);
}

void krUIMgr::LoadShaderFile(const char* fileName) {
  if (shaders && fileName) shaders->Load(fileName);
}

// Switching off clears this one bit and leaves the other bits of batchUploads alone. The bit goes
// first, so the flush runs with collecting already off; it runs on each call with false, even if
// collecting was never on.
void krUIMgr::SetCollectImages(bool on) {
  if (!shaders) return;
  if (on) {
    shaders->textures.batchUploads |= kBatchUploads;
    return;
  }
  shaders->textures.batchUploads &= (uint8_t)~kBatchUploads;
  shaders->textures.FlushAtlases();
}

void krUIMgr::SetPackImageSize(int32_t size) {
  if (shaders && size > 0) shaders->textures.maxAtlasSize = size;
}

void krUIMgr::LoadPackImage(const char* fileName) {
  if (shaders && fileName) shaders->textures.LoadImageList(fileName);
}

// The outputs get their defaults before the first return, so a failed load leaves the
// whole-picture coordinates and a null shader. A result of 0 is not always a failure: when the
// name belongs to a shader, *shader is set and there is no texture handle. Callers must look at
// the shader first.
int32_t krUIMgr::LoadImage(const char* name, float uv[4], krShader** shader) {
  FullRect(uv);
  if (shader) *shader = nullptr;
  if (!name || !*name) return 0;
  // The direct path takes no uv, as its texture holds just this picture and 0, 0, 1, 1 stays
  // right.
  if (flags & kImagesDirect) return LoadImageDirect(name, shader);
  if (!shaders) return 0;
  // Shader names are tried only when the caller can receive a shader. With a null pointer the name
  // goes straight to the texture table.
  if (shader) {
    if (krShader* named = shaders->Get(name)) {
      *shader = named;
      return 0;
    }
  }
  if (loadProgress) loadProgress(name, 0);
  defImagePack entry;
  const int32_t texture = shaders->textures.LoadSubImage(name, &entry, 0);
  // The picture may share its texture with others, for example filling only 0.25 to 0.5 across, so
  // the caller must draw with the entry's coordinates.
  if (texture > 0 && uv) {
    uv[0] = entry.uvLeft;
    uv[1] = entry.uvTop;
    uv[2] = entry.uvRight;
    uv[3] = entry.uvBottom;
  }
  return texture;
}

int32_t krUIMgr::LoadImageDirect(const char* name, krShader** shader) {
  if (shader) *shader = nullptr;
  if (!name || !*name) return 0;
  if (!shaders) return 0;
  if (shader) {
    if (krShader* named = shaders->Get(name)) {
      *shader = named;
      return 0;
    }
  }
  if (loadProgress) loadProgress(name, 0);
  return shaders->textures.LoadTexture(name, 0);
}

// bytes must hold width * height values, row after row without padding. Each becomes one white
// pixel whose alpha is all or nothing: 0 gives 255, 255, 255, 0 and 7 gives 255, 255, 255, 255.
// The result is stored under name like a loaded picture, with uv telling where it lies.
int32_t krUIMgr::CreateMaskImage(const char* name, float uv[4], const uint8_t* bytes, int32_t width,
                                 int32_t height) {
  FullRect(uv);
  if (!name || !*name || !bytes) return 0;
  krImage image;
  if (!image.Create(width, height, 4)) return 0;
  for (int32_t i = 0; i < width * height; ++i) {
    uint8_t* p = image.pixels + (size_t)i * 4;
    p[0] = p[1] = p[2] = 255;
    p[3] = bytes[i] ? 255 : 0;
  }
  if (!shaders) return 0;
  defImagePack entry;
  const int32_t texture = shaders->textures.AddSubImage(name, image, &entry, 0);
  if (texture > 0 && uv) {
    uv[0] = entry.uvLeft;
    uv[1] = entry.uvTop;
    uv[2] = entry.uvRight;
    uv[3] = entry.uvBottom;
  }
  return texture;
}

void krUIMgr::RegisterImage(const char* name, int32_t value) {
  if (shaders && name) shaders->textures.RegisterTexture(name, value);
}

// ---- Tooltip ---------------------------------------------------------------------------------

// The tooltip is a panel when "Panel" names the panel class; another class keeps its own look.
void krUIMgr::SetTooltipLook(krUIWin* tip) {
  if (auto* panel = dynamic_cast<krUIPanel*>(tip)) panel->bevel = kBevelRaise;
}

// A tooltip of a class not derived from krUIPanel, or a null one, fails the cast and is left
// unchanged.
void krUIMgr::SetTooltipText(krUIWin* tip, const char* text) {
  if (auto* panel = dynamic_cast<krUIPanel*>(tip)) panel->SetText(text);
}
