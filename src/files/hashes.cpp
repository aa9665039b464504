// MurmurHash2 and CRC-32, one implementation each for the whole tree.
#include "files/hashes.h"

#include <cstring>
#include "core/byte_order.h"
#if defined(__x86_64__) || defined(__i386__)
#define QX_CRC_FOLD 1
#include <cpuid.h>
#include <immintrin.h>
#endif

uint32_t MurmurHash2(const void* data, size_t length) {
  const uint32_t m = 0x5bd1e995u;
  const int r = 24;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t h = static_cast<uint32_t>(length);
  size_t n = length;
  while (n >= 4) {
    uint32_t k = ReadU32(p);
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
    p += 4;
    n -= 4;
  }
  switch (n) {
    case 3:
      h ^= static_cast<uint32_t>(p[2]) << 16;
      [[fallthrough]];
    case 2:
      h ^= static_cast<uint32_t>(p[1]) << 8;
      [[fallthrough]];
    case 1:
      h ^= p[0];
      h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

namespace {

// Eight tables so that the main loop folds eight bytes per step (the test
// log's record of a layer sums all its pixels after every command that
// changes it, 1.2 MB for a 640 x 480 layer).
struct CrcTables {
  uint32_t t[8][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};

const CrcTables& Tables() {
  static const CrcTables tables;
  return tables;
}

#ifdef QX_CRC_FOLD

// The carry-less multiply (PCLMULQDQ) folds 64 bytes per step: four 16-byte
// lanes, each multiplied by x^(512+-64) mod P and added to the next 64 bytes,
// then the lanes into one, then 128 bits to 32 by Barrett reduction (Intel's
// "Fast CRC Computation Using PCLMULQDQ", reflected form). The constants are
// those powers of x mod the polynomial 0x104C11DB7, bit-reflected.
// Needs length >= 64 and a multiple of 16; `c` is the running (uncomplemented)
// value and so is the result.
// One 16-byte lane folded over the next: acc * x^(128+-64) mod P + next.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold16(__m128i k, __m128i acc, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t CrcFold(uint32_t c, const uint8_t* p, size_t length) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596ll, 0x0154442bd4ll);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009ell, 0x01751997d0ll);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124ll);
  const __m128i poly = _mm_set_epi64x(0x01f7011641ll, 0x01db710641ll);
  __m128i x1 = _mm_loadu_si128((const __m128i*)p);
  __m128i x2 = _mm_loadu_si128((const __m128i*)(p + 16));
  __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 32));
  __m128i x4 = _mm_loadu_si128((const __m128i*)(p + 48));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)c));
  p += 64;
  length -= 64;
  while (length >= 64) {
    __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00), x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
    __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00), x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
    x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
    x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
    x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128((const __m128i*)p));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128((const __m128i*)(p + 16)));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128((const __m128i*)(p + 32)));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128((const __m128i*)(p + 48)));
    p += 64;
    length -= 64;
  }
  x1 = Fold16(k3k4, x1, x2);
  x1 = Fold16(k3k4, x1, x3);
  x1 = Fold16(k3k4, x1, x4);
  while (length >= 16) {
    x1 = Fold16(k3k4, x1, _mm_loadu_si128((const __m128i*)p));
    p += 16;
    length -= 16;
  }
  // 128 bits to 64, then Barrett's reduction to 32.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), x2);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), poly, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return (uint32_t)_mm_extract_epi32(x1, 1);
}

bool HasCrcFold() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    return ((c >> 1) & 1) && ((c >> 19) & 1);  // PCLMULQDQ, SSE4.1
  }();
  return has;
}
#endif

uint32_t CrcTableSteps(uint32_t c, const uint8_t* p, size_t length) {
  const CrcTables& T = Tables();
  while (length >= 8) {
    uint32_t lo = c ^ ReadU32(p), hi = ReadU32(p + 4);
    c = T.t[7][lo & 0xFF] ^ T.t[6][(lo >> 8) & 0xFF] ^ T.t[5][(lo >> 16) & 0xFF] ^ T.t[4][lo >> 24] ^
        T.t[3][hi & 0xFF] ^ T.t[2][(hi >> 8) & 0xFF] ^ T.t[1][(hi >> 16) & 0xFF] ^ T.t[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length--) c = (c >> 8) ^ T.t[0][(c ^ *p++) & 0xFF];
  return c;
}

}  // namespace

uint32_t Crc32Tables(const void* data, size_t length) {
  return ~CrcTableSteps(0xFFFFFFFFu, static_cast<const uint8_t*>(data), length);
}

uint32_t Crc32(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t c = 0xFFFFFFFFu;
#ifdef QX_CRC_FOLD
  if (length >= 64 && HasCrcFold()) {
    size_t folded = length & ~(size_t)15;
    c = CrcFold(c, p, folded);
    p += folded;
    length -= folded;
  }
#endif
  return ~CrcTableSteps(c, p, length);
}
