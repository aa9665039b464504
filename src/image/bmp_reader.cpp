// The BMP reader: uncompressed bottom-up bitmaps of 1, 4, 8, 24 and 32 bits
// per pixel (32 also with bit fields), from a file held in memory.
//
// Every read is bounded by the file: a palette, bit-field masks or rows that
// the file does not hold read as zero (rows as far as they go), so a short
// or lying file gives a partly black image, never a read outside it.
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "files/file_locator.h"
#include "image/image_loading.h"
#include "image/image_readers.h"
#include "scene/layer_image.h"
#include "core/byte_order.h"

namespace {

// Bytes of the file from pos on (0 when pos lies beyond its end).
uint64_t Remaining(uint32_t size, uint64_t pos) { return pos < size ? size - pos : 0; }

// The 4-byte word at pos, or 0 when the file does not hold it whole.
uint32_t WordAt(const uint8_t* data, uint32_t size, uint64_t pos) {
  return Remaining(size, pos) >= 4 ? ReadU32(data + pos) : 0;
}

// A colour table entry B, G, R, reserved becomes an opaque pixel.
void ReadPalette(uint32_t* palette, int entries, const uint8_t* data, uint32_t size, uint64_t at, uint32_t used) {
  int count = (used == 0 || used > (uint32_t)entries) ? entries : (int)used;
  for (int k = 0; k < entries; ++k) palette[k] = 0xFF000000u;
  for (int k = 0; k < count; ++k) {
    uint64_t pos = at + 4u * (uint64_t)k;
    if (Remaining(size, pos) < 4) break;
    palette[k] = 0xFF000000u | data[pos] | (uint32_t)data[pos + 1] << 8 | (uint32_t)data[pos + 2] << 16;
  }
}

// One channel of a bit-field pixel scaled to 8 bits.
struct Field {
  uint32_t mask;
  int shift;
  int bits;
};

Field MakeField(uint32_t mask) {
  Field f{mask, 0, 0};
  if (!mask) return f;
  while (!((mask >> f.shift) & 1)) ++f.shift;
  while (f.shift + f.bits < 32 && ((mask >> (f.shift + f.bits)) & 1)) ++f.bits;
  return f;
}

uint32_t Channel(const Field& f, uint32_t px, uint32_t absent) {
  if (!f.mask) return absent;
  uint32_t v = (px & f.mask) >> f.shift;
  if (f.bits >= 8) return v >> (f.bits - 8);
  return v * 255u / ((1u << f.bits) - 1u);
}

}  // namespace

int DecodeBmpImage(LayerImage* r, const uint8_t* data, uint32_t size, const char* path) {
  // Header copies; what the file does not hold reads as zero.
  uint8_t fileHeader[14] = {}, info[40] = {};
  if (size > 0) std::memcpy(fileHeader, data, size < 14 ? size : 14);
  if (size > 14) std::memcpy(info, data + 14, size - 14 < 40 ? size - 14 : 40);

  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') {
    ReportScriptErrorF(100070, 1, path);
    return -1;
  }
  uint32_t offset = ReadU32(fileHeader + 10);
  if (offset <= 10) {
    ReportScriptErrorF(100080, 1, path);
    return -1;
  }
  int32_t width = (int32_t)ReadU32(info + 4), height = (int32_t)ReadU32(info + 8);
  // A width below 1 would describe an image larger than any buffer made for
  // it; an empty height has no rows. Both are refused with the size error.
  if (width > kImageSizeMax || height > kImageSizeMax || width < 1 || height == 0) {
    ReportScriptErrorF(100091, 1, path);
    return -1;
  }
  if (height < 0) {  // top-down rows are not read
    ReportScriptErrorF(100092, 1, path);
    return -1;
  }
  uint32_t infoSize = ReadU32(info), compression = ReadU32(info + 16), used = ReadU32(info + 32);
  int bits = ReadU16(info + 14);

  uint32_t* pixels = ProvideImageBuffer(r, width, height, path);
  if (!pixels) return -1;

  uint64_t rowBytes;
  switch (bits) {
    case 32: rowBytes = (uint64_t)width * 4; break;
    case 24: rowBytes = ((uint64_t)width * 3 + 3) & ~(uint64_t)3; break;
    case 8: rowBytes = ((uint64_t)width + 3) & ~(uint64_t)3; break;
    case 4: rowBytes = ((uint64_t)width + 7) / 8 * 4; break;
    case 1: rowBytes = ((uint64_t)width + 31) / 32 * 4; break;
    default:
      // Other depths are not read: the image stays black and transparent.
      std::memset(pixels, 0, (size_t)width * 4 * (size_t)height);
      return 0;
  }
  if ((bits == 8 || bits == 4) && compression != 0) {
    ReportErrorF(100090, 1, path);
    return -1;
  }
  if (Remaining(size, offset) < rowBytes * (uint64_t)height)
    std::memset(pixels, 0, (size_t)width * 4 * (size_t)height);

  uint32_t palette[256];
  // The colour table follows the information header, whatever its size.
  if (bits <= 8) ReadPalette(palette, 1 << bits, data, size, 14u + (uint64_t)infoSize, used);

  // Bit fields: masks right behind the 40-byte header part (inside a larger
  // header, or after a 40-byte one); a missing alpha mask means opaque.
  bool fields = bits == 32 && (compression == 3 || compression == 6);
  Field red{}, green{}, blue{}, alpha{};
  if (fields) {
    red = MakeField(WordAt(data, size, 54));
    green = MakeField(WordAt(data, size, 58));
    blue = MakeField(WordAt(data, size, 62));
    if (infoSize >= 56 || compression == 6) alpha = MakeField(WordAt(data, size, 66));
    if (red.mask == 0x00FF0000u && green.mask == 0x0000FF00u && blue.mask == 0x000000FFu &&
        alpha.mask == 0xFF000000u)
      fields = false;  // the plain layout
  }

  for (int32_t i = 0; i < height; ++i) {
    uint64_t rowAt = (uint64_t)offset + (uint64_t)i * rowBytes;
    uint64_t have = Remaining(size, rowAt);
    if (have == 0) break;
    if (have > rowBytes) have = rowBytes;
    const uint8_t* s = data + rowAt;
    uint32_t* d = pixels + (size_t)(height - 1 - i) * (size_t)width;
    int32_t n;
    switch (bits) {
      case 32:
        n = (int32_t)(have / 4 < (uint64_t)width ? have / 4 : (uint64_t)width);
        if (!fields) {
          std::memcpy(d, s, (size_t)n * 4);
        } else {
          for (int32_t x = 0; x < n; ++x) {
            uint32_t px = ReadU32(s + 4 * x);
            d[x] = Channel(alpha, px, 255) << 24 | Channel(red, px, 0) << 16 | Channel(green, px, 0) << 8 |
                   Channel(blue, px, 0);
          }
        }
        break;
      case 24:
        n = (int32_t)(have / 3 < (uint64_t)width ? have / 3 : (uint64_t)width);
        for (int32_t x = 0; x < n; ++x, s += 3)
          d[x] = 0xFF000000u | (uint32_t)s[2] << 16 | (uint32_t)s[1] << 8 | s[0];
        break;
      case 8:
        n = (int32_t)(have < (uint64_t)width ? have : (uint64_t)width);
        for (int32_t x = 0; x < n; ++x) d[x] = palette[s[x]];
        break;
      case 4:
        n = (int32_t)(have * 2 < (uint64_t)width ? have * 2 : (uint64_t)width);
        for (int32_t x = 0; x < n; ++x) d[x] = palette[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        break;
      default:  // 1
        n = (int32_t)(have * 8 < (uint64_t)width ? have * 8 : (uint64_t)width);
        for (int32_t x = 0; x < n; ++x) d[x] = palette[(s[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    }
  }
  if (bits == 32) r->hasTransparency = 1;
  return 0;
}

int ReadBmpImage(LocatedFile* file, LayerImage* r, const char* path) {
  if (ReadImageSource(file, path) != 0) return -1;
  return DecodeBmpImage(r, file->data, file->size, path);
}
