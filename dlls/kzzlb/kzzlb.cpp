// KZZLB.DLL: the zlib stream format for the engine, entered by ordinal with
// the standard calling convention (the callee removes its arguments).
// Lengths are in/out: the capacity in, the bytes written out.
#include <windows.h>
#include <zlib.h>
#include <cstdint>

extern "C" {

int __stdcall KZZLB_Uncompress(uint8_t* out, uint32_t* outLen, const uint8_t* in, uint32_t inLen) {
  if (!outLen) return Z_STREAM_ERROR;
  uLongf n = *outLen;
  int r = uncompress(out, &n, in, inLen);
  *outLen = (uint32_t)n;
  return r;
}

int __stdcall KZZLB_Compress(uint8_t* out, uint32_t* outLen, const uint8_t* in, uint32_t inLen, int level) {
  if (!outLen) return Z_STREAM_ERROR;
  uLongf n = *outLen;
  int r = compress2(out, &n, in, inLen, level);
  *outLen = (uint32_t)n;
  return r;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
}
