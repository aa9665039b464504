// KZWBP.DLL: WebP for the engine over libwebp: the decoder version (ordinal
// 1), image information (2), decoding to 32-bit pixels (3) and encoding
// (4). Pixels are 32-bit words 0xAARRGGBB (bytes B, G, R, A), not
// premultiplied. Calls share only the kept work memory (below), under its
// own lock, so two workers may decode at the same time.
//
// The work memory: a lossless picture's decoder takes a block of four bytes
// per pixel besides the caller's pixels (1.3 MB for 640 x 480), and the
// heap hands blocks that large back to the system when they are freed, so
// every decode mapped fresh pages and faulted them in as it wrote them
// (under Wine 6 ms and more for that picture, against 0.8 ms for the
// decode itself). The DLL build routes libwebp's allocations through
// KeptWorkAlloc / KeptWorkFree (the linker's --wrap of WebPSafeMalloc,
// WebPSafeCalloc and WebPSafeFree): a large block freed is kept, up to
// kKeptWorkSlots blocks and kKeptWorkBytesMax bytes, for the next request
// it fits.
#include "image/image_dlls.h"

#include <webp/decode.h>
#include <webp/encode.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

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

#ifdef KZWBP_KEEP_WORK_MEMORY
constexpr size_t kKeptWorkMinBytes = (size_t)256 << 10;
constexpr int kKeptWorkSlots = 4;
constexpr size_t kKeptWorkBytesMax = (size_t)16 << 20;

struct KeptWork {
  void* blocks[kKeptWorkSlots];
  size_t capacity[kKeptWorkSlots];
  int count;
  size_t bytes;
};
KeptWork g_kept = {};
std::atomic_flag g_keptLock = ATOMIC_FLAG_INIT;

struct KeptLock {
  KeptLock() {
    while (g_keptLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~KeptLock() { g_keptLock.clear(std::memory_order_release); }
};

size_t BlockCapacity(void* p) {
#ifdef _WIN32
  return _msize(p);
#else
  return malloc_usable_size(p);
#endif
}

// A kept block that holds `bytes` and is not more than an eighth larger
// (the closest such), or null.
void* TakeKeptWork(size_t bytes) {
  KeptLock lock;
  int best = -1;
  for (int i = 0; i < g_kept.count; ++i)
    if (g_kept.capacity[i] >= bytes && g_kept.capacity[i] - bytes <= bytes / 8 &&
        (best < 0 || g_kept.capacity[i] < g_kept.capacity[best]))
      best = i;
  if (best < 0) return nullptr;
  void* p = g_kept.blocks[best];
  g_kept.bytes -= g_kept.capacity[best];
  --g_kept.count;
  g_kept.blocks[best] = g_kept.blocks[g_kept.count];
  g_kept.capacity[best] = g_kept.capacity[g_kept.count];
  return p;
}

// Keeps a block that is large enough and has room; false when the caller
// must free it.
bool KeepWork(void* p) {
  size_t capacity = BlockCapacity(p);
  if (capacity < kKeptWorkMinBytes) return false;
  KeptLock lock;
  if (g_kept.count == kKeptWorkSlots || capacity > kKeptWorkBytesMax - g_kept.bytes) return false;
  g_kept.blocks[g_kept.count] = p;
  g_kept.capacity[g_kept.count++] = capacity;
  g_kept.bytes += capacity;
  return true;
}

// nmemb x size in bytes when the product is one a kept block may serve,
// else 0 (the library's own allocator then answers, checks included).
size_t KeptRequestBytes(uint64_t nmemb, size_t size) {
  if (size == 0 || nmemb > ((uint64_t)1 << 31) / size) return 0;
  size_t bytes = (size_t)(nmemb * size);
  return bytes >= kKeptWorkMinBytes ? bytes : 0;
}

// libwebp's allocator with the kept blocks in front of it (`real` is the
// library's own).
void* KeptWorkAlloc(uint64_t nmemb, size_t size, bool zero, void* (*real)(uint64_t, size_t)) {
  size_t bytes = KeptRequestBytes(nmemb, size);
  if (bytes) {
    if (void* p = TakeKeptWork(bytes)) {
      if (zero) std::memset(p, 0, bytes);
      return p;
    }
  }
  return real(nmemb, size);
}

void KeptWorkFree(void* p, void (*real)(void*)) {
  if (p && KeepWork(p)) return;
  real(p);
}

void DrainKeptWork() {
  void* blocks[kKeptWorkSlots];
  int n;
  {
    KeptLock lock;
    n = g_kept.count;
    for (int i = 0; i < n; ++i) blocks[i] = g_kept.blocks[i];
    g_kept = KeptWork{};
  }
  for (int i = 0; i < n; ++i) std::free(blocks[i]);
}
#endif

}  // namespace

extern "C" {

#ifdef KZWBP_KEEP_WORK_MEMORY
void* __real_WebPSafeMalloc(uint64_t nmemb, size_t size);
void* __real_WebPSafeCalloc(uint64_t nmemb, size_t size);
void __real_WebPSafeFree(void* p);
void* __wrap_WebPSafeMalloc(uint64_t nmemb, size_t size) {
  return KeptWorkAlloc(nmemb, size, false, __real_WebPSafeMalloc);
}
void* __wrap_WebPSafeCalloc(uint64_t nmemb, size_t size) {
  return KeptWorkAlloc(nmemb, size, true, __real_WebPSafeCalloc);
}
void __wrap_WebPSafeFree(void* p) { KeptWorkFree(p, __real_WebPSafeFree); }
#endif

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
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // At an unload the blocks go back; at process exit the system takes them.
#ifdef KZWBP_KEEP_WORK_MEMORY
  if (reason == DLL_PROCESS_DETACH && !reserved) DrainKeptWork();
#else
  (void)reason;
  (void)reserved;
#endif
  return TRUE;
}
#endif
}
