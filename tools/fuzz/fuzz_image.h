// The harness the image-reader targets share: one input is one file, decoded
// into a fresh layer record that is released afterwards.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "scene/layer_image.h"

typedef int (*FuzzImageDecoder)(LayerImage* record, const uint8_t* data, uint32_t size, const char* path);

inline int FuzzImageReader(FuzzImageDecoder decode, const uint8_t* data, size_t size, const char* path) {
  FuzzResetEngine();
  if (size > (8u << 20)) return 0;
  LayerImage* record = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  if (!record) return 0;
  record->refCount = 1;
  if (decode(record, data, (uint32_t)size, path) == 0) FuzzReached();
  ReleaseLayerRecord(record);
  FuzzResetEngine();
  return 0;
}
