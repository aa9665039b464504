// qcgtool: QCG files for authors and fixtures.
//   qcgtool [--method raw|zlib|snappy|webp] INPUT OUTPUT
//       INPUT is a PNG, BMP, JPEG, GIF or WebP picture (told by its first
//       bytes), read with the program's own readers.
//   qcgtool [--method M] --raw WIDTHxHEIGHT INPUT OUTPUT
//       INPUT holds WIDTH x HEIGHT 32-bit pixels, bytes B, G, R, A, rows
//       top-down.
//   qcgtool info FILE
//       prints the header and decodes the file as the program does.
// The default method is zlib.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "image/image_dlls_native.h"
#include "image/image_readers.h"
#include "scene/layer_image.h"
#include "tools/common/direct_compression.h"
#include "tools/common/qcg_writer.h"

namespace {

void PrintReport(const char*, const char* text, uint32_t code) { std::fprintf(stderr, "qcgtool: error %u: %s\n", code, text); }
int PrintBox(const char*, const char* text, uint32_t) {
  std::fprintf(stderr, "qcgtool: %s\n", text);
  return 1;
}

bool ReadFile(const char* path, Bytes* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const char* path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write((const char*)b.data(), (std::streamsize)b.size());
  return (bool)f;
}

typedef int (*DecodeFn)(LayerImage*, const uint8_t*, uint32_t, const char*);

DecodeFn ReaderFor(const Bytes& b) {
  auto starts = [&b](const char* s, size_t at = 0) {
    size_t n = std::strlen(s);
    return b.size() >= at + n && std::memcmp(b.data() + at, s, n) == 0;
  };
  if (starts("BM")) return DecodeBmpImage;
  if (starts("\x89PNG")) return DecodePngImage;
  if (starts("\xFF\xD8")) return DecodeJpegImage;
  if (starts("GIF8")) return DecodeGifImage;
  if (starts("RIFF") && starts("WEBP", 8)) return DecodeWebpImage;
  if (starts("QCG")) return DecodeQcgImage;
  return nullptr;
}

LayerImage* NewRecord() {
  LayerImage* r = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  r->refCount = 1;
  return r;
}

int Usage() {
  std::fprintf(stderr,
               "usage: qcgtool [--method raw|zlib|snappy|webp] INPUT OUTPUT\n"
               "       qcgtool [--method M] --raw WIDTHxHEIGHT INPUT OUTPUT\n"
               "       qcgtool info FILE\n");
  return 2;
}

uint32_t Word(const Bytes& f, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | (at + i < f.size() ? f[at + i] : 0);
  return v;
}

int Info(const char* path) {
  Bytes f;
  if (!ReadFile(path, &f)) {
    std::fprintf(stderr, "qcgtool: cannot read %s\n", path);
    return 1;
  }
  uint32_t method = Word(f, 16);
  std::printf("size %u x %u, method %u (%s), part 1 %u bytes stored as %u, part 2 %u bytes stored as %u, file %zu bytes\n",
              Word(f, 4), Word(f, 8), method, QcgMethodName(method) ? QcgMethodName(method) : "none", Word(f, 32),
              Word(f, 36), Word(f, 48), Word(f, 52), f.size());
  LayerImage* r = NewRecord();
  int result = DecodeQcgImage(r, f.data(), (uint32_t)f.size(), path);
  std::printf("%s\n", result == 0 ? "decodes" : "does not decode");
  ReleaseLayerRecord(r);
  return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  g_ErrorDialogPresenter = PrintReport;
  g_MessageBoxPresenter = PrintBox;
  BindDirectCompression();
  BindImageLibrariesNative();
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return Info(argv[2]);

  uint32_t method = kQcgZlib;
  int32_t rawW = 0, rawH = 0;
  bool raw = false;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--method" && i + 1 < argc) {
      std::string m = argv[++i];
      method = 4;
      for (uint32_t k = 0; k < 4; ++k)
        if (m == QcgMethodName(k)) method = k;
      if (method == 4) return Usage();
    } else if (a == "--raw" && i + 1 < argc) {
      raw = true;
      if (std::sscanf(argv[++i], "%dx%d", &rawW, &rawH) != 2) return Usage();
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) return Usage();

  Bytes input;
  if (!ReadFile(files[0], &input)) {
    std::fprintf(stderr, "qcgtool: cannot read %s\n", files[0]);
    return 1;
  }
  std::vector<uint32_t> pixels;
  int32_t width = rawW, height = rawH;
  if (raw) {
    if (width < 1 || height < 1 || (uint64_t)input.size() != (uint64_t)width * height * 4) {
      std::fprintf(stderr, "qcgtool: %s does not hold %d x %d pixels of 4 bytes\n", files[0], width, height);
      return 1;
    }
    pixels.resize((size_t)width * height);
    std::memcpy(pixels.data(), input.data(), input.size());
  } else {
    DecodeFn decode = ReaderFor(input);
    if (!decode) {
      std::fprintf(stderr, "qcgtool: %s is not a picture this tool reads\n", files[0]);
      return 1;
    }
    LayerImage* r = NewRecord();
    int result = decode(r, input.data(), (uint32_t)input.size(), files[0]);
    if (result == 0 && r->pixels) {
      width = r->width, height = r->height;
      pixels.assign(r->pixels, r->pixels + (size_t)width * height);
    }
    ReleaseLayerRecord(r);
    if (pixels.empty()) {
      std::fprintf(stderr, "qcgtool: %s could not be read\n", files[0]);
      return 1;
    }
  }
  Bytes out;
  std::string error;
  if (!MakeQcg(pixels.data(), width, height, method, &out, &error)) {
    std::fprintf(stderr, "qcgtool: %s\n", error.c_str());
    return 1;
  }
  if (!WriteFile(files[1], out)) {
    std::fprintf(stderr, "qcgtool: cannot write %s\n", files[1]);
    return 1;
  }
  std::printf("%s: %d x %d, %s, %zu bytes\n", files[1], width, height, QcgMethodName(method), out.size());
  return 0;
}
