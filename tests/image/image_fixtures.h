// Shared set-up of the image tests: image files made at test time by our own
// small writers (BMP, PNG) and by the libraries' encoders (libjpeg, and
// KZWBP.DLL's own encoder for WebP), bytes held at the very end of readable
// memory (under Wine a no-access page follows them; natively the sanitizer
// guards an exact-size block), a fresh layer record, and reports and boxes
// recorded instead of shown.
#pragma once
#ifdef _WIN32
#include <windows.h>  // before jpeglib.h, whose types must live beside it
#endif
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/engine_globals.h"
#include "core/error_report.h"
#include "image/image_dlls.h"
#include "image/image_loading.h"
#include "image/image_readers.h"
#include "image/jpeg_support.h"
#include "image/layer_image.h"
#ifdef _WIN32
#include "core/support_dlls_win.h"
#include "image/webp_binding.h"
#else
#include "image/image_dlls_native.h"
#endif

typedef std::vector<uint8_t> Bytes;

// ---------------------------------------------------------------- guarded bytes
// A copy of the bytes that ends exactly where readable memory ends.
class GuardedBytes {
 public:
  explicit GuardedBytes(const Bytes& b) : size_((uint32_t)b.size()) {
#ifdef _WIN32
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size_t page = si.dwPageSize;
    size_t pages = (b.size() + page - 1) / page + 1;
    base_ = (uint8_t*)VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    VirtualProtect(base_ + (pages - 1) * page, page, PAGE_NOACCESS, &old);
    data_ = base_ + (pages - 1) * page - b.size();
#else
    base_ = (uint8_t*)std::malloc(b.size() ? b.size() : 1);
    data_ = base_;
#endif
    if (!b.empty()) std::memcpy(data_, b.data(), b.size());
  }
  ~GuardedBytes() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    std::free(base_);
#endif
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  uint8_t* base_;
  uint8_t* data_;
  uint32_t size_;
};

// ---------------------------------------------------------------- byte writers
inline void Put16(Bytes* b, uint32_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
inline void Put32(Bytes* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutBe32(Bytes* b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b->push_back((uint8_t)(v >> s));
}

// ---------------------------------------------------------------- BMP
struct BmpSpec {
  int bits = 24;
  int32_t width = 1, height = 1;  // height < 0: top-down
  uint32_t infoSize = 40;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries written as B, G, R, 0
  std::vector<uint32_t> masks;    // bit-field masks R, G, B(, A) written after the 40-byte part
  // Image rows top-down: palette indices for 1/4/8 bits, 0xAARRGGBB words
  // otherwise.
  std::vector<uint32_t> values;
};

inline uint32_t BmpRowBytes(int bits, int32_t width) {
  switch (bits) {
    case 32: return (uint32_t)width * 4;
    case 24: return ((uint32_t)width * 3 + 3) & ~3u;
    case 16: return ((uint32_t)width * 2 + 3) & ~3u;
    case 8: return ((uint32_t)width + 3) & ~3u;
    case 4: return ((uint32_t)width + 7) / 8 * 4;
    default: return ((uint32_t)width + 31) / 32 * 4;
  }
}

inline Bytes MakeBmp(const BmpSpec& s) {
  int32_t h = s.height < 0 ? -s.height : s.height;
  uint32_t row = BmpRowBytes(s.bits, s.width);
  // Masks sit inside a larger header, or behind a 40-byte one.
  Bytes header;
  Put32(&header, s.infoSize);
  Put32(&header, (uint32_t)s.width);
  Put32(&header, (uint32_t)s.height);
  Put16(&header, 1);
  Put16(&header, (uint32_t)s.bits);
  Put32(&header, s.compression);
  Put32(&header, row * (uint32_t)h);
  Put32(&header, 2835);
  Put32(&header, 2835);
  Put32(&header, s.colorsUsed);
  Put32(&header, 0);
  for (uint32_t m : s.masks) Put32(&header, m);
  while (header.size() < s.infoSize) header.push_back(0);
  Bytes palette;
  for (uint32_t c : s.palette) Put32(&palette, c & 0x00FFFFFF);
  uint32_t offset = 14 + (uint32_t)header.size() + (uint32_t)palette.size();
  Bytes pixels(row * (size_t)h, 0);
  for (int32_t y = 0; y < h; ++y) {
    int32_t fileRow = s.height < 0 ? y : h - 1 - y;
    uint8_t* d = pixels.data() + (size_t)fileRow * row;
    for (int32_t x = 0; x < s.width; ++x) {
      uint32_t v = s.values[(size_t)y * s.width + x];
      switch (s.bits) {
        case 32: std::memcpy(d + 4 * x, &v, 4); break;
        case 24: d[3 * x] = (uint8_t)v; d[3 * x + 1] = (uint8_t)(v >> 8); d[3 * x + 2] = (uint8_t)(v >> 16); break;
        case 16: d[2 * x] = (uint8_t)v; d[2 * x + 1] = (uint8_t)(v >> 8); break;
        case 8: d[x] = (uint8_t)v; break;
        case 4: d[x / 2] |= (uint8_t)((v & 15) << ((x & 1) ? 0 : 4)); break;
        default: d[x / 8] |= (uint8_t)((v & 1) << (7 - (x & 7))); break;
      }
    }
  }
  Bytes f = {'B', 'M'};
  Put32(&f, offset + (uint32_t)pixels.size());
  Put32(&f, 0);
  Put32(&f, offset);
  f.insert(f.end(), header.begin(), header.end());
  f.insert(f.end(), palette.begin(), palette.end());
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// ---------------------------------------------------------------- PNG
// Our own PNG writer: any colour type and bit depth, rows given as already
// packed sample bytes (filter 0), one IDAT.
inline void PngChunk(Bytes* f, const char* type, const Bytes& body) {
  PutBe32(f, (uint32_t)body.size());
  size_t at = f->size();
  f->insert(f->end(), type, type + 4);
  f->insert(f->end(), body.begin(), body.end());
  uint32_t crc = (uint32_t)crc32(0, f->data() + at, (uInt)(4 + body.size()));
  PutBe32(f, crc);
}

struct PngSpec {
  uint32_t width = 1, height = 1;
  int depth = 8, colour = 6;  // colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  Bytes palette;              // PLTE body (RGB triples)
  Bytes trns;                 // tRNS body, when given
  std::vector<Bytes> rows;    // packed samples of each row, top-down
};

inline Bytes MakePng(const PngSpec& s) {
  Bytes f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBe32(&ihdr, s.width);
  PutBe32(&ihdr, s.height);
  ihdr.push_back((uint8_t)s.depth);
  ihdr.push_back((uint8_t)s.colour);
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  PngChunk(&f, "IHDR", ihdr);
  if (!s.palette.empty()) PngChunk(&f, "PLTE", s.palette);
  if (!s.trns.empty()) PngChunk(&f, "tRNS", s.trns);
  Bytes raw;
  for (const Bytes& r : s.rows) {
    raw.push_back(0);
    raw.insert(raw.end(), r.begin(), r.end());
  }
  uLongf n = compressBound((uLong)raw.size());
  Bytes z(n);
  compress2(z.data(), &n, raw.data(), (uLong)raw.size(), 9);
  z.resize(n);
  PngChunk(&f, "IDAT", z);
  PngChunk(&f, "IEND", {});
  return f;
}

// ---------------------------------------------------------------- JPEG
// libjpeg's encoder into memory: components 3 (RGB input), 1 (grey) or 4
// (CMYK input, stored as CMYK or, with ycck, as YCCK).
inline Bytes MakeJpeg(int width, int height, int components, bool ycck = false, int quality = 95,
                      bool progressive = false) {
  jpeg_compress_struct c;
  JpegErrorManager err;
  c.err = InitJpegErrorManager(&err);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  Bytes row((size_t)width * components);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = (JDIMENSION)width;
  c.image_height = (JDIMENSION)height;
  c.input_components = components;
  c.in_color_space = components == 3 ? JCS_RGB : components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
  jpeg_set_defaults(&c);
  if (ycck) jpeg_set_colorspace(&c, JCS_YCCK);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    int y = (int)c.next_scanline;
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < components; ++k)
        row[(size_t)x * components + k] = (uint8_t)(components == 1 ? 64 : (x * 37 + y * 11 + k * 80) & 0xFF);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes b(out, out + outSize);
  std::free(out);
  return b;
}

// ---------------------------------------------------------------- binding
// Binds the PNG and WebP entries: the DLLs beside the test program under
// Wine, the linked-in code natively.
inline void BindImageLibraries() {
#ifdef _WIN32
  if (!g_KzPngPreload) BindPngDll();
  if (!g_WebpAvailable) BindWebpDll();
#else
  BindImageLibrariesNative();
#endif
}

// WebP through KZWBP.DLL's own encoder (quality -1: lossless).
inline Bytes MakeWebp(const std::vector<uint32_t>& pixels, int width, int height, int quality) {
  BindImageLibraries();
  Bytes out((size_t)KzWebpEncodeCapacity(width, height));
  int n = g_KzWebpEncode ? g_KzWebpEncode(pixels.data(), out.data(), width, height, 6, quality) : 0;
  out.resize(n > 0 ? (size_t)n : 0);
  return out;
}

// ---------------------------------------------------------------- records and reports
struct RecordedImageReport {
  uint32_t code;  // 0 for a message box
  std::string text;
};

inline std::vector<RecordedImageReport>& ImageReports() {
  static std::vector<RecordedImageReport> reports;
  return reports;
}

inline void RecordImageDialog(const char*, const char* text, uint32_t code) {
  ImageReports().push_back({code, text});
  g_ErrorShownOnce = 0;
}

inline int RecordImageBox(const char*, const char* text, uint32_t) {
  ImageReports().push_back({0, text});
  return 1;
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindImageLibraries();
    ImageReports().clear();
    g_ErrorDialogPresenter = RecordImageDialog;
    g_MessageBoxPresenter = RecordImageBox;
    ResetErrorReportState();
    g_StopFlag = 0;
    record_ = NewRecord();
  }
  void TearDown() override {
    ReleaseLayerRecord(record_);
    g_ErrorDialogPresenter = nullptr;
    g_MessageBoxPresenter = nullptr;
    g_StopFlag = 0;
  }
  // A record as AllocLayerImage leaves it (no node needed here).
  static LayerImage* NewRecord() {
    LayerImage* r = (LayerImage*)std::calloc(1, sizeof(LayerImage));
    r->refCount = 1;
    r->width = r->height = r->bufferWidth = r->bufferHeight = 1;
    r->opacity = 256;
    r->visible = 1;
    return r;
  }
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> c;
    for (const auto& r : ImageReports()) c.push_back(r.code);
    return c;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> b;
    for (const auto& r : ImageReports())
      if (r.code == 0) b.push_back(r.text);
    return b;
  }
  std::vector<uint32_t> Pixels() const {
    if (!record_->pixels) return {};
    return std::vector<uint32_t>(record_->pixels, record_->pixels + (size_t)record_->width * record_->height);
  }
  LayerImage* record_ = nullptr;
};
