// The BMP reader (ours): headers, palettes, bit fields and rows bounded by the file; one input is one file.
#include "fuzz_image.h"
#include "image/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  return FuzzImageReader(DecodeBmpImage, data, size, "fuzz.bmp");
}
