// Layer records and their pixel buffers. A record starts as a visible, opaque
// 1 x 1 image WITHOUT pixels: every consumer of pixels tests for null before
// it reads or writes, which is the one rule the drawing, effect and save code
// hold to (a buffer appears with the first load, blank image or canvas).
#include "scene/layer_image.h"
#include "core/block_pool.h"
#include "core/error_report.h"
#include "core/frame_pacing.h"
#include "scene/dirty_regions.h"
#include "scene/object_tree.h"
#include <cstdlib>
#include <cstring>

#if UINTPTR_MAX == 0xFFFFFFFFu
// The program's record is the stored form itself.
static_assert(sizeof(LayerImage) == kLayerRecordSize);
// These assertions tie the struct to the offsets EncodeLayerRecord writes at. Inserting, resizing
// or moving a member ahead of one of them stops the 32-bit build instead of silently shifting the
// stored form.
static_assert(offsetof(LayerImage, maskPath) == layer_offsets::kMaskPath);
static_assert(offsetof(LayerImage, refCount) == layer_offsets::kRefCount);
static_assert(offsetof(LayerImage, x) == layer_offsets::kX);
static_assert(offsetof(LayerImage, width) == layer_offsets::kWidth);
static_assert(offsetof(LayerImage, opacity) == layer_offsets::kOpacity);
static_assert(offsetof(LayerImage, blendMode) == layer_offsets::kBlendMode);
static_assert(offsetof(LayerImage, visible) == layer_offsets::kVisible);
static_assert(offsetof(LayerImage, pixels) == layer_offsets::kPixels);
static_assert(offsetof(LayerImage, ownedBuffer) == layer_offsets::kOwned);
static_assert(offsetof(LayerImage, filteredCopy) == layer_offsets::kFiltered);
static_assert(offsetof(LayerImage, filteredFrame) == layer_offsets::kFilteredFrame);
static_assert(offsetof(LayerImage, bufferWidth) == layer_offsets::kBufferWidth);
static_assert(offsetof(LayerImage, needsRedraw) == layer_offsets::kNeedsRedraw);
static_assert(offsetof(LayerImage, imageSet) == layer_offsets::kImageSet);
static_assert(offsetof(LayerImage, textureKind) == layer_offsets::kTextureKind);
static_assert(offsetof(LayerImage, tileWidths) == layer_offsets::kTileWidths);
static_assert(offsetof(LayerImage, xHundredths) == layer_offsets::kXHundredths);
static_assert(offsetof(LayerImage, scaleX) == layer_offsets::kScaleX);
static_assert(offsetof(LayerImage, rotation) == layer_offsets::kRotation);
static_assert(offsetof(LayerImage, freeByte) == layer_offsets::kFreeByte);
static_assert(offsetof(LayerImage, secondPath) == layer_offsets::kSecondPath);
static_assert(offsetof(LayerImage, secondValue) == layer_offsets::kSecondValue);
static_assert(offsetof(LayerImage, textureSlots) == layer_offsets::kTextureSlots);
static_assert(offsetof(LayerImage, emotePlayer) == layer_offsets::kEmotePlayer);
#endif

namespace {
// Writes exactly sizeof(T) bytes, with T deduced from the argument, so a member's declared type
// decides how much of the stored form it fills. Widening a member in the struct can overwrite the
// neighbouring field here.
template <class T>
void PutField(uint8_t* out, size_t offset, T value) {
  // The copy goes through memcpy because out is a plain byte buffer with no promised alignment for
  // T.
  std::memcpy(out + offset, &value, sizeof value);
}
// The stored form has 32-bit pointer fields that nothing reads back (a load
// takes only the size). The 32-bit program stores its pointers, as its record
// is that form; a 64-bit address does not fit, so the 64-bit build stores 0
// rather than half an address.
void PutPtr(uint8_t* out, size_t offset, const void* p) {
  PutField<uint32_t>(out, offset, sizeof p == 4 ? (uint32_t)(uintptr_t)p : 0u);
}
}  // namespace

// Writes the record field by field at fixed offsets, so 64-bit builds, whose struct is laid out
// differently, produce the same layout. The caller must supply at least kLayerRecordSize bytes.
void EncodeLayerRecord(const LayerImage* r, uint8_t* out) {
  // Clearing first gives the gaps between fields a defined value; without it they would carry
  // whatever the caller's buffer held.
  std::memset(out, 0, kLayerRecordSize);
  PutField(out, 0, r->windowRoot);
  PutField(out, 4, r->prevDirtyCount);
  PutField(out, 8, r->dirtyCount);
  // The offsets leave 32 bytes for each rectangle, 16 to 47 and 48 to 79, so the flags can start
  // at 80.
  PutField(out, 16, r->drawRect);
  PutField(out, 48, r->dirtyRect);
  PutField(out, 80, r->hasDirty);
  PutField(out, 81, r->fullRedraw);
  PutPtr(out, layer_offsets::kMaskPath, r->maskPath);
  PutField(out, layer_offsets::kRefCount, r->refCount);
  PutField(out, 96, r->freeA);
  PutField(out, 104, r->freeB);
  PutField(out, layer_offsets::kX, r->x);
  PutField(out, 120, r->y);
  PutField(out, 128, r->saturation);
  PutField(out, 132, r->colourBalance);
  PutField(out, layer_offsets::kWidth, r->width);
  PutField(out, 140, r->height);
  PutField(out, 160, r->allocMarker);
  PutField(out, layer_offsets::kOpacity, r->opacity);
  PutField(out, 164, r->maskThreshold);
  PutField(out, 166, r->maskSoftness);
  PutField(out, 168, r->hasTransparency);
  PutField(out, layer_offsets::kBlendMode, r->blendMode);
  PutField(out, layer_offsets::kVisible, r->visible);
  PutField(out, 172, r->pendingVisible);
  PutField(out, 173, r->pendingVisibleFlag);
  PutField(out, 174, r->pendingOpacity);
  PutField(out, 176, r->pendingOpacityFlag);
  PutPtr(out, layer_offsets::kPixels, r->pixels);
  PutPtr(out, layer_offsets::kOwned, r->ownedBuffer);
  PutPtr(out, layer_offsets::kFiltered, r->filteredCopy);
  PutField(out, layer_offsets::kFilteredFrame, r->filteredFrame);
  PutField(out, layer_offsets::kBufferWidth, r->bufferWidth);
  PutField(out, 244, r->bufferHeight);
  PutField(out, layer_offsets::kNeedsRedraw, r->needsRedraw);
  PutField(out, 258, r->bufferReuse);
  PutPtr(out, layer_offsets::kImageSet, r->imageSet);
  PutField(out, layer_offsets::kTextureKind, r->textureKind);
  PutField(out, 269, r->textureState);
  PutField(out, 270, r->tileColumns);
  PutField(out, 271, r->tileRows);
  PutField(out, 272, r->tileWidthCap);
  PutField(out, 276, r->tileHeightCap);
  std::memcpy(out + layer_offsets::kTileWidths, r->tileWidths, sizeof r->tileWidths);
  std::memcpy(out + 408, r->tileHeights, sizeof r->tileHeights);
  PutField(out, layer_offsets::kXHundredths, r->xHundredths);
  PutField(out, 544, r->yHundredths);
  PutField(out, layer_offsets::kScaleX, r->scaleX);
  PutField(out, 560, r->scaleY);
  PutField(out, 568, r->pivotX);
  PutField(out, 576, r->pivotY);
  PutField(out, 584, r->emoteOffsetX);
  PutField(out, 592, r->emoteOffsetY);
  PutField(out, 600, r->freeC);
  std::memcpy(out + layer_offsets::kRotation, r->rotation, sizeof r->rotation);
  PutField(out, 620, r->saturation2);
  PutField(out, 624, r->colourBalance2);
  PutField(out, layer_offsets::kFreeByte, r->freeByte);
  PutPtr(out, layer_offsets::kSecondPath, r->secondPath);
  PutField(out, layer_offsets::kSecondValue, r->secondValue);
  // Slots are 4 bytes apart on every build, whatever the size of a pointer in memory: slot 2 lands
  // at kTextureSlots + 8.
  for (int i = 0; i < kTextureSlotCount; ++i) PutPtr(out, layer_offsets::kTextureSlots + 4 * i, r->textureSlots[i]);
  PutField(out, layer_offsets::kEmotePlayer, r->emotePlayer);
}

// Adds one owner to the record. A record the node already holds is not released here, so the
// caller has to do that first or its count stays one too high. With either argument null nothing
// changes, and the result is still 0.
int LinkLayerRecord(ObjectNode* node, LayerImage* record) {
  if (node && record) {
    node->extension = record;
    ++record->refCount;
  }
  return 0;
}

// Builds a record with its default values and links it to the node, which becomes its first owner:
// calloc leaves refCount at 0 and LinkLayerRecord raises it to 1. The pixel pointers stay null.
// Returns 1 after reporting an error when memory runs out, and the node is then untouched. The
// node must not be null, since the link is what keeps the new record reachable.
int AllocLayerImage(ObjectNode* node) {
  LayerImage* r = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  char* mask = (char*)std::calloc(1, kLayerPathSize);
  char* second = (char*)std::calloc(1, kLayerPathSize);
  if (!r || !mask || !second) {
    // Some of the three allocations may have succeeded; free accepts null, so all are passed
    // without a test.
    std::free(r);
    std::free(mask);
    std::free(second);
    ReportError(100010, 1);
    return 1;
  }
  r->visible = 1;
  r->opacity = 256;
  r->maskThreshold = 256;
  r->width = r->height = 1;
  r->bufferWidth = r->bufferHeight = 1;
  r->allocMarker = 1;
  r->scaleX = r->scaleY = 10000;
  r->saturation = r->saturation2 = 128;
  r->colourBalance = r->colourBalance2 = 0x808080;
  r->maskPath = mask;
  r->secondPath = second;
  LinkLayerRecord(node, r);
  return 0;
}

// Tests the node before allocating, because AllocLayerImage would otherwise create a record that
// no node refers to.
LayerImage* AttachNewLayerRecord(ObjectNode* node) {
  if (!node) return nullptr;
  if (AllocLayerImage(node) != 0) return nullptr;
  return LayerOf(node);
}

// Makes the node one more owner of an existing record. Both nodes then see the same pixels and
// settings, and a record shared by two nodes needs two calls of ReleaseLayerRecord before it is
// freed.
LayerImage* ShareLayerRecord(ObjectNode* node, LayerImage* record) {
  if (!node) return nullptr;
  LinkLayerRecord(node, record);
  return record;
}

void FreeImageSetDescriptor(ImageSetDescriptor* set) {
  if (!set) return;
  std::free(set->data);
  std::free(set);
}

// Drops one owner and returns how many are left. A count of 2 becomes 1 and the record lives on; a
// count of 1 becomes 0 and everything the record owns is freed, after which the caller's pointer
// is dead. The two host callbacks run first because they still need the record intact.
int64_t ReleaseLayerRecord(LayerImage* r) {
  if (!r) return 0;
  if (--r->refCount > 0) return r->refCount;
  // Texture tiles belong to the Direct3D side, which releases them.
  if (g_SceneHost.releaseLayerTextures) g_SceneHost.releaseLayerTextures(r);
  if (g_SceneHost.emoteRecordFree) g_SceneHost.emoteRecordFree(r);
  // Only ownedBuffer and filteredCopy are given back. The pixels member is an alias of one of
  // them, so releasing it as well would return the same block twice.
  GivePooledBlock(r->ownedBuffer);
  GivePooledBlock(r->filteredCopy);
  std::free(r->maskPath);
  std::free(r->secondPath);
  FreeImageSetDescriptor(r->imageSet);
  std::free(r);
  return 0;
}

// Gives the size of a buffer with one spare row and one spare pixel behind the image. For 2 x 3
// that is 24 bytes of image, 8 for the row and 4 for the pixel, 36 in all. A side outside
// 1..kImageSizeMax gives 0, which AllocBuffer treats as a failure. The arithmetic is 64-bit so
// that the product cannot wrap in a 32-bit build before it is compared with SIZE_MAX.
uint64_t PixelBufferBytes(int32_t width, int32_t height) {
  if (width < 1 || width > kImageSizeMax || height < 1 || height > kImageSizeMax) return 0;
  return (uint64_t)width * 4u * (uint64_t)height + (uint64_t)width * 4u + 4u;
}

// Resizes old, or takes a new block when old is null. Ownership of old passes in: on failure it
// has been freed, so callers must overwrite their pointer with the result even when that is null.
// Growing through realloc keeps the bytes but not the picture, as the rows are not rearranged for
// a new width.
static uint32_t* AllocBuffer(uint32_t* old, int32_t width, int32_t height, uint32_t failureCode,
                             const char* name) {
  if (width > kImageSizeMax) {
    ShowMessageF("", "ＣＧサイズが大きすぎます。X=%d, Y=%d", width, height);
    std::free(old);
    ReportError(100010, 1);
    return nullptr;
  }
  uint64_t bytes = PixelBufferBytes(width, height);
  // A size that does not fit the address space, or a side below 1, is
  // refused before any allocation rather than wrapped around. A new buffer
  // comes from the pool, which may hold one of this size already in memory.
  void* p = nullptr;
  if (bytes && bytes <= (uint64_t)SIZE_MAX) p = old ? std::realloc(old, (size_t)bytes) : TakePooledBlock((size_t)bytes);
  if (!p) {
    // A failed realloc leaves the old block allocated, and a refused size never reached realloc,
    // so the block is still ours to free in both cases.
    std::free(old);
    if (failureCode == 104030)
      ReportErrorF(104030, 1, name ? name : "");
    else
      ReportError(failureCode, 1);
    return nullptr;
  }
  return (uint32_t*)p;
}

uint32_t* AllocPixelBuffer(uint32_t* old, int32_t width, int32_t height, const char* name) {
  return AllocBuffer(old, width, height, name ? 100010 : 104030, name);
}

uint32_t* ReallocLayerPixels(uint32_t* old, int32_t width, int32_t height) {
  return AllocBuffer(old, width, height, 104030, nullptr);
}

// For callers that will overwrite the whole picture: the old contents may be lost. A 100 x 100
// buffer needs 40404 bytes and a 50 x 50 one 10204, so the smaller picture reuses the block. An
// invalid size gives 0 bytes, so the old buffer goes back and the allocation below reports the
// error.
uint32_t* ReplacePixelBuffer(uint32_t* old, int32_t width, int32_t height, const char* name) {
  uint64_t bytes = PixelBufferBytes(width, height);
  if (old && bytes && HeapBlockCapacity(old) >= bytes) return AllocPixelBuffer(old, width, height, name);
  // A buffer too small would move its pixels on growing, for nothing:
  // the old one goes back whole and a new one is taken.
  GivePooledBlock(old);
  return AllocPixelBuffer(nullptr, width, height, name);
}

void FreeFilteredCopy(LayerImage* r) {
  // The displayed pixels must move back to the owned buffer before the copy is given away, or they
  // would point into a returned block.
  if (r->pixels == r->filteredCopy) r->pixels = r->ownedBuffer;
  GivePooledBlock(r->filteredCopy);
  r->filteredCopy = nullptr;
}

// Takes ownership of the buffer and makes it the displayed picture. The filtered copy was made
// from the previous picture, so it goes too.
int InstallImageBuffer(LayerImage* r, uint32_t* buffer, int32_t width, int32_t height) {
  // A caller may pass back the buffer the record already owns, for instance after changing it in
  // place; giving that one to the pool would leave the record holding a returned block.
  if (r->ownedBuffer != buffer) GivePooledBlock(r->ownedBuffer);
  GivePooledBlock(r->filteredCopy);
  r->filteredCopy = nullptr;
  r->ownedBuffer = buffer;
  r->pixels = buffer;
  r->filteredFrame = 0;
  r->width = r->bufferWidth = width;
  r->height = r->bufferHeight = height;
  return 0;
}

// Gives all fully transparent pixels one common value, whatever colour they carried: 0x00123456 is
// replaced, while 0x01000000 has alpha 1 and stays. It walks width x height pixels as one run, so
// these must match the owned buffer's real size.
void NormalizeTransparentPixels(LayerImage* r) {
  uint32_t* p = r->ownedBuffer;
  if (!p || r->width < 1 || r->height < 1) return;
  size_t n = (size_t)r->width * (size_t)r->height;
  for (size_t i = 0; i < n; ++i)
    if ((p[i] >> 24) == 0) p[i] = kTransparentPixel;
}

void FinishImageLoad(LayerImage* r) {
  r->pixels = r->ownedBuffer;
  NormalizeTransparentPixels(r);
  FreeFilteredCopy(r);
  ResetPacingClock();
}

// Turns the record into a single transparent pixel. On failure it returns -1 with both pixel
// pointers null, since AllocPixelBuffer has already freed the old buffer.
int MakeEmptyImage(LayerImage* r, const char* name) {
  r->hasTransparency = 0;
  r->width = r->height = r->bufferWidth = r->bufferHeight = 1;
  uint32_t* buffer = AllocPixelBuffer(r->ownedBuffer, 1, 1, name);
  r->ownedBuffer = buffer;
  r->pixels = buffer;
  if (!buffer) {
    FreeFilteredCopy(r);
    return -1;
  }
  // Alpha 0 is enough here: FinishImageLoad rewrites the pixel to kTransparentPixel.
  buffer[0] = 0;
  FinishImageLoad(r);
  return 0;
}

LayerImage* CreateImageObject(const char* path, int32_t width, int32_t height, int64_t z) {
  ObjectNode* node = CreateObjectNode(g_LayerTree, path, 1, z);
  LayerImage* r = AttachNewLayerRecord(node);
  if (!r) return nullptr;
  r->width = r->bufferWidth = width;
  r->height = r->bufferHeight = height;
  uint32_t* buffer = ReallocLayerPixels(r->ownedBuffer, width, height);
  r->ownedBuffer = r->pixels = buffer;
  if (!buffer) return nullptr;
  // A pooled block may hold an earlier picture, so the image is cleared. The spare row and pixel
  // behind it are not.
  std::memset(buffer, 0, (size_t)width * 4u * (size_t)height);
  // The corners are inclusive: a 640 x 480 image is dirty from 0, 0 to 639, 479.
  r->dirtyRect = DirtyRect{0, 0, (int64_t)width - 1, (int64_t)height - 1};
  r->hasDirty = 1;
  r->fullRedraw = 1;
  MarkGroupDirty(node);
  return r;
}
