// KZWBP.DLL: WebP for the engine over libwebp: the decoder version (ordinal
// 1), image information (2), decoding to 32-bit pixels (3) and encoding
// (4). Pixels are 32-bit words 0xAARRGGBB (bytes B, G, R, A), not
// premultiplied. No state is shared between calls, so two workers may
// decode at the same time.
#include "image/image_dlls.h"

#include <webp/decode.h>
#include <webp/encode.h>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Writes the encoder's output into the caller's buffer, failing once the
// capacity would be passed.
struct BoundedOutput {
  uint8_t* out;
  uint64_t capacity;
  uint64_t used;
  bool overflow;
};

int WriteBounded(const uint8_t* data, size_t n, const WebPPicture* picture) {
  BoundedOutput* o = (BoundedOutput*)picture->custom_ptr;
  if (n > o->capacity - o->used) {
    o->overflow = true;
    return 0;
  }
  memcpy(o->out + o->used, data, n);
  o->used += n;
  return 1;
}

}  // namespace

extern "C" {

int QX_STDCALL KZWBP_Version() { return WebPGetDecoderVersion(); }

int QX_STDCALL KZWBP_GetInfo(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  if (!data || !width || !height) return 1;
  int w = 0, h = 0;
  if (!WebPGetInfo(data, size, &w, &h)) return 1;
  *width = w;
  *height = h;
  return 0;
}

int QX_STDCALL KZWBP_Decode(const uint8_t* data, uint32_t* pixels, uint32_t size, int32_t width, int32_t height) {
  if (!data || !pixels || width < 1 || height < 1) return 1;
  int w = 0, h = 0;
  if (!WebPGetInfo(data, size, &w, &h) || w != width || h != height) return 1;
  size_t stride = (size_t)width * 4;
  uint8_t* r = WebPDecodeBGRAInto(data, size, (uint8_t*)pixels, stride * (size_t)height, (int)stride);
  return r ? 0 : 1;
}

int QX_STDCALL KZWBP_Encode(const uint32_t* pixels, uint8_t* out, int32_t width, int32_t height, int32_t method,
                            int32_t quality) {
  if (!pixels || !out || width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
    return 0;
  WebPConfig config;
  if (!WebPConfigInit(&config)) return 0;
  if (quality < 0) {
    config.lossless = 1;
    config.exact = 1;  // keep the colour under transparent pixels
    config.quality = 100;
  } else {
    config.quality = (float)(quality > 100 ? 100 : quality);
  }
  config.method = method < 0 ? 0 : method > 6 ? 6 : method;
  if (!WebPValidateConfig(&config)) return 0;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return 0;
  picture.use_argb = 1;
  picture.width = width;
  picture.height = height;
  if (!WebPPictureImportBGRA(&picture, (const uint8_t*)pixels, width * 4)) {
    WebPPictureFree(&picture);
    return 0;
  }
  BoundedOutput o = {out, KzWebpEncodeCapacity(width, height), 0, false};
  picture.writer = WriteBounded;
  picture.custom_ptr = &o;
  int ok = WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  if (!ok || o.overflow || o.used == 0 || o.used > 0x7FFFFFFF) return 0;
  return (int)o.used;
}

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
}
