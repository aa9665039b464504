// The QCG reader with the zlib, Snappy and WebP code linked in; one input is one file, decoded once by the
// reader itself (one drawing worker) and once through the two part jobs (two workers, run on this thread as
// no worker thread runs here). Both roads must agree on the result and, after a success, on every pixel.
#include <cstdlib>
#include <cstring>

#include "core/startup_state.h"
#include "fuzz_image.h"
#include "image/image_dlls_native.h"
#include "image/image_readers.h"

namespace {

int DecodeQcgOn(int8_t workers, const uint8_t* data, size_t size, LayerImage* record) {
  g_WorkerCount = workers;
  int r = DecodeQcgImage(record, data, (uint32_t)size, "fuzz.qcg");
  g_WorkerCount = 1;
  FuzzResetEngine();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  BindImageLibrariesNative();
  FuzzResetEngine();
  if (size > (8u << 20)) return 0;
  LayerImage* one = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  LayerImage* two = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  if (!one || !two) abort();
  one->refCount = two->refCount = 1;
  int a = DecodeQcgOn(1, data, size, one), b = DecodeQcgOn(2, data, size, two);
  if (a != b) abort();
  if (a == 0) {
    FuzzReached();
    if (!one->pixels || !two->pixels || one->width != two->width || one->height != two->height) abort();
    if (std::memcmp(one->pixels, two->pixels, (size_t)one->width * one->height * 4) != 0) abort();
  }
  ReleaseLayerRecord(one);
  ReleaseLayerRecord(two);
  return 0;
}
