// The renderer's effect, written in the binary effect format: a small token
// emitter for the four ps_2_0 programs, their constant tables, and the
// effect's parameters, technique and passes around them.
#include "gpu/d3d_effect.h"
#include <cstring>

namespace {
// ---------------------------------------------------------------- shader tokens
enum RegType : uint32_t { kTemp = 0, kConst = 2, kTexCoord = 3, kColourOut = 8, kSampler = 10 };
enum Opcode : uint32_t {
  kMov = 1, kAdd = 2, kSub = 3, kMad = 4, kMul = 5, kLrp = 0x12, kDcl = 0x1F,
  kTexld = 0x42, kDef = 0x51, kCmp = 0x58,
};
// A swizzle takes two bits per component with x lowest, so 0xE4 (binary 11 10 01 00) keeps the
// order x, y, z, w, and 0xAA puts z in all four places. The write masks below use one bit per
// component instead.
constexpr uint32_t kSwzXYZW = 0xE4, kSwzX = 0x00, kSwzY = 0x55, kSwzZ = 0xAA, kSwzW = 0xFF;
constexpr uint32_t kMaskAll = 0xF, kMaskX = 1, kMaskXY = 3, kMaskXYZ = 7, kMaskW = 8;
constexpr uint32_t kSaturate = 1u << 20;

// The last field is a swizzle when the register is a source and a write mask when it is a
// destination. R() defaults to the identity swizzle, so a destination needs its mask passed
// explicitly: 0xE4 given to Dst would select z alone and spill into the modifier bits.
struct Reg {
  uint32_t type, number, swizzleOrMask;
};
Reg R(uint32_t n, uint32_t s = kSwzXYZW) { return {kTemp, n, s}; }
Reg C(uint32_t n, uint32_t s = kSwzXYZW) { return {kConst, n, s}; }
Reg T(uint32_t n) { return {kTexCoord, n, kSwzXYZW}; }
Reg S(uint32_t n) { return {kSampler, n, kSwzXYZW}; }
Reg Out() { return {kColourOut, 0, kMaskAll}; }

// The register type is a five-bit number stored in two pieces, the low three bits at 28..30 and
// the upper two at 11..12. The sampler type 10 (binary 01010) thus becomes 0x20000800.
uint32_t TypeBits(uint32_t type) { return ((type & 7u) << 28) | ((type & 0x18u) << 8); }
uint32_t Dst(Reg r, uint32_t modifier = 0) {
  return 0x80000000u | TypeBits(r.type) | r.number | (r.swizzleOrMask << 16) | modifier;
}
uint32_t Src(Reg r) { return 0x80000000u | TypeBits(r.type) | r.number | (r.swizzleOrMask << 16); }
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

struct TokenWriter {
  uint32_t* out;
  uint32_t capacity, count;
  bool overflow;
  // Past the capacity nothing is stored but counting goes on, so the emitters need no checks of
  // their own. The overflow flag stays set until AssemblePassShader tests it at the end.
  void Put(uint32_t t) {
    if (count < capacity) out[count] = t;
    else overflow = true;
    ++count;
  }
  // The bits from 24 up hold the number of tokens that follow, destination included: a texld with
  // two sources starts with 0x03000042. The number has to match the Put calls after it, or a
  // reader of the stream loses its place.
  void Op(uint32_t op, uint32_t n) { Put(op | (n << 24)); }
  void Instr(uint32_t op, Reg d, uint32_t mod, Reg a) { Op(op, 2), Put(Dst(d, mod)), Put(Src(a)); }
  void Instr(uint32_t op, Reg d, uint32_t mod, Reg a, Reg b) {
    Op(op, 3), Put(Dst(d, mod)), Put(Src(a)), Put(Src(b));
  }
  void Instr(uint32_t op, Reg d, uint32_t mod, Reg a, Reg b, Reg c) {
    Op(op, 4), Put(Dst(d, mod)), Put(Src(a)), Put(Src(b)), Put(Src(c));
  }
  void DclTexCoord(uint32_t n) { Op(kDcl, 2), Put(0x80000000u), Put(Dst({kTexCoord, n, kMaskXY})); }
  // The 2 at bit 27 declares a two-dimensional texture, which makes the token 0x90000000.
  void DclSampler2D(uint32_t n) { Op(kDcl, 2), Put(0x80000000u | (2u << 27)), Put(Dst({kSampler, n, kMaskAll})); }
  void Def(uint32_t n, float a, float b, float c, float d) {
    Op(kDef, 5), Put(Dst({kConst, n, kMaskAll}));
    Put(FloatBits(a)), Put(FloatBits(b)), Put(FloatBits(c)), Put(FloatBits(d));
  }
};

// The constant table comment: named float registers and samplers, as a
// shader compiler would describe them, so that the effect binds its
// parameters and samplers by name.
enum ConstantKind { kScalar = 0, kVector = 1, kSampler2D = 2 };
struct ConstantUse {
  const char* name;
  uint32_t reg;
  ConstantKind kind;
};

// Builds the table as bytes first, because its records refer to types and strings by byte offset
// from the table's start. The order is header, n records of 20 bytes, three type descriptions of
// 16 bytes, then strings. With Pass1's five uses the types start at 128, the strings at 176, and
// the table ends at 244 of the 512 bytes it must fit in.
void PutConstantTable(TokenWriter& w, const ConstantUse* uses, int n) {
  uint8_t table[512] = {};
  const uint32_t header = 28, infoAt = header, typeAt = infoAt + 20 * (uint32_t)n;
  uint32_t at = typeAt + 48;  // a scalar, a vector and a sampler type description
  auto put32 = [&](uint32_t off, uint32_t v) { std::memcpy(table + off, &v, 4); };
  auto put16 = [&](uint32_t off, uint16_t v) { std::memcpy(table + off, &v, 2); };
  auto putString = [&](const char* s) {
    uint32_t off = at;
    size_t len = std::strlen(s) + 1;
    std::memcpy(table + at, s, len);
    // Rounds up to whole words, so "quelix" with its terminator takes 8 bytes rather than 7. The
    // table starts zeroed, which supplies the padding and lets the word count below divide
    // exactly.
    at += (uint32_t)((len + 3) & ~size_t(3));
    return off;
  };
  // Type descriptions: class (0 scalar, 1 vector, 4 object), type (3 float,
  // 12 two-dimensional sampler), rows 1, columns, elements 1.
  put16(typeAt + 0, 0), put16(typeAt + 2, 3), put16(typeAt + 4, 1), put16(typeAt + 6, 1), put16(typeAt + 8, 1);
  put16(typeAt + 16, 1), put16(typeAt + 18, 3), put16(typeAt + 20, 1), put16(typeAt + 22, 4), put16(typeAt + 24, 1);
  put16(typeAt + 32, 4), put16(typeAt + 34, 12), put16(typeAt + 36, 1), put16(typeAt + 38, 1), put16(typeAt + 40, 1);
  put32(0, header);
  put32(4, putString("quelix"));
  put32(8, 0xFFFF0200u);
  put32(12, (uint32_t)n);
  put32(16, infoAt);
  put32(20, 0);
  put32(24, putString("ps_2_0"));
  for (int i = 0; i < n; ++i) {
    uint32_t e = infoAt + 20 * (uint32_t)i;
    put32(e, putString(uses[i].name));
    put16(e + 4, uses[i].kind == kSampler2D ? 3 : 2);  // sampler or float4 registers
    put16(e + 6, (uint16_t)uses[i].reg);
    put16(e + 8, 1);
    // The ConstantKind values double as indices into the three type descriptions, so their order
    // must stay scalar, vector, sampler.
    put32(e + 12, typeAt + 16u * (uint32_t)uses[i].kind);
  }
  uint32_t words = at / 4;
  // The upper half is the comment's length in tokens, with the tag below counted as one. Pass1's
  // 61 table words give 62, hence 0x003EFFFE.
  w.Put(0xFFFEu | ((words + 1) << 16));
  w.Put(0x42415443u);  // "CTAB"
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t v;
    std::memcpy(&v, table + 4 * i, 4);
    w.Put(v);
  }
}

// The names here must match those in kParams, since binding goes by name. The register c8 that
// Premultiply reads is left out because it is not an effect parameter.
const ConstantUse kPass0Uses[] = {{"KZ_AlphaVal", kConstAlphaVal, kScalar},
                                  {"KZ_FadeVal", kConstFadeVal, kScalar},
                                  {"Samp1", 0, kSampler2D},
                                  {"Samp2", 1, kSampler2D}};
const ConstantUse kPass1Uses[] = {{"KZ_AlphaVal", kConstAlphaVal, kScalar},
                                  {"KZ_FadeVal", kConstFadeVal, kScalar},
                                  {"KZ_FadeVal2", kConstFadeVal2, kScalar},
                                  {"Samp1", 0, kSampler2D},
                                  {"Samp2", 1, kSampler2D}};
const ConstantUse kPass2Uses[] = {
    {"KZ_TexDiffU", kConstTexDiffU, kVector}, {"SharpN", kConstSharpN, kVector}, {"Samp3", 2, kSampler2D}};
const ConstantUse kPass3Uses[] = {{"KZ_TexSize", kConstTexSize, kVector},
                                  {"KZ_TexDiffU", kConstTexDiffU, kVector},
                                  {"SharpN", kConstSharpN, kVector},
                                  {"Samp3", 2, kSampler2D}};

// The colour k·c + (1 − k)·fill with alpha k, from the straight colour and
// the alpha k in register n.
void Premultiply(TokenWriter& w, uint32_t n) {
  // lrp gives a·b + (1 − a)·c for its three sources. With k = 0.25, a colour of 0 and a white fill
  // the result is 0.75; with a black fill it is 0. r3 is overwritten, so a caller must be finished
  // with it.
  w.Instr(kLrp, R(3, kMaskXYZ), 0, R(n, kSwzW), R(n), C(kConstFill));
  w.Instr(kMov, R(3, kMaskW), 0, R(n, kSwzW));
  w.Instr(kMov, Out(), 0, R(3));
}

// Pass0, the second layer: the two tiles cross-faded by KZ_FadeVal, the
// alpha scaled by the opacity.
void Pass0(TokenWriter& w) {
  w.DclTexCoord(0), w.DclSampler2D(0), w.DclSampler2D(1);
  w.Instr(kTexld, R(0, kMaskAll), 0, T(0), S(0));
  w.Instr(kTexld, R(1, kMaskAll), 0, T(0), S(1));
  w.Instr(kLrp, R(2, kMaskAll), 0, C(kConstFadeVal, kSwzX), R(1), R(0));
  // Scales alpha alone. Premultiply weights the colour by this alpha afterwards, so scaling the
  // colour here too would apply the opacity twice.
  w.Instr(kMul, R(2, kMaskW), 0, R(2, kSwzW), C(kConstAlphaVal, kSwzX));
  Premultiply(w, 2);
}

// Pass1, the mask: the mask tile's blue channel m weighs the layer as the
// CPU compositor's mask table does. With softness s and threshold t the
// weight is (s·(255m/2 + t/2 − 128) + t + 1) / 256, held to 0..1, where
// KZ_FadeVal = t·(256/s + 128)/65536 gives s·FadeVal = t/256 + s·t/512;
// a hard edge (s = 256) is 1 where 255m + t reaches 256, t being
// FadeVal·65536/129 there.
void Pass1(TokenWriter& w) {
  w.DclTexCoord(0), w.DclSampler2D(0), w.DclSampler2D(1);
  // c6 and c7 lie between the parameter registers c0..c5 and the fill colour in c8. The same
  // numbers are spelled out in the pass's source text and have to change together with these.
  w.Def(6, 255.0f / 512.0f, -0.5f, 1.0f / 256.0f, 255.0f);
  w.Def(7, 508.031f, -255.5f, 0.0f, 1.0f);
  w.Instr(kTexld, R(0, kMaskAll), 0, T(0), S(0));
  w.Instr(kTexld, R(1, kMaskAll), 0, T(0), S(1));
  // The copies are shifted by one: r5 holds c6 and r6 holds c7. Working from them keeps the
  // arithmetic below to one constant register per instruction.
  w.Instr(kMov, R(5, kMaskAll), 0, C(6));
  w.Instr(kMov, R(6, kMaskAll), 0, C(7));
  // Soft edge, three steps into r2.x. With s = 2 and t = 128 FadeVal is 0.5, so m = 0 gives 1/256
  // and m = 1 gives (0.498 − 0.5 + 0.5)·2 + 1/256 = 1.
  w.Instr(kMad, R(2, kMaskX), 0, R(1, kSwzZ), R(5, kSwzX), R(5, kSwzY));
  w.Instr(kAdd, R(2, kMaskX), 0, R(2, kSwzX), C(kConstFadeVal, kSwzX));
  w.Instr(kMad, R(2, kMaskX), kSaturate, R(2, kSwzX), C(kConstFadeVal2, kSwzX), R(5, kSwzZ));
  // Hard edge, into r3.x: 255m + t − 255.5, where 508.031 is 65536/129 and turns FadeVal back into
  // t. Subtracting 255.5 rather than 256 puts the switch halfway between whole sums: 255 gives
  // −0.5 and 256 gives 0.5, so small rounding errors do not flip a pixel.
  w.Instr(kMul, R(3, kMaskX), 0, R(1, kSwzZ), R(5, kSwzW));
  w.Instr(kMad, R(3, kMaskX), 0, C(kConstFadeVal, kSwzX), R(6, kSwzX), R(3, kSwzX));
  w.Instr(kAdd, R(3, kMaskX), 0, R(3, kSwzX), R(6, kSwzY));
  // cmp takes its second source where the first is at least 0, otherwise its third, so this yields
  // 1 or 0.
  w.Instr(kCmp, R(3, kMaskX), 0, R(3, kSwzX), R(6, kSwzW), R(6, kSwzZ));
  // Both weights have been computed by now, and the softness picks one: s = 256 gives 0.5 and
  // selects the hard edge, while s at 255 or below goes negative and keeps the soft one.
  w.Instr(kAdd, R(4, kMaskX), 0, C(kConstFadeVal2, kSwzX), R(6, kSwzY));
  w.Instr(kCmp, R(2, kMaskX), 0, R(4, kSwzX), R(3, kSwzX), R(2, kSwzX));
  w.Instr(kMul, R(2, kMaskX), 0, R(2, kSwzX), C(kConstAlphaVal, kSwzX));
  w.Instr(kMul, R(0, kMaskW), 0, R(0, kSwzW), R(2, kSwzX));
  Premultiply(w, 0);
}

// Pass2 and Pass3 sharpen the third texture against a neighbour one step
// away (KZ_TexDiffU, scaled by KZ_TexSize in Pass3) by SharpN.x.
void SharpenTail(TokenWriter& w, Reg offset) {
  // Expects the centre sample in r0 and overwrites r1 and r2. The result is r0 + (r0 −
  // r1)·SharpN.x on all four channels: a centre of 0.5, a neighbour of 0.4 and a factor of 2 give
  // 0.7, and a factor of 0 leaves the picture unchanged.
  w.Instr(kAdd, R(1, kMaskXY), 0, T(0), offset);
  w.Instr(kTexld, R(1, kMaskAll), 0, R(1), S(2));
  w.Instr(kSub, R(2, kMaskAll), 0, R(0), R(1));
  w.Instr(kMad, Out(), 0, R(2), C(kConstSharpN, kSwzX), R(0));
}
void Pass2(TokenWriter& w) {
  w.DclTexCoord(0), w.DclSampler2D(2);
  w.Instr(kTexld, R(0, kMaskAll), 0, T(0), S(2));
  SharpenTail(w, C(kConstTexDiffU));
}
void Pass3(TokenWriter& w) {
  w.DclTexCoord(0), w.DclSampler2D(2);
  w.Instr(kTexld, R(0, kMaskAll), 0, T(0), S(2));
  w.Instr(kMov, R(3, kMaskAll), 0, C(kConstTexSize));
  w.Instr(kMul, R(3, kMaskAll), 0, R(3), C(kConstTexDiffU));
  SharpenTail(w, R(3));
}

// One pass in two hand-kept forms: body emits the tokens and source is the same program as text.
// An edit to one needs the same edit in the other, and useCount must equal the length of the uses
// array.
struct PassProgram {
  void (*body)(TokenWriter&);
  const ConstantUse* uses;
  int useCount;
  const char* source;
};
const PassProgram kPasses[kEffectPassCount] = {
    {Pass0, kPass0Uses, 4,
     "ps_2_0\ndcl t0.xy\ndcl_2d s0\ndcl_2d s1\ntexld r0, t0, s0\ntexld r1, t0, s1\n"
     "lrp r2, c1.x, r1, r0\nmul r2.w, r2.w, c0.x\nlrp r3.xyz, r2.w, r2, c8\nmov r3.w, r2.w\nmov oC0, r3\n"},
    {Pass1, kPass1Uses, 5,
     "ps_2_0\ndcl t0.xy\ndcl_2d s0\ndcl_2d s1\n"
     "def c6, 0.498046875, -0.5, 0.00390625, 255\ndef c7, 508.031, -255.5, 0, 1\ntexld r0, t0, s0\ntexld r1, t0, s1\nmov r5, c6\nmov r6, c7\n"
     "mad r2.x, r1.z, r5.x, r5.y\nadd r2.x, r2.x, c1.x\nmad_sat r2.x, r2.x, c2.x, r5.z\n"
     "mul r3.x, r1.z, r5.w\nmad r3.x, c1.x, r6.x, r3.x\nadd r3.x, r3.x, r6.y\n"
     "cmp r3.x, r3.x, r6.w, r6.z\nadd r4.x, c2.x, r6.y\ncmp r2.x, r4.x, r3.x, r2.x\n"
     "mul r2.x, r2.x, c0.x\nmul r0.w, r0.w, r2.x\nlrp r3.xyz, r0.w, r0, c8\nmov r3.w, r0.w\nmov oC0, r3\n"},
    {Pass2, kPass2Uses, 3,
     "ps_2_0\ndcl t0.xy\ndcl_2d s2\ntexld r0, t0, s2\nadd r1.xy, t0, c4\ntexld r1, r1, s2\n"
     "sub r2, r0, r1\nmad oC0, r2, c5.x, r0\n"},
    {Pass3, kPass3Uses, 4,
     "ps_2_0\ndcl t0.xy\ndcl_2d s2\ntexld r0, t0, s2\nmov r3, c3\nmul r3, r3, c4\n"
     "add r1.xy, t0, r3\ntexld r1, r1, s2\nsub r2, r0, r1\nmad oC0, r2, c5.x, r0\n"},
};

// ---------------------------------------------------------------- effect data
// Offsets inside the effect are counted from the data that follows the
// version word and the structure offset.
struct DataWriter {
  uint8_t* data;
  uint32_t capacity, size;
  bool overflow;
  // Returns the offset of the word it wrote, which is how later records refer to earlier data. The
  // size advances even when the word does not fit, as in TokenWriter.
  uint32_t Put32(uint32_t v) {
    uint32_t at = size;
    if (size + 4 <= capacity) std::memcpy(data + size, &v, 4);
    else overflow = true;
    size += 4;
    return at;
  }
  void Set32(uint32_t at, uint32_t v) {
    if (at + 4 <= capacity) std::memcpy(data + at, &v, 4);
  }
  // The stored length counts the terminator but not the padding: "Pass0" is written as 6 followed
  // by 8 bytes. The returned offset is that of the length word, not of the text.
  uint32_t PutName(const char* s) {
    uint32_t at = size;
    uint32_t len = (uint32_t)std::strlen(s) + 1;
    Put32(len);
    PutBytes(s, len);
    return at;
  }
  void PutBytes(const void* p, uint32_t n) {
    if (size + n <= capacity) std::memcpy(data + size, p, n);
    else overflow = true;
    size += n;
    while (size & 3) {
      if (size < capacity) data[size] = 0;
      ++size;
    }
  }
};

enum : uint32_t { kTypeInt = 2, kTypeFloat = 3, kTypeTexture = 5, kTypeSampler2D = 12, kTypePixelShader = 15 };
enum : uint32_t { kClassScalar = 0, kClassVector = 1, kClassObject = 4 };
// State operations: a pass's pixel shader; a sampler's texture and its
// sampler states.
constexpr uint32_t kStatePixelShader = 0x93, kStateTexture = 0xA4, kStateAddressU = 0xA5, kStateAddressV = 0xA6,
                   kStateMagFilter = 0xA9, kStateMinFilter = 0xAA, kStateMipFilter = 0xAB;
constexpr uint32_t kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2, kAddressClamp = 3;

struct ParamEntry {
  const char* name;
  uint32_t type, cls, columns;
};
// The order matters. The textures come first, because kSamplers refers to them by index and they
// take object numbers 1..3; the samplers come last, because kFirstSamplerParam (12 − 3 = 9) is
// counted back from the end.
const ParamEntry kParams[] = {
    {"KZ_Texture1", kTypeTexture, kClassObject, 0}, {"KZ_Texture2", kTypeTexture, kClassObject, 0},
    {"KZ_Texture3", kTypeTexture, kClassObject, 0}, {"KZ_AlphaVal", kTypeFloat, kClassScalar, 1},
    {"KZ_FadeVal", kTypeFloat, kClassScalar, 1},    {"KZ_FadeVal2", kTypeFloat, kClassScalar, 1},
    {"KZ_TexSize", kTypeFloat, kClassVector, 4},    {"KZ_TexDiffU", kTypeFloat, kClassVector, 4},
    {"SharpN", kTypeFloat, kClassVector, 4},
    {"Samp1", kTypeSampler2D, kClassObject, 0},     {"Samp2", kTypeSampler2D, kClassObject, 0},
    {"Samp3", kTypeSampler2D, kClassObject, 0},
};
constexpr uint32_t kParamCount = sizeof kParams / sizeof kParams[0];
constexpr uint32_t kFirstSamplerParam = kParamCount - kEffectSamplerCount;
// Each sampler's texture parameter (by index) and filter.
struct SamplerEntry {
  // The filter is also used as an index into filterValue in BuildEffectData, so it must stay
  // within 0..2.
  uint32_t textureParam;
  uint32_t filter;
};
const SamplerEntry kSamplers[kEffectSamplerCount] = {{0, kFilterLinear}, {1, kFilterLinear}, {2, kFilterPoint}};
constexpr uint32_t kSamplerStateCount = 6;
const char* const kPassNames[kEffectPassCount] = {"Pass0", "Pass1", "Pass2", "Pass3"};
}  // namespace

// On overflow the result is 0, but the tokens that did fit have already been stored in out.
uint32_t AssemblePassShader(int pass, int withConstants, uint32_t* out, uint32_t capacity) {
  if (pass < 0 || pass >= kEffectPassCount || !out) return 0;
  TokenWriter w{out, capacity, 0, false};
  w.Put(0xFFFF0200u);
  if (withConstants) PutConstantTable(w, kPasses[pass].uses, kPasses[pass].useCount);
  kPasses[pass].body(w);
  w.Put(0x0000FFFFu);
  return w.overflow ? 0 : w.count;
}

const char* PassShaderSource(int pass) {
  return pass >= 0 && pass < kEffectPassCount ? kPasses[pass].source : "";
}

uint32_t BuildEffectData(uint8_t* out, uint32_t capacity) {
  // The lower limit also keeps capacity − 8 below from wrapping round to a huge unsigned number.
  if (!out || capacity < 16) return 0;
  std::memcpy(out, &kEffectVersionWord, 4);
  DataWriter d{out + 8, capacity - 8, 0, false};
  d.Put32(0);  // offset 0 reads as an empty name
  // Objects: 1..3 the textures, 4..6 the names of the textures the
  // samplers take (each sampler's texture state), 7..10 the pass shaders
  // (0 unused).
  uint32_t typedefs[kParamCount], values[kParamCount];
  uint32_t objectId = 1;
  // The types of sampler states: a whole number, a texture.
  uint32_t intType = d.Put32(kTypeInt);
  d.Put32(kClassScalar), d.Put32(0), d.Put32(0), d.Put32(0), d.Put32(1), d.Put32(1);
  uint32_t textureType = d.Put32(kTypeTexture);
  d.Put32(kClassObject), d.Put32(0), d.Put32(0), d.Put32(0);
  auto intValue = [&](uint32_t v) { return d.Put32(v); };
  // These are offsets of words holding the values, not the values themselves, because a state
  // refers to both its type and its value by offset.
  const uint32_t filterValue[3] = {intValue(kFilterNone), intValue(kFilterPoint), intValue(kFilterLinear)};
  const uint32_t clampValue = intValue(kAddressClamp);
  for (uint32_t i = 0; i < kParamCount; ++i) {
    const ParamEntry& p = kParams[i];
    uint32_t samplerTexture = 0;
    // Written ahead of the type and value because the sampler's state list must be contiguous and
    // can only point at a word that already exists. Samp1, at index 9, gets object 4 and Samp3
    // gets 6.
    if (p.type == kTypeSampler2D) samplerTexture = d.Put32(4 + i - kFirstSamplerParam);  // objects 4..6
    uint32_t name = d.PutName(p.name);
    typedefs[i] = d.Put32(p.type);
    d.Put32(p.cls), d.Put32(name), d.Put32(0), d.Put32(0);
    // Objects carry no dimension words. The comma keeps both writes under the condition.
    if (p.cls != kClassObject) d.Put32(1), d.Put32(p.columns);
    values[i] = d.size;
    if (p.type == kTypeSampler2D) {
      // The sampler's states: its texture first (state 0), named below.
      const SamplerEntry& sp = kSamplers[i - kFirstSamplerParam];
      const uint32_t states[kSamplerStateCount][2] = {
          {kStateTexture, samplerTexture},           {kStateMinFilter, filterValue[sp.filter]},
          {kStateMagFilter, filterValue[sp.filter]}, {kStateMipFilter, filterValue[kFilterNone]},
          {kStateAddressU, clampValue},              {kStateAddressV, clampValue}};
      d.Put32(kSamplerStateCount);
      for (const auto& st : states)
        d.Put32(st[0]), d.Put32(0), d.Put32(st[0] == kStateTexture ? textureType : intType), d.Put32(st[1]);
    } else if (p.cls == kClassObject) {
      // Only the three textures reach this branch, so they take the numbers 1, 2 and 3.
      d.Put32(objectId++);
    } else {
      for (uint32_t c = 0; c < p.columns; ++c) d.Put32(0);
    }
  }
  // Steps from 4 to 7, over the numbers the samplers were given directly in the loop. The shaders
  // then take 7..10, and the object count becomes 11 with the unused 0 included.
  objectId += kEffectSamplerCount;
  uint32_t shaderType = d.Put32(kTypePixelShader);
  d.Put32(kClassObject), d.Put32(0), d.Put32(0), d.Put32(0);
  uint32_t shaderValue[kEffectPassCount];
  for (int i = 0; i < kEffectPassCount; ++i) shaderValue[i] = d.Put32(objectId + (uint32_t)i);
  uint32_t objectCount = objectId + kEffectPassCount;
  uint32_t techniqueName = d.PutName("KZ_ShaderTest1");
  uint32_t passNames[kEffectPassCount];
  for (int i = 0; i < kEffectPassCount; ++i) passNames[i] = d.PutName(kPassNames[i]);

  // What was written so far is reached by offset. From here on the data is read in sequence, so
  // the counts and the order of the records below must agree exactly.
  uint32_t structure = d.size;
  d.Put32(kParamCount), d.Put32(1), d.Put32(0), d.Put32(objectCount);
  for (uint32_t i = 0; i < kParamCount; ++i) d.Put32(typedefs[i]), d.Put32(values[i]), d.Put32(0), d.Put32(0);
  d.Put32(techniqueName), d.Put32(0), d.Put32(kEffectPassCount);
  for (int i = 0; i < kEffectPassCount; ++i) {
    d.Put32(passNames[i]), d.Put32(0), d.Put32(1);
    d.Put32(kStatePixelShader), d.Put32(0), d.Put32(shaderType), d.Put32(shaderValue[i]);
  }
  d.Put32(0);                                     // strings
  // Must equal the number of records the two loops below write, here 4 + 3.
  d.Put32(kEffectPassCount + kEffectSamplerCount);  // resources: the shader programs, the samplers' textures
  for (int i = 0; i < kEffectPassCount; ++i) {
    uint32_t tokens[512];
    uint32_t n = AssemblePassShader(i, 1, tokens, 512);
    // A shader that does not fit its 512 tokens fails the whole effect rather than leaving a pass
    // without a program.
    if (n == 0) return 0;
    d.Put32(0), d.Put32((uint32_t)i), d.Put32(0xFFFFFFFFu), d.Put32(0), d.Put32(0);
    d.Put32(n * 4);
    d.PutBytes(tokens, n * 4);
  }
  // Each sampler's texture state names the texture parameter it reads.
  for (uint32_t k = 0; k < (uint32_t)kEffectSamplerCount; ++k) {
    const char* texture = kParams[kSamplers[k].textureParam].name;
    uint32_t len = (uint32_t)std::strlen(texture) + 1;
    // Differs from a shader's record in naming a parameter instead of a technique and pass, and in
    // ending with 1 because a parameter name follows instead of program bytes. The 0 before it is
    // the state's index, which is why the texture has to stay first in the sampler's state list.
    d.Put32(0xFFFFFFFFu), d.Put32(kFirstSamplerParam + k), d.Put32(0xFFFFFFFFu), d.Put32(0), d.Put32(1);
    d.Put32(len);
    d.PutBytes(texture, len);
  }
  // One test covers all the writes above, since the flag is never cleared. On failure out may
  // already hold part of the effect.
  if (d.overflow) return 0;
  // Filled in last, once the offset is known. Like the other offsets it counts from out + 8, while
  // the returned size includes those first 8 bytes.
  std::memcpy(out + 4, &structure, 4);
  return d.size + 8;
}
