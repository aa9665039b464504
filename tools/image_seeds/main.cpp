// Writes small image files of every kind the readers take, as seeds for the
// image fuzz targets (and for looking at by hand):
//   image_seeds FOLDER
// makes FOLDER/bmp, FOLDER/jpeg, FOLDER/png and FOLDER/webp, FOLDER/qcg
// and FOLDER/gif.
#ifdef _WIN32
#include <windows.h>  // before jpeglib.h
#include "image/webp_binding.h"
#else
#include "image/image_dlls_native.h"
#endif
#include <cstdio>
#include <filesystem>
#include <string>

#include "image/image_dlls.h"
#include "tools/common/gif_writer.h"
#include "tools/common/image_writers.h"
#include "tools/common/qcg_writer.h"

namespace fs = std::filesystem;

// Returns false for empty bytes before opening anything, so an encoder that gave no output counts
// as a failure and leaves no empty seed behind.
static bool Write(const fs::path& dir, const std::string& name, const Bytes& b) {
  if (b.empty()) return false;
  FILE* f = std::fopen((dir / name).string().c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // The close comes first in the test so that the file is closed even after a short write;
  // buffered data that fails to flush also turns the result false.
  return std::fclose(f) == 0 && ok;
}

// Makes n repeatable scattered values, the same on every run. The product wraps at 32 bits and the
// shift leaves 27, so even with a full mask the top byte is at most 7. With mask 15, i = 0, 1, 2
// give 0, 13, 11.
static std::vector<uint32_t> Values(int n, uint32_t mask) {
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(((uint32_t)i * 0x9E3779B1u >> 5) & mask);
  return v;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: image_seeds FOLDER\n");
    return 2;
  }
  fs::path root = argv[1];
  for (const char* d : {"bmp", "jpeg", "png", "webp", "qcg", "gif"}) fs::create_directories(root / d);
  // Gathered with &=, which does not short-circuit: after one failure the remaining files are
  // still written, and only the exit code tells.
  bool ok = true;

  for (int bits : {1, 4, 8, 24, 32}) {
    for (uint32_t infoSize : {40u, 124u}) {
      BmpRecipe s;
      // An odd width makes row padding matter: 13 pixels at 24 bits are 39 bytes, and BMP rows are
      // padded to a multiple of four, here 40.
      s.bits = bits, s.width = 13, s.height = 5, s.infoSize = infoSize;
      if (bits <= 8) s.palette = Values(1 << bits, 0xFFFFFF);
      // Up to 8 bits the values are palette indices, so the mask keeps them inside the table: 4
      // bits give 16 entries and indices 0 to 15.
      s.values = Values(13 * 5, bits <= 8 ? (1u << bits) - 1 : 0xFFFFFFFFu);
      ok &= Write(root / "bmp", "d" + std::to_string(bits) + "_h" + std::to_string(infoSize) + ".bmp", MakeBmp(s));
    }
  }
  BmpRecipe fields;
  // Compression 3 is BI_BITFIELDS: the masks, in the order red, green, blue, alpha, say where each
  // channel lies. Red is in the low byte here, the reverse of the usual BMP order.
  fields.bits = 32, fields.width = 6, fields.height = 3, fields.compression = 3, fields.infoSize = 108;
  fields.masks = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};
  fields.values = Values(18, 0xFFFFFFFFu);
  ok &= Write(root / "bmp", "bitfields.bmp", MakeBmp(fields));

  ok &= Write(root / "jpeg", "rgb.jpg", MakeJpeg(24, 16, 3, false, 80));
  ok &= Write(root / "jpeg", "progressive.jpg", MakeJpeg(24, 16, 3, false, 80, true));
  ok &= Write(root / "jpeg", "grey.jpg", MakeJpeg(16, 8, 1, false, 80));
  ok &= Write(root / "jpeg", "cmyk.jpg", MakeJpeg(8, 8, 4));

  struct P {
    const char* name;
    // The PNG colour type fixes the channel count, so the two must agree in each entry: 0 and 3
    // have one, 4 has two, 2 has three, 6 has four.
    int colour, depth, channels;
  } kinds[] = {{"grey1.png", 0, 1, 1}, {"grey8.png", 0, 8, 1}, {"rgb8.png", 2, 8, 3}, {"palette4.png", 3, 4, 1},
               {"greyalpha8.png", 4, 8, 2}, {"rgba8.png", 6, 8, 4}, {"rgba16.png", 6, 16, 4}};
  for (const P& k : kinds) {
    PngRecipe s;
    s.width = 9, s.height = 4, s.colour = k.colour, s.depth = k.depth;
    // 48 bytes are 16 RGB entries, enough for any 4-bit index. The transparency list covers the
    // first two; PNG treats the rest as opaque.
    if (k.colour == 3) s.palette = Bytes(48, 0x5A), s.trns = {0, 128};
    // Rounded up to whole bytes: nine 4-bit pixels are 36 bits, so 5 bytes.
    size_t rowBytes = ((size_t)s.width * k.channels * k.depth + 7) / 8;
    for (uint32_t y = 0; y < s.height; ++y) {
      Bytes row(rowBytes);
      for (size_t i = 0; i < rowBytes; ++i) row[i] = (uint8_t)(i * 29 + y * 71);
      s.rows.push_back(row);
    }
    ok &= Write(root / "png", k.name, MakePng(s));
  }

#ifdef _WIN32
  BindWebpDll();
#else
  BindImageLibrariesNative();
#endif
  std::vector<uint32_t> px = Values(12 * 7, 0xFFFFFFFFu);
  for (int quality : {-1, 70}) {
    Bytes out((size_t)KzWebpEncodeCapacity(12, 7));
    // The buffer starts at full capacity and is cut to the length returned. A missing encoder or a
    // failed encode leaves it empty, which Write reports as a failure.
    int n = g_KzWebpEncode ? g_KzWebpEncode(px.data(), out.data(), 12, 7, 6, quality) : 0;
    out.resize(n > 0 ? (size_t)n : 0);
    ok &= Write(root / "webp", quality < 0 ? "lossless.webp" : "lossy.webp", out);
  }

  // QCG: one file per method (WebP through the encoder bound above).
  std::vector<uint32_t> qpx = Values(9 * 7, 0xFFFFFFFFu);
  for (uint32_t m = 0; m < 4; ++m)
    ok &= Write(root / "qcg", std::string(QcgMethodName(m)) + ".qcg", MakeQcg(qpx, 9, 7, m));

  // GIF: plain, interlaced with a local table on a larger screen, and an
  // animation behind comment, application and graphic control extensions.
  std::vector<uint32_t> palette = Values(16, 0xFFFFFF);
  GifImageRecipe plain;
  plain.width = 10, plain.height = 6;
  for (uint32_t v : Values(60, 15)) plain.indices.push_back((uint8_t)v);
  GifImageRecipe interlaced = plain;
  interlaced.interlaced = true, interlaced.left = 3, interlaced.top = 2, interlaced.localTable = Values(4, 0xFFFFFF);
  // The local table has only 4 colours, so the indices copied from the 16-colour image are cut to
  // 0 to 3; 13 becomes 1.
  for (uint8_t& i : interlaced.indices) i &= 3;
  ok &= Write(root / "gif", "plain.gif", GifWriter(10, 6, palette).Image(plain).Finish());
  // Placed at 3,2, the 10 x 6 image ends at 13,8, inside the 16 x 12 screen.
  ok &= Write(root / "gif", "interlaced.gif", GifWriter(16, 12, palette).Image(interlaced).Finish());
  ok &= Write(root / "gif", "animated.gif",
              GifWriter(10, 6, palette)
                  .Comment("seed")
                  .Application("NETSCAPE2.0", {1, 0, 0})
                  .GraphicControl(true, 2, 5)
                  .Image(plain)
                  .GraphicControl(false, 0, 5, 2)
                  .Image(interlaced)
                  .Finish());
  if (!ok) std::fprintf(stderr, "image_seeds: a file could not be made\n");
  return ok ? 0 : 1;
}
