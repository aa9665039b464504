// The preview bitmap of a game built as a screen saver: a complete 24-bit
// BMP file kept in the program file's appended block (its length at byte 8
// of the block, the file from byte 16), read back and checked before the
// preview window shows it.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t kPreviewHeaderOffset = 14;  // BITMAPINFOHEADER in the file
constexpr uint32_t kPreviewPixelOffset = 54;   // first pixel row in the file

struct PreviewImage {
  uint8_t infoHeader[40];  // the file's BITMAPINFOHEADER as stored
  int32_t width, height;   // height as stored (negative: rows top-down)
  uint32_t rows;           // |height|
  uint32_t stride;         // bytes per row in `pixels`, a multiple of 4
  std::vector<uint8_t> pixels;
};

// The preview BMP from the program file (g_ProgramPath) at the appended
// block (g_AppendedBuildSize): its bytes, or false when the file cannot be
// opened or the length runs past the file's end.
bool ReadPreviewBitmap(std::vector<uint8_t>* bmp);

// Checks and unpacks a preview BMP: "BM", a 40-byte header, 24 bits per
// pixel, uncompressed, positive width, a non-zero height, and the rows of
// width × 3 bytes (packed, from byte 54) all inside the file. The rows are
// copied into 4-byte aligned rows, as a DIB wants them. False for anything
// else (the preview then stays black).
bool ParsePreviewBitmap(const uint8_t* bmp, uint32_t length, PreviewImage* out);
