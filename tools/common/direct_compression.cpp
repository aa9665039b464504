/*
 * Adapters between function pointers that carry 32-bit lengths and the zlib and Snappy C calls,
 * whose lengths are uLongf and size_t. Each passes the library's own status code back unchanged,
 * and BindDirectCompression must run before anything calls through the pointers.
 */
#include "tools/common/direct_compression.h"
#include "files/compression.h"
#include <snappy-c.h>
#include <zlib.h>

static int KZ_STDCALL DirectUncompress(uint8_t* out, uint32_t* outLen, const uint8_t* in, uint32_t inLen) {
  // outLen holds the buffer's capacity on entry and the bytes produced on return; the local copy
  // is needed because uLongf can be 64 bits wide.
  uLongf n = *outLen;
  int r = uncompress(out, &n, in, inLen);
  *outLen = (uint32_t)n;
  return r;
}
static int KZ_STDCALL DirectCompress(uint8_t* out, uint32_t* outLen, const uint8_t* in, uint32_t inLen, int level) {
  uLongf n = *outLen;
  int r = compress2(out, &n, in, inLen, level);
  *outLen = (uint32_t)n;
  return r;
}
static uint32_t KZ_STDCALL DirectSnappyBound(uint32_t inLen) { return (uint32_t)snappy_max_compressed_length(inLen); }
static int KZ_STDCALL DirectSnappyCompress(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen) {
  // Snappy refuses a capacity below DirectSnappyBound(inLen), even if the result would fit: 600
  // input bytes need 32 + 600 + 600 / 6 = 732.
  size_t n = *outLen;
  int r = snappy_compress((const char*)in, inLen, (char*)out, &n);
  *outLen = (uint32_t)n;
  return r;
}
static int KZ_STDCALL DirectSnappyLength(const uint8_t* in, uint32_t inLen, uint32_t* outLen) {
  // Only the length header is read, so nothing is decompressed; an unreadable header leaves 0.
  size_t n = 0;
  int r = snappy_uncompressed_length((const char*)in, inLen, &n);
  *outLen = (uint32_t)n;
  return r;
}
static int KZ_STDCALL DirectSnappyUncompress(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen) {
  size_t n = *outLen;
  int r = snappy_uncompress((const char*)in, inLen, (char*)out, &n);
  *outLen = (uint32_t)n;
  return r;
}

void BindDirectCompression() {
  g_ZlibUncompress = DirectUncompress;
  g_ZlibCompress = DirectCompress;
  g_SnappyCompressedLength = DirectSnappyBound;
  g_SnappyCompress = DirectSnappyCompress;
  g_SnappyUncompressedLength = DirectSnappyLength;
  g_SnappyUncompress = DirectSnappyUncompress;
}
