// Rotation: the row-stepping kernels against a per-pixel mapping written
// out here for many angles and sizes, and the layer operations' buffers,
// flags and edge cases.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/startup_state.h"
#include "scene/layer_image.h"
#include "image/rotation.h"
#include "drawing_workers_scope.h"
#include "scene/drawing_workers.h"
#include "scene/object_tree.h"
#include "layer_builders.h"
#include "standing_trees_fixture.h"

namespace {

typedef void (*Kernel)(uint32_t*, const uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t);

enum Kind { kFloor, kTruncate, kInterpolate };

std::vector<uint32_t> RandomImage(int32_t w, int32_t h, uint32_t seed) {
  std::vector<uint32_t> px((size_t)w * h + w + 1);
  std::mt19937 rng(seed);
  for (uint32_t& p : px) p = rng();
  return px;
}

// Every result pixel mapped by itself from the formulas, into `out` (which
// keeps what it held where the truncating kind writes nothing).
void Reference(std::vector<uint32_t>& out, const std::vector<uint32_t>& src, int32_t w, int32_t h, int32_t p,
               Kind kind) {
  int32_t a = ((p % 360) + 360) % 360;
  double theta = a * 3.1415926535 / 180.0;
  int64_t S = (int64_t)(65536.0 * std::sin(theta)), C = (int64_t)(65536.0 * std::cos(theta));
  int64_t cx = w / 2, cy = h / 2;
  auto px = [&](int64_t x, int64_t y) { return src[(size_t)(y * w + x)]; };
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      uint32_t& d = out[(size_t)(y * w + x)];
      if (a == 0) {
        d = px(x, y);
        continue;
      }
      if (a == 180) {
        d = px(w - 1 - x, h - 1 - y);
        continue;
      }
      Kind k = kind;
      if (a == 90 || a == 270) {
        if (x < std::max<int64_t>(w / 2 - h / 2, 0) || x >= std::min<int64_t>(w / 2 + h / 2, w)) {
          d = 0;
          continue;
        }
        if (k == kInterpolate) k = kFloor;
        // The truncating kernel rounds down here but still writes nothing
        // outside the image.
        if (k == kTruncate) {
          int64_t U = cx * 65536 + C * (x - cx) - S * (y - cy);
          int64_t V = cy * 65536 + S * (x - cx) + C * (y - cy);
          if ((U >> 16) >= 0 && (U >> 16) < w && (V >> 16) >= 0 && (V >> 16) < h) d = px(U >> 16, V >> 16);
          continue;
        }
      }
      int64_t U = cx * 65536 + C * (x - cx) - S * (y - cy);
      int64_t V = cy * 65536 + S * (x - cx) + C * (y - cy);
      auto inside = [&](int64_t c, int64_t r) { return c >= 0 && c < w && r >= 0 && r < h; };
      if (k == kFloor) {
        d = inside(U >> 16, V >> 16) ? px(U >> 16, V >> 16) : 0;
      } else if (k == kTruncate) {
        if (inside(U / 65536, V / 65536)) d = px(U / 65536, V / 65536);
      } else {
        int64_t c0 = U >> 16, c1 = (U + std::llabs(C)) >> 16, r0 = V >> 16, r1 = (V + std::llabs(S)) >> 16;
        if (!inside(c0, r0) || !inside(c1, r1)) {
          d = 0;
          continue;
        }
        int64_t fx = (U >> 8) & 255, fy = (V >> 8) & 255;
        uint32_t v = 0;
        for (int sh = 0; sh < 32; sh += 8) {
          int64_t pa = px(c0, r0) >> sh & 255, pb = px(c1, r0) >> sh & 255;
          int64_t pc = px(c0, r1) >> sh & 255, pd = px(c1, r1) >> sh & 255;
          int64_t top = pa + (((pb - pa) * fx) >> 8), bottom = pc + (((pd - pc) * fx) >> 8);
          v |= (uint32_t)(top + (((bottom - top) * fy) >> 8)) << sh;
        }
        d = v;
      }
    }
}

TEST(RotationKernels, RowSteppingEqualsPerPixelMapping) {
  struct K {
    Kernel fn;
    Kind kind;
  } kernels[] = {{RotateImageMethod11, kFloor}, {RotateImageMethod12, kTruncate}, {TransformImageKernel, kInterpolate}};
  const int32_t sizes[][2] = {{33, 17}, {200, 100}, {16, 16}, {17, 33}, {1, 1}, {2, 3}, {64, 1}};
  std::vector<int32_t> angles;
  for (int32_t a = 0; a < 360; a += 7) angles.push_back(a);
  for (int32_t a : {90, 180, 270, 360, -90, -45, 450, 1, 359, 89, 91, 179, 181, 269, 271})
    angles.push_back(a);
  for (auto& z : sizes) {
    std::vector<uint32_t> src = RandomImage(z[0], z[1], (uint32_t)(z[0] * 100 + z[1]));
    for (const K& k : kernels)
      for (int32_t p : angles) {
        // Pixels the truncating kernel leaves unwritten keep this fill.
        std::vector<uint32_t> expected((size_t)z[0] * z[1], 0xDEADBEEFu), got = expected;
        Reference(expected, src, z[0], z[1], p, k.kind);
        k.fn(got.data(), src.data(), z[0], z[1], z[0], z[1], p);
        ASSERT_EQ(got, expected) << z[0] << "x" << z[1] << " kind " << k.kind << " angle " << p;
      }
  }
}

// The rows spread over the workers: one-row and one-column images, odd
// widths, fewer rows than workers, every kind of turn.
TEST(RotationKernels, RandomSizesOnOneAndFourWorkersEqualPerPixelMapping) {
  struct K {
    Kernel fn;
    Kind kind;
  } kernels[] = {{RotateImageMethod11, kFloor}, {RotateImageMethod12, kTruncate}, {TransformImageKernel, kInterpolate}};
  std::vector<std::pair<int32_t, int32_t>> sizes = {{1, 23}, {23, 1}, {3, 2}, {1, 1}, {5, 3}};
  std::mt19937 rng(45);
  for (int i = 0; i < 12; ++i) sizes.push_back({1 + (int32_t)(rng() % 97), 1 + (int32_t)(rng() % 61)});
  for (int8_t workers : {1, 4}) {
    Workers pool(workers);
    ASSERT_TRUE(pool.ok());
    for (auto& z : sizes) {
      std::vector<uint32_t> src = RandomImage(z.first, z.second, (uint32_t)(z.first * 7 + z.second));
      for (const K& k : kernels)
        for (int32_t p : {45, 90, 180, 270, 313, 0, 17}) {
          std::vector<uint32_t> expected((size_t)z.first * z.second, 0xDEADBEEFu), got = expected;
          Reference(expected, src, z.first, z.second, p, k.kind);
          k.fn(got.data(), src.data(), z.first, z.second, z.first, z.second, p);
          ASSERT_EQ(got, expected) << z.first << "x" << z.second << " kind " << k.kind << " angle " << p << ", "
                                   << (int)workers << " workers";
        }
    }
  }
}


class RotateLayerTest : public StandingTreesTest {};

// The angle's reduction, the has-transparency rule and the shapes of
// the result, through the one-layer operation.
TEST_F(RotateLayerTest, AnglesAndTransparency) {
  struct Case {
    int32_t p;
    int32_t method;  // 0: the interpolating operation
    uint8_t flag;    // has-transparency afterwards (layer 0's is 0)
  } cases[] = {{0, 11, 0}, {360, 12, 0}, {180, 11, 0}, {-180, 0, 0}, {90, 11, 1}, {-90, 12, 1}, {45, 0, 1}, {45, 12, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.p << " method " << k.method);
    ObjectNode* a = MakeLayer("W0/a", 200, 100, RandomFill(4, 0xFF000000u));
    LayerImage* r = LayerOf(a);
    std::vector<uint32_t> src(r->ownedBuffer, r->ownedBuffer + 200 * 100 + 201);
    std::vector<uint32_t> expected(200 * 100, 0);
    Reference(expected, src, 200, 100, k.p, k.method == 11 ? kFloor : k.method == 12 ? kTruncate : kInterpolate);
    int status = k.method ? RotateLayerImage(a, nullptr, 0, 0, 199, 99, k.p, 0, k.method)
                          : TransformLayerImage(a, nullptr, 0, 0, 199, 99, k.p, 0, 10);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(r->width, 200);
    EXPECT_EQ(r->height, 100);
    EXPECT_EQ(r->hasTransparency, k.flag);
    std::vector<uint32_t> got = DrawnLayerPixels(r);
    EXPECT_EQ(got, expected);
    if (k.p % 360 == 0) {
      EXPECT_TRUE(std::equal(got.begin(), got.end(), src.begin()));
    }
    if (k.p == 90 || k.p == -90) {
      for (int y = 0; y < 100; ++y)
        for (int x : {0, 49, 150, 199}) ASSERT_EQ(got[y * 200 + x], 0u) << x << "," << y;
    }
    // At 45 degrees the corners leave the frame: transparent black, also
    // where the truncating kernel writes nothing into its new buffer.
    if (k.p == 45) {
      for (int i : {0, 199, 99 * 200, 99 * 200 + 199}) EXPECT_EQ(got[i], 0u) << i;
    }
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
  // 180 degrees on 3 x 2: row 0 is source row 1 reversed.
  ObjectNode* a = MakeLayer("W0/a", 3, 2, RandomFill(6, 0xFF000000u));
  std::vector<uint32_t> s = DrawnLayerPixels(LayerOf(a));
  ASSERT_EQ(RotateLayerImage(a, nullptr, 0, 0, 2, 1, 180, 0, 11), 0);
  EXPECT_EQ(DrawnLayerPixels(LayerOf(a)), (std::vector<uint32_t>{s[5], s[4], s[3], s[2], s[1], s[0]}));
  // -90 is 270.
  ObjectNode* b = MakeLayer("W0/b", 33, 17, RandomFill(8, 0xFF000000u));
  ObjectNode* c = MakeLayer("W0/c", 33, 17, RandomFill(8, 0xFF000000u));
  ASSERT_EQ(RotateLayerImage(b, nullptr, 0, 0, 0, 0, -90, 0, 11), 0);
  ASSERT_EQ(RotateLayerImage(c, nullptr, 0, 0, 0, 0, 270, 0, 11), 0);
  EXPECT_EQ(DrawnLayerPixels(LayerOf(b)), DrawnLayerPixels(LayerOf(c)));
}

// Layer 1 of layer 0's size is written in place (keeping what the
// truncating kernel does not reach); of another size, or without pixels, it
// gets a new buffer of layer 0's size. The same node named twice reads its
// old pixels.
TEST_F(RotateLayerTest, SecondLayerBuffers) {
  struct Case {
    const char* what;
    int32_t w1, h1;  // layer 1 (0: blank, no buffer)
    bool sameNode;
    bool inPlace;
  } cases[] = {
      {"same size", 40, 30, false, true},
      {"other size", 10, 50, false, false},
      {"blank layer 1", 0, 0, false, false},
      {"layer 0 named twice", 0, 0, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ObjectNode* a = MakeLayer("W0/a", 40, 30, RandomFill(2, 0xFF000000u));
    LayerOf(a)->hasTransparency = 0;
    ObjectNode* b = k.sameNode ? a : MakeLayer("W0/b", k.w1, k.h1, RandomFill(5, 0xFF000000u));
    LayerImage* t = LayerOf(b);
    uint32_t* before = t->ownedBuffer;
    std::vector<uint32_t> old = k.inPlace ? DrawnLayerPixels(t) : std::vector<uint32_t>(40 * 30, 0);
    std::vector<uint32_t> src(LayerOf(a)->ownedBuffer, LayerOf(a)->ownedBuffer + 40 * 30 + 41);
    Reference(old, src, 40, 30, 30, kTruncate);
    // A colour-filtered copy on show holds the old pixels: it must go.
    if (!k.sameNode && before) {
      t->filteredCopy = (uint32_t*)std::calloc((size_t)k.w1 * k.h1 + k.w1 + 1, 4);
      t->pixels = t->filteredCopy;
    }
    ASSERT_EQ(RotateLayerImage(a, b, 0, 0, 39, 29, 30, 1, 12), 0);
    EXPECT_EQ(t->ownedBuffer == before, k.inPlace);
    EXPECT_EQ(t->pixels, t->ownedBuffer);
    EXPECT_EQ(t->filteredCopy, nullptr);
    EXPECT_EQ(t->width, 40);
    EXPECT_EQ(t->height, 30);
    EXPECT_EQ(t->hasTransparency, 1);
    EXPECT_EQ(DrawnLayerPixels(t), old);
    if (!k.sameNode) {
      EXPECT_TRUE(std::equal(src.begin(), src.begin() + 1200, LayerOf(a)->pixels));
    }
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
}

TEST_F(RotateLayerTest, LayersWithoutPixelsAndUnknownMethods) {
  ObjectNode* blank = MakeBlankLayer("W0/blank");
  ObjectNode* b = MakeLayer("W0/b", 5, 5, RandomFill(3, 0xFF000000u));
  std::vector<uint32_t> bBefore = DrawnLayerPixels(LayerOf(b));
  EXPECT_EQ(RotateLayerImage(blank, b, 0, 0, 0, 0, 30, 1, 11), 0);
  EXPECT_EQ(TransformLayerImage(blank, nullptr, 0, 0, 0, 0, 30, 0, 10), 0);
  EXPECT_EQ(LayerOf(blank)->ownedBuffer, nullptr);
  EXPECT_EQ(DrawnLayerPixels(LayerOf(b)), bBefore);
  // A method without a kernel leaves a transparent new buffer.
  ASSERT_EQ(RotateLayerImage(b, nullptr, 0, 0, 0, 0, 30, 0, 13), 0);
  EXPECT_EQ(DrawnLayerPixels(LayerOf(b)), std::vector<uint32_t>(25, 0u));
  EXPECT_TRUE(reports_.Codes().empty());
}

}  // namespace
