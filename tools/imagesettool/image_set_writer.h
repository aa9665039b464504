// Writing and reading back image-set files for fixtures and authors: frames
// as plain JPEG parts (a colour part and an optional mask part each), the
// header numbers, and the engine's own scrambling of every part.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/image_writers.h"

struct ImageSetFrame {
  Bytes colour;  // a JPEG file (any bytes: fixtures store damaged ones too)
  Bytes mask;    // a greyscale JPEG file, or empty
};

struct ImageSetFile {
  std::vector<ImageSetFrame> frames;
  uint32_t maskFlag = 0;               // 1: the frames carry masks
  uint32_t values[3] = {0, 0, 0};      // what the info command reports as ids 4, 5 and 6
};

// The file: an 8-byte mark, the header, the three tables, then each frame's
// colour part and, right behind it, its mask part, both scrambled.
Bytes WriteImageSet(const ImageSetFile& set);
// The plain parts and header numbers back; false (with a reason) for a
// file whose tables or parts do not fit in it.
bool ReadImageSet(const Bytes& file, ImageSetFile* out, std::string* error);

// JPEG parts from pixels (0xAARRGGBB words, rows top-down): the colour part
// from red, green and blue, the mask part (greyscale) from the alpha bytes.
Bytes EncodeFrameColour(const std::vector<uint32_t>& pixels, int width, int height, int quality);
Bytes EncodeFrameMask(const std::vector<uint32_t>& pixels, int width, int height, int quality);
// A generated picture: colour bands that move with seed, alpha a diagonal
// ramp from fully transparent to opaque.
std::vector<uint32_t> GenerateFramePixels(int width, int height, uint32_t seed);

// Size and components of a JPEG file from its header; false when libjpeg
// cannot read the header.
bool JpegShape(const Bytes& file, int* width, int* height, int* components);
