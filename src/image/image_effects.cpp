// The effect dispatcher: checks the layers and the area, sizes and
// allocates the result, runs the effect chosen from a table indexed by the
// effect code, installs the result and marks what changed.
#include "image/image_effects.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include "core/error_report.h"
#include "gpu/d3d_commands.h"
#include "gpu/emote_players.h"
#include "image/cg_command.h"
#include "image/effects_pixel.h"
#include "image/effects_spatial.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "scene/object_tree.h"

namespace {

// One table entry: an area effect writing a w x h result, or an effect of
// the in-place group, which keeps the image's size.
struct EffectEntry {
  EffectFn area;
  InPlaceFn inPlace;
  int32_t waveMode;
};

constexpr EffectEntry kNoEffect = {nullptr, nullptr, 0};

struct EffectTable {
  EffectEntry entries[kEffectCodeMax + 1];
  constexpr EffectTable() : entries{} {
    for (EffectEntry& e : entries) e = kNoEffect;
    entries[kEffectBrightness] = {EffectBrightness, nullptr, 0};
    entries[kEffectKernelBlur] = {EffectKernelBlur, nullptr, 0};
    entries[kEffectHorizontalBlur] = {EffectHorizontalBlur, nullptr, 0};
    entries[kEffectVerticalBlur] = {EffectVerticalBlur, nullptr, 0};
    entries[kEffectBoxBlur] = {EffectBoxBlur, nullptr, 0};
    entries[kEffectSoftShadow] = {EffectSoftShadow, nullptr, 0};
    entries[kEffectBoxShadow] = {EffectBoxShadow, nullptr, 0};
    entries[kEffectCopyWithProps] = {EffectCopy, nullptr, 0};
    entries[kEffectCopy] = {EffectCopy, nullptr, 0};
    entries[kEffectScatter] = {EffectScatter, nullptr, 0};
    entries[kEffectMirror] = {EffectMirror, nullptr, 0};
    entries[kEffectColourBalance] = {EffectColourBalance, nullptr, 0};
    entries[kEffectThreshold] = {nullptr, EffectThreshold, 0};
    entries[kEffectMosaic] = {EffectMosaic, nullptr, 0};
    entries[kEffectHorizontalWave] = {EffectWave, nullptr, 1};
    entries[kEffectVerticalWave] = {EffectWave, nullptr, 2};
    entries[kEffectWave] = {EffectWave, nullptr, 3};
    entries[kEffectFill] = {nullptr, EffectFill, 0};
    entries[kEffectFill + 1] = {nullptr, EffectFill, 0};
    entries[kEffectFill + 2] = {nullptr, EffectFill, 0};
    entries[kEffectAlphaRamp] = {nullptr, EffectAlphaRamp, 0};
    entries[kEffectNegative] = {EffectNegative, nullptr, 0};
    entries[kEffectSaturation] = {EffectSaturation, nullptr, 0};
    entries[kEffectFlip] = {EffectFlip, nullptr, 0};
    entries[kEffectSepia] = {EffectSepia, nullptr, 0};
    entries[kEffectSwirl] = {EffectSwirl, nullptr, 0};
  }
};
constexpr EffectTable kEffects;

void CopyPath(char* to, const char* from) {
  if (!to) return;
  if (!from) {
    to[0] = 0;
    return;
  }
  size_t length = strnlen(from, kLayerPathSize - 1);
  std::memmove(to, from, length);
  to[length] = 0;
}

// Which has-transparency layer 1 ends with in the two-layer form. The fill
// and ramp decide it themselves, except a fill that leaves the flag alone
// (opaque colour, or an unknown sub-mode): layer 1 then holds layer 0's
// copied pixels outside the area and must keep their transparency, not the
// flag of whatever image layer 1 held before.
bool EffectSetsFlag(int32_t code, int32_t subMode) {
  if (code == kEffectAlphaRamp) return true;
  if (code >= kEffectFill && code <= kEffectFill + 2) return subMode == 2 || subMode == 3;
  return false;
}

// The buffer that the last result replaced, kept for the next result that
// fits it: a script that filters a layer every frame (a blur that swells
// through a cross-fade) would otherwise map fresh memory for each result and
// hand the old buffer back, since the heap returns blocks of a layer's size
// to the system when they are freed, and every fresh page faults in as the
// effect first writes it. Larger buffers than kSpareMax go back at once.
struct SpareBuffer {
  uint32_t* pixels;
  size_t capacity;  // what the heap says the block holds
};
SpareBuffer g_spare = {nullptr, 0};
constexpr size_t kSpareMax = (size_t)16 << 20;

size_t BlockCapacity(void* p) {
#ifdef _WIN32
  return _msize(p);
#else
  return malloc_usable_size(p);
#endif
}

// A buffer for a w x h result: the spare when it holds one and is not more
// than a quarter larger, else a new one (null after the allocation report).
uint32_t* TakeResultBuffer(int32_t w, int32_t h) {
  uint64_t bytes = PixelBufferBytes(w, h);
  if (g_spare.pixels && bytes && g_spare.capacity >= bytes && g_spare.capacity - bytes <= bytes / 4) {
    uint32_t* p = g_spare.pixels;
    g_spare = {nullptr, 0};
    return p;
  }
  return ReallocLayerPixels(nullptr, w, h);
}

// Puts the result in place of the layer's buffer and keeps that buffer as
// the spare (its filtered copy goes as before).
void InstallResult(LayerImage* r, uint32_t* result, int32_t w, int32_t h) {
  uint32_t* old = r->ownedBuffer != result ? r->ownedBuffer : nullptr;
  // Detached first, so that the install does not free it.
  if (old) r->ownedBuffer = nullptr;
  InstallImageBuffer(r, result, w, h);
  if (!old) return;
  size_t capacity = BlockCapacity(old);
  if (capacity > kSpareMax) {
    std::free(old);
    return;
  }
  std::free(g_spare.pixels);
  g_spare = {old, capacity};
}

}  // namespace

void CopyLayerVisualProps(ObjectNode* node0, ObjectNode* node1) {
  LayerImage* a = LayerOf(node0);
  LayerImage* b = LayerOf(node1);
  if (!a || !b || a == b) return;
  b->visible = a->visible;
  b->opacity = a->opacity;
  b->freeA = a->freeA;
  b->freeB = a->freeB;
  b->x = a->x;
  b->y = a->y;
  b->maskThreshold = a->maskThreshold;
  b->maskSoftness = a->maskSoftness;
  b->blendMode = a->blendMode;
  b->hasTransparency = a->hasTransparency;
  CopyPath(b->maskPath, a->maskPath);
  CopyPath(b->secondPath, a->secondPath);
  b->xHundredths = a->xHundredths;
  b->yHundredths = a->yHundredths;
  b->scaleX = a->scaleX;
  b->scaleY = a->scaleY;
  b->pivotX = a->pivotX;
  b->pivotY = a->pivotY;
  b->emoteOffsetX = a->emoteOffsetX;
  b->emoteOffsetY = a->emoteOffsetY;
  b->freeC = a->freeC;
  std::memcpy(b->rotation, a->rotation, sizeof b->rotation);
  b->saturation2 = a->saturation2;
  b->colourBalance2 = a->colourBalance2;
  b->freeByte = a->freeByte;
  b->secondValue = a->secondValue;
}

int ApplyImageEffect(int32_t code, ObjectNode* node0, ObjectNode* node1, int32_t x0, int32_t y0, int32_t x1,
                     int32_t y1, int32_t p, int32_t q, int32_t n, int32_t subMode) {
  LayerImage* r0 = LayerOf(node0);
  if (!r0 || !r0->ownedBuffer) return 0;
  const EffectEntry& entry = code >= 0 && code <= kEffectCodeMax ? kEffects.entries[code] : kNoEffect;
  if (!entry.area && !entry.inPlace) {
    // A code that names no effect is an operation this engine does not
    // have: reported like one, so the command does not end its thread
    // without a word.
    ReportScriptError(kCgNotBuiltCode, 1);
    return -1;
  }
  const int32_t W = r0->bufferWidth, H = r0->bufferHeight;
  if (W < 1 || H < 1) return 0;
  // The command clamps the area to the image; any other caller gets the
  // same, and an area that is inverted or empty then does nothing.
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > W - 1) x1 = W - 1;
  if (y1 > H - 1) y1 = H - 1;
  if (x0 > x1 || y0 > y1) return 0;
  const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;

  const bool twoLayers = n > 0;
  LayerImage* r1 = twoLayers ? LayerOf(node1) : nullptr;
  if (twoLayers && !r1) return -1;  // the result must have somewhere to go

  if (entry.inPlace && !twoLayers) {
    entry.inPlace(InPlaceArgs{nullptr, r0->ownedBuffer, r0, x0, y0, x1, y1, W, H, p, q, subMode});
    // The filtered copy shows the pixels before the change.
    FreeFilteredCopy(r0);
    MarkObjectDirty(node0);
    return 0;
  }

  const int32_t rw = entry.inPlace ? W : w, rh = entry.inPlace ? H : h;
  uint32_t* result = TakeResultBuffer(rw, rh);
  if (!result) return -1;
  int status;
  if (entry.inPlace) {
    status = entry.inPlace(InPlaceArgs{result, r0->ownedBuffer, r1, x0, y0, x1, y1, W, H, p, q, subMode});
  } else {
    EffectArgs a{result, r0->ownedBuffer, x0, y0, x1, y1, W, H, w, h, p, q, entry.waveMode, r0->hasTransparency};
    status = entry.area(a);
  }
  if (status != 0) {
    std::free(result);
    return -1;
  }

  if (!twoLayers) {
    MarkObjectDirty(node0);
    InstallResult(r0, result, w, h);
    MarkObjectDirty(node0);
    return 0;
  }
  if ((code == kEffectCopyWithProps || code == kEffectCopy) && r0 != r1 && r0->textureKind == kTextureKindEmote &&
      r0->emotePlayer != 0) {
    // The character moves whole: its player and the tile it draws into.
    MoveEmotePlayer(r0, r1);
    MoveLayerTilesGpu(r0, r1);
  }
  InstallResult(r1, result, rw, rh);
  MarkObjectDirty(node1);
  if (code == kEffectCopyWithProps) CopyLayerVisualProps(node0, node1);
  if (!EffectSetsFlag(code, subMode)) r1->hasTransparency = r0->hasTransparency;
  return 0;
}
