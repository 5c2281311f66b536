// Translation of the device interface's Direct3D 9 numeric values into OpenGL enumerations.
// Each map sends values it does not know to the fallback its comment names.
#pragma once

#include <cstdint>

namespace gltr {

// kCmp*: NEVER .. ALWAYS; others 0 (no comparison).
uint32_t Comparison(int32_t d3d);
// kBlend*: ONE .. SRC_ALPHA_SATURATE; others (kBlendZero, the Direct3D-only factors) ZERO.
uint32_t BlendFactor(int32_t d3d);
// kTop*: MODULATE, ADD, ADD_SIGNED, SUBTRACT, DOT3_RGBA, INTERPOLATE; others REPLACE.
uint32_t TextureOp(int32_t d3d);
// kTa* source (modifier bits ignored): PRIMARY_COLOR, TEXTURE, CONSTANT; others PREVIOUS.
uint32_t TextureArg(int32_t d3d);
// The operand of an argument: its colour, or its alpha for the alpha combiner; the complement
// modifier selects ONE_MINUS_*, the alpha-replicate modifier the alpha in the colour combiner.
uint32_t TextureOperand(int32_t d3d, bool alphaCombiner);
// kAddress*: MIRRORED_REPEAT, CLAMP, CLAMP_TO_BORDER; others REPEAT.
uint32_t AddressMode(int32_t d3d);
// kFill*: POINT, LINE; others FILL.
uint32_t FillMode(int32_t d3d);
// kPrim*: POINTS, LINES, LINE_STRIP, TRIANGLE_STRIP, TRIANGLE_FAN; others TRIANGLES.
uint32_t Primitive(int32_t d3d);
// kFog*: EXP, EXP2, LINEAR; others 0 (the mode stays as it is).
uint32_t FogMode(int32_t d3d);
// kFaceFront FRONT, kFaceBack BACK; others FRONT_AND_BACK.
uint32_t MaterialFace(int32_t face);

} // namespace gltr
