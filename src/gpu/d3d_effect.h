// The renderer's effect in the binary effect format that D3DXCreateEffect
// reads (version word 0xFEFF0901): the parameters and samplers, the
// technique "KZ_ShaderTest1" and its four passes, each assigning one ps_2_0
// pixel shader. Pass0 and Pass1 give their colour premultiplied by their
// alpha and mixed towards the fill colour (c8) where they are transparent,
// the form the sprite drawing's blend states take. The effect is written by our own code from the shader programs
// below, so it needs no shader compiler; it holds no Win32 types and builds
// natively too.
#pragma once
#include <cstdint>

constexpr uint32_t kEffectVersionWord = 0xFEFF0901u;
constexpr int kEffectPassCount = 4;
constexpr uint32_t kEffectCapacity = 8192;

// The shader registers the passes read: effect parameters reach them
// through the constant table each shader carries.
enum EffectConstant : uint32_t {
  kConstAlphaVal = 0,  // c0.x: opacity / 256
  kConstFadeVal = 1,   // c1.x: second-layer value, or the mask's threshold term
  kConstFadeVal2 = 2,  // c2.x: the mask's softness
  kConstTexSize = 3,   // c3
  kConstTexDiffU = 4,  // c4
  kConstSharpN = 5,    // c5
  // c8: the colour a pass's transparent parts turn into (white for
  // multiply and darken, black otherwise). It is no effect parameter: the
  // sprite drawing sets it on the device for the blend mode it draws with.
  kConstFill = 8,
};

// The samplers: Samp1 (KZ_Texture1) on s0 and Samp2 (KZ_Texture2) on s1,
// linear and clamped; Samp3 (KZ_Texture3) on s2, point and clamped. A pass
// that reads a sampler binds its texture parameter to that sampler.
constexpr int kEffectSamplerCount = 3;

// Writes the whole effect into out (capacity bytes); returns its size, or 0
// when it does not fit.
uint32_t BuildEffectData(uint8_t* out, uint32_t capacity);

// The token stream of a pass's pixel shader into out (capacity tokens);
// withConstants 0 leaves out the constant-table comment (the form a shader
// assembler gives for the same program). Returns the token count, or 0 for
// an unknown pass or too small a buffer.
uint32_t AssemblePassShader(int pass, int withConstants, uint32_t* out, uint32_t capacity);

// The assembler text of a pass's shader (the same program as the tokens).
const char* PassShaderSource(int pass);
