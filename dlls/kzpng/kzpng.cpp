// KZPNG.DLL: PNG reading (ordinals 1-3: prepare, decode, end) and writing
// (ordinal 4) over libpng, for the engine's image loader and image writers.
// Pixels are 32-bit words 0xAARRGGBB (bytes B, G, R, A), not premultiplied.
//
// A picture whose every pixel came out the same (a clear canvas above all,
// which scripts load again and again to draw text on) is remembered by its
// bytes: the next load of the same bytes fills that pixel instead of
// inflating the whole image again (zlib inflates a long run of one byte at
// about one byte per store, some 3 ms for a clear 640 x 480). The same bytes
// always decode the same way, so the answer is the one libpng would give.
//
// The prepare entry gets no size: the engine hands over a buffer that holds
// the signature and whole chunks up to IEND, and this code reads no byte
// past IEND (the chunk walk below finds where that is, and libpng's reads
// are held to it).
#include "image/image_dlls.h"

#include <png.h>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The image prepared by KZPNG_PRELOAD; one load at a time, as the engine
// loads images on its frame thread only.
struct PngLoadState {
  png_structp png;
  png_infop info;
  const uint8_t* data;
  size_t size;  // signature and chunks through IEND
  size_t pos;
  int32_t width, height;
  uint8_t opaque;  // as the prepare entry told it
  png_bytep* rows;
  // Plain 8-bit RGB rows: read one at a time into rgbRow and widened to
  // B, G, R, 0xFF while still in the cache (one pass instead of libpng's
  // filler and swap passes).
  bool plainRgb;
  png_bytep rgbRow;
  // The remembered picture these bytes are (-1: none, decode with libpng);
  // its rows are written once, as libpng's would be.
  int uniform;
  bool uniformDone;
};
PngLoadState g_load = {nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr, false, nullptr, -1, false};

// Pictures of one pixel value, by their bytes (signature through IEND). Small
// files only: a one-colour picture compresses to a few kilobytes whatever its
// size, and the copies stay for the life of the program.
struct UniformPicture {
  uint8_t* bytes;
  size_t size;
  int32_t width, height;
  uint8_t opaque;
  uint32_t pixel;
};
constexpr int kUniformSlots = 8;
constexpr size_t kUniformBytesMax = (size_t)64 << 10;
UniformPicture g_uniform[kUniformSlots];
int g_uniformNext;  // the slot the next picture replaces, oldest first
uint64_t g_uniformRepeats;

int FindUniform(const uint8_t* data, size_t size) {
  for (int i = 0; i < kUniformSlots; ++i)
    if (g_uniform[i].bytes && g_uniform[i].size == size && memcmp(g_uniform[i].bytes, data, size) == 0) return i;
  return -1;
}

// After a whole decode: remembers the picture when every pixel has the value
// of the first (most pictures differ within their first row).
void RememberIfUniform(const uint32_t* pixels, int32_t rowBytes) {
  if (g_load.size > kUniformBytesMax || g_load.width < 1 || g_load.height < 1) return;
  const uint32_t first = pixels[0];
  for (int32_t y = 0; y < g_load.height; ++y) {
    const uint32_t* row = (const uint32_t*)((const uint8_t*)pixels + (size_t)y * (size_t)rowBytes);
    for (int32_t x = 0; x < g_load.width; ++x)
      if (row[x] != first) return;
  }
  uint8_t* copy = (uint8_t*)malloc(g_load.size);
  if (!copy) return;
  memcpy(copy, g_load.data, g_load.size);
  UniformPicture& u = g_uniform[g_uniformNext];
  g_uniformNext = (g_uniformNext + 1) % kUniformSlots;
  free(u.bytes);
  u = UniformPicture{copy, g_load.size, g_load.width, g_load.height, g_load.opaque, first};
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

void ErrorExit(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningIgnored(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
  PngLoadState* s = (PngLoadState*)png_get_io_ptr(png);
  if (n > s->size - s->pos) png_error(png, "read past IEND");
  memcpy(out, s->data + s->pos, n);
  s->pos += n;
}

void EndLoad() {
  if (g_load.png) png_destroy_read_struct(&g_load.png, &g_load.info, nullptr);
  free(g_load.rows);
  free(g_load.rgbRow);
  memset(&g_load, 0, sizeof g_load);
  g_load.uniform = -1;
}

}  // namespace

extern "C" {

int QX_STDCALL KZPNG_PRELOAD(const char* path, const uint8_t* data, int32_t* width, int32_t* height,
                             uint8_t* opaque) {
  EndLoad();
  if (!data || !width || !height || !opaque) return kPngDamaged;
  if (memcmp(data, kSignature, 8) != 0) return kPngNotPng;
  // Where IEND ends: chunk by chunk (length, type, data, CRC).
  uint64_t pos = 8;
  for (;;) {
    uint32_t length = Be32(data + pos);
    if (length > 0x7FFFFFFFu) return kPngDamaged;
    bool iend = memcmp(data + pos + 4, "IEND", 4) == 0;
    pos += 12 + (uint64_t)length;
    if (iend) break;
  }
  // The size limit is told from the header alone, before libpng looks at
  // the rest of the file.
  if (memcmp(data + 12, "IHDR", 4) == 0 && Be32(data + 8) >= 8 && pos >= 8 + 12 + 8 &&
      (Be32(data + 16) > (uint32_t)kPngSizeMax || Be32(data + 20) > (uint32_t)kPngSizeMax))
    return kPngTooLarge;
  g_load.data = data;
  g_load.size = (size_t)pos;
  g_load.uniform = FindUniform(data, (size_t)pos);
  if (g_load.uniform >= 0) {
    const UniformPicture& u = g_uniform[g_load.uniform];
    g_load.width = *width = u.width;
    g_load.height = *height = u.height;
    *opaque = g_load.opaque = u.opaque;
    return kPngOk;
  }
  g_load.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, WarningIgnored);
  if (!g_load.png) return kPngDamaged;
  g_load.info = png_create_info_struct(g_load.png);
  if (!g_load.info) {
    EndLoad();
    return kPngDamaged;
  }
  png_structp png = g_load.png;
  png_infop info = g_load.info;
  if (setjmp(png_jmpbuf(png))) {
    EndLoad();
    return kPngDamaged;
  }
  // The size limit is ours (result 102), not libpng's.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_read_fn(png, &g_load, ReadFromMemory);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (w > (png_uint_32)kPngSizeMax || h > (png_uint_32)kPngSizeMax) {
    EndLoad();
    return kPngTooLarge;
  }
  int colour = png_get_color_type(png, info);
  bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  g_load.plainRgb = colour == PNG_COLOR_TYPE_RGB && !alpha && png_get_bit_depth(png, info) == 8 &&
                    png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
  if (g_load.plainRgb) {
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (size_t)w * 3) {
      EndLoad();
      return kPngDamaged;
    }
    g_load.rgbRow = (png_bytep)malloc((size_t)w * 3);
    if (!g_load.rgbRow) {
      EndLoad();
      return kPngDamaged;
    }
    g_load.width = (int32_t)w;
    g_load.height = (int32_t)h;
    *width = (int32_t)w;
    *height = (int32_t)h;
    *opaque = g_load.opaque = 1;
    return kPngOk;
  }
  // Everything else becomes 8-bit B, G, R, A through libpng's transforms.
  png_set_expand(png);
  png_set_scale_16(png);
  if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != (size_t)w * 4) {
    EndLoad();
    return kPngDamaged;
  }
  g_load.width = (int32_t)w;
  g_load.height = (int32_t)h;
  *width = (int32_t)w;
  *height = (int32_t)h;
  *opaque = g_load.opaque = alpha ? 0 : 1;
  (void)path;
  return kPngOk;
}

// For the tests of the native build: decodes answered from a remembered
// picture since the start.
uint64_t KzPngRepeatedDecodes() { return g_uniformRepeats; }

int QX_STDCALL KZPNG_LOAD(uint32_t* pixels, int32_t height, int32_t rowBytes) {
  if (g_load.uniform >= 0) {
    // libpng would find no rows left for a second call.
    if (!pixels || height < g_load.height || rowBytes < g_load.width * 4 || g_load.uniformDone) return kPngDamaged;
    g_load.uniformDone = true;
    ++g_uniformRepeats;
    const uint32_t pixel = g_uniform[g_load.uniform].pixel;
    for (int32_t y = 0; y < g_load.height; ++y) {
      uint32_t* d = (uint32_t*)((uint8_t*)pixels + (size_t)y * (size_t)rowBytes);
      for (int32_t x = 0; x < g_load.width; ++x) d[x] = pixel;
    }
    return kPngOk;
  }
  if (!g_load.png || !pixels || height < g_load.height || rowBytes < g_load.width * 4) return kPngDamaged;
  png_structp png = g_load.png;
  if (g_load.plainRgb) {
    if (setjmp(png_jmpbuf(png))) return kPngDamaged;
    const int32_t w = g_load.width;
    for (int32_t y = 0; y < g_load.height; ++y) {
      png_read_row(png, g_load.rgbRow, nullptr);
      const uint8_t* s = g_load.rgbRow;
      uint32_t* d = (uint32_t*)((uint8_t*)pixels + (size_t)y * (size_t)rowBytes);
      for (int32_t x = 0; x < w; ++x, s += 3) d[x] = 0xFF000000u | (uint32_t)s[0] << 16 | (uint32_t)s[1] << 8 | s[2];
    }
    RememberIfUniform(pixels, rowBytes);
    return kPngOk;
  }
  if (!g_load.rows) {
    g_load.rows = (png_bytep*)malloc(sizeof(png_bytep) * (size_t)(g_load.height ? g_load.height : 1));
    if (!g_load.rows) return kPngDamaged;
  }
  for (int32_t y = 0; y < g_load.height; ++y) g_load.rows[y] = (png_bytep)pixels + (size_t)y * (size_t)rowBytes;
  if (setjmp(png_jmpbuf(png))) return kPngDamaged;
  png_read_image(png, g_load.rows);
  RememberIfUniform(pixels, rowBytes);
  return kPngOk;
}

int QX_STDCALL KZPNG_END() {
  EndLoad();
  return 0;
}

int QX_STDCALL KZPNG_SAVE(FILE* file, const uint32_t* pixels, int32_t width, int32_t height,
                          int32_t hasTransparency, int32_t level) {
  if (!file || !pixels || width < 1 || height < 1) return 1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, WarningIgnored);
  if (!png) return 1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return 1;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 1;
  }
  png_init_io(png, file);
  png_set_compression_level(png, level < 0 ? 0 : level > 9 ? 9 : level);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
               hasTransparency ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  if (!hasTransparency) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, (png_const_bytep)(pixels + (size_t)y * (size_t)width));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
}
