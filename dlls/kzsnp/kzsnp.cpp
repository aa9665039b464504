// KZSNP.DLL: Snappy's raw block format for the engine, entered by name with
// the standard calling convention. Lengths are in/out: the capacity in, the
// bytes written out. Results: 0 success, 1 damaged input, 2 buffer too small.
#include <windows.h>
#include <snappy-c.h>
#include <cstdint>

extern "C" {

uint32_t __stdcall KZSnp_CompressedLength(uint32_t inLen) {
  return (uint32_t)snappy_max_compressed_length(inLen);
}

int __stdcall KZSnp_Compress(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen) {
  if (!outLen) return SNAPPY_INVALID_INPUT;
  size_t n = *outLen;
  snappy_status s = snappy_compress((const char*)in, inLen, (char*)out, &n);
  *outLen = s == SNAPPY_OK ? (uint32_t)n : 0;
  return (int)s;
}

int __stdcall KZSnp_UncompressedLength(const uint8_t* in, uint32_t inLen, uint32_t* outLen) {
  if (!outLen) return SNAPPY_INVALID_INPUT;
  size_t n = 0;
  snappy_status s = snappy_uncompressed_length((const char*)in, inLen, &n);
  *outLen = s == SNAPPY_OK ? (uint32_t)n : 0;
  return (int)s;
}

int __stdcall KZSnp_Uncompress(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen) {
  if (!outLen) return SNAPPY_INVALID_INPUT;
  size_t n = *outLen;
  snappy_status s = snappy_uncompress((const char*)in, inLen, (char*)out, &n);
  *outLen = s == SNAPPY_OK ? (uint32_t)n : 0;
  return (int)s;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
}
