// krUIAni ("Ani"): a frame animation built on the image widget.
//
// Each frame is a picture with its own size and anchor ("ImageList name w h anchorX anchorY").
// The animation keeps the anchor point of the frame shown at (posX, posY), so frames of
// different sizes stay in place; SetPos, SetLeft and SetTop move that point. Update advances by
// speed frames per second and starts again at the first frame after the last.
//
// It writes itself back as an "Object Ani" block with its frames, speed and position, so a saved
// screen loads with the same animation.
#pragma once

#include "engine/ui/kr_uiimage.h"

#include <cstdint>

class krUIAni : public krUIImage {
public:
  struct defImage {
    char name[260] = {};
    int32_t width = 0, height = 0;  // pixels
    float anchorX = 0, anchorY = 0; // fraction of the size
    float offsetX = 0, offsetY = 0; // width * anchorX, height * anchorY
    int32_t texture = 0;
    float uv[4] = {0, 0, 1, 1};
  };

  kr::List<defImage> frames;
  float posX = 0, posY = 0; // where the frame's anchor is placed (relative)
  float speed = 0;          // frames per second
  float time = 0;           // current frame position
  int32_t frame = 0;        // index shown

  explicit krUIAni(krUIMgr* manager = nullptr) : krUIImage(manager) {}

  const char* GetClassName() override { return "Ani"; }
  int32_t Command(char* word, krReader& reader) override;
  krUIWin* Clone() override;
  void SaveParams(std::FILE* file) override;
  // Advances the frames only (the children and particles of an animation are not advanced).
  void Update(float dt) override;
  // Size, anchor and top-left from the frame shown, then the window's Refresh.
  void Refresh() override;
  void SetPos(float newX, float newY) override;
  void SetTop(float newY) override;
  void SetLeft(float newX) override;

  // The image copy, speed, position and the frames.
  virtual void CopyAni(krUIAni* other);
  // Shows frame i (taken modulo the frame count); nothing without frames.
  virtual void ShowFrame(int32_t i);

  // Appends a frame; its picture is loaded through the manager.
  void AddFrame(const char* imageName, int32_t w, int32_t h, float ax, float ay);
};
