// GLShader: one linked GLSL program of the OpenGL device's shader table, built from a GLSL
// program file. The file holds a vertex section after a "[Vertex]" (or "<Vertex>") marker and a
// fragment section after a "[Fragment]" (or "<Fragment>") marker; each runs to the next marker or
// the end of the file, and either may be missing.
#pragma once

#include <cstdint>

struct defGLSLSections {
  const char* vertex = nullptr; // none when the file has no vertex section
  int32_t vertexLength = 0;
  const char* fragment = nullptr;
  int32_t fragmentLength = 0;
};

// The sections of a program file's `length` bytes; the line break after a marker is not part of
// its section.
defGLSLSections SplitGLSLFile(const char* text, int32_t length);

class GLShader {
public:
  uint32_t program = 0;
  uint32_t vertexShader = 0;
  uint32_t fragmentShader = 0;
  int32_t firstFreeUnit = 0; // the next texture unit SetShaderTexture binds on
  bool used = false;         // the table index is handed out

  GLShader() = default;
  GLShader(const GLShader&) = delete;
  GLShader& operator=(const GLShader&) = delete;
  virtual ~GLShader() = default;

  // Compiles each present section and links them into one program. False, with the compiler's
  // or linker's message logged and nothing kept, when a section fails, none is present or the
  // program does not link.
  bool Build(const char* text, int32_t length, const char* fileName);
  // Deletes the program and its shaders (the caller's context must be current).
  void Release();
};
