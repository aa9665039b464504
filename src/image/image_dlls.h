// The image support libraries as the engine calls them: KZPNG.DLL (PNG
// reading and writing) and KZWBP.DLL (WebP), every entry by ordinal with the
// standard calling convention (the callee removes its arguments). The
// program binds the pointers at start-up; a pointer stays null when its
// library or entry is missing, and every caller tests it.
//
// The same declarations are the DLLs' own: dlls/kzpng and dlls/kzwbp define
// these functions, and the native build links that code in directly.
#pragma once
#include <cstdint>
#include <cstdio>

#if defined(_WIN32) && defined(__i386__)
#define QX_STDCALL __attribute__((stdcall))
#else
#define QX_STDCALL
#endif

// ---------------------------------------------------------------- KZPNG.DLL
// Results of KZPNG_PRELOAD (ordinal 1).
constexpr int kPngOk = 0;
constexpr int kPngNotPng = 101;
constexpr int kPngTooLarge = 102;
constexpr int kPngDamaged = 103;
// Largest width or height KZPNG_PRELOAD accepts.
constexpr int32_t kPngSizeMax = 8192;

// Ordinal 1: reads the signature and the header chunks of the PNG file at
// data. The buffer must hold the signature and whole chunks up to and
// including IEND (the engine's reader makes sure of it: the call has no
// size); nothing past IEND is read. Sets width, height and opaque (0 when
// the image carries alpha: an alpha channel or a transparency chunk).
// Keeps the prepared image for ordinal 2 until ordinal 3. One load at a time.
typedef int(QX_STDCALL* KzPngPreloadFn)(const char* path, const uint8_t* data, int32_t* width,
                                         int32_t* height, uint8_t* opaque);
// Ordinal 2: decodes the prepared image into 32-bit pixels (bytes B, G, R,
// A, not premultiplied), rows top-down, rowBytes apart; at most height rows.
// 0, or non-zero when the data is damaged (rows not reached stay as they
// were).
typedef int(QX_STDCALL* KzPngLoadFn)(uint32_t* pixels, int32_t height, int32_t rowBytes);
// Ordinal 3: ends the load begun by ordinal 1 and frees what it kept.
typedef int(QX_STDCALL* KzPngEndFn)();
// Ordinal 4: writes width x height pixels (rows top-down, stride width x 4)
// as a PNG file to the open C runtime stream: RGBA when hasTransparency is
// non-zero, else RGB; level 0..9 is the zlib level (clamped). 0, or
// non-zero when the image could not be written.
typedef int(QX_STDCALL* KzPngSaveFn)(FILE* file, const uint32_t* pixels, int32_t width, int32_t height,
                                      int32_t hasTransparency, int32_t level);

extern KzPngPreloadFn g_KzPngPreload;
extern KzPngLoadFn g_KzPngLoad;
extern KzPngEndFn g_KzPngEnd;
extern KzPngSaveFn g_KzPngSave;

// ---------------------------------------------------------------- KZWBP.DLL
// Ordinal 1: the libwebp decoder version (major << 16 | minor << 8 | rev).
typedef int(QX_STDCALL* KzWebpVersionFn)();
// Ordinal 2: width and height of the WebP file of size bytes; 0, or
// non-zero when it is not a WebP file that can be read.
typedef int(QX_STDCALL* KzWebpInfoFn)(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// Ordinal 3: decodes the file into width x height 32-bit pixels (B, G, R, A,
// not premultiplied, rows top-down, stride width x 4). The image must be
// exactly that size. 0, or non-zero on failure.
typedef int(QX_STDCALL* KzWebpDecodeFn)(const uint8_t* data, uint32_t* pixels, uint32_t size, int32_t width,
                                         int32_t height);
// Ordinal 4: encodes width x height pixels into out, whose capacity is
// KzWebpEncodeCapacity(width, height) bytes; method 0..6 is the libwebp
// speed/size trade-off, quality 0..100 lossy, -1 lossless (exact colours).
// Returns the encoded size, or 0 or less on failure (also when the result
// would not fit).
typedef int(QX_STDCALL* KzWebpEncodeFn)(const uint32_t* pixels, uint8_t* out, int32_t width, int32_t height,
                                         int32_t method, int32_t quality);

// The output capacity ordinal 4 writes within: the larger of
// width x height x 4 x 1.2 (truncated) and 1 MiB.
inline uint64_t KzWebpEncodeCapacity(int32_t width, int32_t height) {
  uint64_t n = (width > 0 && height > 0) ? (uint64_t)width * (uint64_t)height * 48u / 10u : 0;
  return n > 1048576u ? n : 1048576u;
}

extern KzWebpVersionFn g_KzWebpVersion;
extern KzWebpInfoFn g_KzWebpInfo;
extern KzWebpDecodeFn g_KzWebpDecode;
extern KzWebpEncodeFn g_KzWebpEncode;
// Set by BindWebpDll when KZWBP.DLL loaded.
extern uint8_t g_WebpAvailable;
