// The path and test-log helpers of the layer commands.
#include "image/layer_paths.h"
#include <cinttypes>
#include <cstdio>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/test_log.h"
#include "files/hashes.h"
#include "scene/layer_image.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "vm/table_files.h"

// "hall" and 3 give "hall.3". A result longer than size is cut but still terminated. The name must
// not lie inside out, since snprintf does not allow overlapping buffers.
const char* ComposeNumberedName(char* out, size_t size, const char* name, int64_t number) {
  snprintf(out, size, "%s.%" PRId64, name, number);
  return out;
}

int ResolveLayerPath(int slot, char* out, const char* name) {
  int result = ResolveObjectPath(out, name, g_LayerBasePath, 0);
  // The report shows the name as the caller passed it, because out holds no usable path. A -1
  // passes through below without a second report.
  if (result == -2) {
    out[0] = 0;
    ReportScriptErrorF(101230, 1, CommandName(slot), name);
    return -1;
  }
  return result;
}

void LogLayerState(const char* path, const ObjectNode* node, const LayerImage* r) {
  // Tested first, so that normal runs never pay for a checksum over the whole image.
  if (!TestLogActive() || !node || !r) return;
  uint32_t crc = 0;
  uint32_t first = 0;
  if (r->pixels && r->width > 0 && r->height > 0) {
    // Covers 4 bytes a pixel, so 100 x 50 hashes 20000 bytes; without pixels both values stay 0.
    crc = Crc32(r->pixels, (size_t)r->width * (size_t)r->height * 4u);
    first = r->pixels[0];
  }
  char text[1024];
  // Format and arguments must change together, in the same order and width. Very long paths cut
  // the end of the record rather than overrun the buffer.
  snprintf(text, sizeof text,
           "z=%" PRId64 " group=%d x=%" PRId64 " y=%" PRId64 " xh=%" PRId64 " yh=%" PRId64
           " visible=%d opacity=%d blend=%d saturation=%d balance=%d w=%d h=%d bw=%d bh=%d"
           " scale=%" PRId64 ",%" PRId64 " rotation=%d,%d,%d pivot=%" PRId64 ",%" PRId64 " emote=%" PRId64
           ",%" PRId64 " freec=%" PRId64 " saturation2=%d balance2=%d freebyte=%d second=%s secondvalue=%d"
           " reuse=%d threshold=%d softness=%d mask=%s freea=%" PRId64 " freeb=%" PRId64
           " transparency=%d refs=%" PRId64 " pixels=%d first=%08X crc=%08X",
           node->z, node->group, r->x, r->y, r->xHundredths, r->yHundredths, r->visible, r->opacity,
           r->blendMode, r->saturation, r->colourBalance, r->width, r->height, r->bufferWidth, r->bufferHeight,
           r->scaleX, r->scaleY, (int)r->rotation[0], (int)r->rotation[1], (int)r->rotation[2], r->pivotX,
           r->pivotY, r->emoteOffsetX, r->emoteOffsetY, r->freeC, r->saturation2, r->colourBalance2, r->freeByte,
           r->secondPath ? r->secondPath : "", r->secondValue, r->bufferReuse, r->maskThreshold,
           r->maskSoftness, r->maskPath ? r->maskPath : "", r->freeA, r->freeB, r->hasTransparency,
           r->refCount, r->pixels ? 1 : 0, first, crc);
  TestLogAppend("layer", path, text, 0, false);
}
