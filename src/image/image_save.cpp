// The four image writers (see image_save.h). Each encoder owns what it
// allocates and frees it on every path, a libjpeg error included; a file
// appears under its name only when every byte of it was written.
#include "image/image_save.h"

#include <cstdlib>
#include <cstring>

#include "core/engine_globals.h"
#include "core/error_report.h"
#include "image/image_dlls.h"
#include "image/image_file_out.h"
#include "image/jpeg_support.h"
#include "scene/layer_image.h"
#include "core/byte_order.h"

#include <jerror.h>

// A null result is handled at each call, but not with one code: the plain allocations make an
// encoder return -1, while the JPEG output buffer raises a libjpeg error, which comes back as -2.
void* (*g_ImageWriterAlloc)(size_t size) = malloc;

// SaveQuality indexes this table by format number, so the rows must stay in the order of
// SaveFormat. The 0..0 range of BMP turns any given quality into 0.
const SaveFormatRow kSaveFormats[kSaveFormatCount] = {
    {".bmp", SaveBmpImage, 0, 0, 0},
    {".png", SavePngImage, 5, 0, 9},
    {".jpg", SaveJpegImage, 90, 1, 100},
    {".webp", SaveWebpImage, 90, 0, kWebpLosslessQuality},
};

// The comparison is made in 64 bits before the cast, so a huge value is clamped instead of
// wrapping: 4294967346 for JPEG gives 100, not 50. A format outside the table gives 0.
int32_t SaveQuality(int format, bool given, int64_t value) {
  if (format < 0 || format >= kSaveFormatCount) return 0;
  const SaveFormatRow& f = kSaveFormats[format];
  if (!given) return f.defaultQuality;
  return value < f.low ? f.low : value > f.high ? f.high : (int32_t)value;
}

namespace {

const char kCreateError[] = "File Create Error.";

// Run before any size is multiplied or allocated; it also refuses a null record, so the code after
// it uses the record without another check.
bool UsableSize(const LayerImage* r) {
  return r && r->width >= 1 && r->height >= 1 && r->width <= kImageSizeMax && r->height <= kImageSizeMax;
}

inline uint32_t PixelAt(const LayerImage* r, int32_t x, int32_t y) {
  return r->pixels ? r->pixels[(size_t)y * (size_t)r->width + (size_t)x] : kTransparentPixel;
}

// The record's pixels as one block; a record without pixels gets a blank
// block in *blank (free() it). Null when that block cannot be allocated.
const uint32_t* PixelBlock(const LayerImage* r, uint32_t** blank) {
  *blank = nullptr;
  // *blank stays null here, so a caller may free it unconditionally and never frees the record's
  // own pixels.
  if (r->pixels) return r->pixels;
  size_t n = (size_t)r->width * (size_t)r->height;
  *blank = (uint32_t*)g_ImageWriterAlloc(n * 4);
  if (!*blank) return nullptr;
  for (size_t i = 0; i < n; ++i) (*blank)[i] = kTransparentPixel;
  return *blank;
}

// ---------------------------------------------------------------- JPEG into memory
struct JpegBufferDest {
  // Must stay the first member: libjpeg hands back only cinfo.dest, and the callbacks cast that
  // pointer to the whole JpegBufferDest.
  jpeg_destination_mgr pub;
  uint8_t* data;
  size_t capacity;
  size_t used;
};

// A guess at the encoded size that usually avoids a second buffer.
size_t FirstJpegCapacity(j_compress_ptr c) {
  // Half a byte per pixel plus 4096, capped at 16 MiB: 1000 x 800 starts with 404096 bytes. A
  // guess that is too low costs only a call of GrowJpegDest.
  size_t n = (size_t)c->image_width * (size_t)c->image_height / 2 + 4096;
  return n > (size_t)16 << 20 ? (size_t)16 << 20 : n;
}

void InitJpegDest(j_compress_ptr c) {
  JpegBufferDest* d = (JpegBufferDest*)c->dest;
  d->capacity = FirstJpegCapacity(c);
  d->data = (uint8_t*)g_ImageWriterAlloc(d->capacity);
  // ERREXIT1 does not return; it jumps to the setjmp in EncodeJpegImage, which frees everything.
  if (!d->data) ERREXIT1(c, JERR_OUT_OF_MEMORY, 1);
  d->pub.next_output_byte = d->data;
  d->pub.free_in_buffer = d->capacity;
}

// The buffer is full: move to one twice its size.
boolean GrowJpegDest(j_compress_ptr c) {
  JpegBufferDest* d = (JpegBufferDest*)c->dest;
  size_t bigger = d->capacity * 2;
  uint8_t* p = (uint8_t*)g_ImageWriterAlloc(bigger);
  // The old buffer is still in d->data at this point, so the cleanup after the jump frees it.
  if (!p) ERREXIT1(c, JERR_OUT_OF_MEMORY, 2);
  // libjpeg calls this only when the whole buffer counts as written, so all of it is copied
  // whatever free_in_buffer says. A full 404096 bytes become 808192, with writing resumed at
  // offset 404096.
  memcpy(p, d->data, d->capacity);
  free(d->data);
  d->data = p;
  d->pub.next_output_byte = p + d->capacity;
  d->pub.free_in_buffer = bigger - d->capacity;
  d->capacity = bigger;
  return TRUE;
}

void TermJpegDest(j_compress_ptr c) {
  JpegBufferDest* d = (JpegBufferDest*)c->dest;
  d->used = d->capacity - d->pub.free_in_buffer;
}

// Everything one JPEG encode holds, in one block whose address does not
// change between the error return point and a libjpeg error.
struct JpegEncode {
  jpeg_compress_struct cinfo;
  JpegErrorManager err;
  JpegBufferDest dest;
  uint8_t* row;
};

// Works on a partly built encode as well, because the block starts zeroed. The block itself goes
// last, since the libjpeg state lives inside it.
void FreeJpegEncode(JpegEncode* s) {
  jpeg_destroy_compress(&s->cinfo);
  free(s->row);
  free(s->dest.data);
  free(s);
}

// Takes over data and frees it whether or not the write succeeded; the caller must not touch it
// afterwards.
int SaveBytesOrReport(const char* path, uint8_t* data, size_t size, const char* failText) {
  int r = WriteWholeAtomicFile(path, kImageFileSuffix, data, size, nullptr);
  free(data);
  if (r != 0) ShowMessageF(nullptr, failText, path);
  return r == 0 ? 0 : -1;
}

}  // namespace

// ---------------------------------------------------------------- BMP
int EncodeBmpImage(const LayerImage* r, uint8_t** out, size_t* size) {
  *out = nullptr;
  *size = 0;
  if (!UsableSize(r)) return -1;
  // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16. The
  // memset below leaves the padding zero.
  size_t rowBytes = ((size_t)r->width * 3 + 3) & ~(size_t)3;
  size_t total = kBmpHeaderBytes + rowBytes * (size_t)r->height;
  uint8_t* b = (uint8_t*)g_ImageWriterAlloc(total);
  if (!b) return -1;
  memset(b, 0, total);
  b[0] = 'B';
  b[1] = 'M';
  WriteU32(b + 2, (uint32_t)total);
  WriteU32(b + 6, 0);
  WriteU32(b + 10, kBmpHeaderBytes);
  WriteU32(b + 14, 40);
  WriteU32(b + 18, (uint32_t)r->width);
  WriteU32(b + 22, (uint32_t)r->height);
  WriteU16(b + 26, 1);
  WriteU16(b + 28, 24);
  // Compression, image size, resolutions and colour counts stay 0.
  for (int32_t y = 0; y < r->height; ++y) {
    // A positive height in the header means bottom-up rows, so the top row of the layer goes last
    // in the file.
    uint8_t* row = b + kBmpHeaderBytes + rowBytes * (size_t)(r->height - 1 - y);
    for (int32_t x = 0; x < r->width; ++x) {
      uint32_t p = PixelAt(r, x, y);
      // Stored as B, G, R; the alpha byte is dropped, not blended.
      row[x * 3] = (uint8_t)p;
      row[x * 3 + 1] = (uint8_t)(p >> 8);
      row[x * 3 + 2] = (uint8_t)(p >> 16);
    }
  }
  *out = b;
  *size = total;
  return 0;
}

int SaveBmpImage(const LayerImage* r, const char* path, int) {
  uint8_t* data;
  size_t size;
  if (EncodeBmpImage(r, &data, &size) != 0) return -1;
  return SaveBytesOrReport(path, data, size, kCreateError);
}

// ---------------------------------------------------------------- JPEG
int EncodeJpegImage(const LayerImage* r, int quality, uint8_t** out, size_t* size) {
  *out = nullptr;
  *size = 0;
  if (!UsableSize(r)) return -1;
  JpegEncode* s = (JpegEncode*)g_ImageWriterAlloc(sizeof(JpegEncode));
  if (!s) return -1;
  memset(s, 0, sizeof *s);
  s->row = (uint8_t*)g_ImageWriterAlloc((size_t)r->width * 3);
  if (!s->row) {
    free(s);
    return -1;
  }
  s->cinfo.err = InitJpegErrorManager(&s->err);
  // Armed before the first libjpeg call, because any of them may jump here. s is not changed after
  // this point, so it is still valid after the jump.
  if (setjmp(s->err.jump)) {
    FreeJpegEncode(s);
    return -2;
  }
  jpeg_create_compress(&s->cinfo);
  s->dest.pub.init_destination = InitJpegDest;
  s->dest.pub.empty_output_buffer = GrowJpegDest;
  s->dest.pub.term_destination = TermJpegDest;
  // Set only after jpeg_create_compress, which clears the structure apart from its error manager.
  s->cinfo.dest = &s->dest.pub;
  s->cinfo.image_width = (JDIMENSION)r->width;
  s->cinfo.image_height = (JDIMENSION)r->height;
  s->cinfo.input_components = 3;
  s->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&s->cinfo);
  // Follows jpeg_set_defaults, which would otherwise put back its own quality. TRUE keeps the
  // quantisation tables within baseline limits.
  jpeg_set_quality(&s->cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&s->cinfo, TRUE);
  for (int32_t y = 0; y < r->height; ++y) {
    for (int32_t x = 0; x < r->width; ++x) {
      uint32_t p = PixelAt(r, x, y);
      s->row[x * 3] = (uint8_t)(p >> 16);
      s->row[x * 3 + 1] = (uint8_t)(p >> 8);
      s->row[x * 3 + 2] = (uint8_t)p;
    }
    JSAMPROW row = s->row;
    jpeg_write_scanlines(&s->cinfo, &row, 1);
  }
  jpeg_finish_compress(&s->cinfo);
  *out = s->dest.data;
  *size = s->dest.used;
  // The buffer now belongs to the caller; without this, FreeJpegEncode would free it too.
  s->dest.data = nullptr;
  FreeJpegEncode(s);
  return 0;
}

int SaveJpegImage(const LayerImage* r, const char* path, int quality) {
  uint8_t* data;
  size_t size;
  int e = EncodeJpegImage(r, quality, &data, &size);
  if (e != 0) return e;
  return SaveBytesOrReport(path, data, size, kCreateError);
}

// ---------------------------------------------------------------- PNG
int SavePngImage(const LayerImage* r, const char* path, int quality) {
  if (!g_KzPngSave || !UsableSize(r)) return -1;
  uint32_t* blank;
  const uint32_t* pixels = PixelBlock(r, &blank);
  AtomicFile out;
  // Without pixels the file is never opened, so there is nothing to finish on this path.
  if (!pixels || OpenAtomicFile(&out, path, kImageFileSuffix) != 0) {
    free(blank);
    ShowMessageF(nullptr, "[SavePNG] File Create Error.\r\n\r\n%s", path);
    return -1;
  }
  int level = quality < 0 ? 0 : quality > 9 ? 9 : quality;
  int e = g_KzPngSave(out.file, pixels, r->width, r->height, r->hasTransparency ? 1 : 0, level);
  free(blank);
  // A failure of the writer entry or of the file is a failure, not a save.
  if (FinishAtomicFile(&out, e == 0 && CheckAtomicFile(&out) == 0) != 0) {
    ShowMessageF(nullptr, "[SavePNG] File Create Error.\r\n\r\n%s", path);
    return -1;
  }
  return g_StopFlag ? 1 : 0;
}

// ---------------------------------------------------------------- WebP
int EncodeWebpImage(const LayerImage* r, int quality, uint8_t** out, size_t* size) {
  *out = nullptr;
  *size = 0;
  if (!UsableSize(r)) return -1;
  uint64_t capacity = KzWebpEncodeCapacity(r->width, r->height);
  uint8_t* buffer = (uint8_t*)g_ImageWriterAlloc((size_t)capacity);
  if (!buffer) return -1;
  uint32_t* blank;
  const uint32_t* pixels = PixelBlock(r, &blank);
  if (!pixels) {
    free(buffer);
    return -1;
  }
  // 101 becomes -1 (lossless), 100 stays 100, and a negative value becomes 0, so it cannot be
  // mistaken for the lossless request.
  int q = quality >= kWebpLosslessQuality ? -1 : quality < 0 ? 0 : quality;
  // Without the DLL's encoder n is 0, which takes the same -2 path as a failed encode.
  int n = g_KzWebpEncode ? g_KzWebpEncode(pixels, buffer, r->width, r->height, 6, q) : 0;
  free(blank);
  // The encoded size is only believed inside the buffer it was given.
  if (n <= 0 || (uint64_t)n > capacity) {
    free(buffer);
    return -2;
  }
  *out = buffer;
  *size = (size_t)n;
  return 0;
}

int SaveWebpImage(const LayerImage* r, const char* path, int quality) {
  uint8_t* data;
  size_t size;
  // One message covers every encoding failure, including lack of memory; a failed write has its
  // own text below.
  if (EncodeWebpImage(r, quality, &data, &size) != 0) {
    ShowMessageF(nullptr, "エンコードエラー.");
    return -1;
  }
  return SaveBytesOrReport(path, data, size, "[SaveWEBP] File Create Error.\r\n\r\n%s");
}
