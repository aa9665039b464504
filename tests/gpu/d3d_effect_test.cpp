// The effect as our code writes it, read back the way an effect loader
// reads the binary format: version word, structure offset, parameters, the
// technique with its four passes, and the shader programs as resources with
// their constant tables.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "gpu/d3d_effect.h"

namespace {
struct Reader {
  const uint8_t* data;  // after the version word and the offset
  uint32_t size;
  uint32_t At(uint32_t off) const {
    uint32_t v = 0;
    if (off + 4 <= size) std::memcpy(&v, data + off, 4);
    return v;
  }
  std::string Name(uint32_t off) const {
    uint32_t len = At(off);
    if (len == 0 || off + 4 + len > size) return "";
    return std::string((const char*)data + off + 4, len - 1);
  }
};

std::vector<uint8_t> Effect() {
  std::vector<uint8_t> out(kEffectCapacity);
  uint32_t n = BuildEffectData(out.data(), (uint32_t)out.size());
  out.resize(n);
  return out;
}
}  // namespace

TEST(EffectData, StructureReadsBackWithEveryName) {
  std::vector<uint8_t> e = Effect();
  ASSERT_GT(e.size(), 16u);
  uint32_t version, start;
  std::memcpy(&version, e.data(), 4);
  std::memcpy(&start, e.data() + 4, 4);
  EXPECT_EQ(0xFEFF0901u, version);
  Reader r{e.data() + 8, (uint32_t)e.size() - 8};
  ASSERT_LT(start + 16, r.size);
  uint32_t params = r.At(start), techniques = r.At(start + 4), objects = r.At(start + 12);
  EXPECT_EQ(12u, params);
  EXPECT_EQ(1u, techniques);
  uint32_t p = start + 16;
  std::vector<std::string> names;
  // Each sampler: its texture state's object, MIN/MAG/MIP filter, address U/V.
  struct SamplerRead {
    uint32_t textureObject, minFilter, magFilter, mipFilter, addressU, addressV;
  };
  std::vector<SamplerRead> samplers;
  for (uint32_t i = 0; i < params; ++i, p += 16) {
    uint32_t typedefAt = r.At(p), valueAt = r.At(p + 4);
    names.push_back(r.Name(r.At(typedefAt + 8)));
    uint32_t type = r.At(typedefAt), cls = r.At(typedefAt + 4);
    if (cls == 4 && type == 12) {  // two-dimensional samplers: their states
      ASSERT_EQ(6u, r.At(valueAt)) << names.back();
      SamplerRead s = {};
      for (uint32_t k = 0; k < 6; ++k) {
        uint32_t st = valueAt + 4 + 16 * k, op = r.At(st), typeAt = r.At(st + 8), v = r.At(r.At(st + 12));
        if (op == 0xA4) {
          EXPECT_EQ(0u, k) << "the texture is state 0";
          EXPECT_EQ(5u, r.At(typeAt));
          s.textureObject = v;
          continue;
        }
        EXPECT_EQ(2u, r.At(typeAt)) << names.back() << " state " << op;  // whole numbers
        if (op == 0xAA) s.minFilter = v;
        if (op == 0xA9) s.magFilter = v;
        if (op == 0xAB) s.mipFilter = v + 100;
        if (op == 0xA5) s.addressU = v;
        if (op == 0xA6) s.addressV = v;
      }
      samplers.push_back(s);
    } else if (cls == 4) {
      EXPECT_EQ(5u, type) << names.back();  // textures
      EXPECT_LT(r.At(valueAt), objects) << names.back();
      EXPECT_GT(r.At(valueAt), 0u) << names.back();
    } else {
      EXPECT_EQ(3u, type) << names.back();  // floats
    }
  }
  EXPECT_EQ((std::vector<std::string>{"KZ_Texture1", "KZ_Texture2", "KZ_Texture3", "KZ_AlphaVal", "KZ_FadeVal",
                                      "KZ_FadeVal2", "KZ_TexSize", "KZ_TexDiffU", "SharpN", "Samp1", "Samp2",
                                      "Samp3"}),
            names);
  // Samp1 and Samp2 linear, Samp3 point; no mip filter (100 + NONE); all clamped (3).
  ASSERT_EQ(3u, samplers.size());
  const uint32_t filters[3] = {2, 2, 1};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(filters[k], samplers[k].minFilter) << k;
    EXPECT_EQ(filters[k], samplers[k].magFilter) << k;
    EXPECT_EQ(100u, samplers[k].mipFilter) << k;
    EXPECT_EQ(3u, samplers[k].addressU) << k;
    EXPECT_EQ(3u, samplers[k].addressV) << k;
    EXPECT_LT(samplers[k].textureObject, objects) << k;
  }
  EXPECT_EQ("KZ_ShaderTest1", r.Name(r.At(p)));
  EXPECT_EQ(4u, r.At(p + 8));
  p += 12;
  std::vector<uint32_t> shaderIds;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ("Pass" + std::to_string(i), r.Name(r.At(p)));
    ASSERT_EQ(1u, r.At(p + 8));
    EXPECT_EQ(0x93u, r.At(p + 12));             // the pixel-shader state
    EXPECT_EQ(15u, r.At(r.At(p + 20)));         // of pixel-shader type
    shaderIds.push_back(r.At(r.At(p + 24)));
    EXPECT_LT(shaderIds.back(), objects);
    p += 28;
  }
  EXPECT_EQ(0u, r.At(p));      // strings
  EXPECT_EQ(7u, r.At(p + 4));  // resources: four shaders, three sampler textures
  p += 8;
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(0u, r.At(p));          // technique
    EXPECT_EQ(i, r.At(p + 4));       // pass
    EXPECT_EQ(0xFFFFFFFFu, r.At(p + 8));
    EXPECT_EQ(0u, r.At(p + 12));     // state
    EXPECT_EQ(0u, r.At(p + 16));     // the shader's bytes
    uint32_t bytes = r.At(p + 20);
    ASSERT_EQ(0u, bytes % 4);
    EXPECT_EQ(0xFFFF0200u, r.At(p + 24));
    EXPECT_EQ(0x0000FFFFu, r.At(p + 24 + bytes - 4));
    p += 24 + bytes;
  }
  // Each sampler's texture state (state 0 of parameters 9, 10, 11) names
  // the texture parameter it reads.
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(0xFFFFFFFFu, r.At(p));  // no technique: a parameter
    EXPECT_EQ(9 + k, r.At(p + 4));
    EXPECT_EQ(0u, r.At(p + 12));  // state 0
    EXPECT_EQ(1u, r.At(p + 16));  // a parameter's name
    uint32_t bytes = r.At(p + 20);
    EXPECT_EQ("KZ_Texture" + std::to_string(k + 1), std::string((const char*)r.data + p + 24)) << k;
    p += 24 + ((bytes + 3) & ~3u);
  }
  EXPECT_EQ(r.size, p);
}

TEST(EffectData, EachShaderNamesTheParametersItReads) {
  struct Want {
    int pass;
    std::vector<std::string> names;
    std::vector<int> samplerRegisters;  // -1 for a float register
  };
  // Each pass reads its tile and its partner through Samp1 (s0) and Samp2
  // (s1); the sharpening passes read Samp3 (s2).
  const Want wants[] = {{0, {"KZ_AlphaVal", "KZ_FadeVal", "Samp1", "Samp2"}, {-1, -1, 0, 1}},
                        {1, {"KZ_AlphaVal", "KZ_FadeVal", "KZ_FadeVal2", "Samp1", "Samp2"}, {-1, -1, -1, 0, 1}},
                        {2, {"KZ_TexDiffU", "SharpN", "Samp3"}, {-1, -1, 2}},
                        {3, {"KZ_TexSize", "KZ_TexDiffU", "SharpN", "Samp3"}, {-1, -1, -1, 2}}};
  for (const Want& w : wants) {
    uint32_t tokens[512];
    uint32_t n = AssemblePassShader(w.pass, 1, tokens, 512);
    ASSERT_GT(n, 3u);
    // The comment right after the version token holds the constant table.
    ASSERT_EQ(0xFFFEu, tokens[1] & 0xFFFF);
    uint32_t words = (tokens[1] >> 16) & 0x7FFF;
    ASSERT_EQ(0x42415443u, tokens[2]);
    const uint8_t* table = (const uint8_t*)(tokens + 3);
    uint32_t size = (words - 1) * 4, count, infoAt;
    std::memcpy(&count, table + 12, 4);
    std::memcpy(&infoAt, table + 16, 4);
    ASSERT_EQ(w.names.size(), count) << w.pass;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t nameAt;
      std::memcpy(&nameAt, table + infoAt + 20 * i, 4);
      ASSERT_LT(nameAt, size);
      EXPECT_EQ(w.names[i], std::string((const char*)table + nameAt)) << w.pass;
      uint16_t set, reg, cls, type;
      uint32_t typeAt;
      std::memcpy(&set, table + infoAt + 20 * i + 4, 2);
      std::memcpy(&reg, table + infoAt + 20 * i + 6, 2);
      std::memcpy(&typeAt, table + infoAt + 20 * i + 12, 4);
      ASSERT_LT(typeAt + 4, size);
      std::memcpy(&cls, table + typeAt, 2);
      std::memcpy(&type, table + typeAt + 2, 2);
      if (w.samplerRegisters[i] >= 0) {
        EXPECT_EQ(3, set) << w.names[i];  // the sampler registers
        EXPECT_EQ(w.samplerRegisters[i], reg) << w.names[i];
        EXPECT_EQ(4, cls) << w.names[i];
        EXPECT_EQ(12, type) << w.names[i];
      } else {
        EXPECT_EQ(2, set) << w.names[i];  // float4 registers
        EXPECT_EQ(3, type) << w.names[i];
      }
    }
    // Without the table the program is the same tokens minus the comment.
    uint32_t plain[512];
    uint32_t m = AssemblePassShader(w.pass, 0, plain, 512);
    ASSERT_EQ(n - words - 1, m);
    EXPECT_EQ(0, std::memcmp(plain + 1, tokens + 2 + words, (m - 1) * 4)) << w.pass;
  }
}

TEST(EffectData, TooSmallBuffersAndUnknownPassesGiveNothing) {
  uint8_t small[256];
  EXPECT_EQ(0u, BuildEffectData(small, sizeof small));
  EXPECT_EQ(0u, BuildEffectData(nullptr, 0));
  uint32_t tokens[8];
  EXPECT_EQ(0u, AssemblePassShader(0, 1, tokens, 8));
  uint32_t many[512];
  EXPECT_EQ(0u, AssemblePassShader(4, 0, many, 512));
  EXPECT_EQ(0u, AssemblePassShader(-1, 0, many, 512));
  EXPECT_STREQ("", PassShaderSource(4));
}
