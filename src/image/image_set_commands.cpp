// The image-set commands: load a set into a layer and/or show one of its
// frames (slot 109), drop the set (110), and answer its frame count or one
// of its three header numbers (111). Each names its layer as the layer
// command does (ids 0 and 1, against the layer base path).
#include <cstring>

#include "core/error_report.h"
#include "core/sjis.h"
#include "files/file_locator.h"
#include "image/image_set.h"
#include "image/layer_command.h"
#include "scene/layer_delete.h"
#include "scene/layer_image.h"
#include "image/layer_paths.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/table_files.h"
#include "vm/variables.h"

namespace {

enum : int {
  kArgFile = 2,    // load: the set's file name
  kArgFrame = 3,   // load: the frame to show
  kArgOutput = 2,  // info: the output element
  kArgCount = 3,   // info: the queries, the first present answers
};

char g_setLayerPath[kObjectPathMax + 1];

// The layer of ids 0 and 1 with a record; null after a report (101250 for
// a layer that does not exist, or the resolver's own).
ObjectNode* FindSetLayer(int slot) {
  g_setLayerPath[0] = 0;
  // Without a name the path would resolve to the base group itself.
  if (!ArgPresent(0) && !ArgPresent(1)) {
    ReportScriptErrorF(101250, 1, CommandName(slot), "");
    return nullptr;
  }
  if (ResolveLayerPath(slot, g_setLayerPath, LayerNameFromArgs()) < 0) return nullptr;
  ObjectNode* node = FindObjectByPath(g_LayerTree, g_setLayerPath, 0);
  if (!node) ReportScriptErrorF(101250, 1, CommandName(slot), g_setLayerPath);
  return node;
}

// The file name as the sources store it: lower case, '\' separators. False
// for a name no source can hold.
bool SetFileName(char* out, const char* given) {
  size_t len = std::strlen(given);
  if (len > (size_t)kLocatorPathMax) return false;
  std::memcpy(out, given, len + 1);
  ToLowerSjis(out);
  const unsigned char* p = (const unsigned char*)out;
  for (size_t i = 0; i < len; i += SjisStep(p, i, len))
    if (out[i] == '/') out[i] = '\\';
  return true;
}

}  // namespace

int CmdImageSetLoad() {
  if (FetchCommandArgs(kImageSetLoadSlot) != 0) return -1;
  ObjectNode* node = FindSetLayer(kImageSetLoadSlot);
  if (!node) return -1;
  if (ArgPresent(kArgFile)) {
    char name[kLocatorPathMax + 1];
    if (!SetFileName(name, ArgText(kArgFile))) {
      ReportErrorF(104060, 1, ArgText(kArgFile));
      ReportErrorF(104010, 1, ArgText(kArgFile));
      return 0;
    }
    // A set that did not load leaves no frame to show.
    if (LoadImageSetData(node, name) != 0) return 0;
  }
  if (ArgPresent(kArgFrame)) ShowImageSetFrame(node, ArgValue(kArgFrame));
  LogLayerState(g_setLayerPath, node, LayerOf(node));
  return 0;
}

int CmdImageSetRelease() {
  if (FetchCommandArgs(kImageSetReleaseSlot) != 0) return -1;
  ObjectNode* node = FindSetLayer(kImageSetReleaseSlot);
  if (!node) return -1;
  FreeLayerAttachment(LayerOf(node));
  return 0;
}

int CmdImageSetInfo() {
  if (FetchCommandArgs(kImageSetInfoSlot) != 0) return -1;
  ObjectNode* node = FindSetLayer(kImageSetInfoSlot);
  if (!node) return -1;
  if (!ArgPresent(kArgOutput)) return 0;
  uint32_t var = Arg(kArgOutput).refVariable;
  int64_t element = Arg(kArgOutput).refElement;
  const LayerImage* r = LayerOf(node);
  const ImageSetDescriptor* set = r ? r->imageSet : nullptr;
  if (!set) {
    SetNumberElement(var, element, 0);
    return 0;
  }
  const uint32_t answers[] = {set->frameCount, set->values[0], set->values[1], set->values[2]};
  for (int k = 0; k < 4; ++k) {
    if (ArgPresent(kArgCount + k)) {
      SetNumberElement(var, element, answers[k]);
      break;
    }
  }
  return 0;
}
