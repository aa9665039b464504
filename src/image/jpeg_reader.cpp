// The JPEG reader: libjpeg decodes straight into the record's pixels, rows
// top-down, as opaque 0xFFRRGGBB words (YCbCr, RGB and greyscale files);
// CMYK and YCCK files are refused rather than shown as wrong colours.
#include "core/error_report.h"
#include "files/file_locator.h"
#include "image/image_loading.h"
#include "image/image_readers.h"
#include "image/jpeg_support.h"
#include "scene/layer_image.h"

int DecodeJpegImage(LayerImage* r, const uint8_t* data, uint32_t size, const char* path) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  JpegMemorySource source;
  cinfo.err = InitJpegErrorManager(&err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return -2;
  }
  jpeg_create_decompress(&cinfo);
  InstallJpegMemorySource(&cinfo, &source, data, size);
  jpeg_read_header(&cinfo, TRUE);
  bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1;
  bool colour = (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) &&
                cinfo.num_components == 3;
  if (!grey && !colour) {
    jpeg_destroy_decompress(&cinfo);
    return -2;
  }
  // Four bytes B, G, R, 0xFF per pixel, from colour and grey files alike.
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(&cinfo);
  if (cinfo.output_width > (JDIMENSION)kImageSizeMax || cinfo.output_height > (JDIMENSION)kImageSizeMax) {
    jpeg_destroy_decompress(&cinfo);
    ReportScriptErrorF(100091, 1, path);
    return -3;
  }
  int32_t width = (int32_t)cinfo.output_width, height = (int32_t)cinfo.output_height;
  uint32_t* pixels = ProvideImageBuffer(r, width, height, path);
  if (!pixels) {
    jpeg_destroy_decompress(&cinfo);
    return -3;
  }
  jpeg_start_decompress(&cinfo);
  JSAMPROW rows[16];
  while (cinfo.output_scanline < cinfo.output_height) {
    JDIMENSION y = cinfo.output_scanline, n = cinfo.output_height - y;
    if (n > 16) n = 16;
    for (JDIMENSION k = 0; k < n; ++k) rows[k] = (JSAMPROW)(pixels + (size_t)(y + k) * (size_t)width);
    if (jpeg_read_scanlines(&cinfo, rows, n) == 0) break;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

int ReadJpegImage(LocatedFile* file, LayerImage* r, const char* path) {
  if (ReadImageSource(file, path) != 0) return -1;
  return DecodeJpegImage(r, file->data, file->size, path);
}
