// The frame decoders of image sets: one libjpeg decompressor, made at the
// first use and kept for every later frame, reading each part through the
// memory source of the JPEG reader (a short part ends with an end-of-image
// marker, never with bytes outside the part).
//
// Every decode arms its own return point: libjpeg's error exit must come
// back to the decode in progress, not to one that has long returned. A
// libjpeg error destroys the decompressor, and the next decode makes a new
// one.
#include "image/image_set.h"

#include <cstdlib>

#include "core/error_report.h"
#include "image/jpeg_support.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"

namespace {

struct SetDecoder {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  JpegMemorySource* source;
  bool made;
  uint32_t builds;
};
SetDecoder g_decoder;

void Destroy() {
  if (g_decoder.made) jpeg_destroy_decompress(&g_decoder.cinfo);
  std::free(g_decoder.source);
  g_decoder.source = nullptr;
  g_decoder.made = false;
}

// Makes the decompressor when there is none. Called inside the caller's
// armed return point, so a libjpeg error while making it lands there too.
bool Make() {
  if (g_decoder.made) return true;
  g_decoder.cinfo.err = InitJpegErrorManager(&g_decoder.err);
  jpeg_create_decompress(&g_decoder.cinfo);
  g_decoder.made = true;
  g_decoder.source = (JpegMemorySource*)std::calloc(1, sizeof(JpegMemorySource));
  if (!g_decoder.source) {
    Destroy();
    return false;
  }
  ++g_decoder.builds;
  return true;
}

// The part's header read and checked; decoding not started.
bool Begin(const uint8_t* part, uint32_t size) {
  InstallJpegMemorySource(&g_decoder.cinfo, g_decoder.source, part, size);
  jpeg_read_header(&g_decoder.cinfo, TRUE);
  return true;
}

bool IsGrey(const jpeg_decompress_struct& c) {
  return c.jpeg_color_space == JCS_GRAYSCALE && c.num_components == 1;
}
bool IsColour(const jpeg_decompress_struct& c) {
  return (c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_RGB) && c.num_components == 3;
}

// Ends the part and keeps the decompressor for the next one.
void End(bool finish) {
  if (finish) jpeg_finish_decompress(&g_decoder.cinfo);
  jpeg_abort_decompress(&g_decoder.cinfo);
}

}  // namespace

uint32_t ImageSetDecoderBuilds() { return g_decoder.builds; }

void ReleaseImageSetDecoder() { Destroy(); }

int DecodeImageSetColour(const uint8_t* colour, const uint8_t*, uint32_t colourSize, uint32_t, ObjectNode* node) {
  LayerImage* r = LayerOf(node);
  if (!r) return -1;
  if (setjmp(g_decoder.err.jump)) {
    Destroy();
    return -2;
  }
  if (!Make()) return -2;
  Begin(colour, colourSize);
  jpeg_decompress_struct& c = g_decoder.cinfo;
  if (!IsGrey(c) && !IsColour(c)) {
    End(false);
    return -2;
  }
  // Four bytes B, G, R, 0xFF per pixel from grey and colour parts alike:
  // 0xFF000000 | R << 16 | G << 8 | B as a word.
  c.out_color_space = JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(&c);
  if (c.output_width > (JDIMENSION)kImageSizeMax || c.output_height > (JDIMENSION)kImageSizeMax) {
    End(false);
    ReportScriptErrorF(100091, 1, "");
    return -3;
  }
  int32_t width = (int32_t)c.output_width, height = (int32_t)c.output_height;
  if (!r->ownedBuffer || r->width != width || r->height != height || r->bufferWidth != width ||
      r->bufferHeight != height) {
    MarkObjectDirty(node);
    uint32_t* buffer = ReallocLayerPixels(nullptr, width, height);
    if (!buffer) {
      End(false);
      return -1;
    }
    InstallImageBuffer(r, buffer, width, height);
    MarkObjectDirty(node);
  }
  // The frame goes where the layer shows it from.
  FreeFilteredCopy(r);
  uint32_t* pixels = r->ownedBuffer;
  jpeg_start_decompress(&c);
  JSAMPROW rows[16];
  while (c.output_scanline < c.output_height) {
    JDIMENSION y = c.output_scanline, n = c.output_height - y;
    if (n > 16) n = 16;
    for (JDIMENSION k = 0; k < n; ++k) rows[k] = (JSAMPROW)(pixels + (size_t)(y + k) * (size_t)width);
    if (jpeg_read_scanlines(&c, rows, n) == 0) break;
  }
  End(true);
  return 0;
}

int DecodeImageSetMask(const uint8_t* mask, uint32_t maskSize, ObjectNode* node) {
  LayerImage* r = LayerOf(node);
  if (!r || !r->ownedBuffer) return 1;
  // The row buffer is made before the return point is armed and freed on
  // every path.
  uint8_t* row = (uint8_t*)std::malloc((size_t)(r->width > 0 ? r->width : 1) + 16);
  if (!row) {
    ReportError(100010, 1);
    return -1;
  }
  if (setjmp(g_decoder.err.jump)) {
    Destroy();
    std::free(row);
    return -2;
  }
  if (!Make()) {
    std::free(row);
    return -2;
  }
  Begin(mask, maskSize);
  jpeg_decompress_struct& c = g_decoder.cinfo;
  // Only a greyscale part of the layer's own size is a mask: any other
  // would write outside the layer's pixels or mean nothing.
  if (!IsGrey(c) || (int64_t)c.image_width != r->width || (int64_t)c.image_height != r->height ||
      r->bufferWidth != r->width || r->bufferHeight != r->height) {
    End(false);
    std::free(row);
    return 1;
  }
  c.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&c);
  uint8_t* alpha = (uint8_t*)r->ownedBuffer + 3;
  while (c.output_scanline < c.output_height) {
    JDIMENSION y = c.output_scanline;
    JSAMPROW p = row;
    if (jpeg_read_scanlines(&c, &p, 1) == 0) break;
    uint8_t* a = alpha + (size_t)y * (size_t)r->width * 4;
    for (int32_t x = 0; x < r->width; ++x) a[(size_t)x * 4] = row[x];
  }
  End(true);
  std::free(row);
  return 0;
}
