// libjpeg's own decoding of a JPEG file, the reference the engine's JPEG
// users are held against: no engine code between the file and the pixels
// but the error manager that turns libjpeg's fatal errors into an empty
// result.
#pragma once
#include <cstdint>
#include <vector>

// Colour rows as words 0xFFRRGGBB, the size in *w and *h; empty when
// libjpeg refuses the file.
std::vector<uint32_t> ReferenceJpegColour(const std::vector<uint8_t>& file, int* w, int* h);
// Grey rows, one byte a pixel; empty when libjpeg refuses the file.
std::vector<uint8_t> ReferenceJpegGrey(const std::vector<uint8_t>& file);
