// Span kernels: every row-level pixel operation of the CPU drawing path
// (zeroing, fills, copies, per-byte and per-pixel blends) behind one table
// of function pointers, g_SpanKernelTable. InitSpanKernels fills it once at
// start-up with the plain set or the SIMD set, chosen by the processor's
// features and the player's SSE settings; everything else calls kernels
// only through the table and never tests features itself.
//
// Pixels are 32-bit words with the bytes B, G, R, A in memory. Lengths are
// in bytes; pixel kernels take whole pixels (a multiple of 4 bytes). An
// opacity is 0..256 (256 opaque). Kernels with packed arithmetic work on
// groups of 8 bytes (two pixels) and finish the last odd pixel of a row
// with a slightly different formula for some slots; the plain and the SIMD
// set give the same bytes, except slots 4 and 8 at opacity 128 (the plain
// set takes (s >> 1) + (d >> 1), the SIMD set the rounded mean).
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- CPU features
struct CpuFeatures {
  uint8_t hasCpuid;  // the CPUID instruction exists
  uint8_t mmx;       // leaf 1 EDX bit 23
  uint8_t sse;       // leaf 1 EDX bit 25
  uint8_t sse2;      // leaf 1 EDX bit 26
  uint8_t avx2;      // leaf 7 EBX bit 5 with the OS saving the YMM state
  uint32_t maxLeaf;  // leaf 0 EAX
  uint32_t leaf1Ecx;
  uint32_t leaf1Edx;
  uint8_t avx512bw;  // leaf 7 EBX bits 16 and 30 (F, BW) with the OS saving the ZMM and mask state
};
extern CpuFeatures g_CpuFeatures;

// 1 when bit 21 of the flags register can be toggled (CPUID exists).
int HasCpuid();
// Fills g_CpuFeatures; every flag stays 0 without CPUID or without leaf 1.
void DetectCpuFeatures();

// ---------------------------------------------------------------- kernel table
typedef void (*SpanZeroFn)(uint8_t* dst, size_t n);
typedef void (*SpanFillByteFn)(uint8_t* dst, size_t n, uint8_t value);
typedef void (*SpanFillWordFn)(uint8_t* dst, size_t n, uint32_t value);
typedef void (*SpanBinaryFn)(uint8_t* dst, const uint8_t* src, size_t n);
typedef void (*SpanOpacityFn)(uint8_t* dst, const uint8_t* src, int32_t a, size_t n);
typedef void (*SpanMaskFn)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, size_t n);
typedef void (*SpanMixFn)(uint8_t* dst, const uint8_t* x, const uint8_t* y, int32_t a, size_t n);
typedef void (*SpanFadeOverFn)(uint8_t* dst, const uint8_t* src, int32_t a, int32_t b, size_t n);

// The 26 slots in their fixed order (d destination byte, s source byte,
// a opacity, A source alpha, dA destination alpha; >> arithmetic).
struct SpanKernelTable {
  SpanZeroFn zero;                  // 0: zero n bytes
  SpanFillByteFn fillByte;          // 1: fill n bytes with a byte
  SpanFillWordFn fillWord;          // 2: fill n / 4 words (8-byte groups, then one word when n & 4)
  SpanBinaryFn copy;                // 3: copy n bytes
  SpanOpacityFn opacityBlend;       // 4: d + (((s - d)·a) >> 8)
  SpanBinaryFn alphaBlend;          // 5: (d·(256 - A) + s·(A + 1)) >> 8
  SpanOpacityFn alphaBlendOpacity;  // 6: w = (A·a) >> 8; (d·(256 - w) + s·(w + 1)) >> 8
  SpanMaskFn maskBlend;             // 7: w = g_MaskWeightTable[mask B]; w > 1: BGR d - (((d - s)·w) >> 8)
  SpanMixFn mix;                    // 8: dst = x + (((y - x)·a) >> 8)
  SpanBinaryFn add;                 // 9: min(d + s, 255)
  SpanOpacityFn addOpacity;         // 10: min(d + ((s·a) >> 8), 255)
  SpanBinaryFn alphaAdd;            // 11: w = A + 1; BGR d + (((min(d + s, 255) - d)·w) >> 8)
  SpanOpacityFn alphaAddOpacity;    // 12: w = ((A + 1)·a) >> 8; as slot 11
  SpanBinaryFn subtract;            // 13: max(s - d, 0)
  SpanBinaryFn multiply;            // 14: (d·(s + 1)) >> 8
  SpanBinaryFn screen;              // 15: min(d + max(s - ((d·(s + 1)) >> 8), 0), 255)
  SpanOpacityFn screenOpacity;      // 16: d + (((R - d)·a) >> 8), R = s + d - s·d / 255
  SpanBinaryFn lighten;             // 17: max(s, d)
  SpanBinaryFn darken;              // 18: min(s, d)
  SpanBinaryFn linearBurn;          // 19: max(s + d - 255, 0)
  SpanBinaryFn linearLight;         // 20: min(max(d + 2·s - 256, 0), 255)
  void* unused21;                   // 21: not used (null)
  SpanBinaryFn over;                // 22: transparent source over transparent destination
  SpanOpacityFn overOpacity;        // 23: the same at opacity a
  SpanOpacityFn fadeOver;           // 24: dA := (dA·a) >> 8, then slot 22
  SpanFadeOverFn fadeOverOpacity;   // 25: dA := (dA·a) >> 8, then over at opacity b
};
constexpr int kSpanKernelSlots = 26;
static_assert(sizeof(SpanKernelTable) == kSpanKernelSlots * sizeof(void*), "one pointer per slot");

// The table every pixel path calls through. Holds the plain set from
// program load on, so that it is usable before InitSpanKernels runs.
extern SpanKernelTable g_SpanKernelTable;
// The level InitSpanKernels chose: 1 plain, 2 SSE allowed, 3 SSE2 allowed.
extern int g_SpanKernelLevel;

// Kernel level from the CPU flags and the two settings (SSE use, SSE2 use):
// 1 by default, 2 with SSE flag and setting, 3 with SSE2 flag and setting.
int ChooseSpanKernelLevel(const CpuFeatures& cpu, uint8_t sseUse, uint8_t sse2Use);
// The set a level installs: levels 2 and 3 the SIMD set (the widest one the
// processor runs: AVX-512BW, AVX2 or SSE2), level 1 the plain one. Our SIMD
// code needs SSE2, so a processor with SSE but without SSE2 keeps the plain
// set at level 2.
const SpanKernelTable& SpanKernelSetForLevel(int level, const CpuFeatures& cpu);
// The sets, for comparisons in tests and benchmarks.
const SpanKernelTable& PlainSpanKernels();
const SpanKernelTable& SimdSpanKernels();  // the SSE2 set (the plain set where there is no SSE2)
// The SIMD sets of one width each: 0 SSE2, 1 AVX2, 2 AVX-512BW. Null when
// this build lacks the width or the processor described by cpu cannot run it.
constexpr int kSimdSpanWidths = 3;
const SpanKernelTable* SimdSpanKernelsOfWidth(int width, const CpuFeatures& cpu);
const char* SimdSpanWidthName(int width);

// DetectCpuFeatures, ChooseSpanKernelLevel with g_UserSettings, fill
// g_SpanKernelTable. Start-up calls it once after reading the settings.
void InitSpanKernels();

// Heap block of size bytes zeroed through slot 0 (free() releases it);
// null when the allocation fails.
void* AllocZeroed(size_t size);
