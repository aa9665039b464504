// The CG layer operations called directly on layers of the tree: the
// cross-fade into a third layer, the two comparison masks, auto-trim and
// margins, each against its formula written out here, with the edges that
// used to read or write outside a buffer.
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "core/error_report.h"
#include "image/cg_canvas_ops.h"
#include "image/cg_layer_ops.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "vm/vm_fixture.h"
#include "layer_builders.h"
#include "recording_hosts.h"

namespace {

typedef std::function<uint32_t(int, int)> PixelFn;


class CgLayerOpsTest : public ::testing::Test {
 protected:
  ReportRecorder reports_;
  void SetUp() override {
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
  void TearDown() override {
    ResetSceneFloor();
    ResetCoreFloor();
  }
  static std::vector<uint32_t> Pixels(ObjectNode* node) {
    const LayerImage* r = LayerOf(node);
    if (!r->ownedBuffer) return {};
    return std::vector<uint32_t>(r->ownedBuffer, r->ownedBuffer + (size_t)r->width * r->height);
  }
  static void ExpectImage(ObjectNode* node, int32_t w, int32_t h, const PixelFn& want) {
    const LayerImage* r = LayerOf(node);
    ASSERT_EQ(r->width, w);
    ASSERT_EQ(r->height, h);
    ASSERT_EQ(r->bufferWidth, w);
    ASSERT_NE(r->ownedBuffer, nullptr);
    EXPECT_EQ(r->pixels, r->ownedBuffer);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(r->ownedBuffer[y * w + x], want(x, y)) << "at " << x << "," << y;
  }
};

uint32_t Source(int x, int y) {
  return (uint32_t)(0x30 + 0x25 * ((x + 2 * y) % 6)) << 24 | (uint32_t)(x * 37 % 256) << 16 |
         (uint32_t)(y * 53 % 256) << 8 | 0x11u;
}
uint32_t Second(int x, int y) {
  return (uint32_t)(0xF0 - 0x11 * ((3 * x + y) % 7)) << 24 | (uint32_t)(200 - x * 9) << 16 |
         (uint32_t)(y * 31 % 256) << 8 | (uint32_t)(x * y % 256);
}
uint32_t Under(int x, int y) { return 0xFF000000u | (uint32_t)(y * 30) << 16 | (uint32_t)(x * 20) << 8 | 0xC0u; }

// Every byte moves from layer 0's toward layer 1's by f / 256.
uint32_t Fade(uint32_t x, uint32_t y, int f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int a = (int)(x >> shift & 0xFF), b = (int)(y >> shift & 0xFF);
    out |= (uint32_t)(a + (((b - a) * f) >> 8)) << shift;
  }
  return out;
}

// Layer 0 (6 x 5) placed at (x0, y0) in layer 2 (8 x 7), layer 1 read at
// layer 0's positions. A layer 1 smaller than layer 0 limits the blend to
// its own size; a wider one is read with its own stride.
TEST_F(CgLayerOpsTest, CrossFadeFollowsTheFormula) {
  struct Place {
    int x, y;
  } places[] = {{0, 0}, {2, 1}, {-3, -2}, {5, 6}, {-6, 0}, {8, 0}, {3, -100000}};
  struct Size {
    int w, h;
  } seconds[] = {{4, 3}, {9, 9}, {6, 5}};
  struct Share {
    int64_t p;
    int f;
  } shares[] = {{0, 1}, {1, 2}, {100, 101}, {255, 256}, {256, 256}, {100000, 256}, {-1, 256}};
  for (const Size& s : seconds)
    for (const Place& at : places)
      for (const Share& share : shares) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " at " + std::to_string(at.x) + "," +
                     std::to_string(at.y) + " p " + std::to_string(share.p));
        ObjectNode* a = MakeLayer("W0/a", 6, 5, Source, {.z = 5});
        ObjectNode* b = MakeLayer("W0/b", s.w, s.h, Second, {.z = 5});
        ObjectNode* c = MakeLayer("W0/c", 8, 7, Under, {.z = 5});
        LayerOf(c)->hasTransparency = 0;
        EXPECT_EQ(CompositeLayerMasked(a, b, c, at.x, at.y, 0, 0, share.p, 2), 0);
        int sw = s.w, sh = s.h;
        ASSERT_NO_FATAL_FAILURE(ExpectImage(c, 8, 7, [&](int x, int y) {
          int sx = x - at.x, sy = y - at.y;
          bool read = sx >= 0 && sy >= 0 && sx < 6 && sy < 5 && sx < sw && sy < sh;
          return read ? Fade(Source(sx, sy), Second(sx, sy), share.f) : Under(x, y);
        }));
        EXPECT_EQ(LayerOf(c)->hasTransparency, 1);
        ASSERT_NO_FATAL_FAILURE(ExpectImage(a, 6, 5, Source));
        ASSERT_NO_FATAL_FAILURE(ExpectImage(b, s.w, s.h, Second));
        DestroyObjectTrees();
        ASSERT_EQ(CreateStandingNodes(), 0);
      }
}

// Without the layer written to, or with any of the three lacking pixels,
// the cross-fade changes no pixel and reads nothing.
TEST_F(CgLayerOpsTest, CrossFadeNeedsAllThreeImages) {
  enum Missing { kNoLayer2, kBlank2, kBlank1, kBlank0 };
  for (Missing m : {kNoLayer2, kBlank2, kBlank1, kBlank0}) {
    SCOPED_TRACE((int)m);
    ObjectNode* a = m == kBlank0 ? MakeBlankLayer("W0/a") : MakeLayer("W0/a", 6, 5, Source, {.z = 5});
    ObjectNode* b = m == kBlank1 ? MakeBlankLayer("W0/b") : MakeLayer("W0/b", 6, 5, Second, {.z = 5});
    ObjectNode* c = m == kNoLayer2 ? nullptr : (m == kBlank2 ? MakeBlankLayer("W0/c") : MakeLayer("W0/c", 8, 7, Under, {.z = 5}));
    EXPECT_EQ(CompositeLayerMasked(a, b, c, 0, 0, 0, 0, 200, c ? 2 : 1), 0);
    if (m == kBlank1) {
      ASSERT_NO_FATAL_FAILURE(ExpectImage(c, 8, 7, Under));
    } else if (m == kBlank2) {
      EXPECT_EQ(LayerOf(c)->ownedBuffer, nullptr);
    }
    if (m != kBlank0) { ASSERT_NO_FATAL_FAILURE(ExpectImage(a, 6, 5, Source)); }
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
}

// Layer 0 (5 x 4) placed at (x0, y0) in layer 1 (7 x 6), where some of
// layer 1's pixels equal layer 0's at the mapped position.
TEST_F(CgLayerOpsTest, ComparisonMasks) {
  struct Place {
    int x, y;
  } places[] = {{0, 0}, {2, 3}, {-3, -2}, {6, 5}, {7, 0}, {-5, 0}};
  for (bool differ : {true, false})
    for (const Place& at : places) {
      SCOPED_TRACE(std::string(differ ? "differ " : "same ") + std::to_string(at.x) + "," + std::to_string(at.y));
      auto before = [&](int x, int y) {
        int sx = x - at.x, sy = y - at.y;
        bool inside = sx >= 0 && sy >= 0 && sx < 5 && sy < 4;
        return inside && (x + y) % 3 == 0 ? Source(sx, sy) : Under(x, y);
      };
      ObjectNode* a = MakeLayer("W0/a", 5, 4, Source, {.z = 5});
      ObjectNode* b = MakeLayer("W0/b", 7, 6, before, {.z = 5});
      LayerOf(b)->hasTransparency = 0;
      auto mask = differ ? MaskDifferentPixels : MaskEqualPixels;
      EXPECT_EQ(mask(a, b, at.x, at.y, 0, 0, 0, 1), 0);
      ASSERT_NO_FATAL_FAILURE(ExpectImage(b, 7, 6, [&](int x, int y) {
        int sx = x - at.x, sy = y - at.y;
        if (sx < 0 || sy < 0 || sx >= 5 || sy >= 4) return Under(x, y);
        bool same = before(x, y) == Source(sx, sy);
        if (differ) return same ? 0u : Source(sx, sy);
        return same ? Source(sx, sy) : 0u;
      }));
      EXPECT_EQ(LayerOf(b)->hasTransparency, 1);
      ASSERT_NO_FATAL_FAILURE(ExpectImage(a, 5, 4, Source));
      DestroyObjectTrees();
      ASSERT_EQ(CreateStandingNodes(), 0);
    }
}

TEST_F(CgLayerOpsTest, ComparisonOfIdenticalLayers) {
  ObjectNode* a = MakeLayer("W0/a", 5, 4, Source, {.z = 5});
  ObjectNode* b = MakeLayer("W0/b", 5, 4, Source, {.z = 5});
  ObjectNode* c = MakeLayer("W0/c", 5, 4, Source, {.z = 5});
  EXPECT_EQ(MaskDifferentPixels(a, b, 0, 0, 4, 3, 0, 1), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectImage(b, 5, 4, [](int, int) { return 0u; }));
  EXPECT_EQ(MaskEqualPixels(a, c, 0, 0, 4, 3, 0, 1), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectImage(c, 5, 4, Source));
  // A second layer without pixels is left as it is.
  ObjectNode* d = MakeBlankLayer("W0/d");
  EXPECT_EQ(MaskDifferentPixels(a, d, 0, 0, 4, 3, 0, 1), 0);
  EXPECT_EQ(LayerOf(d)->ownedBuffer, nullptr);
}

// A 100 x 100 transparent image with an opaque box (10, 20)-(29, 39) and a
// faint pixel of alpha 5 at (70, 80).
uint32_t Boxed(int x, int y) {
  if (x >= 10 && x <= 29 && y >= 20 && y <= 39) return 0xFF000000u | (uint32_t)(x * 7) << 8 | (uint32_t)y;
  if (x == 70 && y == 80) return 0x05123456u;
  return (uint32_t)(x + y) & 0x3Fu;  // alpha 0 with colour bytes that must be copied as they are
}

TEST_F(CgLayerOpsTest, AutoTrim) {
  struct Case {
    uint8_t mask, threshold;
    int left, top, w, h;
  } cases[] = {
      {15, 5, 10, 20, 20, 20},   // only the box counts
      {15, 0, 10, 20, 61, 61},   // the faint pixel too
      {15, 4, 10, 20, 61, 61},
      {0, 5, 0, 0, 100, 100},    // no side cut
      {8, 5, 0, 20, 100, 80},    // top
      {4, 5, 0, 0, 100, 40},     // bottom
      {2, 5, 10, 0, 90, 100},    // left
      {1, 5, 0, 0, 30, 100},     // right
      {15, 254, 0, 0, 100, 100},  // -2 as a signed byte: every pixel counts
      {15, 128, 0, 0, 100, 100},
  };
  for (const Case& k : cases)
    for (bool second : {false, true}) {
      SCOPED_TRACE("mask " + std::to_string(k.mask) + " threshold " + std::to_string(k.threshold) +
                   (second ? " into layer 1" : ""));
      ObjectNode* a = MakeLayer("W0/a", 100, 100, Boxed, {.z = 5});
      LayerOf(a)->hasTransparency = 1;
      ObjectNode* b = second ? MakeBlankLayer("W0/b") : nullptr;
      EXPECT_EQ(AutoTrimLayer(a, b, second ? 1 : 0, k.mask, k.threshold), 0);
      ASSERT_NO_FATAL_FAILURE(ExpectImage(second ? b : a, k.w, k.h, [&](int x, int y) { return Boxed(x + k.left, y + k.top); }));
      EXPECT_EQ(LayerOf(second ? b : a)->hasTransparency, 1);
      if (second) { ASSERT_NO_FATAL_FAILURE(ExpectImage(a, 100, 100, Boxed)); }
      EXPECT_TRUE(reports_.Codes().empty());
      DestroyObjectTrees();
      ASSERT_EQ(CreateStandingNodes(), 0);
    }
}

uint32_t Faint(int x, int y) { return Boxed(x, y) & 0x05FFFFFFu; }

// Nothing above the threshold: a side to be cut has no edge, and the image
// stays as it was instead of being cut at column -1.
TEST_F(CgLayerOpsTest, AutoTrimWithNothingAboveTheThreshold) {
  for (uint8_t mask : {1, 2, 4, 8, 15}) {
    SCOPED_TRACE((int)mask);
    ObjectNode* a = MakeLayer("W0/a", 100, 100, Faint, {.z = 5});
    ObjectNode* b = MakeLayer("W0/b", 3, 2, Under, {.z = 5});
    const uint32_t* buffer = LayerOf(a)->ownedBuffer;
    EXPECT_EQ(AutoTrimLayer(a, nullptr, 0, mask, 5), 0);
    EXPECT_EQ(LayerOf(a)->ownedBuffer, buffer);
    ASSERT_NO_FATAL_FAILURE(ExpectImage(a, 100, 100, Faint));
    EXPECT_EQ(AutoTrimLayer(a, b, 1, mask, 5), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectImage(b, 3, 2, Under));
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
  // Without mask bits the whole image is the box even with nothing counted.
  ObjectNode* a = MakeLayer("W0/a", 100, 100, Faint, {.z = 5});
  ObjectNode* b = MakeBlankLayer("W0/b");
  EXPECT_EQ(AutoTrimLayer(a, b, 1, 0, 5), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectImage(b, 100, 100, Faint));
}

// A layer 1 of exactly the trimmed size is written in place; another size
// gets a new buffer. Layer 0's has-transparency goes with the pixels.
TEST_F(CgLayerOpsTest, AutoTrimIntoAnExistingLayer) {
  for (int side : {20, 21}) {
    SCOPED_TRACE(side);
    ObjectNode* a = MakeLayer("W0/a", 100, 100, Boxed, {.z = 5});
    LayerOf(a)->hasTransparency = 0;
    ObjectNode* b = MakeLayer("W0/b", side, 20, Under, {.z = 5});
    LayerOf(b)->hasTransparency = 1;
    const uint32_t* old = LayerOf(b)->ownedBuffer;
    EXPECT_EQ(AutoTrimLayer(a, b, 1, 15, 5), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectImage(b, 20, 20, [](int x, int y) { return Boxed(x + 10, y + 20); }));
    if (side == 20) {
      EXPECT_EQ(LayerOf(b)->ownedBuffer, old);
    }
    EXPECT_EQ(LayerOf(b)->hasTransparency, 0);
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
  // Layer 0 without pixels: nothing to trim.
  ObjectNode* a = MakeBlankLayer("W0/a");
  ObjectNode* b = MakeLayer("W0/b", 3, 2, Under, {.z = 5});
  EXPECT_EQ(AutoTrimLayer(a, b, 1, 15, 0), 0);
  EXPECT_EQ(AutoTrimLayer(a, nullptr, 0, 15, 0), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectImage(b, 3, 2, Under));
  EXPECT_EQ(LayerOf(a)->ownedBuffer, nullptr);
}

// A 10 x 10 image without transparency on a grey canvas, margins negative
// to cut; the target keeps layer 0's flag only when nothing was added.
TEST_F(CgLayerOpsTest, Margins) {
  struct Case {
    int64_t left, right, top, bottom;
    int w, h;
    uint8_t transparency;
  } cases[] = {
      {5, 5, 5, 5, 20, 20, 1},
      {-2, 0, 0, 0, 8, 10, 0},
      {0, -3, -4, 0, 7, 6, 0},
      {0, 0, -3, -4, 10, 3, 0},
      {3, -12, 0, 0, 1, 10, 1},      // the image falls wholly outside
      {-20, 11, 0, 0, 1, 10, 1},
      {0, 8182, 0, 0, 8192, 10, 1},  // the largest width
      {0, 0, 8182, 0, 10, 8192, 1},  // the largest height
      {0, 0, 0, 0, 10, 10, 0},
  };
  for (const Case& k : cases)
    for (bool second : {false, true}) {
      SCOPED_TRACE(std::to_string(k.left) + "," + std::to_string(k.right) + "," + std::to_string(k.top) + "," +
                   std::to_string(k.bottom) + (second ? " into layer 1" : ""));
      ObjectNode* a = MakeLayer("W0/a", 10, 10, Source, {.z = 5});
      LayerOf(a)->hasTransparency = 0;
      ObjectNode* b = second ? MakeBlankLayer("W0/b") : nullptr;
      EXPECT_EQ(ResizeCanvasMargins(a, b, second ? 1 : 0, k.left, k.right, k.top, k.bottom), 0);
      ASSERT_NO_FATAL_FAILURE(ExpectImage(second ? b : a, k.w, k.h, [&](int x, int y) {
        int sx = x - (int)k.left, sy = y - (int)k.top;
        return sx >= 0 && sy >= 0 && sx < 10 && sy < 10 ? Source(sx, sy) : kTransparentPixel;
      }));
      EXPECT_EQ(LayerOf(second ? b : a)->hasTransparency, k.transparency);
      if (second) { ASSERT_NO_FATAL_FAILURE(ExpectImage(a, 10, 10, Source)); }
      EXPECT_TRUE(reports_.Codes().empty());
      EXPECT_TRUE(reports_.BoxTexts().empty());
      DestroyObjectTrees();
      ASSERT_EQ(CreateStandingNodes(), 0);
    }
}

// An empty canvas shows its message without a code; one side above 8192 is
// the size error, for the height as for the width. Nothing changes.
TEST_F(CgLayerOpsTest, MarginsRefused) {
  const std::string empty = "リサイズ後のサイズが不正です。";
  struct Case {
    int64_t left, right, top, bottom;
    uint32_t code;
    const char* message;
  } cases[] = {
      {-10, 0, 0, 0, 0, "empty"},
      {-4, -6, 0, 0, 0, "empty"},
      {0, 0, 0, -11, 0, "empty"},
      {0, 0, -2147483647 - 1, 0, 0, "empty"},
      {0, 8183, 0, 0, 100010, "ＣＧサイズが大きすぎます。X=8193, Y=10"},
      {0, 0, 0, 8183, 100010, "ＣＧサイズが大きすぎます。X=10, Y=8193"},
      {0, 0, 2147483647, 2147483647, 100010, nullptr},
      {2147483647, 2147483647, 0, 0, 100010, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.left) + "," + std::to_string(k.right) + "," + std::to_string(k.top) + "," +
                 std::to_string(k.bottom));
    reports_.Clear();
    ResetCoreFloor();
    ObjectNode* a = MakeLayer("W0/a", 10, 10, Source, {.z = 5});
    const uint32_t* buffer = LayerOf(a)->ownedBuffer;
    EXPECT_EQ(ResizeCanvasMargins(a, nullptr, 0, k.left, k.right, k.top, k.bottom), -1);
    EXPECT_EQ(LayerOf(a)->ownedBuffer, buffer);
    ASSERT_NO_FATAL_FAILURE(ExpectImage(a, 10, 10, Source));
    EXPECT_EQ(reports_.Codes(), k.code ? std::vector<uint32_t>{k.code} : std::vector<uint32_t>{});
    ASSERT_EQ(reports_.BoxTexts().size(), 1u);
    if (k.message) {
      EXPECT_EQ(reports_.BoxTexts()[0], std::string(k.message) == "empty" ? empty : k.message);
    }
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
}

}  // namespace
