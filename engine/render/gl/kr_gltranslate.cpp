/*
 * Translates Direct3D state values into OpenGL enums, mostly with one switch for each kind of
 * state. The functions keep no state and make no OpenGL calls, so they can run in any order and
 * without a context. An unknown value gives a usable default, except in Comparison and FogMode,
 * which return 0.
 */
#include "engine/render/gl/kr_gltranslate.h"

#include "engine/render/kr_rdenums.h"

#include <epoxy/gl.h>

namespace gltr {

uint32_t Comparison(int32_t d3d) {
  switch (d3d) {
  case kCmpNever:
    return GL_NEVER;
  case kCmpLess:
    return GL_LESS;
  case kCmpEqual:
    return GL_EQUAL;
  case kCmpLessEqual:
    return GL_LEQUAL;
  case kCmpGreater:
    return GL_GREATER;
  case kCmpNotEqual:
    return GL_NOTEQUAL;
  case kCmpGreaterEqual:
    return GL_GEQUAL;
  case kCmpAlways:
    return GL_ALWAYS;
  default:
    // No comparison enum is 0, not even GL_NEVER, so a caller can tell an unknown value from a
    // real one.
    return 0;
  }
}

uint32_t BlendFactor(int32_t d3d) {
  switch (d3d) {
  case kBlendOne:
    return GL_ONE;
  case kBlendSrcColor:
    return GL_SRC_COLOR;
  case kBlendInvSrcColor:
    return GL_ONE_MINUS_SRC_COLOR;
  case kBlendSrcAlpha:
    return GL_SRC_ALPHA;
  case kBlendInvSrcAlpha:
    return GL_ONE_MINUS_SRC_ALPHA;
  case kBlendDestAlpha:
    return GL_DST_ALPHA;
  case kBlendInvDestAlpha:
    return GL_ONE_MINUS_DST_ALPHA;
  case kBlendDestColor:
    return GL_DST_COLOR;
  case kBlendInvDestColor:
    return GL_ONE_MINUS_DST_COLOR;
  case kBlendSrcAlphaSat:
    return GL_SRC_ALPHA_SATURATE;
  default:
    // GL_ZERO is itself 0, so an unknown factor cannot be told from a real zero factor.
    return GL_ZERO;
  }
}

uint32_t TextureOp(int32_t d3d) {
  switch (d3d) {
  case kTopModulate:
  case kTopModulate2x: // the doubling and quadrupling forms combine as plain MODULATE
  case kTopModulate4x:
  case kTopBlendDiffuseAlpha:
  case kTopBlendTextureAlpha:
  case kTopBlendFactorAlpha:
  case kTopBlendTextureAlphaPm:
  case kTopBlendCurrentAlpha:
  case kTopPremodulate:
  case kTopModulateAlphaAddColor:
  case kTopModulateColorAddAlpha:
  case kTopModulateInvAlphaAddColor:
  case kTopModulateInvColorAddAlpha:
  case kTopMultiplyAdd:
    return GL_MODULATE;
  case kTopAdd:
  case kTopAddSmooth:
    return GL_ADD;
  case kTopAddSigned:
  case kTopAddSigned2x:
    // The result carries no scale, so the 2x form gives the same enum as the plain one.
    return GL_ADD_SIGNED;
  case kTopSubtract:
    return GL_SUBTRACT;
  case kTopDotProduct3:
    return GL_DOT3_RGBA;
  case kTopLerp:
    return GL_INTERPOLATE;
  default:
    return GL_REPLACE;
  }
}

uint32_t TextureArg(int32_t d3d) {
  // The mask drops the modifier bits, complement and alpha replicate, which TextureOperand reads
  // from the same value; a full argument needs both calls.
  switch (d3d & 0xF) {
  case kTaDiffuse:
    return GL_PRIMARY_COLOR;
  case kTaTexture:
    return GL_TEXTURE;
  case kTaFactor:
  case kTaConstant:
    return GL_CONSTANT;
  default:
    return GL_PREVIOUS;
  }
}

uint32_t TextureOperand(int32_t d3d, bool alphaCombiner) {
  const bool complement = (d3d & kTaComplement) != 0;
  // OpenGL's alpha combiner accepts alpha operands only, so a complemented argument gives
  // ONE_MINUS_SRC_ALPHA there but ONE_MINUS_SRC_COLOR in the colour combiner.
  const bool alpha = alphaCombiner || (d3d & kTaAlphaReplicate) != 0;
  if (alpha) return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

uint32_t AddressMode(int32_t d3d) {
  switch (d3d) {
  case kAddressMirror:
  // Mirroring once matches the repeated form for coordinates from -1 to 1; beyond that the image
  // goes on repeating.
  case kAddressMirrorOnce:
    return GL_MIRRORED_REPEAT;
  case kAddressClamp:
    return GL_CLAMP;
  case kAddressBorder:
    return GL_CLAMP_TO_BORDER;
  default:
    return GL_REPEAT;
  }
}

uint32_t FillMode(int32_t d3d) {
  switch (d3d) {
  case kFillPoint:
    return GL_POINT;
  case kFillWireframe:
    return GL_LINE;
  default:
    return GL_FILL;
  }
}

uint32_t Primitive(int32_t d3d) {
  switch (d3d) {
  case kPrimPointList:
    return GL_POINTS;
  case kPrimLineList:
    return GL_LINES;
  case kPrimLineStrip:
    return GL_LINE_STRIP;
  case kPrimTriangleStrip:
    return GL_TRIANGLE_STRIP;
  case kPrimTriangleFan:
    return GL_TRIANGLE_FAN;
  // Triangle lists take this path, together with any unknown value.
  default:
    return GL_TRIANGLES;
  }
}

uint32_t FogMode(int32_t d3d) {
  switch (d3d) {
  case kFogExp:
    return GL_EXP;
  case kFogExp2:
    return GL_EXP2;
  case kFogLinear:
    return GL_LINEAR;
  default:
    // None of the three fog modes is 0, so 0 marks an unknown one.
    return 0;
  }
}

uint32_t MaterialFace(int32_t face) {
  if (face == kFaceFront) return GL_FRONT;
  if (face == kFaceBack) return GL_BACK;
  // Any value other than front or back selects both faces.
  return GL_FRONT_AND_BACK;
}

} // namespace gltr
