/*
 * Mirrors a mesh's memory arrays in two OpenGL buffers. Create sizes the buffers, Unlock fills
 * them from memory, and Draw hands the mesh to the device. Bind and DrawElements pass the device a
 * null base, because the data then lies in the bound buffers. Waiting quads are drawn before
 * buffers are made, filled or deleted, and one shared total follows the bytes in use.
 */
#include "engine/render/gl/kr_glmesh.h"

#include "engine/render/gl/kr_gldevice.h"

#include <epoxy/gl.h>

namespace {

// Every GLMesh runs on the device's thread, so a plain total serves.
int64_t bufferTotal = 0;

} // namespace

int64_t GLMeshBufferBytes() {
  return bufferTotal;
}

GLMesh::GLMesh(GLRDev* owner) : device(owner) {}

GLMesh::~GLMesh() {
  DeleteBuffers();
  if (device) device->ForgetMesh(this);
}

void GLMesh::DeleteBuffers() {
  if (device && (arrayBuffer || elementBuffer)) {
    device->FlushQuads();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (arrayBuffer) glDeleteBuffers(1, &arrayBuffer);
    if (elementBuffer) glDeleteBuffers(1, &elementBuffer);
  }
  arrayBuffer = elementBuffer = 0;
  // Zeroing bufferBytes after the subtraction lets this run again, as when Release is followed by
  // the destructor, without taking the bytes off twice.
  bufferTotal -= bufferBytes;
  bufferBytes = 0;
}

void GLMesh::LoseDevice() {
  arrayBuffer = elementBuffer = 0;
  bufferTotal -= bufferBytes;
  bufferBytes = 0;
  device = nullptr;
}

void GLMesh::Release() {
  DeleteBuffers();
  krMeshBase::Release();
  state &= (uint8_t)~kMeshDevice;
}

bool GLMesh::Create(uint32_t newFormat, int32_t newVertexCount, int32_t newIndexCount) {
  // The old buffers go first, so a Create that fails leaves the mesh with none.
  Release();
  if (!device || !krMeshBase::Create(newFormat, newVertexCount, newIndexCount)) return false;
  state |= kMeshDevice;
  device->FlushQuads();
  glGenBuffers(1, &arrayBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
  glBufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STATIC_DRAW);
  // Unbound again because a client-array pointer set while an array buffer is bound would be taken
  // as an offset into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glGenBuffers(1, &elementBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, nullptr, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  bufferBytes = (int64_t)vertexBytes + indexBytes;
  bufferTotal += bufferBytes;
  return true;
}

void GLMesh::Unlock() {
  krMeshBase::Unlock();
  if (!device || !arrayBuffer) return;
  device->FlushQuads();
  glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
  if (vertexBytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, vertices.data);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
  if (indexBytes > 0) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, indices.data);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GLMesh::Draw() {
  if (device) device->DrawMesh(this);
}

krMeshBase* GLMesh::NewSibling() {
  return device ? device->CreateMesh(true) : new krMeshBase();
}

void GLMesh::Bind() {
  if (!device || !arrayBuffer) return;
  // Must come before SetMeshArrays: OpenGL ties an array pointer to the array buffer bound when
  // the pointer is set.
  glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
  device->SetMeshArrays(*this, nullptr); // offsets in the bound buffer
}

void GLMesh::DrawElements() {
  if (!device || !elementBuffer) return;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
  device->DrawMeshIndices(*this, nullptr);
}
