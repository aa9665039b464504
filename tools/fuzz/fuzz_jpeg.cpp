// The JPEG reader: libjpeg from memory with the end-of-image source and the colour-space refusals; one input is one file.
#include "fuzz_image.h"
#include "image/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  return FuzzImageReader(DecodeJpegImage, data, size, "fuzz.jpeg");
}
