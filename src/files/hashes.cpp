// MurmurHash2 and CRC-32, one implementation each for the whole tree.
#include "files/hashes.h"

#include <cstring>
#include "core/byte_order.h"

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

// Four tables so that the main loop folds four bytes per step.
struct CrcTables {
  uint32_t t[4][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      t[1][i] = (t[0][i] >> 8) ^ t[0][t[0][i] & 0xFF];
      t[2][i] = (t[1][i] >> 8) ^ t[0][t[1][i] & 0xFF];
      t[3][i] = (t[2][i] >> 8) ^ t[0][t[2][i] & 0xFF];
    }
  }
};

const CrcTables& Tables() {
  static const CrcTables tables;
  return tables;
}

}  // namespace

uint32_t Crc32(const void* data, size_t length) {
  const CrcTables& T = Tables();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t c = 0xFFFFFFFFu;
  while (length >= 4) {
    c ^= ReadU32(p);
    c = T.t[3][c & 0xFF] ^ T.t[2][(c >> 8) & 0xFF] ^ T.t[1][(c >> 16) & 0xFF] ^ T.t[0][c >> 24];
    p += 4;
    length -= 4;
  }
  while (length--) c = (c >> 8) ^ T.t[0][(c ^ *p++) & 0xFF];
  return ~c;
}
