/*
 * Plays a list of pictures as one image widget. Frames are appended by keyword or AddFrame; Update
 * turns elapsed time into a frame index, ShowFrame takes over that frame's texture and uv, and
 * Refresh derives the size and top-left corner from the frame and the anchor point. posX and posY
 * are the lasting position: while a frame is shown, Refresh computes x and y anew from them, so
 * moves have to go through SetPos, SetLeft or SetTop.
 */
#include "engine/ui/kr_uianim.h"

#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/ui/kr_uimgr.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

enum : int32_t {
  kAniImageList = 301,
  kAniSpeed,
  kAniPos,
};

// Values that are not finite (an overflowing chain) read as 0.
float NextFloat(krReader& reader) {
  const float v = krToFloat(ParseFloat(reader.NextWord()));
  return std::isfinite(v) ? v : 0.0f;
}

} // namespace

int32_t krUIAni::Command(char* word, krReader& reader) {
  if (krSameWord(word, "ImageList")) {
    const char* n = reader.NextWord();
    std::string name = n ? n : "";
    if (!n) krRaiseParseError();
    int32_t w = ParseInt(reader.NextWord());
    int32_t h = ParseInt(reader.NextWord());
    float ax = NextFloat(reader);
    float ay = NextFloat(reader);
    AddFrame(name.c_str(), w, h, ax, ay);
    return kAniImageList;
  }
  if (krSameWord(word, "Speed")) {
    speed = NextFloat(reader);
    return kAniSpeed;
  }
  if (krSameWord(word, "Pos")) {
    float px = NextFloat(reader);
    float py = NextFloat(reader);
    SetPos(px, py);
    return kAniPos;
  }
  return krUIImage::Command(word, reader);
}

void krUIAni::AddFrame(const char* imageName, int32_t w, int32_t h, float ax, float ay) {
  defImage f;
  // The array starts zeroed and its last byte is not written here, so a name longer than 259 bytes
  // is cut but still ends in a zero.
  std::strncpy(f.name, imageName ? imageName : "", sizeof f.name - 1);
  f.width = w;
  f.height = h;
  f.anchorX = ax;
  f.anchorY = ay;
  // A width of 64 with anchor 0.5 gives 32, so with posX at 100 Refresh puts the left edge at 68.
  f.offsetX = float(w) * ax;
  f.offsetY = float(h) * ay;
  if (mgr && f.name[0]) f.texture = mgr->LoadImage(f.name, f.uv, nullptr);
  frames.Add(f);
}

krUIWin* krUIAni::Clone() {
  auto* copy = new krUIAni(mgr);
  copy->CopyAni(this);
  copy->CloneChildren(this);
  return copy;
}

void krUIAni::CopyAni(krUIAni* other) {
  if (!other || other == this) return;
  CopyImage(other);
  speed = other->speed;
  frames = other->frames;
  time = other->time;
  posX = other->posX;
  posY = other->posY;
  frame = other->frame;
  if (frames.count == 0) return;
  frame = -1; // so that ShowFrame takes the picture of the other's frame
  ShowFrame(other->frame);
}

void krUIAni::SaveParams(std::FILE* file) {
  if (!file) return;
  krUIImage::SaveParams(file);
  std::fprintf(file, "\tSpeed %3.6f\r\n", double(speed));
  for (const defImage& f : frames)
    std::fprintf(file, "\tImageList %s %d %d %3.6f %3.6f\r\n", f.name, f.width, f.height,
                 double(f.anchorX), double(f.anchorY));
  std::fprintf(file, "\tPos %3.6f %3.6f\r\n", double(posX), double(posY));
}

void krUIAni::Update(float dt) {
  const float n = float(frames.count);
  time = speed * dt + time;
  if (time >= n) time = 0;
  // With four frames, -0.5 becomes 3.5 and shows frame 3.
  if (time < 0) {
    // Played backwards: wrap to the end instead.
    time = n > 0 ? std::fmod(time, n) + n : 0;
    // A tiny negative time can round to exactly n when n is added, which would be one past the
    // last frame.
    if (!(time >= 0 && time < n)) time = 0;
  }
  if (!(time == time)) time = 0; // NaN
  const int32_t f = int32_t(time);
  // The texture test gets the first frame shown: its index 0 already equals the initial value of
  // frame.
  if (f != frame || texture == 0) ShowFrame(f);
}

void krUIAni::ShowFrame(int32_t i) {
  if (frames.count == 0) return;
  // The remainder keeps the sign of i: with four frames, -1 stays -1 here and becomes 3 below.
  i %= frames.count;
  if (i < 0) i += frames.count;
  frame = i;
  const defImage& f = frames[i];
  texture = f.texture;
  for (int32_t k = 0; k < 4; ++k) uv[k] = f.uv[k];
  Refresh();
}

void krUIAni::Refresh() {
  if (frame >= 0 && frame < frames.count) {
    const defImage& f = frames[frame];
    width = float(f.width);
    height = float(f.height);
    anchorX = f.anchorX;
    anchorY = f.anchorY;
    x = posX - f.offsetX;
    y = posY - f.offsetY;
    right = x + width;
    bottom = y + height;
  }
  krUIWin::Refresh();
}

void krUIAni::SetPos(float newX, float newY) {
  posX = newX;
  posY = newY;
  Refresh();
}

void krUIAni::SetTop(float newY) {
  posY = newY;
  Refresh();
}

void krUIAni::SetLeft(float newX) {
  posX = newX;
  Refresh();
}
