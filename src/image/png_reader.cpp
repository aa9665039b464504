// The PNG reader: KZPNG.DLL prepares and decodes the file into the record's
// pixels.
//
// The DLL's prepare entry takes the file without its size, so the reader
// hands it only data that ends where the DLL stops reading: the signature
// and whole chunks through IEND. A file cut inside a chunk, or without
// IEND, goes over as a copy of its whole chunks closed by an IEND of our
// own (the DLL then fails on the missing data); a file too short for a
// signature goes over padded with zeros (the DLL answers "not a PNG").
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "files/file_locator.h"
#include "image/image_dlls.h"
#include "image/image_loading.h"
#include "image/image_readers.h"
#include "scene/layer_image.h"

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Bytes from the start through the last whole chunk before the end of the
// file or IEND; *complete tells whether IEND was reached.
uint64_t WholeChunks(const uint8_t* data, uint32_t size, bool* complete) {
  *complete = false;
  uint64_t pos = 8;
  while ((uint64_t)size - pos >= 12) {
    uint64_t length = Be32(data + pos);
    if (length > 0x7FFFFFFFu) break;
    uint64_t end = pos + 12 + length;
    if (end > size) break;
    bool iend = std::memcmp(data + pos + 4, "IEND", 4) == 0;
    pos = end;
    if (iend) {
      *complete = true;
      break;
    }
  }
  return pos;
}

}  // namespace

int DecodePngImage(LayerImage* r, const uint8_t* data, uint32_t size, const char* path) {
  if (!g_KzPngPreload || !g_KzPngLoad || !g_KzPngEnd) {
    // KZPNG.DLL did not load (start-up said so): no PNG can be read.
    ReportError(100200, 1);
    return -1;
  }
  const uint8_t* view = data;
  uint8_t* copy = nullptr;
  bool signature = size >= 8 && std::memcmp(data, kSignature, 8) == 0;
  bool complete = false;
  uint64_t whole = signature ? WholeChunks(data, size, &complete) : 0;
  if (!signature) {
    copy = (uint8_t*)std::calloc(8, 1);
    // An empty file may come as a null buffer: nothing to copy then.
    if (copy && size) std::memcpy(copy, data, size < 8 ? size : 8);
  } else if (!complete) {
    copy = (uint8_t*)std::malloc((size_t)whole + sizeof kIend);
    if (copy) {
      std::memcpy(copy, data, (size_t)whole);
      std::memcpy(copy + whole, kIend, sizeof kIend);
    }
  }
  if (!signature || !complete) {
    if (!copy) {
      ReportErrorF(104030, 1, path);
      return -1;
    }
    view = copy;
  }

  int32_t width = 0, height = 0;
  uint8_t opaque = 1;
  int result = g_KzPngPreload(path, view, &width, &height, &opaque);
  if (result != kPngOk) {
    std::free(copy);
    if (result == kPngNotPng) ReportError(100200, 1);
    if (result == kPngTooLarge) ReportScriptErrorF(100091, 1, path);
    return -1;
  }
  uint32_t* pixels = ProvideImageBuffer(r, width, height, path);
  r->hasTransparency = opaque ? 0 : 1;
  int decoded = -1;
  if (pixels) decoded = g_KzPngLoad(pixels, height, width * 4);
  g_KzPngEnd();
  std::free(copy);
  // A damaged image fails the load instead of showing what was decoded.
  return (pixels && decoded == 0) ? 0 : -1;
}

int ReadPngImage(LocatedFile* file, LayerImage* r, const char* path) {
  if (ReadImageSource(file, path) != 0) return -1;
  return DecodePngImage(r, file->data, file->size, path);
}
