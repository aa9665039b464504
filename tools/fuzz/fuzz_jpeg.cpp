// The JPEG reader: libjpeg from memory with the end-of-image source and the colour-space refusals; one input is one file.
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
  DecodeJpegImage(record, data, (uint32_t)size, "fuzz.jpeg");
  ReleaseLayerRecord(record);
  FuzzResetEngine();
  return 0;
}
