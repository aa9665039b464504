// Little-endian byte order: reads and writes of 16-, 32- and 64-bit values
// at a byte pointer, for every file format, record and resource the engine
// and its tools take apart or put together. The caller keeps the bounds:
// these touch exactly the value's bytes.
#pragma once
#include <cstdint>

inline uint16_t ReadU16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline int32_t ReadI32(const uint8_t* p) { return (int32_t)ReadU32(p); }
inline uint64_t ReadU64(const uint8_t* p) { return (uint64_t)ReadU32(p) | ((uint64_t)ReadU32(p + 4) << 32); }

inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
inline void WriteU64(uint8_t* p, uint64_t v) {
  WriteU32(p, (uint32_t)v);
  WriteU32(p + 4, (uint32_t)(v >> 32));
}
