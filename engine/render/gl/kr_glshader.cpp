/*
 * Builds an OpenGL program from the bytes of a GLSL file. SplitGLSLFile finds the sections and
 * returns pointers into the caller's text, so that text must outlive them; Build compiles each
 * section present, attaches the shaders and links them. A failed compile or link is logged with
 * the driver's message and ends in Release, which sets the names back to 0. Everything but the
 * splitting needs a current context.
 */
#include "engine/render/gl/kr_glshader.h"

#include "engine/core/kr_log.h"

#include <epoxy/gl.h>

#include <cstring>
#include <string>

namespace {

struct Marker {
  const char* text;
  bool vertex;
};
constexpr Marker kMarkers[] = {
    {"[Vertex]", true}, {"<Vertex>", true}, {"[Fragment]", false}, {"<Fragment>", false}};

// The first marker at or after `from`; false when there is none.
bool FindMarker(const char* text, int32_t length, int32_t from, int32_t* at, const Marker** which) {
  for (int32_t i = from; i < length; ++i) {
    for (const Marker& m : kMarkers) {
      const int32_t n = (int32_t)std::strlen(m.text);
      // The length test comes first, so the comparison never reads past the text, which need not
      // end in a null.
      if (i + n <= length && std::memcmp(text + i, m.text, (size_t)n) == 0) {
        *at = i;
        *which = &m;
        return true;
      }
    }
  }
  return false;
}

std::string InfoLog(GLuint object, bool program) {
  GLint size = 0;
  if (program)
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &size);
  else
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &size);
  // The reported length counts the closing null, so 1 means an empty log.
  if (size <= 1) return "";
  std::string text((size_t)size, '\0');
  GLsizei written = 0;
  if (program)
    glGetProgramInfoLog(object, size, &written, text.data());
  else
    glGetShaderInfoLog(object, size, &written, text.data());
  text.resize((size_t)(written > 0 ? written : 0));
  return text;
}

GLuint Compile(GLenum kind, const char* source, int32_t length, const char* fileName) {
  GLuint shader = glCreateShader(kind);
  const GLchar* sources[] = {source};
  // A section has no null at its end but runs on into the next marker, so its length must be
  // passed.
  const GLint lengths[] = {length};
  glShaderSource(shader, 1, sources, lengths);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  LogMessage(kLogError, "%s: %s shader: %s", fileName,
             kind == GL_VERTEX_SHADER ? "vertex" : "fragment", InfoLog(shader, false).c_str());
  glDeleteShader(shader);
  return 0;
}

} // namespace

defGLSLSections SplitGLSLFile(const char* text, int32_t length) {
  defGLSLSections sections;
  if (!text || length <= 0) return sections;
  int32_t at = 0;
  const Marker* marker = nullptr;
  if (!FindMarker(text, length, 0, &at, &marker)) return sections;
  while (marker) {
    // With "[Vertex]\nA[Fragment]\nB", begin goes from 8 to 9, the next marker is at 10, and the
    // vertex section is the one byte "A".
    int32_t begin = at + (int32_t)std::strlen(marker->text);
    // The marker's own line break (either convention) is not source.
    if (begin < length && text[begin] == '\r') ++begin;
    if (begin < length && text[begin] == '\n') ++begin;
    int32_t next = length;
    const Marker* following = nullptr;
    // The search starts behind the current marker, so each round advances; when it finds nothing,
    // `following` stays null and the loop ends.
    if (!FindMarker(text, length, begin, &next, &following)) next = length;
    if (marker->vertex) {
      // A second marker of the same kind overwrites the first, so the last section wins.
      sections.vertex = text + begin;
      sections.vertexLength = next - begin;
    } else {
      sections.fragment = text + begin;
      sections.fragmentLength = next - begin;
    }
    at = next;
    marker = following;
  }
  return sections;
}

bool GLShader::Build(const char* text, int32_t length, const char* fileName) {
  const char* name = fileName ? fileName : "(program)";
  const defGLSLSections s = SplitGLSLFile(text, length);
  if (!s.vertex && !s.fragment) {
    LogMessage(kLogError, "%s: no [Vertex] or [Fragment] section", name);
    return false;
  }
  if (s.vertex && !(vertexShader = Compile(GL_VERTEX_SHADER, s.vertex, s.vertexLength, name))) {
    Release();
    return false;
  }
  if (s.fragment &&
      !(fragmentShader = Compile(GL_FRAGMENT_SHADER, s.fragment, s.fragmentLength, name))) {
    // Also frees a vertex shader that compiled before this one failed.
    Release();
    return false;
  }
  program = glCreateProgram();
  if (vertexShader) glAttachShader(program, vertexShader);
  if (fragmentShader) glAttachShader(program, fragmentShader);
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    LogMessage(kLogError, "%s: link: %s", name, InfoLog(program, true).c_str());
    Release();
    return false;
  }
  return true;
}

void GLShader::Release() {
  if (program) glDeleteProgram(program);
  if (vertexShader) glDeleteShader(vertexShader);
  if (fragmentShader) glDeleteShader(fragmentShader);
  program = vertexShader = fragmentShader = 0;
  // `used` is left alone: the table index stays handed out after the program is gone.
  firstFreeUnit = 0;
}
