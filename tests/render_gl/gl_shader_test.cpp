// GLSL programs: reading program files, compiling, parameters from values and from device state,
// and the device without GLSL.
#include "tests/render_gl/gl_fixture.h"
#include "tests/support/temp_dir.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A program file on disk for the engine's file opener; removed with the object.
class ProgramFile {
public:
  // The path is built from tmp, so tmp must stay declared before it: members are initialised in
  // the order of their declaration, not in that of this list.
  explicit ProgramFile(const std::string& text) : path(tmp.Write("program", text)) {}
  // The pointer belongs to this object, so the object has to live until CreateShader has read the
  // file.
  const char* Path() const { return path.c_str(); }

private:
  TempDir tmp;
  std::string path;
};

// The two markers end in different line breaks on purpose, so drawing with this program also
// covers files with mixed line ends. ftransform() applies the fixed-function matrices, which lets
// the device's 2D projection place the rectangle.
const char* const kColourProgram = "[Vertex]\n"
                                   "void main() { gl_Position = ftransform(); }\n"
                                   "[Fragment]\r\n"
                                   "uniform vec4 tint;\n"
                                   "void main() { gl_FragColor = tint; }\n";

// A section starts after its marker, in square or angle brackets, and ends at the next marker or
// at the end of the text. Text before the first marker belongs to no section.
TEST(GLSLFile, SectionsRunToTheNextMarkerWithoutTheMarkersLineBreak) {
  struct Case {
    const char* text;
    const char* vertex;   // null: no section
    const char* fragment; // null: no section
  };
  // In the second case the break after each marker goes, but the one after B stays, giving "A" and
  // "B\n". A marker with nothing behind it gives an empty section, which is not the same as a
  // missing one: its pointer is not null.
  const Case cases[] = {
      {"[Vertex]\nA\n[Fragment]\nB", "A\n", "B"}, {"<Vertex>\r\nA<Fragment>\r\nB\n", "A", "B\n"},
      {"[Fragment]\nonly", nullptr, "only"},      {"header\n[Vertex]V", "V", nullptr},
      {"no markers", nullptr, nullptr},           {"[Vertex]", "", nullptr},
  };
  for (const Case& c : cases) {
    // A section is a pointer and a length, so the strings below are built from both; a vertex
    // section need not end in a null character.
    const defGLSLSections s = SplitGLSLFile(c.text, (int32_t)std::strlen(c.text));
    if (c.vertex)
      EXPECT_EQ(std::string(s.vertex, (size_t)s.vertexLength), c.vertex) << c.text;
    else
      EXPECT_EQ(s.vertex, nullptr) << c.text;
    if (c.fragment)
      EXPECT_EQ(std::string(s.fragment, (size_t)s.fragmentLength), c.fragment) << c.text;
    else
      EXPECT_EQ(s.fragment, nullptr) << c.text;
  }
}

// CreateShader returns an index above 0, or 0 when the file cannot be opened, holds no section or
// does not compile. One section is enough: a program with only a fragment part keeps 0 as its
// vertex shader.
TEST_F(GLDeviceTest, ProgramsCompileFromFilesAndFailingOnesGiveZero) {
  const ProgramFile good(kColourProgram);
  const int32_t shader = device->CreateShader(good.Path());
  ASSERT_GT(shader, 0);
  const GLShader* record = device->GetShaderRecord(shader);
  EXPECT_NE(record->vertexShader, 0u);
  EXPECT_NE(record->fragmentShader, 0u);

  const ProgramFile fragmentOnly("[Fragment]\nvoid main() { gl_FragColor = vec4(1.0); }\n");
  const int32_t f = device->CreateShader(fragmentOnly.Path());
  ASSERT_GT(f, 0);
  EXPECT_EQ(device->GetShaderRecord(f)->vertexShader, 0u);
  EXPECT_NE(device->GetShaderRecord(f)->fragmentShader, 0u);

  const ProgramFile broken("[Vertex]\nvoid main() { this is not GLSL }\n");
  EXPECT_EQ(device->CreateShader(broken.Path()), 0);
  EXPECT_EQ(device->CreateShader("/nonexistent/program.glsl"), 0);
  const ProgramFile empty("no sections here");
  EXPECT_EQ(device->CreateShader(empty.Path()), 0);

  // A deleted index is reused.
  device->DeleteShader(f);
  EXPECT_EQ(device->GetShaderRecord(f), nullptr);
  // The freed index is handed out again, so an index kept after DeleteShader may later name
  // another program.
  EXPECT_EQ(device->CreateShader(fragmentOnly.Path()), f);
  device->DeleteShader(f);
  device->DeleteShader(f); // harmless
}

TEST_F(GLDeviceTest, AProgramDrawsWithItsParameters) {
  const ProgramFile file(kColourProgram);
  const int32_t shader = device->CreateShader(file.Path());
  ASSERT_GT(shader, 0);
  const float tint[4] = {0, 1, 0, 1};
  defShaderParam param;
  param.name = "tint";
  param.type = kParamVector;
  param.data = tint;
  param.bytes = 16;
  // Uniform values belong to the program object, so the tint set here is still there when
  // UseShader makes the program current.
  device->SetShaderParam(shader, param); // outside a pass: the program need not be current
  Begin2DTest(*device);
  device->UseShader(shader, 0);
  device->DrawRect(0, 0, 64, 64);
  // Index 0 returns to fixed-function drawing; without it the second rectangle would come out in
  // the tint as well.
  device->UseShader(0, 0);
  EXPECT_EQ(ReadPixel(*device, 30, 30), (defRGBA{0, 255, 0, 255}));
  device->DrawRect(0, 0, 64, 64); // fixed function again: white
  EXPECT_EQ(ReadPixel(*device, 30, 30), (defRGBA{255, 255, 255, 255}));
}

TEST_F(GLDeviceTest, MatrixParametersSetOneMatrixPer64Bytes) {
  // Both matrices take part in the result, because a linker may drop unused uniforms and their
  // location would then be -1.
  const ProgramFile file("[Vertex]\nuniform mat4 m[2];\n"
                         "void main() { gl_Position = m[0] * m[1] * gl_Vertex; }\n");
  const int32_t shader = device->CreateShader(file.Path());
  ASSERT_GT(shader, 0);
  const GLuint program = device->GetShaderRecord(shader)->program;
  float values[32];
  // Each element holds its own index, so m[0] should get 0 to 15 and m[1] 16 to 31.
  for (int i = 0; i < 32; ++i) values[i] = (float)i;
  defShaderParam param;
  param.name = "m";
  param.type = kParamMatrix;
  param.data = values;
  // The byte count alone decides how many matrices are sent: 64 bytes set m[0] only, and m[1]
  // keeps the zeros that uniforms start with. With 128 bytes below, m[1] begins at value 16.
  param.bytes = 64;
  device->SetShaderParam(shader, param);
  GLfloat first[16] = {}, second[16] = {};
  glGetUniformfv(program, glGetUniformLocation(program, "m[0]"), first);
  glGetUniformfv(program, glGetUniformLocation(program, "m[1]"), second);
  EXPECT_EQ(first[15], 15);
  EXPECT_EQ(second[0], 0); // untouched
  param.bytes = 128;
  device->SetShaderParam(shader, param);
  glGetUniformfv(program, glGetUniformLocation(program, "m[1]"), second);
  EXPECT_EQ(second[0], 16);
  EXPECT_EQ(second[15], 31);
  // An unknown shader index does nothing.
  device->SetShaderParam(shader + 5, param);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GLDeviceTest, AutomaticParametersComeFromDeviceState) {
  // Every uniform feeds gl_Position so that the linker keeps it and it can be read back.
  const ProgramFile file("[Vertex]\nuniform mat4 world;\nuniform vec4 eye;\nuniform vec4 diffuse;\n"
                         "uniform int width;\nuniform float t;\nuniform sampler2D tex3;\n"
                         "void main() { gl_Position = world * gl_Vertex + eye + diffuse "
                         "+ vec4(float(width) + t) + texture2D(tex3, vec2(0.0)); }\n");
  const int32_t shader = device->CreateShader(file.Path());
  ASSERT_GT(shader, 0);
  const GLuint program = device->GetShaderRecord(shader)->program;
  KRMATRIX world;
  // Element 12 is the x translation, and it must arrive as element 12 of the uniform, that is,
  // without being transposed.
  world[12] = 7;
  device->SetWorld(world);
  KRMATRIX view;
  view[14] = -5; // the camera at z = 5
  device->SetView(view);
  // The components all differ, so a value taken from the wrong place would show.
  const float diffuse[4] = {0.5f, 0.25f, 0.125f, 1};
  device->SetMaterial(kFaceBoth, nullptr, diffuse, nullptr, nullptr, 10);
  device->time = 2.5f;
  struct Case {
    const char* name;
    int32_t id;
  };
  for (const Case& c :
       {Case{"world", kSemWorld}, Case{"eye", kSemEyePos}, Case{"diffuse", kSemMaterialDiffuse},
        Case{"width", kSemScreenWidth}, Case{"t", kSemTime}, Case{"tex3", kSemTexture0 + 3}}) {
    defShaderAutoParam param;
    param.name = c.name;
    param.id = c.id;
    // The state is set before these calls, and the uniforms are read back with no draw between, so
    // the values must be in the program once the call returns.
    device->SetShaderAutoParam(shader, param);
  }
  GLfloat m[16] = {}, v[4] = {};
  GLint i = 0;
  glGetUniformfv(program, glGetUniformLocation(program, "world"), m);
  EXPECT_EQ(m[12], 7);
  glGetUniformfv(program, glGetUniformLocation(program, "eye"), v);
  // The eye position is the inverse of the view's translation: -5 in the matrix puts the camera at
  // +5.
  EXPECT_FLOAT_EQ(v[2], 5);
  glGetUniformfv(program, glGetUniformLocation(program, "diffuse"), v);
  EXPECT_EQ(v[1], 0.25f);
  glGetUniformiv(program, glGetUniformLocation(program, "width"), &i);
  EXPECT_EQ(i, kGLTestSize);
  glGetUniformfv(program, glGetUniformLocation(program, "t"), v);
  EXPECT_EQ(v[0], 2.5f);
  glGetUniformiv(program, glGetUniformLocation(program, "tex3"), &i);
  // For a texture semantic the uniform receives the unit's number, here 3, not a texture index.
  EXPECT_EQ(i, 3);
}

TEST_F(GLDeviceTest, ShaderTexturesTakeTheNextFreeUnit) {
  // Both samplers read a fixed coordinate, so the rectangle needs no texture coordinates of its
  // own.
  const ProgramFile file("[Fragment]\nuniform sampler2D a;\nuniform sampler2D b;\n"
                         "void main() { gl_FragColor = texture2D(a, vec2(0.5)) "
                         "+ texture2D(b, vec2(0.5)); }\n");
  const int32_t shader = device->CreateShader(file.Path());
  ASSERT_GT(shader, 0);
  const uint32_t red = device->MakeColor(255, 0, 0, 255), blue = device->MakeColor(0, 0, 255, 255);
  const int32_t ta = MakeTexture(*device, 1, 1, &red), tb = MakeTexture(*device, 1, 1, &blue);
  // The second argument is the first unit free for the shader's textures. Each SetShaderTexture
  // takes the next one: a gets 1, b gets 2, and firstFreeUnit ends at 3.
  device->UseShader(shader, 1); // a pass whose main texture took unit 0
  device->SetShaderTexture(shader, "a", ta);
  device->SetShaderTexture(shader, "b", tb);
  const GLuint program = device->GetShaderRecord(shader)->program;
  GLint unitA = -1, unitB = -1;
  glGetUniformiv(program, glGetUniformLocation(program, "a"), &unitA);
  glGetUniformiv(program, glGetUniformLocation(program, "b"), &unitB);
  EXPECT_EQ(unitA, 1);
  EXPECT_EQ(unitB, 2);
  EXPECT_EQ(device->GetShaderRecord(shader)->firstFreeUnit, 3);
  Begin2DTest(*device);
  // Passing 3 keeps units 1 and 2 counted as taken. The textures bound there are still the ones
  // sampled, and red plus blue gives magenta, with the alpha sum of 2 clamped to 1.
  device->UseShader(shader, 3);
  device->DrawRect(0, 0, 64, 64);
  device->UseShader(0, 0);
  EXPECT_EQ(ReadPixel(*device, 10, 10), (defRGBA{255, 0, 255, 255}));
}

TEST(GLNoShaders, WithoutGLSLProgramsAreNotMade) {
  auto device = MakeTestDevice(kGLNoShaders);
  ASSERT_NE(device, nullptr);
  const ProgramFile file(kColourProgram);
  // The file itself is valid, as other tests here compile the same text; only the device flag
  // makes the result 0.
  EXPECT_EQ(device->CreateShader(file.Path()), 0);
  // Every shader slot is harmless without programs.
  defShaderParam param;
  param.name = "tint";
  device->SetShaderParam(1, param);
  device->SetShaderTexture(1, "a", 0);
  device->UseShader(1, 0);
  device->DeleteShader(1);
  // Starts at -1 so that the 0 below must come from the query, showing that UseShader left no
  // program current.
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
