// Entry points of the compression libraries, bound at start-up: the program
// loads KZZLB.DLL (zlib, by ordinal) and KZSNP.DLL (Snappy, by name); tools
// and tests bind the same pointers to the libraries linked in directly.
// Results: zlib 0 ok, -3 corrupt input, -4 out of memory, -5 output too
// small; Snappy uncompress 0 ok.
#pragma once
#include <cstdint>

#if defined(__i386__)
#define KZ_STDCALL __attribute__((stdcall))
#else
#define KZ_STDCALL
#endif

typedef int(KZ_STDCALL* ZlibUncompressFn)(uint8_t* out, uint32_t* outLen, const uint8_t* in, uint32_t inLen);
typedef int(KZ_STDCALL* ZlibCompressFn)(uint8_t* out, uint32_t* outLen, const uint8_t* in, uint32_t inLen,
                                        int level);
typedef uint32_t(KZ_STDCALL* SnappyCompressedLengthFn)(uint32_t inLen);
typedef int(KZ_STDCALL* SnappyCompressFn)(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen);
typedef int(KZ_STDCALL* SnappyUncompressedLengthFn)(const uint8_t* in, uint32_t inLen, uint32_t* outLen);
typedef int(KZ_STDCALL* SnappyUncompressFn)(const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen);

// Null until bound; callers must not call an entry that was not bound.
extern ZlibUncompressFn g_ZlibUncompress;
extern ZlibCompressFn g_ZlibCompress;
extern SnappyCompressedLengthFn g_SnappyCompressedLength;
extern SnappyCompressFn g_SnappyCompress;
extern SnappyUncompressedLengthFn g_SnappyUncompressedLength;
extern SnappyUncompressFn g_SnappyUncompress;
