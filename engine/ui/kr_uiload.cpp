// The .ui file grammar: LoadUI, the manager's top-level statements, the object statements shared
// with window blocks, the write-back and the image-cropping tool.
#include "engine/core/kr_file.h"
#include "engine/core/kr_format.h"
#include "engine/core/kr_log.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_path.h"
#include "engine/core/kr_reader.h"
#include "engine/image/kr_image.h"
#include "engine/render/kr_fontbase.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uimgr.h"

#include <cstring>

namespace {

// Gives the log an empty string for a null name, since printing null with %s is undefined.
const char* Shown(const char* text) {
  return text ? text : "";
}

// Counts the window and its descendants.
int32_t CountWindows(const krUIWin* w) {
  int32_t n = 1;
  for (int32_t i = 0; i < w->children.count; ++i) n += CountWindows(w->children[i]);
  return n;
}

// Climbs the parent links from w, so it also returns true when both are the same window.
bool IsAncestorOrSelf(const krUIWin* candidate, const krUIWin* w) {
  for (; w; w = w->parent)
    if (w == candidate) return true;
  return false;
}

// A plain file name in the current folder: no folders, no "..", nothing empty.
bool IsPlainFileName(const char* name) {
  if (!name || !*name) return false;
  if (std::strchr(name, '/') || std::strchr(name, '\\')) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

} // namespace

// The result says that the file was opened and a manager was given; errors in single statements do
// not change it. Without a manager the file is opened but not read.
bool LoadUI(const char* fileName, krUIMgr* mgr) {
  LogMessage(kLogScreen, "LoadUI(%s)", Shown(fileName));
  std::unique_ptr<krFile> file = (fileName && *fileName) ? krOpenFile(fileName, nullptr) : nullptr;
  if (!file) {
    LogMessage(kLogError, "LoadUI(%s) file not found!", Shown(fileName));
    return false;
  }
  if (mgr) {
    // Image collecting is on just for this load, and the inner block ends the reader before it is
    // turned off.
    mgr->SetCollectImages(true);
    {
      krReader reader(file.get());
      mgr->Load(reader);
    }
    mgr->SetCollectImages(false);
  }
  return mgr != nullptr;
}

// ---- Statements
// ----------------------------------------------------------------------------------

bool krUIMgr::SkipPendingBlock(const char* word, krReader& reader) {
  if (!skipBlock) return false;
  // Cleared even when no block follows, so a failed statement without braces does not swallow a
  // later block.
  skipBlock = false;
  if (!word || std::strcmp(word, "{") != 0) return false;
  // The opening brace has already been read, so counting starts at 1: "{ a { b } c }" goes 1, 2,
  // 1, 0 and stops at the outer brace.
  int32_t depth = 1;
  while (char* w = reader.NextStatement()) {
    if (std::strcmp(w, "{") == 0) {
      ++depth;
    } else if (std::strcmp(w, "}") == 0) {
      if (--depth == 0) break;
    }
  }
  // Errors raised while skipping belong to text that is ignored, so they are not reported.
  krClearParseError();
  return true;
}

void krUIMgr::Load(krReader& reader) {
  Init();
  skipBlock = false;
  while (char* word = reader.NextStatement()) {
    // Comes first because the block of a statement that has just failed would otherwise be read as
    // top-level commands.
    if (SkipPendingBlock(word, reader)) continue;
    if (!root) break;
    if (!ReadObjectStatement(word, reader, root, true)) TopCommand(word, reader);
    reader.ReportError();
  }
  reader.ReportError();
  // A failure in the last statement must not make the next load skip its first block.
  skipBlock = false;
}

// True means the word was an object statement, even if it failed; false leaves it to the caller's
// own commands. A failed creation or clone asks for the block after it to be skipped.
bool krUIMgr::ReadObjectStatement(char* word, krReader& reader, krUIWin* owner, bool topLevel) {
  if (!word || !owner) return false;
  // Inside blocks onCreate runs only for a hook with a target object.
  const bool notify = topLevel || onCreate.HasTarget();

  if (krSameWord(word, "Object")) {
    const char* className = reader.NextWord();
    // Kept now because loading the block moves the reader on.
    const int32_t line = reader.line - 1;
    krUIWin* w = windowCount < kMaxWindows ? Create(className) : nullptr;
    if (!w) {
      LogMessage(kLogError, "UI Create Object:%s Failed", Shown(className));
      SkipNextBlock();
      return true;
    }
    // The hook runs before the window has a parent and before its block is read, so it sees a
    // freshly created window.
    if (notify) onCreate(w, line);
    owner->AddChild(w);
    w->Load(reader);
    return true;
  }

  if (krHasPrefix(word, "Object[")) {
    // The prefix "Object[" is seven characters long, so for "Object[3]" parsing starts at the 3.
    const int32_t count = ParseInt(word + 7);
    const char* className = reader.NextWord();
    const int32_t line = reader.line - 1;
    krUIWin* first = nullptr;
    // Comparing with the room left, instead of adding count to windowCount, keeps a huge count
    // from overflowing.
    if (count >= 1 && count <= kMaxWindows - windowCount) first = Create(className);
    if (!first) {
      LogMessage(kLogError, "UI Create Object[%d]:%s Failed", count, word);
      SkipNextBlock();
      return true;
    }
    if (notify) onCreate(first, line);
    owner->AddChild(first);
    first->Load(reader);
    float px, py, sx, sy;
    // Position and clone step are read after the block is loaded, so values set there apply to the
    // copies.
    first->GetPos(px, py);
    first->GetCloneStep(sx, sy);
    const KRSTR base = first->name;
    // The check above allowed for one window per copy. A window with two children counts as 3, so
    // the limit is tested again before each copy, and the copies already made stay.
    const int32_t each = CountWindows(first);
    for (int32_t i = 1; i < count; ++i) {
      if (windowCount + each > kMaxWindows) {
        LogMessage(kLogError, "UI Create Object[%d]:%s Failed", count, Shown(className));
        break;
      }
      krUIWin* copy = first->Clone();
      if (!copy) break;
      if (notify) onCreate(copy, line);
      owner->AddChild(copy);
      // Offsets are taken from the first window: at 10, 20 with a step of 30, 0 the copy with i =
      // 2 lands at 70, 20.
      copy->SetPos(px + (float)i * sx, py + (float)i * sy);
      copy->name.Set(FormatText("%s[%d]", base.GetText(), i));
    }
    // With the name "Slot" the set becomes "Slot[0]", "Slot[1]" and so on; base holds the plain
    // name throughout.
    first->name.Set(FormatText("%s[0]", base.GetText()));
    return true;
  }

  if (krSameWord(word, "Clone")) {
    const char* sourceName = reader.NextWord();
    krUIWin* source = nullptr;
    // At the top level the source is looked up through the manager, inside a block only from the
    // owner down.
    if (sourceName) source = topLevel ? FindByName(sourceName) : owner->FindByName(sourceName);
    if (!source) {
      LogMessage(kLogError, "UI Clone Object:%s not found", Shown(sourceName));
      SkipNextBlock();
      return true;
    }
    // A copy of a window inside itself would copy the copy next time: refused, as is a copy
    // that would take the tree past its window limit.
    if (IsAncestorOrSelf(source, owner) || windowCount + CountWindows(source) > kMaxWindows) {
      LogMessage(kLogError, "UI Clone Object:%s not found", Shown(sourceName));
      SkipNextBlock();
      return true;
    }
    krUIWin* copy = source->Clone();
    if (!copy) return true;
    owner->AddChild(copy);
    // The block after the statement is applied on top of the copied settings, so it can override
    // them.
    copy->Load(reader);
    return true;
  }

  if (krSameWord(word, "Shader")) {
    const char* shaderFile = reader.NextWord();
    if (shaderFile) {
      // Only top-level shader names are recorded, and Save writes them back; a shader named inside
      // a block is loaded but not listed.
      if (topLevel) shaderNames.Add(KRSTR(shaderFile));
      LoadShaderFile(shaderFile);
    }
    return true;
  }
  return false;
}

void krUIMgr::TopCommand(char* word, krReader& reader) {
  if (krSameWord(word, "Param")) {
    const char* childName = reader.NextWord();
    krUIWin* w = (childName && root) ? root->FindByName(childName) : nullptr;
    // The block is applied to an existing window; when the name finds none, its statements are
    // skipped so that they do not run as top-level commands.
    if (w)
      w->Load(reader);
    else
      SkipNextBlock();
    return;
  }
  if (krSameWord(word, "LoadImage")) {
    if (const char* image = reader.NextWord()) {
      // The uv result is thrown away; the call is made for the loading alone.
      float uv[4];
      LoadImage(image, uv, nullptr);
    }
    return;
  }
  if (krSameWord(word, "PackImageSize")) {
    SetPackImageSize(ParseInt(reader.NextWord()));
    return;
  }
  if (krSameWord(word, "LoadPackImage")) {
    if (const char* pack = reader.NextWord()) LoadPackImage(pack);
    return;
  }
  if (krSameWord(word, "DefaultBorderWidth")) {
    defaultBorderWidth = (int16_t)ParseInt(reader.NextWord());
    return;
  }
  if (krSameWord(word, "DefaultTextSpace")) {
    defaultCharSpacing = krToFloat(ParseFloat(reader.NextWord()));
    defaultLineSpacing = krToFloat(ParseFloat(reader.NextWord()));
    return;
  }
  if (krSameWord(word, "LoadTrack")) {
    const char* trackFile = reader.NextWord();
    // The name is read even when tracks are off, so the word is consumed either way.
    if (!(flags & kNoTracks) && trackFile) LoadTrack(trackFile);
    return;
  }
  if (krSameWord(word, "PlayTrack")) {
    if (flags & kNoTracks) return;
    const char* group = reader.NextWord();
    const int32_t repeat = ParseInt(reader.NextWord());
    if (group) PlayTrack(group, repeat);
    return;
  }
  if (krSameWord(word, "PlayMusic")) {
    if (flags & kNoMusic) return;
    const char* file = reader.NextWord();
    const bool loop = ParseInt(reader.NextWord()) != 0;
    const char* volumeText = reader.NextWord();
    // The volume is optional: a missing one becomes 0 here, since ParseInt would raise the parse
    // error flag for null.
    const int32_t volume = volumeText ? ParseInt(volumeText) : 0;
    if (file) PlayMusic(file, loop, volume);
    return;
  }
  if (krSameWord(word, "TrackGroup")) {
    krTrackScriptGroup* group = (flags & kNoTracks) ? nullptr : NewTrackGroup(reader);
    // With tracks off, or when no group could be made, the block is still ahead of the reader and
    // has to be skipped.
    if (group)
      AddTrackGroup(group);
    else
      SkipNextBlock();
    return;
  }
  if (krSameWord(word, "LoadFont")) {
    const char* fontFile = reader.NextWord();
    if ((flags & kFonts) && fontFile && fontLoader) fontLoader(fontFile);
    return;
  }
  if (krSameWord(word, "CreateFont")) {
    if (!(flags & kFonts)) return;
    const char* face = reader.NextWord();
    const int32_t fontHeight = ParseInt(reader.NextWord());
    const int32_t weight = ParseInt(reader.NextWord());
    if (krRDevBase* device = CurrentDevice()) {
      krFontBase* font = device->CreateFont(fontHeight, face, weight);
      // A negative result means the device did not take the font, so it is deleted here; otherwise
      // the device keeps it.
      if (font && device->AddFont(font) < 0) delete font;
    }
    return;
  }
  if (krSameWord(word, "CropImage")) {
    if (cropTool) {
      CropImage(reader);
    } else {
      LogMessage(kLogError, "CropImage: the tool is off");
      // Keeps the tool's own statements from being read as top-level commands while it is off.
      SkipNextBlock();
    }
    return;
  }
  // The event keywords are tried last, and a word they do not take either is logged as unknown.
  if (EventsCommand(word, reader)) return;
  LogMessage(kLogError, "UI Command unknown:%s", word);
}

// ---- Write-back
// ----------------------------------------------------------------------------------

void krUIMgr::Save(std::FILE* file) {
  if (!file) return;
  // Shaders are written ahead of the windows, so a reload has them loaded before a window can name
  // one. They are written even when there is no root.
  for (int32_t i = 0; i < shaderNames.count; ++i)
    std::fprintf(file, "Shader %s\r\n", shaderNames[i].GetText());
  if (!root) return;
  for (int32_t i = 0; i < root->children.count; ++i) {
    krUIWin* child = root->children[i];
    // The hint window is left out, whether it is the manager's current one or a child bearing its
    // name; HasName is tested before the name's text is compared.
    if (child == hint || (child->HasName() && std::strcmp(child->name.text, "<HINT>") == 0))
      continue;
    child->Save(file);
  }
}

// ---- Image cropping tool ---------------------------------------------------------------------

void krUIMgr::CropImage(krReader& reader) {
  // The settings carry over from statement to statement: Output opens the list file, Name starts
  // an Ani block in it, and each Image adds a line. Speed is written when Name is read, so it has
  // to come before the Name it applies to.
  std::FILE* out = nullptr;
  int32_t anchorX = 0, anchorY = 0;
  float speed = 30;
  KRSTR current;
  bool openAni = false;
  while (char* word = reader.NextInBlock()) {
    if (krSameWord(word, "Output")) {
      const char* outName = reader.NextWord();
      // A second Output first closes the block and file still open, so the earlier file ends
      // complete.
      if (out) {
        if (openAni) std::fputs("}\r\n", out);
        std::fclose(out);
        out = nullptr;
        openAni = false;
      }
      // The tool writes beside the program only: a script cannot aim it at other folders.
      if (IsPlainFileName(outName))
        out = std::fopen(outName, "wb");
      else
        LogMessage(kLogError, "UICrop Output:%s refused", Shown(outName));
    } else if (krSameWord(word, "Anchor")) {
      anchorX = ParseInt(reader.NextWord());
      anchorY = ParseInt(reader.NextWord());
    } else if (krSameWord(word, "Speed")) {
      speed = krToFloat(ParseFloat(reader.NextWord()));
    } else if (krSameWord(word, "Name")) {
      const char* aniName = reader.NextWord();
      // Set even without an output file, because the names of the cropped pictures start with it.
      current.Set(aniName);
      if (out) {
        if (openAni) std::fputs("}\r\n", out);
        std::fputs("Object Ani\r\n{\r\n", out);
        std::fprintf(out, "\tName %s\r\n", current.GetText());
        std::fprintf(out, "\tSpeed %3.6f\r\n", speed);
        openAni = true;
      }
    } else if (krSameWord(word, "Image")) {
      const char* imageFile = reader.NextWord();
      if (!imageFile) {
        krRaiseParseError();
        continue;
      }
      LogMessage(kLogScreen, "CropImage:%s", imageFile);
      krImage source, cropped;
      defImageBox box;
      // A picture that cannot be loaded or cropped is passed over, and the statements after it
      // still run.
      if (!source.LoadFile(imageFile) || !cropped.CropToAlpha(source, &box)) continue;
      KRSTR saved(FormatText("%s.%s", current.GetText(), krPathBaseName(imageFile)));
      // The name is checked again after joining, since the Name part may hold a folder.
      if (!IsPlainFileName(saved.text)) continue;
      krImage::SavePNG(saved.text, cropped.width, cropped.height, cropped.bpp, cropped.pixels);
      // The anchor is written as a fraction of the cropped size: anchor 64 with the box starting
      // at 48 and a width of 32 gives 0.5. The cast to double keeps this from being an integer
      // division.
      if (out)
        std::fprintf(out, "\tImageList %s %d %d %3.6f %3.6f\r\n", saved.text, cropped.width,
                     cropped.height, (double)(anchorX - box.left) / cropped.width,
                     (double)(anchorY - box.top) / cropped.height);
    } else {
      LogMessage(kLogError, "UICrop Command unknown:%s", word);
    }
  }
  reader.ReportError();
  // The end of the script closes the last block and the file, as a further Output would.
  if (out) {
    if (openAni) std::fputs("}\r\n", out);
    std::fclose(out);
  }
}
