// Image-set files: the layout check, the unscrambling, the layer's
// attachment and the frame display (see image_set.h).
#include "image/image_set.h"

#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "files/file_locator.h"
#include "scene/layer_delete.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "core/byte_order.h"

// The 32-bit program's descriptor is the 36-byte record of the format.
static_assert(sizeof(void*) != 4 || sizeof(ImageSetDescriptor) == 36);

void* (*g_ImageSetAllocate)(size_t count, size_t size) = std::calloc;

namespace {

}  // namespace

void ScrambleImageSetPart(uint8_t* part, uint32_t size) {
  for (uint32_t p = 0; p < size; ++p) part[p] ^= (uint8_t)((p & 15) + kImageSetKey);
}

bool ImageSetLayoutFits(const uint8_t* data, uint32_t size) {
  if (!data || size < kImageSetHeaderSize) return false;
  uint64_t n = ReadU32(data + 8);
  uint64_t tablesEnd = kImageSetHeaderSize + 12 * n;
  if (tablesEnd > size) return false;
  const uint8_t* offsets = data + kImageSetHeaderSize;
  const uint8_t* colourSizes = offsets + 4 * n;
  const uint8_t* maskSizes = offsets + 8 * n;
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t start = ReadU32(offsets + 4 * i);
    uint64_t end = start + ReadU32(colourSizes + 4 * i) + ReadU32(maskSizes + 4 * i);
    // Unscrambling writes through these numbers: a part over the tables
    // would change the numbers still to be used.
    if (start < tablesEnd || end > size) return false;
  }
  return true;
}

int AttachImageSetData(LayerImage* r, uint8_t* data, uint32_t size, const char* name) {
  if (!r) {
    std::free(data);
    return -1;
  }
  // A damaged set is refused before the layer loses what it shows.
  if (!ImageSetLayoutFits(data, size)) {
    std::free(data);
    ReportErrorF(104010, 1, name ? name : "");
    return -1;
  }
  FreeLayerAttachment(r);
  ImageSetDescriptor* set = (ImageSetDescriptor*)g_ImageSetAllocate(1, sizeof(ImageSetDescriptor));
  if (!set) {
    std::free(data);
    ReportError(100010, 1);
    return -1;
  }
  set->frameCount = ReadU32(data + 8);
  set->maskFlag = ReadU32(data + 12);
  for (int k = 0; k < 3; ++k) set->values[k] = ReadU32(data + 16 + 4 * k);
  set->data = data;
  // The tables start at offset 32 of a malloc'd block: aligned for words.
  set->offsets = (const uint32_t*)(data + kImageSetHeaderSize);
  set->colourSizes = set->offsets + set->frameCount;
  set->maskSizes = set->colourSizes + set->frameCount;
  for (uint32_t i = 0; i < set->frameCount; ++i) {
    uint32_t start = ReadU32(data + kImageSetHeaderSize + 4 * (size_t)i);
    uint32_t colour = ReadU32((const uint8_t*)(set->colourSizes + i));
    uint32_t mask = ReadU32((const uint8_t*)(set->maskSizes + i));
    ScrambleImageSetPart(data + start, colour);
    ScrambleImageSetPart(data + (size_t)start + colour, mask);
  }
  r->imageSet = set;
  return 0;
}

int LoadImageSetData(ObjectNode* node, const char* name) {
  LocatedFile file{};
  int found = LocateFile(&file, name, 0);
  if (found <= 0) {
    ReportErrorF(found == 0 ? 104060 : found == -1 ? 104010 : 901040, 1, name);
    ReportErrorF(104010, 1, name);
    return -1;
  }
  if (LoadLocatedFile(&file, name) != 0) {
    std::free(file.data);
    ReportErrorF(104010, 1, name);
    return -1;
  }
  return AttachImageSetData(LayerOf(node), file.data, file.size, name);
}

void ShowImageSetFrame(ObjectNode* node, int64_t frame) {
  LayerImage* r = LayerOf(node);
  const ImageSetDescriptor* set = r ? r->imageSet : nullptr;
  if (!set || !set->data || set->frameCount == 0) return;
  if (frame < 0) frame = 0;
  if (frame > (int64_t)set->frameCount - 1) frame = (int64_t)set->frameCount - 1;
  uint32_t start = set->offsets[frame], colourSize = set->colourSizes[frame], maskSize = set->maskSizes[frame];
  const uint8_t* colour = set->data + start;
  const uint8_t* mask = colour + colourSize;
  r->hasTransparency = set->maskFlag == 1 ? 1 : 0;
  // A frame whose colour part failed keeps the layer's old size, which its
  // mask need not have: the mask waits for a colour part that decoded.
  int result = DecodeImageSetColour(colour, mask, colourSize, maskSize, node);
  if (result == 0 && set->maskFlag != 0) DecodeImageSetMask(mask, maskSize, node);
  MarkObjectDirty(node);
}
