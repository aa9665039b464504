// Small image-file writers for test fixtures and fuzz seeds: BMP and PNG
// of our own (any depth, colour type or header size, also deliberately odd
// ones) and JPEG through libjpeg's encoder into memory.
#pragma once
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/jpeg_support.h"

typedef std::vector<uint8_t> Bytes;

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
struct BmpRecipe {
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

inline Bytes MakeBmp(const BmpRecipe& s) {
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

struct PngRecipe {
  uint32_t width = 1, height = 1;
  int depth = 8, colour = 6;  // colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  Bytes palette;              // PLTE body (RGB triples)
  Bytes trns;                 // tRNS body, when given
  std::vector<Bytes> rows;    // packed samples of each row, top-down
};

inline Bytes MakePng(const PngRecipe& s) {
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
// (CMYK input, stored as CMYK or, with ycck, as YCCK). fill(y, row) writes
// the samples of row y.
template <class Fill>
inline Bytes MakeJpegRows(int width, int height, int components, Fill fill, bool ycck = false, int quality = 95,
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
    fill((int)c.next_scanline, row.data());
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes b(out, out + outSize);
  std::free(out);
  return b;
}

// A fixed pattern (grey 64 for one component).
inline Bytes MakeJpeg(int width, int height, int components, bool ycck = false, int quality = 95,
                      bool progressive = false) {
  auto fill = [&](int y, uint8_t* row) {
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < components; ++k)
        row[(size_t)x * components + k] = (uint8_t)(components == 1 ? 64 : (x * 37 + y * 11 + k * 80) & 0xFF);
  };
  return MakeJpegRows(width, height, components, fill, ycck, quality, progressive);
}
