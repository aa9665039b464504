// libjpeg's own decoding of a JPEG file (reference_jpeg.h).
#include "reference_jpeg.h"
#include "image/jpeg_support.h"

namespace {

// The file's rows in the colour space asked for, components bytes a pixel.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& file, J_COLOR_SPACE space, int* w, int* h) {
  jpeg_decompress_struct d;
  JpegErrorManager err;
  d.err = InitJpegErrorManager(&err);
  std::vector<uint8_t> out;
  // A fatal libjpeg error jumps back here with a nonzero value; rows decoded so far are dropped
  // and the result is empty. The jump target has to be set before the libjpeg calls below.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return {};
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, const_cast<uint8_t*>(file.data()), (unsigned long)file.size());
  jpeg_read_header(&d, TRUE);
  // Reading the header sets a default output colour space, so the choice goes after it and before
  // the start, which fixes the output size and components.
  d.out_color_space = space;
  jpeg_start_decompress(&d);
  *w = (int)d.output_width, *h = (int)d.output_height;
  std::vector<uint8_t> row((size_t)d.output_width * d.output_components);
  // Each call reads one row and advances output_scanline; all rows must be read before
  // jpeg_finish_decompress.
  while (d.output_scanline < d.output_height) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&d, &p, 1);
    out.insert(out.end(), row.begin(), row.end());
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

}  // namespace

std::vector<uint32_t> ReferenceJpegColour(const std::vector<uint8_t>& file, int* w, int* h) {
  std::vector<uint8_t> rgb = Decode(file, JCS_RGB, w, h);
  // Three bytes make one word: 0x12, 0x34, 0x56 become 0xFF123456.
  std::vector<uint32_t> out(rgb.size() / 3);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = 0xFF000000u | (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  return out;
}

std::vector<uint8_t> ReferenceJpegGrey(const std::vector<uint8_t>& file) {
  int w = 0, h = 0;
  return Decode(file, JCS_GRAYSCALE, &w, &h);
}
