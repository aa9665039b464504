// The WebP reader and the KZWBP code linked in: the checks before allocation, libwebp's decode; one input is one file.
#include "fuzz_image.h"
#include "image/image_readers.h"
#include "image/image_dlls_native.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  BindImageLibrariesNative();
  return FuzzImageReader(DecodeWebpImage, data, size, "fuzz.webp");
}
