/*
 * Copies the preview BMP out of the program file in one step, then validates it and repacks its
 * rows in another. The reader empties its vector on failure, and the parser touches its output
 * only after every check has passed, so a false result never leaves half-filled data.
 */
#include "files/screen_saver_preview.h"
#include <cstdio>
#include <cstring>
#include "core/engine_globals.h"
#include "core/file_system.h"
#include "files/appended_data.h"
#include "core/byte_order.h"

// Larger than any screen; keeps a damaged header from asking for gigabytes.
constexpr int64_t kPreviewMaxSide = 16384;

bool ReadPreviewBitmap(std::vector<uint8_t>* bmp) {
  bmp->clear();
  FILE* f = OpenFileForRead(g_ProgramPath);
  if (!f) return false;
  bool ok = false;
  uint8_t word[4];
  int64_t size = FileLength64(f);
  int64_t block = (int64_t)g_AppendedBuildSize;
  if (SeekFile64(f, block + 8, SEEK_SET) == 0 && fread(word, 1, 4, f) == 4) {
    uint32_t length = ReadU32(word);
    // Checking the length against the file's end before resize keeps a damaged value from
    // allocating more than the file holds.
    if (length > 0 && block + 16 + (int64_t)length <= size && SeekFile64(f, block + 16, SEEK_SET) == 0) {
      bmp->resize(length);
      ok = fread(bmp->data(), 1, length, f) == length;
    }
  }
  fclose(f);
  if (!ok) bmp->clear();
  return ok;
}

bool ParsePreviewBitmap(const uint8_t* bmp, uint32_t length, PreviewImage* out) {
  if (!bmp || length < kPreviewPixelOffset || bmp[0] != 'B' || bmp[1] != 'M') return false;
  const uint8_t* info = bmp + kPreviewHeaderOffset;
  if (ReadU32(info) != 40 || ReadU16(info + 12) != 1 || ReadU16(info + 14) != 24 || ReadU32(info + 16) != 0) return false;
  int32_t width = (int32_t)ReadU32(info + 4), height = (int32_t)ReadU32(info + 8);
  // Widened before negating, because the smallest int32_t has no positive counterpart.
  int64_t rows = height < 0 ? -(int64_t)height : height;
  if (width <= 0 || rows == 0 || width > kPreviewMaxSide || rows > kPreviewMaxSide) return false;
  int64_t packed = (int64_t)width * 3;
  if (kPreviewPixelOffset + packed * rows > (int64_t)length) return false;
  std::memcpy(out->infoHeader, info, sizeof out->infoHeader);
  out->width = width;
  out->height = height;
  out->rows = (uint32_t)rows;
  // Rounds up to a multiple of 4: width 5 gives packed 15 and stride 16, the spare byte staying
  // zero from assign.
  out->stride = (uint32_t)((packed + 3) & ~3);
  out->pixels.assign((size_t)out->stride * out->rows, 0);
  for (int64_t y = 0; y < rows; ++y)
    std::memcpy(&out->pixels[(size_t)(y * out->stride)], bmp + kPreviewPixelOffset + y * packed, (size_t)packed);
  return true;
}
