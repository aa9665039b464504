// The PNG reader and the KZPNG code linked in: the chunk bounding before the size-less prepare entry, libpng's decode; one input is one file.
#include "fuzz_image.h"
#include "image/image_readers.h"
#include "image/image_dlls_native.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  BindImageLibrariesNative();
  return FuzzImageReader(DecodePngImage, data, size, "fuzz.png");
}
