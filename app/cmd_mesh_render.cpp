// `orbin mesh render`: draws an OBJ mesh lit by one white light on the headless OpenGL context,
// framed from above and in front, and writes the picture as PNG.
#include "app/commands.h"
#include "engine/image/kr_image.h"
#include "engine/mesh/kr_objfile.h"
#include "engine/render/gl/kr_gldevice.h"
#include "engine/render/kr_mesh.h"
#include "engine/render/kr_vlight.h"

#include <algorithm>
#include <cstdio>
#include <memory>

std::unique_ptr<krMesh> MeshFromObj(const krObjMesh& obj);

int RunMeshRender(const char* input, const krObjMesh& obj, const char* output, int width,
                  int height) {
  std::unique_ptr<GLRDev> device = CreateHeadlessGLDevice(width, height);
  if (!device) {
    std::fprintf(stderr, "orbin mesh: no OpenGL context can be made here (see `orbin log`)\n");
    return kExitFileError;
  }
  SetCurrentDevice(device.get());
  int status = kExitOk;
  {
    std::unique_ptr<krMesh> mesh = MeshFromObj(obj);
    if (!mesh) {
      std::fprintf(stderr, "orbin mesh: %s is too large to draw\n", input);
      status = kExitFileError;
    } else {
      // Without normals in the file, each vertex gets the mean of its triangles' normals.
      if (!(mesh->current->format & kFvfNormal)) mesh->ComputeNormals(false, nullptr);
      mesh->ComputeBounds();
      const KRVEC3 centre = (mesh->boundsMin + mesh->boundsMax) * 0.5f;
      const float radius =
          obj.VertexCount() > 0
              ? std::max(Vec3Length(mesh->boundsMax - mesh->boundsMin) * 0.5f, 1e-6f)
              : 1.0f;
      // The whole bounding sphere fits a 40-degree view from 3 radii away.
      KRVEC3 towardEye(0.45f, 0.35f, 1.0f);
      Vec3Normalize(towardEye);
      const KRVEC3 eye = (obj.VertexCount() > 0 ? centre : KRVEC3()) + towardEye * (radius * 3.0f);
      device->SetPerspective(40, (float)width / (float)height, radius * 0.05f, radius * 10.0f);
      device->SetView(MatrixLookAt(eye, centre, {0, 1, 0}));
      device->ResetWorld();
      device->EnableDepthTest(true);
      device->EnableDepthWrite(true);
      device->EnableBlend(false);
      device->EnableAlphaTest(false);
      device->SetCullMode(kCullNone); // files do not agree on a winding
      device->SetTexture(0, 0);
      device->SetColor(0xFFFFFFFF);
      device->SetClearColor(device->MakeColor(24, 26, 34, 255));
      device->Clear(kClearColor | kClearDepth);
      const float ambient[4] = {0.18f, 0.18f, 0.2f, 1}, diffuse[4] = {0.8f, 0.78f, 0.72f, 1};
      const float specular[4] = {0.25f, 0.25f, 0.25f, 1}, none[4] = {0, 0, 0, 1};
      device->SetMaterial(kFaceBoth, ambient, diffuse, specular, none, 24);
      krVLight light;
      light.MakeDirectional();
      // From the upper left behind the eye (w = 0: a direction, in world space with this view).
      light.position[0] = towardEye.x - 0.6f;
      light.position[1] = towardEye.y + 0.7f;
      light.position[2] = towardEye.z;
      light.position[3] = 0;
      light.Apply(0);
      mesh->Draw();
      light.SwitchLighting(false);

      krImage picture;
      const bool drawn = device->ReadPixels(0, 0, width, height, &picture);
      for (int32_t i = 3; drawn && i < picture.size; i += 4) picture.pixels[i] = 255;
      if (!drawn ||
          !krImage::SavePNG(output, picture.width, picture.height, picture.bpp, picture.pixels)) {
        std::fprintf(stderr, "orbin mesh: cannot draw or write %s\n", output);
        status = kExitFileError;
      } else {
        std::printf("rendered %s (%d vertices, %zu triangles) to %s (%dx%d)\n", input,
                    obj.VertexCount(), obj.indices.size() / 3, output, width, height);
      }
    }
  }
  SetCurrentDevice(nullptr);
  return status;
}
