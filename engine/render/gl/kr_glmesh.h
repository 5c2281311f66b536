// GLMesh: a mesh whose two arrays are mirrored into OpenGL buffer objects (an array buffer and an
// element buffer, static-draw). The memory copy stays, so Lock needs no read-back; Unlock uploads
// both arrays whole. Made by GLRDev::CreateMesh (true) on OpenGL 1.5; the device draws it from
// its buffers. When the device shuts down first, the mesh loses its buffers with the context and
// draws nothing from then on.
#pragma once

#include "engine/render/kr_meshbase.h"

#include <cstdint>

class GLRDev;

class GLMesh : public krMeshBase {
public:
  explicit GLMesh(GLRDev* device);
  ~GLMesh() override;

  void Release() override;
  // Sizes the memory arrays, sets the device-mesh bit and makes both buffers of those byte sizes
  // (no data yet). False when the memory arrays cannot be made or the device is gone.
  bool Create(uint32_t format, int32_t vertexCount, int32_t indexCount) override;
  void Unlock() override;
  // The device's DrawMesh with this mesh.
  void Draw() override;
  krMeshBase* NewSibling() override;

  // Binds the array buffer and points the client arrays at their offsets in it.
  void Bind();
  // Binds the element buffer and draws every index with the mesh's primitive.
  void DrawElements();

  GLRDev* GetDevice() const { return device; }
  uint32_t GetArrayBuffer() const { return arrayBuffer; }
  uint32_t GetElementBuffer() const { return elementBuffer; }
  // Called by the device as its context goes away: forgets the buffers (already gone) and the
  // device, and takes their bytes off the total.
  void LoseDevice();

private:
  void DeleteBuffers();

  GLRDev* device;
  uint32_t arrayBuffer = 0;
  uint32_t elementBuffer = 0;
  int64_t bufferBytes = 0; // bytes this mesh adds to the total
};

// Bytes of the buffers of every GLMesh alive now.
int64_t GLMeshBufferBytes();
