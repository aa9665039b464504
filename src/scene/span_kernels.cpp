// The plain span kernels, the CPU feature detection and the choice of the
// kernel set. The plain kernels keep the grouping of the packed code (8-byte
// groups, then a per-byte or per-pixel finish), so that both sets give the
// same bytes whatever the row length.
#include "scene/span_kernels.h"
#include <cstdlib>
#include <cstring>
#include "core/user_settings.h"
#include "scene/blend_tables.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
// Guards the cpuid and xgetbv code; on other processors each feature flag stays 0 and the plain
// kernels are chosen.
#define QX_X86 1
#endif

// The SIMD set (span_kernels_sse2.cpp): the plain set with every slot that
// has a packed version replaced. Null where the build has no SSE2.
const SpanKernelTable* Sse2SpanKernelSet();
// A null from either of these makes the choice fall back to the next narrower set.
const SpanKernelTable* Avx2SpanKernelSet();
const SpanKernelTable* Avx512SpanKernelSet();

CpuFeatures g_CpuFeatures;
int g_SpanKernelLevel = 1;

namespace {

inline uint8_t ClampByte(int64_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// ---------------------------------------------------------------- fills and copies
void Zero(uint8_t* dst, size_t n) {
  // memset needs a valid pointer even for a length of 0, hence the test.
  if (n) memset(dst, 0, n);
}

void FillByte(uint8_t* dst, size_t n, uint8_t value) {
  if (n) memset(dst, value, n);
}

// Writes whole 4-byte words only: for n = 15 it fills 12 bytes and leaves the last 3 alone. memcpy
// allows an unaligned destination.
void FillWord(uint8_t* dst, size_t n, uint32_t value) {
  size_t groups = n >> 3;
  for (size_t i = 0; i < groups; ++i) {
    memcpy(dst, &value, 4);
    memcpy(dst + 4, &value, 4);
    dst += 8;
  }
  if (n & 4) memcpy(dst, &value, 4);
}

void Copy(uint8_t* dst, const uint8_t* src, size_t n) {
  // memmove, so the two ranges may overlap.
  if (n) memmove(dst, src, n);
}

// ---------------------------------------------------------------- opacity blends
// The packed group path of slots 4 and 8, one byte.
inline uint8_t OpacityGroupByte(int d, int s, int a) {
  // The blend starts from whichever side weighs more: d = 100, s = 200 gives 125 at a = 64 and 175
  // at a = 192. Opacity 0 returns d and 256 returns s exactly.
  if (a < 128) return (uint8_t)(d + (((s - d) * a) >> 8));
  if (a > 128) return (uint8_t)(s + (((d - s) * (256 - a)) >> 8));
  // Halving each side first drops both low bits, so 255 over 255 gives 254.
  return (uint8_t)((s >> 1) + (d >> 1));
}

void OpacityBlend(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  size_t g = n & ~(size_t)7;
  for (size_t i = 0; i < g; ++i) dst[i] = OpacityGroupByte(dst[i], src[i], a);
  // The up to 7 leftover bytes use one formula for every opacity. At 128 it keeps 255 over 255 at
  // 255 where the groups give 254, so splitting a row at other places can change bytes.
  for (size_t i = g; i < n; ++i) dst[i] = (uint8_t)(dst[i] + (((src[i] - dst[i]) * a) >> 8));
}

void Mix(uint8_t* dst, const uint8_t* x, const uint8_t* y, int32_t a, size_t n) {
  size_t g = n & ~(size_t)7;
  // Opacity 0 gives x and 256 gives y.
  for (size_t i = 0; i < g; ++i) dst[i] = OpacityGroupByte(x[i], y[i], a);
  for (size_t i = g; i < n; ++i) dst[i] = (uint8_t)(x[i] + (((y[i] - x[i]) * a) >> 8));
}

// ---------------------------------------------------------------- alpha blends
void AlphaBlend(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t pixels = n >> 2, pairs = pixels >> 1;
  for (size_t i = 0; i < pairs * 2; ++i, dst += 4, src += 4) {
    int A = src[3];
    // The weights add up to 257, so the sum is at most 65535 and fits a byte after the shift.
    // Alpha 0 keeps the destination and alpha 255 gives the source exactly.
    for (int c = 0; c < 4; ++c) dst[c] = (uint8_t)((dst[c] * (256 - A) + src[c] * (A + 1)) >> 8);
  }
  // An odd last pixel blends three channels and keeps the destination's alpha, while the pairs
  // above blend the alpha byte too.
  if (pixels & 1) {
    int w = src[3] + 1;
    for (int c = 0; c < 3; ++c) dst[c] = (uint8_t)(dst[c] + (((src[c] - dst[c]) * w) >> 8));
  }
}

void AlphaBlendOpacity(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  size_t pixels = n >> 2, pairs = pixels >> 1;
  for (size_t i = 0; i < pairs * 2; ++i, dst += 4, src += 4) {
    int w = (src[3] * a) >> 8;
    for (int c = 0; c < 4; ++c) dst[c] = (uint8_t)((dst[c] * (256 - w) + src[c] * (w + 1)) >> 8);
  }
  if (pixels & 1) {
    int w = (src[3] * a) >> 8;
    // Each product is shifted on its own here, so the result can be one lower than in the pairs: d
    // = s = 3 with w = 100 gives 1 + 1 = 2, where the joint sum gives 3.
    for (int c = 0; c < 3; ++c) dst[c] = (uint8_t)(((dst[c] * (256 - w)) >> 8) + ((src[c] * (w + 1)) >> 8));
  }
}

void MaskBlend(uint8_t* dst, const uint8_t* src, const uint8_t* mask, size_t n) {
  size_t pixels = n >> 2;
  for (size_t i = 0; i < pixels; ++i, dst += 4, src += 4, mask += 4) {
    // Only the first byte of each mask pixel counts; it is looked up as a weight, where 256
    // replaces the colour entirely and 0 or 1 leaves the pixel alone.
    int w = g_MaskWeightTable[mask[0]];
    if (w <= 1) continue;
    if (w > 256) w = 256;  // the weight builder never exceeds 256; keep bytes in range regardless
    for (int c = 0; c < 3; ++c) dst[c] = (uint8_t)(dst[c] - (((dst[c] - src[c]) * w) >> 8));
  }
}

// ---------------------------------------------------------------- additive
void Add(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = (uint8_t)Min(dst[i] + src[i], 255);
}

void AddOpacity(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  size_t g = n & ~(size_t)7;
  // Groups scale the source and then cap the sum; the finish below caps first and scales the gain.
  // With d = 200, s = 100, a = 128 the groups give 250 and the finish 227.
  for (size_t i = 0; i < g; ++i) dst[i] = ClampByte(dst[i] + ((src[i] * a) >> 8));
  for (size_t i = g; i < n; ++i) {
    int d = dst[i];
    dst[i] = (uint8_t)(d + (((Min(d + src[i], 255) - d) * a) >> 8));
  }
}

// Scales the gain that is left after capping at 255, so a weight of 0 to 256 cannot overflow. The
// destination's alpha is not touched.
inline void AlphaAddPixel(uint8_t* dst, const uint8_t* src, int w) {
  for (int c = 0; c < 3; ++c) {
    int d = dst[c];
    dst[c] = (uint8_t)(d + (((Min(d + src[c], 255) - d) * w) >> 8));
  }
}

void AlphaAdd(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t pixels = n >> 2;
  // The + 1 turns alpha 255 into the full weight 256. Alpha 0 becomes weight 1, which still adds
  // nothing because the gain is at most 255.
  for (size_t i = 0; i < pixels; ++i, dst += 4, src += 4) AlphaAddPixel(dst, src, src[3] + 1);
}

void AlphaAddOpacity(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  size_t pixels = n >> 2;
  for (size_t i = 0; i < pixels; ++i, dst += 4, src += 4) AlphaAddPixel(dst, src, ((src[3] + 1) * a) >> 8);
}

// ---------------------------------------------------------------- per-byte modes
void Subtract(uint8_t* dst, const uint8_t* src, size_t n) {
  // The destination is taken away from the source, not the other way round.
  for (size_t i = 0; i < n; ++i) dst[i] = (uint8_t)Max(src[i] - dst[i], 0);
}

void Multiply(uint8_t* dst, const uint8_t* src, size_t n) {
  // The + 1 lets a source of 255 keep the destination exactly, while 0 still gives 0.
  for (size_t i = 0; i < n; ++i) dst[i] = (uint8_t)((dst[i] * (src[i] + 1)) >> 8);
}

void Screen(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t g = n & ~(size_t)7;
  for (size_t i = 0; i < g; ++i) {
    int d = dst[i], s = src[i];
    // Shifting by 8 stands in for the division by 255 in the finish, and the two can differ by
    // rounding: d = 128, s = 1 gives 128 here and 129 there.
    dst[i] = (uint8_t)Min(d + Max(s - ((d * (s + 1)) >> 8), 0), 255);
  }
  for (size_t i = g; i < n; ++i) {
    int d = dst[i], s = src[i];
    dst[i] = (uint8_t)(s + d - s * d / 255);
  }
}

void ScreenOpacity(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int d = dst[i], s = src[i];
    int r = s + d - s * d / 255;
    // r is never below d, so the opacity only scales a brightening; 256 gives the full screen
    // result.
    dst[i] = (uint8_t)(d + (((r - d) * a) >> 8));
  }
}

void Lighten(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = (uint8_t)Max(src[i], dst[i]);
}

void Darken(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = (uint8_t)Min(src[i], dst[i]);
}

void LinearBurn(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = (uint8_t)Max(src[i] + dst[i] - 255, 0);
}

void LinearLight(uint8_t* dst, const uint8_t* src, size_t n) {
  // A source of 128 is neutral: d + 256 - 256 = d. Lower values darken and higher ones brighten by
  // twice the distance.
  for (size_t i = 0; i < n; ++i) dst[i] = (uint8_t)Min(Max(dst[i] + 2 * src[i] - 256, 0), 255);
}

// ---------------------------------------------------------------- transparent over transparent
// Results are kept within 0..255: at partial opacities the rounding of the
// weight can overshoot the source by one, which must not wrap to black.
inline void OverPixel(uint8_t* dst, const uint8_t* src) {
  int dA = dst[3], A = src[3];
  // Joint coverage of both alphas: 128 over 128 gives 256 - 64 = 192, and the source's share is
  // then 128 * 256 / 192 = 170. Over an empty destination the share is 256, so the source colour
  // is taken whole; the test on ap avoids dividing by 0 when both are transparent.
  int ap = dA + A - dA * A / 255;
  dst[3] = ClampByte(ap);
  int w = ap ? A * 256 / ap : 0;
  for (int c = 0; c < 3; ++c) dst[c] = ClampByte(dst[c] + (((src[c] - dst[c]) * w) >> 8));
}

void Over(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4) OverPixel(dst, src);
}

void OverOpacity(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4) {
    int dA = dst[3], A = src[3];
    int ap = dA + (((A - dA * A / 255) * a) >> 8);
    dst[3] = ClampByte(ap);
    // The weight carries two factors of 256, hence the shift by 16 below. It can pass 65536: dA =
    // 0, A = 255, a = 128 gives ap = 127 and w = 514 * 128 = 65792, which takes d = 255, s = 0 to
    // -1 before the clamp.
    int64_t w = ap ? (int64_t)(A * 256 / ap) * a : 0;
    for (int c = 0; c < 3; ++c) dst[c] = ClampByte(dst[c] + ((((int64_t)src[c] - dst[c]) * w) >> 16));
  }
}

void FadeOver(uint8_t* dst, const uint8_t* src, int32_t a, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4) {
    // The destination's alpha has to fade before OverPixel, which reads it to work out the
    // source's share. The colours are not scaled.
    dst[3] = ClampByte((dst[3] * a) >> 8);
    OverPixel(dst, src);
  }
}

void FadeOverOpacity(uint8_t* dst, const uint8_t* src, int32_t a, int32_t b, size_t n) {
  for (size_t i = 0; i < (n >> 2); ++i, dst += 4, src += 4) {
    // a fades the destination and b the source. The faded alpha stays in a local until the new
    // alpha is known.
    int dA = ClampByte((dst[3] * a) >> 8), A = src[3];
    int ap = dA + (((A - (((A + 1) * dA) >> 8)) * b) >> 8);
    dst[3] = ClampByte(ap);
    for (int c = 0; c < 3; ++c) {
      int64_t part = (((int64_t)src[c] - dst[c]) * b) >> 8;
      // ap is never negative for opacities of 0 to 256, so dividing by ap + 1 needs no special
      // case when both pixels are transparent.
      dst[c] = ClampByte(dst[c] + part * A / (ap + 1));
    }
  }
}

// Entries are matched by position, so their order must follow the fields of SpanKernelTable. One
// slot is null in this set.
constexpr SpanKernelTable kPlainSet = {
    Zero,        FillByte,    FillWord,         Copy,       OpacityBlend,    AlphaBlend, AlphaBlendOpacity,
    MaskBlend,   Mix,         Add,              AddOpacity, AlphaAdd,        AlphaAddOpacity,
    Subtract,    Multiply,    Screen,           ScreenOpacity, Lighten,      Darken,     LinearBurn,
    LinearLight, nullptr,     Over,             OverOpacity, FadeOver,       FadeOverOpacity,
};

}  // namespace

// Starts as the plain set, so the table can be used before InitSpanKernels has run.
SpanKernelTable g_SpanKernelTable = kPlainSet;

// ---------------------------------------------------------------- features
int HasCpuid() {
#if defined(__x86_64__)
  uint64_t before = __builtin_ia32_readeflags_u64();
  // The processor has cpuid if bit 21 of the flags can be flipped. The saved flags are written
  // back afterwards.
  __builtin_ia32_writeeflags_u64(before ^ 0x200000);
  uint64_t after = __builtin_ia32_readeflags_u64();
  __builtin_ia32_writeeflags_u64(before);
  return ((before ^ after) & 0x200000) ? 1 : 0;
#elif defined(__i386__)
  uint32_t before = __builtin_ia32_readeflags_u32();
  __builtin_ia32_writeeflags_u32(before ^ 0x200000);
  uint32_t after = __builtin_ia32_readeflags_u32();
  __builtin_ia32_writeeflags_u32(before);
  return ((before ^ after) & 0x200000) ? 1 : 0;
#else
  return 0;
#endif
}

void DetectCpuFeatures() {
  // Gathered in a local and stored whole at the end, so a feature that is not reached stays 0.
  CpuFeatures f = {};
#ifdef QX_X86
  if (HasCpuid()) {
    f.hasCpuid = 1;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    f.maxLeaf = a;
    // Leaves above the reported maximum do not return meaningful data, so each is asked for only
    // after this kind of check.
    if (f.maxLeaf >= 1) {
      __cpuid(1, a, b, c, d);
      f.leaf1Ecx = c;
      f.leaf1Edx = d;
      f.mmx = (d >> 23) & 1;
      f.sse = (d >> 25) & 1;
      f.sse2 = (d >> 26) & 1;
      // AVX2 needs the instruction bit and the OS saving the YMM registers;
      // AVX-512 also the opmask and both halves of the ZMM state (XCR0 bits
      // 5 to 7), which 32-bit systems without AVX-512 support leave clear.
      bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
      if (f.maxLeaf >= 7 && osxsave && avx) {
        unsigned xlo, xhi;
        // xgetbv raises an illegal instruction fault unless the system has enabled it, which the
        // osxsave test above ensures.
        __asm__ volatile("xgetbv" : "=a"(xlo), "=d"(xhi) : "c"(0));
        if ((xlo & 6) == 6) {
          __cpuid_count(7, 0, a, b, c, d);
          f.avx2 = (b >> 5) & 1;
          // The mask 0xE6 is bits 1 and 2 from the test above plus bits 5 to 7. Both the AVX-512
          // foundation and byte/word instruction bits are required.
          f.avx512bw = (xlo & 0xE6) == 0xE6 && ((b >> 16) & 1) && ((b >> 30) & 1);
        }
      }
    }
  }
#endif
  g_CpuFeatures = f;
}

// ---------------------------------------------------------------- choice
int ChooseSpanKernelLevel(const CpuFeatures& cpu, uint8_t sseUse, uint8_t sse2Use) {
  int level = 1;
  if (cpu.sse && sseUse) level = 2;
  // Tested last and on its own, so SSE2 gives level 3 even when the SSE setting is off.
  if (cpu.sse2 && sse2Use) level = 3;
  return level;
}

const SpanKernelTable& PlainSpanKernels() { return kPlainSet; }

const SpanKernelTable& SimdSpanKernels() {
  const SpanKernelTable* t = Sse2SpanKernelSet();
  return t ? *t : kPlainSet;
}

const SpanKernelTable* SimdSpanKernelsOfWidth(int width, const CpuFeatures& cpu) {
  // Null means this width cannot be used, either because the processor lacks it or because the
  // build has no such set.
  if (!cpu.sse2) return nullptr;
  switch (width) {
    case 0: return Sse2SpanKernelSet();
    case 1: return cpu.avx2 ? Avx2SpanKernelSet() : nullptr;
    // Its other slots are the AVX2 kernels.
    case 2: return cpu.avx2 && cpu.avx512bw ? Avx512SpanKernelSet() : nullptr;
    default: return nullptr;
  }
}

const char* SimdSpanWidthName(int width) {
  static const char* const names[kSimdSpanWidths] = {"SSE2", "AVX2", "AVX-512BW"};
  return width >= 0 && width < kSimdSpanWidths ? names[width] : "?";
}

const SpanKernelTable& SpanKernelSetForLevel(int level, const CpuFeatures& cpu) {
  if (level < 2) return kPlainSet;
  // Levels 2 and 3 choose alike: the widest usable set wins. A processor with SSE but no SSE2
  // reaches level 2, finds no set and ends with the plain one.
  for (int width = kSimdSpanWidths - 1; width >= 0; --width)
    if (const SpanKernelTable* t = SimdSpanKernelsOfWidth(width, cpu)) return *t;
  return kPlainSet;
}

void InitSpanKernels() {
  // Detection comes first because both choices below read its result. The table is then
  // overwritten without a lock, so no other thread may be using the kernels meanwhile.
  DetectCpuFeatures();
  g_SpanKernelLevel = ChooseSpanKernelLevel(g_CpuFeatures, g_UserSettings.sseAllowed, g_UserSettings.sse2Allowed);
  g_SpanKernelTable = SpanKernelSetForLevel(g_SpanKernelLevel, g_CpuFeatures);
}

void* AllocZeroed(size_t size) {
  // A size of 0 still allocates one byte, so null means failure only. The block comes from malloc
  // and is released with free.
  void* p = malloc(size ? size : 1);
  if (!p) return nullptr;
  g_SpanKernelTable.zero((uint8_t*)p, size);
  return p;
}
