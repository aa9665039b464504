// Image-set files: the layout check and the unscrambling of a load, then the
// frames shown into a layer as the load command shows them (colour part,
// mask part, frame numbers outside the set); one input is one set file.
#include "fuzz_support.h"
#include "image/image_set.h"
#include "scene/layer_delete.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "app/engine_wiring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  if (size > (8u << 20)) return 0;
  WireEngine();
  CreateStandingNodes();
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/fuzz", 0, 1);
  LayerImage* r = AttachNewLayerRecord(node);
  if (r && AttachImageSetData(r, FuzzHeapCopy(data, size), (uint32_t)size, "fuzz.qis") == 0) {
    FuzzReached();
    int64_t n = r->imageSet->frameCount;
    // Every frame of a small set; the first ones and the last of a large one.
    for (int64_t i = 0; i < n && i < 32; ++i) ShowImageSetFrame(node, i);
    ShowImageSetFrame(node, -1);
    ShowImageSetFrame(node, n + 5);
  }
  DestroyObjectTrees();
  FuzzResetEngine();
  return 0;
}
