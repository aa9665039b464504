// Image-set files written and read back with the engine's scrambling.
#include "tools/imagesettool/image_set_writer.h"

#include "image/image_set.h"
#include "core/byte_order.h"

namespace {

// Works on a copy because the scrambling is done in place, which also keeps the length. Writing
// and reading both call this, so it relies on the scrambling undoing itself when applied twice.
Bytes Scrambled(const Bytes& part) {
  Bytes out = part;
  if (!out.empty()) ScrambleImageSetPart(out.data(), (uint32_t)out.size());
  return out;
}

}  // namespace

Bytes WriteImageSet(const ImageSetFile& set) {
  const uint32_t n = (uint32_t)set.frames.size();
  Bytes f = {'Q', 'X', 'I', 'M', 'G', 'S', 'E', 'T'};
  Put32(&f, n);
  Put32(&f, set.maskFlag);
  for (uint32_t v : set.values) Put32(&f, v);
  Put32(&f, 0);
  // Offsets count from the start of the file, and the first part follows three tables of n 32-bit
  // words. The words put before this must fill exactly kImageSetHeaderSize bytes: 8 + 4 + 4 + 12 +
  // 4 = 32. Two frames put the first part at 56.
  uint32_t at = kImageSetHeaderSize + 12 * n;
  for (const ImageSetFrame& fr : set.frames) {
    Put32(&f, at);
    // Only the colour part's offset is stored; the mask starts where the colour ends, so the parts
    // must be appended below in this same order.
    at += (uint32_t)(fr.colour.size() + fr.mask.size());
  }
  for (const ImageSetFrame& fr : set.frames) Put32(&f, (uint32_t)fr.colour.size());
  for (const ImageSetFrame& fr : set.frames) Put32(&f, (uint32_t)fr.mask.size());
  for (const ImageSetFrame& fr : set.frames) {
    Bytes c = Scrambled(fr.colour), m = Scrambled(fr.mask);
    f.insert(f.end(), c.begin(), c.end());
    f.insert(f.end(), m.begin(), m.end());
  }
  return f;
}

bool ReadImageSet(const Bytes& file, ImageSetFile* out, std::string* error) {
  *out = ImageSetFile();
  // The size test comes first because the cast would cut a larger size short. The reads and slices
  // below have no bounds checks of their own and depend on this one. On failure the caller is left
  // with an empty set.
  if (file.size() > 0xFFFFFFFFu || !ImageSetLayoutFits(file.data(), (uint32_t)file.size())) {
    *error = "the header, tables or parts do not fit in the file";
    return false;
  }
  uint32_t n = ReadU32(file.data() + 8);
  out->maskFlag = ReadU32(file.data() + 12);
  for (int k = 0; k < 3; ++k) out->values[k] = ReadU32(file.data() + 16 + 4 * k);
  for (uint32_t i = 0; i < n; ++i) {
    // The tables hold all offsets, then all colour sizes, then all mask sizes. For n = 2 and i = 1
    // the words lie 4, 12 and 20 bytes past the header. The 64-bit arithmetic keeps the index from
    // wrapping.
    uint64_t start = ReadU32(file.data() + kImageSetHeaderSize + 4 * (uint64_t)i);
    uint64_t colour = ReadU32(file.data() + kImageSetHeaderSize + 4 * ((uint64_t)n + i));
    uint64_t mask = ReadU32(file.data() + kImageSetHeaderSize + 4 * (2 * (uint64_t)n + i));
    ImageSetFrame fr;
    fr.colour = Scrambled(Bytes(file.begin() + start, file.begin() + start + colour));
    fr.mask = Scrambled(Bytes(file.begin() + start + colour, file.begin() + start + colour + mask));
    out->frames.push_back(fr);
  }
  return true;
}

Bytes EncodeFrameColour(const std::vector<uint32_t>& pixels, int width, int height, int quality) {
  auto fill = [&](int y, uint8_t* row) {
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[(size_t)y * width + x];
      row[3 * x] = (uint8_t)(p >> 16);
      row[3 * x + 1] = (uint8_t)(p >> 8);
      row[3 * x + 2] = (uint8_t)p;
    }
  };
  return MakeJpegRows(width, height, 3, fill, false, quality);
}

Bytes EncodeFrameMask(const std::vector<uint32_t>& pixels, int width, int height, int quality) {
  auto fill = [&](int y, uint8_t* row) {
    for (int x = 0; x < width; ++x) row[x] = (uint8_t)(pixels[(size_t)y * width + x] >> 24);
  };
  return MakeJpegRows(width, height, 1, fill, false, quality);
}

std::vector<uint32_t> GenerateFramePixels(int width, int height, uint32_t seed) {
  std::vector<uint32_t> p((size_t)width * height);
  // The largest x + y, so alpha runs from 0 in the top left corner to 255 in the bottom right. A 1
  // x 1 picture divides by 1 instead of 0 and gets alpha 0.
  int span = width + height > 2 ? width + height - 2 : 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Seed shifts the ramp and the mask wraps it: at width 5 and seed 1, x = 2 gives 127 + 40 =
      // 167, and x = 4 gives 295, which becomes 39.
      uint32_t r = (uint32_t)((x * 255) / (width > 1 ? width - 1 : 1) + seed * 40) & 0xFF;
      uint32_t g = (uint32_t)((y * 255) / (height > 1 ? height - 1 : 1) + seed * 90) & 0xFF;
      uint32_t b = (seed * 73 + 30) & 0xFF;
      uint32_t a = (uint32_t)((x + y) * 255 / span);
      p[(size_t)y * width + x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return p;
}

bool JpegShape(const Bytes& file, int* width, int* height, int* components) {
  jpeg_decompress_struct d;
  JpegErrorManager err;
  JpegMemorySource source;
  d.err = InitJpegErrorManager(&err);
  // A libjpeg error raised below lands here, so the outputs stay unset when the result is false.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  InstallJpegMemorySource(&d, &source, file.data(), (uint32_t)file.size());
  // Reads only up to the start of the scan, so a file cut inside its pixel data still gives its
  // shape. TRUE makes a stream with tables but no image an error.
  jpeg_read_header(&d, TRUE);
  *width = (int)d.image_width;
  *height = (int)d.image_height;
  *components = d.num_components;
  jpeg_destroy_decompress(&d);
  return true;
}
