// The numeric vocabulary of the render device interface. The values are those of the Direct3D 9
// enumerations (the device interface was designed around them); the OpenGL device translates
// each one into its own enumerations.
#pragma once

#include <cstdint>

// Texture stages and the matrices and coordinate sets that belong to them.
constexpr int32_t kMaxTextureStages = 8;

// Clear flags.
constexpr uint32_t kClearColor = 0x1;
constexpr uint32_t kClearDepth = 0x2;
constexpr uint32_t kClearStencil = 0x4;
constexpr uint32_t kClearAccum = 0x8; // OpenGL only

// Colour write mask bits.
constexpr uint32_t kWriteRed = 0x1;
constexpr uint32_t kWriteGreen = 0x2;
constexpr uint32_t kWriteBlue = 0x4;
constexpr uint32_t kWriteAlpha = 0x8;
constexpr uint32_t kWriteAll = 0xF;

// Comparison functions (alpha test, depth test).
constexpr int32_t kCmpNever = 1;
constexpr int32_t kCmpLess = 2;
constexpr int32_t kCmpEqual = 3;
constexpr int32_t kCmpLessEqual = 4;
constexpr int32_t kCmpGreater = 5;
constexpr int32_t kCmpNotEqual = 6;
constexpr int32_t kCmpGreaterEqual = 7;
constexpr int32_t kCmpAlways = 8;

// Blend factors.
constexpr int32_t kBlendZero = 1;
constexpr int32_t kBlendOne = 2;
constexpr int32_t kBlendSrcColor = 3;
constexpr int32_t kBlendInvSrcColor = 4;
constexpr int32_t kBlendSrcAlpha = 5;
constexpr int32_t kBlendInvSrcAlpha = 6;
constexpr int32_t kBlendDestAlpha = 7;
constexpr int32_t kBlendInvDestAlpha = 8;
constexpr int32_t kBlendDestColor = 9;
constexpr int32_t kBlendInvDestColor = 10;
constexpr int32_t kBlendSrcAlphaSat = 11;
constexpr int32_t kBlendBothSrcAlpha = 12;
constexpr int32_t kBlendBothInvSrcAlpha = 13;
constexpr int32_t kBlendFactor = 14;    // Direct3D only
constexpr int32_t kBlendInvFactor = 15; // Direct3D only

// Texture-stage operations.
constexpr int32_t kTopDisable = 1;
constexpr int32_t kTopSelectArg1 = 2;
constexpr int32_t kTopSelectArg2 = 3;
constexpr int32_t kTopModulate = 4;
constexpr int32_t kTopModulate2x = 5;
constexpr int32_t kTopModulate4x = 6;
constexpr int32_t kTopAdd = 7;
constexpr int32_t kTopAddSigned = 8;
constexpr int32_t kTopAddSigned2x = 9;
constexpr int32_t kTopSubtract = 10;
constexpr int32_t kTopAddSmooth = 11;
constexpr int32_t kTopBlendDiffuseAlpha = 12;
constexpr int32_t kTopBlendTextureAlpha = 13;
constexpr int32_t kTopBlendFactorAlpha = 14;
constexpr int32_t kTopBlendTextureAlphaPm = 15;
constexpr int32_t kTopBlendCurrentAlpha = 16;
constexpr int32_t kTopPremodulate = 17;
constexpr int32_t kTopModulateAlphaAddColor = 18;
constexpr int32_t kTopModulateColorAddAlpha = 19;
constexpr int32_t kTopModulateInvAlphaAddColor = 20;
constexpr int32_t kTopModulateInvColorAddAlpha = 21;
constexpr int32_t kTopBumpEnvMap = 22;
constexpr int32_t kTopBumpEnvMapLuminance = 23;
constexpr int32_t kTopDotProduct3 = 24;
constexpr int32_t kTopMultiplyAdd = 25;
constexpr int32_t kTopLerp = 26;

// Texture-stage arguments.
constexpr int32_t kTaDiffuse = 0;
constexpr int32_t kTaCurrent = 1;
constexpr int32_t kTaTexture = 2;
constexpr int32_t kTaFactor = 3;
constexpr int32_t kTaSpecular = 4;
constexpr int32_t kTaTemp = 5;
constexpr int32_t kTaConstant = 6;
constexpr int32_t kTaComplement = 0x10; // modifier bits
constexpr int32_t kTaAlphaReplicate = 0x20;

// Texture filters (per stage).
constexpr int32_t kFilterNone = 0;
constexpr int32_t kFilterPoint = 1;
constexpr int32_t kFilterLinear = 2;
constexpr int32_t kFilterAnisotropic = 3;
constexpr int32_t kFilterPyramidalQuad = 4;
constexpr int32_t kFilterGaussian = 5;

// Texture address modes.
constexpr int32_t kAddressWrap = 1;
constexpr int32_t kAddressMirror = 2;
constexpr int32_t kAddressClamp = 3;
constexpr int32_t kAddressBorder = 4;
constexpr int32_t kAddressMirrorOnce = 5;

// Fill modes (4 and 5 are Direct3D's flat and Phong solid shading).
constexpr int32_t kFillPoint = 1;
constexpr int32_t kFillWireframe = 2;
constexpr int32_t kFillSolid = 3;
constexpr int32_t kFillSolidFlat = 4;
constexpr int32_t kFillSolidPhong = 5;

// Cull modes.
constexpr int32_t kCullNone = 1;
constexpr int32_t kCullBack = 2;
constexpr int32_t kCullFront = 3;

// Fog modes.
constexpr int32_t kFogNone = 0;
constexpr int32_t kFogExp = 1;
constexpr int32_t kFogExp2 = 2;
constexpr int32_t kFogLinear = 3;

// Light types.
constexpr int32_t kLightPoint = 1;
constexpr int32_t kLightSpot = 2;
constexpr int32_t kLightDirectional = 3;

// Material faces (OpenGL's values).
constexpr int32_t kFaceFront = 1028;
constexpr int32_t kFaceBack = 1029;
constexpr int32_t kFaceBoth = 1032;

// Primitive types.
constexpr int32_t kPrimPointList = 1;
constexpr int32_t kPrimLineList = 2;
constexpr int32_t kPrimLineStrip = 3;
constexpr int32_t kPrimTriangleList = 4;
constexpr int32_t kPrimTriangleStrip = 5;
constexpr int32_t kPrimTriangleFan = 6;

// Vertex-format bits. A vertex's fields appear in this order.
constexpr uint32_t kFvfPosition = 0x2;
constexpr uint32_t kFvfBlendMask = 0xC; // either bit: 32 bytes of blend data
constexpr uint32_t kFvfNormal = 0x10;
constexpr uint32_t kFvfPointSize = 0x20;
constexpr uint32_t kFvfDiffuse = 0x40;
constexpr uint32_t kFvfSpecular = 0x80;
constexpr uint32_t kFvfTexCountMask = 0xF00; // number of coordinate sets, 0..8
constexpr int32_t kFvfTexCountShift = 8;
constexpr uint32_t kFvfIndex32 = 0x2000; // 32-bit indices (else 16-bit)
// Two bits per coordinate set from bit 16: its size code.
constexpr uint32_t kFvfTexSize2 = 0; // two floats
constexpr uint32_t kFvfTexSize3 = 1;
constexpr uint32_t kFvfTexSize4 = 2;
constexpr uint32_t kFvfTexSize1 = 3;
constexpr uint32_t FvfTexCount(int32_t sets) {
  return (uint32_t)sets << kFvfTexCountShift;
}
constexpr uint32_t FvfTexSize(int32_t set, uint32_t code) {
  return code << (set * 2 + 16);
}

// Flags of the device settings record (krRDevice::flags).
constexpr uint8_t kDevFullScreen = 0x04;   // Direct3D: windowed when clear
constexpr uint8_t kDevKeepCulling = 0x08;  // a pass leaves face culling alone
constexpr uint8_t kDevVSync = 0x10;        // wait for vertical retrace on present
constexpr uint8_t kDevKeepBlending = 0x20; // blending stays on when a pass ends
