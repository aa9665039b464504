// The PNG reader and the KZPNG code linked in: the chunk bounding before the size-less prepare entry, libpng's decode; one input is one file.
#include <cstdlib>

#include "fuzz_support.h"
#include "image/image_readers.h"
#include "image/layer_image.h"
#include "image/image_dlls_native.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  BindImageLibrariesNative();
  FuzzResetEngine();
  if (size > (8u << 20)) return 0;
  LayerImage* record = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  if (!record) return 0;
  record->refCount = 1;
  DecodePngImage(record, data, (uint32_t)size, "fuzz.png");
  ReleaseLayerRecord(record);
  FuzzResetEngine();
  return 0;
}
