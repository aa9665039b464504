// The BMP reader (ours): headers, palettes, bit fields and rows bounded by the file; one input is one file.
#include <cstdlib>

#include "fuzz_support.h"
#include "image/image_readers.h"
#include "image/layer_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();

  FuzzResetEngine();
  if (size > (8u << 20)) return 0;
  LayerImage* record = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  if (!record) return 0;
  record->refCount = 1;
  DecodeBmpImage(record, data, (uint32_t)size, "fuzz.bmp");
  ReleaseLayerRecord(record);
  FuzzResetEngine();
  return 0;
}
