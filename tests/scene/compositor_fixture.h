// Scene fixture for the compositor tests: a layer tree under W0 with real
// pixel buffers, and a reference composition written independently of the
// dirty logic (clear the whole frame, then draw every drawable leaf in
// z order, clipped by its canvas ancestors) that the compositor must match.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "core/engine_globals.h"
#include "core/frame_state.h"
#include "core/startup_state.h"
#include "scene/layer_image.h"
#include "scene/blend_tables.h"
#include "scene/colour_filters.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "scene/drawing_workers.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "engine_fixture.h"

namespace scene_test {

inline int64_t Lo(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t Hi(int64_t a, int64_t b) { return a > b ? a : b; }

// Window-coordinate clip of the reference walk: inclusive bounds.
struct RefClip {
  int64_t x0, y0, x1, y1;
};

// The image a leaf shows: its owned pixels with colour balance, then
// saturation, applied to a copy.
// image: the unfiltered image (the owned buffer unless given).
inline std::vector<uint32_t> ShownPixels(const LayerImage* l, const uint32_t* image = nullptr) {
  if (!image) image = l->ownedBuffer;
  size_t n = (size_t)l->width * (size_t)l->height;
  std::vector<uint32_t> out(image, image + n);
  out.resize(n + (size_t)l->width + 1);
  int32_t w = l->width, h = l->height;
  if (l->colourBalance != kNeutralColourBalance)
    ApplyColourBalance(out.data(), image, 0, 0, w - 1, h - 1, w, h, w, h, l->colourBalance);
  if (l->saturation != kNeutralSaturation)
    ApplySaturation(out.data(), out.data(), 0, 0, w - 1, h - 1, w, h, w, h, l->saturation);
  return out;
}

inline const LayerImage* RefMask(const LayerImage* l) {
  if (!l->maskPath || !l->maskPath[0]) return nullptr;
  char path[kObjectPathMax + 1];
  if (ResolveObjectPath(path, l->maskPath, g_LayerBasePath, 0) < 0) return nullptr;
  const LayerImage* m = LayerOf(FindObjectByPath(g_LayerTree, path, 0));
  return m && m->pixels ? m : nullptr;
}

inline void RefDrawLeaf(std::vector<uint32_t>& frame, int32_t fw, const LayerImage* l, int64_t ox, int64_t oy,
                        const RefClip& clip, const uint32_t* image = nullptr) {
  if (!l->visible || l->opacity == 0 || l->textureKind != 0 || !l->pixels) return;
  bool hasPath = l->maskPath && l->maskPath[0];
  if (hasPath && l->maskThreshold == 0) return;
  if (l->width <= 0 || l->height <= 0) return;
  int64_t x0 = Hi(ox + l->x, clip.x0), y0 = Hi(oy + l->y, clip.y0);
  int64_t x1 = Lo(ox + l->x + l->width - 1, clip.x1), y1 = Lo(oy + l->y + l->height - 1, clip.y1);
  if (x0 > x1 || y0 > y1) return;
  std::vector<uint32_t> src = ShownPixels(l, image);
  const LayerImage* mask = RefMask(l);
  if (mask && l->maskThreshold >= 256) mask = nullptr;
  int32_t opacity = l->opacity < 0 ? 0 : (l->opacity > 256 ? 256 : l->opacity);
  size_t bytes = (size_t)(x1 - x0 + 1) * 4;
  if (mask) ComputeMaskWeights(g_MaskWeightTable, l->maskThreshold, l->maskSoftness, l->opacity);
  (void)bytes;
  // Pixel by pixel, each as the first pixel of a two-pixel span: every
  // pixel gets the kernel's paired formula wherever a span would end.
  for (int64_t y = y0; y <= y1; ++y)
    for (int64_t x = x0; x <= x1; ++x) {
      int64_t sx = x - (ox + l->x), sy = y - (oy + l->y);
      uint32_t d[2] = {frame[(size_t)(y * fw + x)], 0};
      uint32_t s[2] = {src[(size_t)(sy * l->width + sx)], 0};
      if (mask) {
        uint32_t m[2] = {mask->pixels[(size_t)(sy * l->width + sx)], 0};
        MaskBlendKernel k = l->hasTransparency ? LookupMaskAlphaKernel(l->blendMode)
                                               : LookupMaskKernel(l->blendMode, l->opacity);
        k(reinterpret_cast<uint8_t*>(d), reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(m),
          l->maskThreshold, l->maskSoftness, 8);
      } else {
        BlendKernel k = l->hasTransparency ? LookupAlphaKernel(l->blendMode, l->opacity)
                                           : LookupOpaqueKernel(l->blendMode, l->opacity);
        k(reinterpret_cast<uint8_t*>(d), reinterpret_cast<const uint8_t*>(s), opacity, 8);
      }
      frame[(size_t)(y * fw + x)] = d[0];
    }
}

inline void RefDrawChildren(std::vector<uint32_t>& frame, int32_t fw, const ObjectNode* node, int64_t ox,
                            int64_t oy, const RefClip& clip) {
  for (const ObjectNode* c = node->firstChild; c; c = c->nextSibling) {
    const LayerImage* l = LayerOf(c);
    if (!l) continue;
    if (!c->group) {
      RefDrawLeaf(frame, fw, l, ox, oy, clip);
      continue;
    }
    int64_t gx = ox + l->x, gy = oy + l->y;
    if (l->width <= 0 || l->height <= 0) {
      RefDrawChildren(frame, fw, c, gx, gy, clip);  // a pure container
    } else if (l->pixels) {
      RefClip inner{Hi(clip.x0, gx), Hi(clip.y0, gy), Lo(clip.x1, gx + l->width - 1), Lo(clip.y1, gy + l->height - 1)};
      RefDrawChildren(frame, fw, c, gx, gy, inner);
    }
  }
}

// A canvas's own image composed from nothing: leaves and the own images
// of child canvases (composed first, drawn as opaque images); zero-size
// groups and groups without pixels draw nothing there.
inline std::vector<uint32_t> ReferenceOwnImage(const ObjectNode* node) {
  const LayerImage* r = LayerOf(node);
  std::vector<uint32_t> image((size_t)r->width * (size_t)r->height, 0);
  RefClip clip{0, 0, r->width - 1, r->height - 1};
  for (const ObjectNode* c = node->firstChild; c; c = c->nextSibling) {
    const LayerImage* l = LayerOf(c);
    if (!l) continue;
    if (!c->group) {
      RefDrawLeaf(image, r->width, l, 0, 0, clip);
    } else if (l->pixels && l->width > 0 && l->height > 0) {
      std::vector<uint32_t> inner = ReferenceOwnImage(c);
      LayerImage opaque = *l;
      opaque.hasTransparency = 0;
      RefDrawLeaf(image, r->width, &opaque, 0, 0, clip, inner.data());
    }
  }
  return image;
}

// The frame of a window root composed from nothing.
inline std::vector<uint32_t> ReferenceFrame(const ObjectNode* root) {
  const LayerImage* r = LayerOf(root);
  std::vector<uint32_t> frame((size_t)r->width * (size_t)r->height, 0);
  RefDrawChildren(frame, r->width, root, 0, 0, RefClip{0, 0, r->width - 1, r->height - 1});
  return frame;
}

class SceneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSignedProductTables();
    BuildBlendTables();
    ASSERT_EQ(CreateStandingNodes(), 0);
    w0 = FindObjectByPath(g_LayerTree, "W0", 1);
    g_FrameCounter = 1;
    ResetCoreFloor();
  }
  void TearDown() override {
    StopDrawingWorkers();
    ResetSceneFloor();
    ResetCoreFloor();
    g_WorkerCount = 1;
  }
  // A record with a pixel buffer filled with fill.
  static LayerImage* Pixels(ObjectNode* n, int64_t x, int64_t y, int32_t w, int32_t h, uint32_t fill) {
    LayerImage* r = LayerOf(n) ? LayerOf(n) : AttachNewLayerRecord(n);
    r->x = x;
    r->y = y;
    if (w > 0 && h > 0) {
      uint32_t* b = AllocPixelBuffer(nullptr, w, h, nullptr);
      for (int32_t i = 0; i < w * h; ++i) b[i] = fill;
      InstallImageBuffer(r, b, w, h);
    } else {
      r->width = w;
      r->height = h;
    }
    return r;
  }
  ObjectNode* Node(const char* path, uint8_t group, int64_t z) {
    return CreateObjectNode(g_LayerTree, path, group, z);
  }
  LayerImage* Leaf(const char* path, int64_t z, int64_t x, int64_t y, int32_t w, int32_t h, uint32_t fill) {
    return Pixels(Node(path, 0, z), x, y, w, h, fill);
  }
  LayerImage* Root(int32_t w, int32_t h) {
    LayerImage* r = Pixels(w0, 0, 0, w, h, 0x5A5A5A5Au);
    MarkWhole(w0);
    return r;
  }
  static void MarkWhole(ObjectNode* n) {
    LayerImage* r = LayerOf(n);
    DirtyRect d{0, 0, (int64_t)r->width - 1, (int64_t)r->height - 1};
    AddDirtyRect(n, &d);
  }
  // One frame as the frame step runs it.
  int Frame() { return ComposeWindow(0, kComposeKeepMarks); }
  void EndFrame() {
    ResetDirtyRegions(g_LayerTree->firstChild);
    ++g_FrameCounter;
  }
  ::testing::AssertionResult FrameMatchesReference() {
    const LayerImage* r = LayerOf(w0);
    std::vector<uint32_t> ref = ReferenceFrame(w0);
    for (int32_t y = 0; y < r->height; ++y)
      for (int32_t x = 0; x < r->width; ++x) {
        uint32_t got = r->pixels[(size_t)y * r->width + x], want = ref[(size_t)y * r->width + x];
        if (got != want)
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", from scratch " << want;
      }
    return ::testing::AssertionSuccess();
  }
  uint32_t At(int32_t x, int32_t y) const {
    const LayerImage* r = LayerOf(w0);
    return r->pixels[(size_t)y * r->width + x];
  }
  ObjectNode* w0 = nullptr;
};

}  // namespace scene_test
