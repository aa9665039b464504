// Loading a 1920 x 1080 PNG (RGB, and RGBA with a varying alpha) and JPEG
// into a layer through the whole engine path (name resolution, file read,
// KZPNG.DLL or libjpeg decode, post-load step) against the bare library
// decode of the same file from memory (libpng, libjpeg-turbo into their
// natural RGB or RGBA rows), side by side in one run, in turns, each side
// the best of the rounds. Prints the times and the ratios (ours / the
// library's) as "figure" lines. A fully clear RGBA PNG of the same size, the
// canvas scripts load again and again to draw text on, is timed the same way
// (its engine load is a repeated load, as in a game).
//   bench_images [rounds] [parent folder]
// The files go to "qx_bench_images" inside the parent folder (the system's
// temporary folder by default), which is removed at the end.
#ifdef _WIN32
#include <windows.h>
#include "app/support_dlls_win.h"
#else
#include "image/image_dlls_native.h"
#endif
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "files/file_locator.h"
#include "image/image_loading.h"
#include "image/image_readers.h"
#include "image/jpeg_support.h"
#include "scene/layer_image.h"

namespace fs = std::filesystem;
typedef std::vector<uint8_t> Bytes;

// <chrono> cannot be compiled with the Shift-JIS execution character set.
static double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static const int kWidth = 1920, kHeight = 1080;

// A picture-like RGB image: smooth gradients, soft shapes and some grain.
static Bytes MakePicture() {
  Bytes rgb((size_t)kWidth * kHeight * 3);
  uint32_t seed = 7;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      int grain = (int)((seed >> 16) & 7) - 3;
      int dx = x - 960, dy = y - 540;
      int disc = (dx * dx + dy * dy) < 300 * 300 ? 60 : 0;
      uint8_t* p = &rgb[((size_t)y * kWidth + x) * 3];
      p[0] = (uint8_t)std::clamp(x * 255 / kWidth + disc + grain, 0, 255);
      p[1] = (uint8_t)std::clamp(y * 255 / kHeight + grain, 0, 255);
      p[2] = (uint8_t)std::clamp(128 + ((x / 64 + y / 64) % 2) * 40 - disc + grain, 0, 255);
    }
  return rgb;
}

// The same picture with alpha: a ramp across, clear and opaque patches, as
// a standing character or a window frame has.
static Bytes AddAlpha(const Bytes& rgb) {
  Bytes rgba((size_t)kWidth * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      size_t i = (size_t)y * kWidth + x;
      std::memcpy(&rgba[i * 4], &rgb[i * 3], 3);
      int a = x * 255 / kWidth;
      if ((x / 128 + y / 128) % 5 == 0) a = 0;
      if ((x / 128 + y / 128) % 5 == 1) a = 255;
      rgba[i * 4 + 3] = (uint8_t)a;
    }
  return rgba;
}

// pixels: RGB or RGBA rows (format PNG_FORMAT_RGB or PNG_FORMAT_RGBA).
static Bytes EncodePng(const Bytes& pixels, uint32_t format) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = kWidth;
  img.height = kHeight;
  img.format = format;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

static Bytes EncodeJpeg(const Bytes& rgb) {
  jpeg_compress_struct c;
  JpegErrorManager err;
  c.err = InitJpegErrorManager(&err);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = (JSAMPROW)&rgb[(size_t)c.next_scanline * kWidth * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes b(out, out + size);
  std::free(out);
  return b;
}

// ---------------------------------------------------------------- bare decodes
struct PngMemory {
  const Bytes* file;
  size_t pos;
};

static void PngRead(png_structp png, png_bytep out, size_t n) {
  PngMemory* m = (PngMemory*)png_get_io_ptr(png);
  if (n > m->file->size() - m->pos) png_error(png, "short");
  std::memcpy(out, m->file->data() + m->pos, n);
  m->pos += n;
}

// libpng alone: the file's own 8-bit RGB or RGBA rows into one buffer.
static bool BarePng(const Bytes& file, Bytes* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngMemory m{&file, 0};
  std::vector<png_bytep> rows(kHeight);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &m, PngRead);
  png_read_info(png, info);
  png_read_update_info(png, info);
  size_t stride = png_get_rowbytes(png, info);
  out->resize(stride * kHeight);
  for (int y = 0; y < kHeight; ++y) rows[y] = out->data() + (size_t)y * stride;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// libjpeg alone: RGB rows into one buffer.
static bool BareJpeg(const Bytes& file, Bytes* out) {
  jpeg_decompress_struct d;
  JpegErrorManager err;
  d.err = InitJpegErrorManager(&err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, const_cast<uint8_t*>(file.data()), (unsigned long)file.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  out->resize((size_t)d.output_width * d.output_height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[16];
    JDIMENSION n = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
    for (JDIMENSION k = 0; k < n; ++k) rows[k] = out->data() + (size_t)(d.output_scanline + k) * d.output_width * 3;
    jpeg_read_scanlines(&d, rows, n);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

// ---------------------------------------------------------------- timing
template <typename F>
static double Best(int rounds, F f) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    double t0 = NowMs();
    if (!f()) return -1;
    best = std::min(best, NowMs() - t0);
  }
  return best;
}

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
  fs::path parent = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  fs::path dir = parent / "qx_bench_images";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  fs::path saved = fs::current_path();
  fs::current_path(dir);
#ifdef _WIN32
  BindPngDll();
#else
  BindImageLibrariesNative();
#endif
  const uint8_t order[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  std::memcpy(g_ImageExtensionOrder, order, 8);

  Bytes rgb = MakePicture();
  Bytes png = EncodePng(rgb, PNG_FORMAT_RGB), pngAlpha = EncodePng(AddAlpha(rgb), PNG_FORMAT_RGBA),
        jpg = EncodeJpeg(rgb), pngClear = EncodePng(Bytes((size_t)kWidth * kHeight * 4, 0), PNG_FORMAT_RGBA);
  if (png.empty() || pngAlpha.empty() || jpg.empty() || pngClear.empty()) {
    std::printf("encoding the test files failed\n");
    return 1;
  }
  for (auto& [name, bytes] : {std::pair<const char*, const Bytes*>{"bench.png", &png},
                              {"alpha.png", &pngAlpha},
                              {"clear.png", &pngClear},
                              {"bench.jpg", &jpg}}) {
    FILE* f = std::fopen(name, "wb");
    if (!f || std::fwrite(bytes->data(), 1, bytes->size(), f) != bytes->size()) return 1;
    std::fclose(f);
  }
  std::printf("1920x1080 picture: PNG %zu bytes (RGBA %zu bytes), JPEG (quality 90) %zu bytes; best of %d rounds\n",
              png.size(), pngAlpha.size(), jpg.size(), rounds);

  LayerImage* record = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  record->refCount = 1;
  Bytes bare;
  // Interleaved so that both see the same machine state.
  double ourPng = 1e30, barePng = 1e30, ourJpg = 1e30, bareJpg = 1e30, decPng = 1e30, decJpg = 1e30,
         normal = 1e30, ourAlpha = 1e30, bareAlpha = 1e30, ourClear = 1e30, bareClear = 1e30;
  bool fullSize = true;
  for (int i = 0; i < rounds; ++i) {
    decPng = std::min(decPng, Best(1, [&] { return DecodePngImage(record, png.data(), (uint32_t)png.size(), "b") == 0; }));
    decJpg = std::min(decJpg, Best(1, [&] { return DecodeJpegImage(record, jpg.data(), (uint32_t)jpg.size(), "b") == 0; }));
    normal = std::min(normal, Best(1, [&] { NormalizeTransparentPixels(record); return true; }));
    barePng = std::min(barePng, Best(1, [&] { return BarePng(png, &bare); }));
    ourPng = std::min(ourPng, Best(1, [&] { return LoadLayerImage(record, "bench.png") == 0; }));
    bareJpg = std::min(bareJpg, Best(1, [&] { return BareJpeg(jpg, &bare); }));
    ourJpg = std::min(ourJpg, Best(1, [&] { return LoadLayerImage(record, "bench.jpg") == 0; }));
    bareAlpha = std::min(bareAlpha, Best(1, [&] { return BarePng(pngAlpha, &bare); }));
    ourAlpha = std::min(ourAlpha, Best(1, [&] { return LoadLayerImage(record, "alpha.png") == 0; }));
    fullSize = fullSize && record->width == kWidth && record->height == kHeight;
    bareClear = std::min(bareClear, Best(1, [&] { return BarePng(pngClear, &bare); }));
    ourClear = std::min(ourClear, Best(1, [&] { return LoadLayerImage(record, "clear.png") == 0; }));
    fullSize = fullSize && record->width == kWidth && record->height == kHeight;
  }
  bool ok = ourPng > 0 && barePng > 0 && ourJpg > 0 && bareJpg > 0 && ourAlpha > 0 && bareAlpha > 0 && ourClear > 0 &&
            bareClear > 0 &&
            fullSize && bare.size() == (size_t)kWidth * kHeight * 4;
  ReleaseLayerRecord(record);
  fs::current_path(saved);
  fs::remove_all(dir, ec);
  if (!ok) {
    std::printf("a decode failed\n");
    return 1;
  }
  std::printf("PNG   engine load %8.2f ms   bare libpng    %8.2f ms\n", ourPng, barePng);
  std::printf("RGBA  engine load %8.2f ms   bare libpng    %8.2f ms\n", ourAlpha, bareAlpha);
  std::printf("clear engine load %8.2f ms   bare libpng    %8.2f ms\n", ourClear, bareClear);
  std::printf("JPEG  engine load %8.2f ms   bare libjpeg   %8.2f ms\n", ourJpg, bareJpg);
  std::printf("reader alone: PNG %.2f ms, JPEG %.2f ms; transparent-pixel pass %.2f ms\n", decPng, decJpg, normal);
  std::printf("figure png_load_ms %.2f\n", ourPng);
  std::printf("figure jpeg_load_ms %.2f\n", ourJpg);
  std::printf("figure png_load_vs_libpng %.3f\n", ourPng / barePng);
  std::printf("figure png_rgba_load_ms %.2f\n", ourAlpha);
  std::printf("figure png_rgba_load_vs_libpng %.3f\n", ourAlpha / bareAlpha);
  std::printf("figure png_clear_load_ms %.2f\n", ourClear);
  std::printf("figure png_clear_load_vs_libpng %.3f\n", ourClear / bareClear);
  std::printf("figure jpeg_load_vs_libjpeg %.3f\n", ourJpg / bareJpg);
  return 0;
}
