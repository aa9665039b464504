// The CPU compositor: draws the layer tree into pixels, only over the dirty
// area. Window mode blends every visible leaf below a window's root layer,
// in z order, straight into the root's own pixels (the window's frame);
// groups only place and clip their children. Own-image mode recomposes a
// group's own pixel buffer from its children so that the group can be used
// as one image. Each blend is split into row bands over the drawing workers;
// masks (another layer's blue byte) and two colour filters (colour balance,
// saturation) can apply per layer.
#pragma once
#include <cstdint>
#include "core/dirty_rect.h"

struct ObjectNode;
struct LayerImage;

// Window index for own-image mode.
constexpr int32_t kOwnImageMode = -1;

// Composes node. Window mode (windowIndex 0..3): node is the window's root
// layer and its record is the frame drawn into. Own-image mode (-1): the
// node's own image is recomposed. clip is in the node's own coordinates
// (callers pass its whole image). 0, or -1 after a reported failure (mask
// size 100310, filter buffer 100010 / 104030, a blank in a mask path 100242).
int ComposeLayers(ObjectNode* node, int32_t windowIndex, const DirtyRect* clip);
// Window mode over the root's whole image.
int ComposeWindowFrame(ObjectNode* root, int32_t windowIndex);
// Own-image mode over the node's whole image: 0 for a null node or a node
// without record, else ComposeLayers' result.
int ComposeLayerImage(ObjectNode* node);

// One blit: where the source's origin falls in the destination (x, y), the
// source size, and the clip rectangle (left, top, width, height) in the
// destination; out the source offset, destination position and size.
// Width or height <= 0 means nothing to draw.
struct ClipBlitBlock {
  int64_t x, y;
  int32_t sourceWidth, sourceHeight;
  int64_t clipLeft, clipTop;
  int32_t clipWidth, clipHeight;
  int32_t outSourceX, outSourceY, outDestX, outDestY, outWidth, outHeight;
};
// Every case is decided in 64 bits and the outputs narrowed to 32 only when
// something is drawn, so a far-away position can never wrap into the image.
void ClipBlitRects(ClipBlitBlock* block);

// The rows and columns one blend covers: width x height pixels from
// (sourceX, sourceY) of the source to (destX, destY) of the destination.
struct BlendBlock {
  int32_t sourceX, sourceY, destX, destY, width, height;
};
// Split the block's rows over the workers as job kinds 101, 103, 102 and
// 104 and return when every band is drawn. The kernel comes from the
// source's blend mode and opacity; the mask variants read the mask layer's
// blue byte at the source position through g_MaskWeightTable.
void PostBlendBandJobs(LayerImage* dst, LayerImage* src, const BlendBlock& block);
void PostAlphaBlendBandJobs(LayerImage* dst, LayerImage* src, const BlendBlock& block);
void PostMaskBlendBandJobs(LayerImage* dst, LayerImage* src, LayerImage* mask, const BlendBlock& block);
void PostMaskAlphaBlendBandJobs(LayerImage* dst, LayerImage* src, LayerImage* mask, const BlendBlock& block);
// The job bodies of kinds 101..104 (also registered by the posting functions).
void RunBlendJob(int32_t worker);
void RunMaskBlendJob(int32_t worker);
void RunAlphaBlendJob(int32_t worker);
void RunMaskAlphaBlendJob(int32_t worker);

// The window frame's draw list: the clears and unmasked blends of one
// composition, kept in order and drawn at the end band by band (each worker
// takes a band of the frame's rows and draws every entry over a few rows at
// a time, so the frame's rows stay in the cache while the layers stream
// through; ten full-screen layers cost one pass over the frame, not ten).
// Entries for another destination, masked blends (the weight table is
// shared) and a full list first draw what is queued.
void QueueClearRows(LayerImage* dst, int32_t left, int32_t top, int32_t width, int32_t height);
void QueueBlend(LayerImage* dst, LayerImage* src, const BlendBlock& block);  // 101 or 103 by the source
void FlushDrawList();
// The job body of kind 105.
void RunDrawListJob(int32_t worker);
// Rows of its band a worker draws through every entry before the next rows:
// by default as many as keep the frame's rows in a core's cache (the whole
// band when it fits), which tools/bench_compose measured against the other
// orders (info "rows per step"). Tests and the benchmark may fix the rows
// (> 0), take the whole band (0, one layer at a time over it) or go back
// to the default (< 0).
int32_t DrawListStepRows();
void SetDrawListStepRows(int32_t rows);

// Fills g_MaskWeightTable from the layer's mask threshold, softness and opacity.
void BuildMaskWeightTable(const LayerImage* layer);
