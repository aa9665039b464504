// The renderer's effect in the binary effect format that D3DXCreateEffect
// reads (version word 0xFEFF0901): the parameters, the technique
// "KZ_ShaderTest1" and its four passes, each assigning one ps_2_0 pixel
// shader. The effect is written by our own code from the shader programs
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
};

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
