// The GIF reader: blocks and extensions read past their ends, the LZW code stream, interlacing, placement; one input is one file.
#include "fuzz_image.h"
#include "image/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  return FuzzImageReader(DecodeGifImage, data, size, "fuzz.gif");
}
