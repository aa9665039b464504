// Layer images: the record every layer node owns (and every window's frame
// buffer), its pixel buffers, sharing between nodes, blank images and group
// canvases.
//
// The record is also a file layout: save data stores it byte for byte in
// front of a layer's pixels. On the 32-bit program the struct below IS that
// layout (every offset is pinned at compile time); a 64-bit build has wider
// pointers, so EncodeLayerRecord writes the stored form field by field and
// both builds produce the same bytes.
#pragma once
#include "scene/scene_host.h"
#include <cstddef>
#include <cstdint>
#include "core/dirty_rect.h"

struct ObjectNode;

// A layer's image-set attachment (image/image_set.h loads and shows it):
// the header numbers, the file data (owned) and the three tables inside it.
// The data is unscrambled from the load on.
struct ImageSetDescriptor {
  uint32_t frameCount;
  uint32_t maskFlag;
  uint32_t values[3];  // file offsets 16, 20 and 24
  uint8_t* data;
  const uint32_t* offsets;
  const uint32_t* colourSizes;
  const uint32_t* maskSizes;
};

// Frees the descriptor and its file data (null does nothing).
void FreeImageSetDescriptor(ImageSetDescriptor* set);

constexpr int32_t kLayerRecordSize = 1680;
constexpr int32_t kLayerPathSize = 261;
constexpr int32_t kImageSizeMax = 8192;
constexpr uint32_t kTransparentPixel = 0x00808080u;
constexpr int32_t kTextureSlotCount = 256;

struct LayerImage {
  uint8_t windowRoot;            // 0
  uint8_t reserved1[3];
  int32_t prevDirtyCount;        // 4
  int32_t dirtyCount;            // 8
  uint8_t reserved12[4];
  DirtyRect drawRect;            // 16
  DirtyRect dirtyRect;           // 48
  uint8_t hasDirty;              // 80
  uint8_t fullRedraw;            // 81
  uint8_t reserved82[2];
  char* maskPath;                // 84, kLayerPathSize bytes
  int64_t refCount;              // 88
  int64_t freeA;                 // 96
  int64_t freeB;                 // 104
  int64_t x;                     // 112
  int64_t y;                     // 120
  int32_t saturation;            // 128
  int32_t colourBalance;         // 132
  int32_t width;                 // 136
  int32_t height;                // 140
  uint8_t reserved144[16];
  uint8_t allocMarker;           // 160
  uint8_t reserved161;
  int16_t opacity;               // 162
  int16_t maskThreshold;         // 164
  int16_t maskSoftness;          // 166
  uint8_t hasTransparency;       // 168
  uint8_t blendMode;             // 169
  uint8_t reserved170;
  uint8_t visible;               // 171
  uint8_t pendingVisible;        // 172
  uint8_t pendingVisibleFlag;    // 173
  int16_t pendingOpacity;        // 174
  uint8_t pendingOpacityFlag;    // 176
  uint8_t reserved177[15];
  uint32_t* pixels;              // 192: owned buffer or filtered copy
  uint8_t reserved196[12];
  uint32_t* ownedBuffer;         // 208
  uint8_t reserved212[12];
  uint32_t* filteredCopy;        // 224
  uint8_t reserved228[4];
  int64_t filteredFrame;         // 232
  int32_t bufferWidth;           // 240
  int32_t bufferHeight;          // 244
  uint8_t reserved248[9];
  uint8_t needsRedraw;           // 257
  uint8_t bufferReuse;           // 258
  uint8_t reserved259[5];
  ImageSetDescriptor* imageSet;  // 264
  uint8_t textureKind;           // 268: 0 none, 1 texture tiles, 2 E-mote player
  uint8_t textureState;          // 269
  uint8_t tileColumns;           // 270
  uint8_t tileRows;              // 271
  uint32_t tileWidthCap;         // 272
  uint32_t tileHeightCap;        // 276
  uint32_t tileWidths[32];       // 280
  uint32_t tileHeights[32];      // 408
  int64_t xHundredths;           // 536
  int64_t yHundredths;           // 544
  int64_t scaleX;                // 552
  int64_t scaleY;                // 560
  int64_t pivotX;                // 568
  int64_t pivotY;                // 576
  int64_t emoteOffsetX;          // 584
  int64_t emoteOffsetY;          // 592
  int64_t freeC;                 // 600
  float rotation[3];             // 608
  int32_t saturation2;           // 620
  int32_t colourBalance2;        // 624
  uint8_t freeByte;              // 628
  uint8_t reserved629[3];
  char* secondPath;              // 632, kLayerPathSize bytes
  int16_t secondValue;           // 636
  uint8_t reserved638[2];
  void* textureSlots[kTextureSlotCount];  // 640
  uint32_t emotePlayer;          // 1664
  uint8_t reserved1668[12];
};

// Offsets of the stored form; the 32-bit struct must match them.
namespace layer_offsets {
constexpr size_t kMaskPath = 84, kRefCount = 88, kX = 112, kWidth = 136, kOpacity = 162, kBlendMode = 169,
                 kVisible = 171, kPixels = 192, kOwned = 208, kFiltered = 224, kFilteredFrame = 232,
                 kBufferWidth = 240, kNeedsRedraw = 257, kImageSet = 264, kTextureKind = 268,
                 kTileWidths = 280, kXHundredths = 536, kScaleX = 552, kRotation = 608, kFreeByte = 628,
                 kSecondPath = 632, kSecondValue = 636, kTextureSlots = 640, kEmotePlayer = 1664;
}

// Writes the record's stored form (kLayerRecordSize bytes).
void EncodeLayerRecord(const LayerImage* record, uint8_t* out);

// The layer record of a node (null for a null node or one without record).
inline LayerImage* LayerOf(const ObjectNode* node);

// Allocates a record with its defaults and two empty path buffers and links
// it to the node: 0, or 1 after error 100010.
int AllocLayerImage(ObjectNode* node);
LayerImage* AttachNewLayerRecord(ObjectNode* node);
LayerImage* ShareLayerRecord(ObjectNode* node, LayerImage* record);
int LinkLayerRecord(ObjectNode* node, LayerImage* record);
// Drops one owner; the last one frees the buffers, the paths, the image-set
// attachment and the record. Returns the count left.
int64_t ReleaseLayerRecord(LayerImage* record);
// When the last owner lets go, g_SceneHost (scene/scene_host.h) releases the
// record's texture tiles and its E-mote player before the buffers go.

// Bytes of a buffer for width x height (one spare row and four spare bytes),
// 0 when either side is outside 1..kImageSizeMax.
uint64_t PixelBufferBytes(int32_t width, int32_t height);
// The buffer rule: a width above 8192 shows the size message and reports
// 100010; an unusable height or a failed allocation reports 100010 (name
// given) or 104030 (no name). The old buffer is freed whenever null is
// returned, so no caller keeps a pointer to freed or stale memory.
uint32_t* AllocPixelBuffer(uint32_t* old, int32_t width, int32_t height, const char* name);
uint32_t* ReallocLayerPixels(uint32_t* old, int32_t width, int32_t height);
// AllocPixelBuffer for a caller that writes every pixel anew (a picture
// being loaded): the old pixels are not kept, so an old buffer too small is
// given back to the block pool whole rather than grown with a copy. Buffers
// that the record lets go (release, install, the filtered copy) go back to
// the pool too (core/block_pool.h), so that the next picture of their size
// reuses memory already faulted in.
uint32_t* ReplacePixelBuffer(uint32_t* old, int32_t width, int32_t height, const char* name);
int InstallImageBuffer(LayerImage* record, uint32_t* buffer, int32_t width, int32_t height);
void FreeFilteredCopy(LayerImage* record);

// Which pixels an operation reads. The image is the owned buffer: every
// pixel writer draws into it and then drops the filtered copy (or installs
// a new buffer, which drops it too), so a copy that is there always shows
// the owned pixels through the layer's colour filters. The drawn pixels are
// what the compositor shows: that copy while there is one, else the owned
// buffer. Rotation, resize method 10, auto-trim and margins read the drawn
// pixels, filters baked in; the effects, the other resize methods, drawing
// one layer over another, the cross-fade and the comparison masks read the
// image.
inline const uint32_t* DrawnPixels(const LayerImage* record) {
  return record->pixels ? record->pixels : record->ownedBuffer;
}
int MakeEmptyImage(LayerImage* record, const char* name);
void NormalizeTransparentPixels(LayerImage* record);
// The three steps that end every successful load.
void FinishImageLoad(LayerImage* record);
// Group layer with its own zeroed canvas under the layer-tree root.
LayerImage* CreateImageObject(const char* path, int32_t width, int32_t height, int64_t z);

#include "scene/object_tree.h"
inline LayerImage* LayerOf(const ObjectNode* node) {
  return node ? static_cast<LayerImage*>(node->extension) : nullptr;
}
