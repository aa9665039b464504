// The per-pixel image effects and their dispatcher, on layers of the layer
// tree: every area effect against its formula written out here, the
// in-place group in both forms with the has-transparency rules, the copies
// with display properties and the E-mote handle, what the dispatcher
// refuses or leaves alone, and the CG command's arguments reaching it.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "image/image_effects.h"
#include "scene/layer_image.h"
#include "scene/blend_tables.h"
#include "scene/colour_filters.h"
#include "scene/dirty_regions.h"
#include "scene/object_tree.h"
#include "tools/qxasm/asm.h"
#include "vm/vm_fixture.h"
#include "layer_builders.h"
#include "recording_hosts.h"

namespace {


uint32_t B(uint32_t v) { return v & 0xFF; }
uint32_t G(uint32_t v) { return (v >> 8) & 0xFF; }
uint32_t R(uint32_t v) { return (v >> 16) & 0xFF; }
uint32_t A(uint32_t v) { return v >> 24; }
uint32_t Pixel(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Every channel of every pixel differs; alpha too, so that effects which
// must keep it are seen to keep it.
uint32_t Sample(int32_t x, int32_t y) {
  uint32_t s = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u;
  s ^= s >> 13;
  s *= 0x5bd1e995u;
  s ^= s >> 15;
  return s;
}

LayerImage* Window() { return LayerOf(FindObjectByPath(g_LayerTree, "W0", 1)); }

// The layers the effects work on: has-transparency 1, their dirty marks
// and window 0's cleared, so that what an effect marks is all that shows.
const LayerOptions kEffectLayer{.z = 5, .hasTransparency = true, .clean = true};

class ImageEffectsTest : public ::testing::Test {
 protected:
  ReportRecorder reports_;
  void SetUp() override {
    ResetCoreFloor();
    g_ScreenGeometry.logicalWidth = 640;
    g_ScreenGeometry.logicalHeight = 480;
    BuildSignedProductTables();
    BuildBlendTables();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
  void TearDown() override {
    ResetSceneFloor();
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
    ResetCoreFloor();
  }
  static std::vector<uint32_t> Pixels(ObjectNode* node) {
    const LayerImage* r = LayerOf(node);
    return std::vector<uint32_t>(r->pixels, r->pixels + (size_t)r->width * r->height);
  }
};

// The area effects, one layer: the layer becomes the w x h area, each
// result pixel the formula over the source pixel at (x0 + i, y0 + j).
TEST_F(ImageEffectsTest, AreaEffectsFollowTheirFormulas) {
  constexpr int32_t W = 100, H = 100;
  typedef std::function<uint32_t(int32_t x, int32_t y, const struct Case&)> Formula;
  struct Case {
    const char* name;
    int32_t code, p;
    int32_t x0, y0, x1, y1;
    Formula want;
  };
  const Formula brightness = [](int32_t x, int32_t y, const Case& c) {
    uint32_t s = Sample(x, y);
    int d = c.p - 128;
    return Pixel(A(s), Clamp((int)R(s) + d), Clamp((int)G(s) + d), Clamp((int)B(s) + d));
  };
  const Formula mirror = [](int32_t x, int32_t y, const Case&) { return Sample(W - 1 - x, y); };
  const Formula flip = [](int32_t x, int32_t y, const Case& c) { return Sample(x, c.y1 - (y - c.y0)); };
  const Formula copy = [](int32_t x, int32_t y, const Case&) { return Sample(x, y); };
  const Formula negative = [](int32_t x, int32_t y, const Case&) {
    uint32_t s = Sample(x, y);
    return Pixel(A(s), 255 - R(s), 255 - G(s), 255 - B(s));
  };
  const Formula sepia = [](int32_t x, int32_t y, const Case&) {
    uint32_t s = Sample(x, y);
    int64_t l = (306 * (int64_t)R(s) + 601 * (int64_t)G(s) + 117 * (int64_t)B(s)) * 1024;
    int64_t r = (l + 18748416) / 1048576, g = l - 287585, b = l - 46347025;
    g = g < 0 ? 0 : g / 1048576;
    b = b < 0 ? 0 : b / 1048576;
    return Pixel(A(s), (uint32_t)(r > 255 ? 255 : r), (uint32_t)g, (uint32_t)b);
  };
  // Balance: each channel v pulled up by (255 - c)·(v - 128) >> 7 or down
  // by c·(128 - v) >> 7.
  const Formula balance = [](int32_t x, int32_t y, const Case& c) {
    uint32_t s = Sample(x, y);
    auto one = [](uint32_t ch, int v) {
      int up = v > 128 ? v - 128 : 0, down = v < 128 ? 128 - v : 0;
      return (uint32_t)((int)ch + ((((255 - (int)ch) * up) >> 7) - (((int)ch * down) >> 7)));
    };
    return Pixel(A(s), one(R(s), (c.p >> 16) & 0xFF), one(G(s), (c.p >> 8) & 0xFF), one(B(s), c.p & 0xFF));
  };
  // Saturation's arithmetic is the compositor's filter: here the filter of
  // the one source pixel, which shows where each pixel lands.
  const Formula saturation = [](int32_t x, int32_t y, const Case& c) {
    uint32_t s = Sample(x, y), d = 0;
    ApplySaturation(&d, &s, 0, 0, 0, 0, 1, 1, 1, 1, c.p);
    return d;
  };
  const Case cases[] = {
      {"brightness neutral", 1, 128, 0, 0, 99, 99, brightness},
      {"brightness darker", 1, 40, 3, 5, 60, 7, brightness},
      {"brightness black", 1, 0, 0, 0, 99, 99, brightness},
      {"brightness lighter", 1, 200, 10, 10, 19, 29, brightness},
      {"brightness white", 1, 256, 0, 0, 99, 99, brightness},
      {"mirror", 11, 0, 0, 0, 9, 9, mirror},
      {"mirror inside", 11, 0, 30, 40, 64, 41, mirror},
      {"flip", 38, 0, 7, 20, 33, 59, flip},
      {"flip one row", 38, 0, 0, 99, 99, 99, flip},
      {"copy", 9, 0, 10, 10, 19, 29, copy},
      {"copy with props alone", 8, 0, 99, 0, 99, 99, copy},
      {"negative", 28, 0, 1, 2, 98, 97, negative},
      {"sepia", 39, 12345, 0, 0, 99, 99, sepia},
      {"sepia area", 39, 0, 50, 50, 51, 51, sepia},
      {"balance", 12, 0x20C0FF, 0, 0, 99, 99, balance},
      {"balance area", 12, 0x00FF80, 37, 11, 90, 12, balance},
      {"saturation grey", 30, 0, 21, 3, 45, 80, saturation},
      {"saturation strong", 30, 256, 60, 70, 99, 99, saturation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectNode* node = MakeLayer("W0/a", W, H, Sample, kEffectLayer);
    ASSERT_EQ(ApplyImageEffect(c.code, node, nullptr, c.x0, c.y0, c.x1, c.y1, c.p, 0, 0, 0), 0);
    const LayerImage* r = LayerOf(node);
    int32_t w = c.x1 - c.x0 + 1, h = c.y1 - c.y0 + 1;
    ASSERT_EQ(r->width, w);
    ASSERT_EQ(r->height, h);
    EXPECT_EQ(r->bufferWidth, w);
    EXPECT_EQ(r->pixels, r->ownedBuffer);
    EXPECT_EQ(r->hasTransparency, 1);
    int wrong = 0;
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) {
        uint32_t want = c.want(c.x0 + i, c.y0 + j, c);
        if (r->pixels[(size_t)j * w + i] != want && wrong++ < 3)
          ADD_FAILURE() << "(" << i << ", " << j << ") " << std::hex << r->pixels[(size_t)j * w + i] << " want "
                        << want;
      }
    EXPECT_EQ(wrong, 0);
    // Marked before and after the swap: the old 100 x 100 place is dirty.
    ASSERT_EQ(Window()->hasDirty, 1);
    EXPECT_EQ(Window()->dirtyRect.x1, W - 1);
    EXPECT_EQ(Window()->dirtyRect.y1, H - 1);
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
  EXPECT_TRUE(reports_.Codes().empty());
}

// The examples: neutral brightness, full brightness on one pixel, the
// mirror's columns, sepia on white and black.
TEST_F(ImageEffectsTest, WorkedExamples) {
  struct Case {
    int32_t code, p;
    uint32_t in, out;
  } cases[] = {
      {1, 256, Pixel(64, 16, 32, 48), Pixel(64, 144, 160, 176)},
      {1, 256, Pixel(64, 200, 0, 255), Pixel(64, 255, 128, 255)},
      {1, 128, 0x12345678u, 0x12345678u},
      {1, 0, Pixel(9, 200, 127, 128), Pixel(9, 72, 0, 0)},
      {39, 0, Pixel(7, 255, 255, 255), Pixel(7, 255, 254, 210)},
      {39, 0, Pixel(0, 0, 0, 0), Pixel(0, 17, 0, 0)},
      {19, 0, Pixel(3, 0, 0, 0), Pixel(3, 255, 255, 255)},
      {19, 256, Pixel(200, 255, 255, 255), Pixel(200, 0, 0, 0)},
      {19, 100, Pixel(1, 100, 100, 100), Pixel(1, 255, 255, 255)},
      {19, 100, Pixel(1, 100, 100, 99), Pixel(1, 0, 0, 0)},
      {28, 0, Pixel(5, 0, 1, 255), Pixel(5, 255, 254, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ObjectNode* node = MakeLayer("W0/a", 1, 1, SolidFill(c.in), kEffectLayer);
    ASSERT_EQ(ApplyImageEffect(c.code, node, nullptr, 0, 0, 0, 0, c.p, 0, 0, 0), 0);
    EXPECT_EQ(LayerOf(node)->pixels[0], c.out) << std::hex << LayerOf(node)->pixels[0];
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
  ObjectNode* node = MakeLayer("W0/a", 100, 3, Sample, kEffectLayer);
  ASSERT_EQ(ApplyImageEffect(kEffectMirror, node, nullptr, 0, 0, 9, 2, 0, 0, 0, 0), 0);
  for (int32_t j = 0; j < 3; ++j) {
    EXPECT_EQ(LayerOf(node)->pixels[j * 10 + 0], Sample(99, j));
    EXPECT_EQ(LayerOf(node)->pixels[j * 10 + 9], Sample(90, j));
  }
}

// Threshold, fill and alpha ramp change the area of the whole image: in
// place on layer 0, or on a copy that becomes layer 1 while layer 0 stays
// as it was. Which has-transparency each ends with.
TEST_F(ImageEffectsTest, InPlaceGroupInBothForms) {
  constexpr int32_t W = 40, H = 12;
  typedef std::function<uint32_t(int32_t x, uint32_t s, const struct Case&)> Formula;
  struct Case {
    const char* name;
    int32_t code, p, q, subMode;
    int32_t x0, y0, x1, y1;
    Formula want;  // an area pixel from its column and source value
    int flag;      // the receiving layer's flag afterwards; -1: layer 0's (1)
  };
  const Formula threshold = [](int32_t, uint32_t s, const Case& c) {
    return (s & 0xFF000000u) | (R(s) + G(s) + B(s) >= 3u * (uint32_t)c.p ? 0xFFFFFFu : 0u);
  };
  const Formula opaque = [](int32_t, uint32_t, const Case& c) { return ((uint32_t)c.p & 0xFFFFFFu) | 0xFF000000u; };
  const Formula alpha = [](int32_t, uint32_t s, const Case& c) { return (s & 0xFFFFFFu) | (uint32_t)c.p << 24; };
  const Formula exact = [](int32_t, uint32_t, const Case& c) { return (uint32_t)c.p; };
  const Formula same = [](int32_t, uint32_t s, const Case&) { return s; };
  // Ramps over the full width W: the factor each column's alpha is scaled
  // by, in 255ths (255 keeps it, 0 clears it).
  const Formula ramp = [](int32_t x, uint32_t s, const Case& c) {
    int64_t a = c.p, b = c.q, k = 255;
    if (a < b) {
      if (a > W - 1) return s;
      if (x > b || x > W - 1) k = 0;
      else if (x >= a) k = 255 - ((255 * x - 255 * a) / (b - a)) % 256;
    } else if (a > b) {
      if (a < 0) return s;
      if (x < b) k = 0;
      else if (x <= a) k = ((255 * x - 255 * b) / (a - b)) % 256;
    } else {
      if (a > W - 1) return s;
      if (x > b) k = 0;
    }
    return (s & 0xFFFFFFu) | (uint32_t)(A(s) * k / 255) << 24;
  };
  const Case cases[] = {
      {"threshold all white", 19, 0, 0, 0, 0, 0, W - 1, H - 1, threshold, -1},
      {"threshold all black", 19, 256, 0, 0, 0, 0, W - 1, H - 1, threshold, -1},
      {"threshold area", 19, 130, 0, 0, 5, 2, 30, 9, threshold, -1},
      {"fill opaque", 24, 0x123456, 0, 1, 3, 4, 20, 5, opaque, -1},
      {"fill opaque as 25", 25, 0x7F654321, 0, 1, 0, 0, W - 1, H - 1, opaque, -1},
      {"alpha whole opaque", 24, 0x3FF, 0, 2, 0, 0, W - 1, H - 1, alpha, 0},
      {"alpha whole clear", 26, 0x80, 0, 2, 0, 0, W - 1, H - 1, alpha, 1},
      {"alpha area opaque", 24, 0xFF, 0, 2, 1, 0, W - 1, H - 1, alpha, 1},
      {"colour and alpha whole", 24, (int32_t)0xFF00FF00, 0, 3, 0, 0, W - 1, H - 1, exact, 0},
      {"colour and alpha area", 24, (int32_t)0xFF00FF00, 0, 3, 0, 0, W - 1, H - 2, exact, 1},
      {"colour and alpha clear", 24, 0x00FF00, 0, 3, 0, 0, W - 1, H - 1, exact, 1},
      {"unknown sub-mode", 24, 0x112233, 0, 4, 0, 0, W - 1, H - 1, same, -1},
      {"ramp out", 27, 0, 20, 0, 7, 1, 9, 10, ramp, 1},
      {"ramp out from the left", 27, -10, 10, 0, 0, 0, W - 1, H - 1, ramp, 1},
      {"ramp out past the edge", 27, 30, 70, 0, 0, 0, W - 1, H - 1, ramp, 1},
      {"ramp out beyond", 27, W, W + 5, 0, 0, 0, W - 1, H - 1, ramp, 1},
      {"ramp in", 27, 25, 5, 0, 0, 3, W - 1, 3, ramp, 1},
      {"ramp in from before", 27, 8, -8, 0, 0, 0, W - 1, H - 1, ramp, 1},
      {"ramp in before", 27, -1, -9, 0, 0, 0, W - 1, H - 1, ramp, 1},
      {"ramp in beyond", 27, 90, 60, 0, 0, 0, W - 1, H - 1, ramp, 1},
      {"ramp step", 27, 13, 13, 0, 0, 0, W - 1, H - 1, ramp, 1},
      {"ramp step clears all", 27, -1, -1, 0, 0, 0, W - 1, H - 1, ramp, 1},
      {"ramp step far left", 27, -5, -5, 0, 0, 0, W - 1, H - 1, ramp, 1},
      {"ramp step beyond", 27, W, W, 0, 0, 0, W - 1, H - 1, ramp, 1},
      // Both columns before the row: every column lies right of the second,
      // and nothing before the row's first pixel is touched.
      {"ramp out before the row", 27, -5, -3, 0, 0, 1, W - 1, 3, ramp, 1},
      {"ramp out before the first row", 27, -5, -3, 0, 0, 0, W - 1, 0, ramp, 1},
      {"ramp out from far before", 27, INT32_MIN, -2, 0, 0, 2, W - 1, 2, ramp, 1},
      {"ramp out over everything", 27, INT32_MIN, INT32_MAX, 0, 0, 0, W - 1, H - 1, ramp, 1},
      {"ramp in over everything", 27, INT32_MAX, INT32_MIN, 0, 0, 0, W - 1, H - 1, ramp, 1},
  };
  for (const Case& c : cases) {
    for (int32_t n : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (n ? ", two layers" : ", one layer"));
      ObjectNode* a = MakeLayer("W0/a", W, H, Sample, kEffectLayer);
      ObjectNode* b = n ? MakeBlankLayer("W0/b") : nullptr;
      const uint32_t* before = LayerOf(a)->ownedBuffer;
      std::vector<uint32_t> source = Pixels(a);
      ASSERT_EQ(ApplyImageEffect(c.code, a, b, c.x0, c.y0, c.x1, c.y1, c.p, c.q, n, c.subMode), 0);
      const LayerImage* out = LayerOf(n ? b : a);
      ASSERT_EQ(out->width, W);
      ASSERT_EQ(out->height, H);
      int wrong = 0;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
          uint32_t s = source[(size_t)y * W + x];
          // The ramp's columns are its own; the area gives its rows only.
          bool inArea = y >= c.y0 && y <= c.y1 && (c.code == 27 || (x >= c.x0 && x <= c.x1));
          uint32_t want = inArea ? c.want(x, s, c) : s;
          if (out->pixels[(size_t)y * W + x] != want && wrong++ < 3)
            ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << out->pixels[(size_t)y * W + x]
                          << " want " << want;
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(out->hasTransparency, c.flag < 0 ? 1 : c.flag);
      if (n) {
        // Layer 0 is only read.
        EXPECT_EQ(LayerOf(a)->ownedBuffer, before);
        EXPECT_EQ(Pixels(a), source);
        EXPECT_EQ(LayerOf(a)->hasTransparency, 1);
      } else {
        EXPECT_EQ(out->ownedBuffer, before);
      }
      DestroyObjectTrees();
      ASSERT_EQ(CreateStandingNodes(), 0);
    }
  }
}

// The ramp's own example: first column 0, second 100 over 200 columns.
TEST_F(ImageEffectsTest, AlphaRampHalvesAtTheMiddle) {
  ObjectNode* a = MakeLayer("W0/a", 200, 2, SolidFill(0xFF0080FFu), kEffectLayer);
  LayerOf(a)->hasTransparency = 0;
  ASSERT_EQ(ApplyImageEffect(kEffectAlphaRamp, a, nullptr, 0, 0, 199, 1, 0, 100, 0, 0), 0);
  const LayerImage* r = LayerOf(a);
  EXPECT_EQ(r->hasTransparency, 1);
  for (int32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(r->pixels[y * 200 + 0], 0xFF0080FFu);
    EXPECT_EQ(r->pixels[y * 200 + 50], 0x800080FFu);
    for (int32_t x = 100; x < 200; ++x) ASSERT_EQ(r->pixels[y * 200 + x] >> 24, 0u) << x;
  }
}

// An effect repeated on a layer frame after frame writes each result into
// the buffer that the one before replaced instead of fresh memory, and the
// pixels stay right; a much smaller result gets a buffer of its own.
TEST_F(ImageEffectsTest, RepeatedEffectsReuseTheReplacedBuffer) {
  ObjectNode* node = MakeLayer("W0/a", 64, 48, Sample, kEffectLayer);
  const std::vector<uint32_t> original = Pixels(node);
  const uint32_t* first = LayerOf(node)->ownedBuffer;
  ASSERT_EQ(ApplyImageEffect(kEffectNegative, node, nullptr, 0, 0, 63, 47, 0, 0, 0, 0), 0);
  const uint32_t* second = LayerOf(node)->ownedBuffer;
  ASSERT_NE(second, first);
  ASSERT_EQ(ApplyImageEffect(kEffectNegative, node, nullptr, 0, 0, 63, 47, 0, 0, 0, 0), 0);
  EXPECT_EQ(LayerOf(node)->ownedBuffer, first);
  EXPECT_EQ(Pixels(node), original);
  ASSERT_EQ(ApplyImageEffect(kEffectNegative, node, nullptr, 0, 0, 63, 47, 0, 0, 0, 0), 0);
  EXPECT_EQ(LayerOf(node)->ownedBuffer, second);
  ASSERT_EQ(ApplyImageEffect(kEffectNegative, node, nullptr, 0, 0, 9, 9, 0, 0, 0, 0), 0);
  const LayerImage* r = LayerOf(node);
  EXPECT_NE(r->ownedBuffer, first);
  ASSERT_EQ(r->width, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(r->pixels[y * 10 + x], original[(size_t)y * 64 + x]) << x << "," << y;
}

// A fill that leaves the flag alone on layer 1 gives it layer 0's flag, as
// every other effect does: the copied pixels keep their transparency.
TEST_F(ImageEffectsTest, TwoLayerFillKeepsTheCopiedTransparency) {
  for (int32_t subMode : {1, 0}) {
    SCOPED_TRACE(subMode);
    ObjectNode* a = MakeLayer("W0/a", 8, 8, Sample, kEffectLayer);
    ObjectNode* b = MakeBlankLayer("W0/b");
    ASSERT_EQ(LayerOf(b)->hasTransparency, 0);
    ASSERT_EQ(ApplyImageEffect(kEffectFill, a, b, 2, 2, 3, 3, 0x00FF00, 0, 1, subMode), 0);
    EXPECT_EQ(LayerOf(b)->hasTransparency, 1);
    LayerOf(a)->hasTransparency = 0;
    ASSERT_EQ(ApplyImageEffect(kEffectFill, a, b, 2, 2, 3, 3, 0x00FF00, 0, 1, subMode), 0);
    EXPECT_EQ(LayerOf(b)->hasTransparency, 0);
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
}

// Code 8 copies the area and the display properties; code 9 the area
// only. Both move an E-mote player's handle to layer 1.
TEST_F(ImageEffectsTest, CopiesIntoLayerOne) {
  for (int32_t code : {kEffectCopyWithProps, kEffectCopy}) {
    SCOPED_TRACE(code);
    ObjectNode* a = MakeLayer("W0/a", 30, 20, Sample, kEffectLayer);
    ObjectNode* b = MakeBlankLayer("W0/b");
    LayerImage* ra = LayerOf(a);
    LayerImage* rb = LayerOf(b);
    ra->visible = 0;
    ra->opacity = 77;
    ra->freeA = 1;
    ra->freeB = 2;
    ra->x = -3;
    ra->y = 4;
    ra->maskThreshold = 99;
    ra->maskSoftness = 12;
    ra->blendMode = 5;
    strcpy(ra->maskPath, "W0/mask");
    strcpy(ra->secondPath, "W0/second");
    ra->xHundredths = -300;
    ra->yHundredths = 400;
    ra->scaleX = 5000;
    ra->scaleY = 20000;
    ra->pivotX = 6;
    ra->pivotY = 7;
    ra->emoteOffsetX = 8;
    ra->emoteOffsetY = 9;
    ra->freeC = 10;
    ra->rotation[0] = 1.5f;
    ra->rotation[1] = 2.5f;
    ra->rotation[2] = 3.5f;
    ra->saturation2 = 11;
    ra->colourBalance2 = 12;
    ra->freeByte = 13;
    ra->secondValue = 14;
    // Not display properties: stay with layer 1.
    ra->saturation = 64;
    ra->colourBalance = 0x102030;
    ra->textureKind = 2;
    ra->emotePlayer = 0x5150;
    ASSERT_EQ(ApplyImageEffect(code, a, b, 4, 5, 13, 9, 0, 0, 1, 0), 0);
    ASSERT_EQ(rb->width, 10);
    ASSERT_EQ(rb->height, 5);
    for (int32_t j = 0; j < 5; ++j)
      for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(rb->pixels[j * 10 + i], Sample(4 + i, 5 + j)) << i << "," << j;
    EXPECT_EQ(rb->hasTransparency, 1);
    // The player went along; the source keeps texture tiles.
    EXPECT_EQ(ra->textureKind, 1);
    EXPECT_EQ(ra->emotePlayer, 0u);
    EXPECT_EQ(rb->textureKind, 2);
    EXPECT_EQ(rb->emotePlayer, 0x5150u);
    // Layer 0 otherwise unchanged.
    EXPECT_EQ(ra->width, 30);
    EXPECT_EQ(ra->opacity, 77);
    EXPECT_EQ(rb->saturation, 128);
    EXPECT_EQ(rb->colourBalance, 0x808080);
    EXPECT_EQ(rb->refCount, 1);
    if (code == kEffectCopyWithProps) {
      EXPECT_EQ(rb->visible, 0);
      EXPECT_EQ(rb->opacity, 77);
      EXPECT_EQ(rb->freeA + rb->freeB, 3);
      EXPECT_EQ(rb->x, -3);
      EXPECT_EQ(rb->y, 4);
      EXPECT_EQ(rb->maskThreshold, 99);
      EXPECT_EQ(rb->maskSoftness, 12);
      EXPECT_EQ(rb->blendMode, 5);
      EXPECT_STREQ(rb->maskPath, "W0/mask");
      EXPECT_STREQ(rb->secondPath, "W0/second");
      EXPECT_NE(rb->maskPath, ra->maskPath);
      EXPECT_EQ(rb->xHundredths, -300);
      EXPECT_EQ(rb->yHundredths, 400);
      EXPECT_EQ(rb->scaleX, 5000);
      EXPECT_EQ(rb->scaleY, 20000);
      EXPECT_EQ(rb->pivotX + rb->pivotY, 13);
      EXPECT_EQ(rb->emoteOffsetX + rb->emoteOffsetY, 17);
      EXPECT_EQ(rb->freeC, 10);
      EXPECT_EQ(rb->rotation[2], 3.5f);
      EXPECT_EQ(rb->saturation2, 11);
      EXPECT_EQ(rb->colourBalance2, 12);
      EXPECT_EQ(rb->freeByte, 13);
      EXPECT_EQ(rb->secondValue, 14);
    } else {
      EXPECT_EQ(rb->visible, 1);
      EXPECT_EQ(rb->opacity, 256);
      EXPECT_EQ(rb->x, 0);
      EXPECT_STREQ(rb->maskPath, "");
      EXPECT_EQ(rb->scaleX, 10000);
    }
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
}

// What the dispatcher refuses or leaves alone: a layer without pixels, an
// inverted area, a code that names no effect (reported as an operation the
// engine does not have, so the command does not end its thread silently), a
// second layer that is not there, a result wider than 8192 and one that
// cannot be allocated.
TEST_F(ImageEffectsTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    int32_t code;
    int32_t x0, y0, x1, y1;
    int32_t n;
    bool blankSource, noSecond;
    int result;
    uint32_t report;  // the one error reported, 0 for none
  } cases[] = {
      {"no pixels", kEffectBrightness, 0, 0, 5, 5, 0, true, false, 0, 0},
      {"no pixels, in place", kEffectFill, 0, 0, 5, 5, 0, true, false, 0, 0},
      {"no pixels, two layers", kEffectCopy, 0, 0, 5, 5, 1, true, false, 0, 0},
      {"inverted columns", kEffectNegative, 6, 0, 5, 5, 0, false, false, 0, 0},
      {"inverted rows, in place", kEffectThreshold, 0, 4, 5, 3, 0, false, false, 0, 0},
      {"inverted, two layers", kEffectCopy, 9, 9, 0, 0, 1, false, false, 0, 0},
      {"outside the image", kEffectNegative, 20, 0, 30, 5, 0, false, false, 0, 0},
      {"no such effect", 13, 0, 0, 5, 5, 0, false, false, -1, 900050},
      {"no such effect, large", 41, 0, 0, 5, 5, 0, false, false, -1, 900050},
      {"no such effect, negative", -1, 0, 0, 5, 5, 0, false, false, -1, 900050},
      {"no such effect, between two", kEffectAlphaRamp + 2, 0, 0, 5, 5, 0, false, false, -1, 900050},
      {"second layer missing", kEffectCopy, 0, 0, 5, 5, 1, false, true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectNode* a = c.blankSource ? MakeBlankLayer("W0/a") : MakeLayer("W0/a", 10, 10, Sample, kEffectLayer);
    ObjectNode* b = c.noSecond ? nullptr : MakeBlankLayer("W0/b");
    ResetRecordDirtyState(Window());
    std::vector<uint32_t> before = c.blankSource ? std::vector<uint32_t>() : Pixels(a);
    reports_.Clear();
    ResetErrorReportState();
    g_StopFlag = 0;
    EXPECT_EQ(ApplyImageEffect(c.code, a, b, c.x0, c.y0, c.x1, c.y1, 128, 0, c.n, 1), c.result);
    EXPECT_EQ(reports_.Codes(), c.report ? std::vector<uint32_t>{c.report} : std::vector<uint32_t>{});
    EXPECT_EQ(g_StopFlag, c.report ? 1 : 0);  // fatal
    if (!c.blankSource) {
      EXPECT_EQ(Pixels(a), before);
    }
    EXPECT_EQ(LayerOf(a)->width, c.blankSource ? 1 : 10);
    if (b) {
      EXPECT_EQ(LayerOf(b)->pixels, nullptr);
    }
    EXPECT_EQ(Window()->hasDirty, 0);
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }

  // Sizes no buffer may have: 8193 wide gives the size message and 100010,
  // 8193 high the allocation failure 104030.
  struct Size {
    int32_t w, h;
    uint32_t code;
    size_t boxes;
  } sizes[] = {{8193, 1, 100010, 1}, {1, 8193, 104030, 0}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.code);
    reports_.Clear();
    ResetErrorReportState();
    g_StopFlag = 0;
    ObjectNode* a = MakeBlankLayer("W0/a");
    LayerImage* r = LayerOf(a);
    uint32_t* pixels = (uint32_t*)calloc((size_t)s.w * s.h + 1, 4);
    r->ownedBuffer = r->pixels = pixels;
    r->width = r->bufferWidth = s.w;
    r->height = r->bufferHeight = s.h;
    EXPECT_EQ(ApplyImageEffect(kEffectNegative, a, nullptr, 0, 0, s.w - 1, s.h - 1, 0, 0, 0, 0), -1);
    ASSERT_EQ(reports_.Codes().size(), 1u);
    EXPECT_EQ(reports_.Codes()[0], s.code);
    ASSERT_EQ(reports_.BoxTexts().size(), s.boxes);
    if (s.boxes) {
      EXPECT_EQ(reports_.BoxTexts()[0], "ＣＧサイズが大きすぎます。X=8193, Y=1");
    }
    EXPECT_EQ(r->ownedBuffer, pixels);
    EXPECT_EQ(r->width, s.w);
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
}

// Every effect, in both forms, over ranges no script should give: areas
// that are negative, one pixel, the whole 32-bit range or reversed, and p
// and q likewise (the ramp takes its columns from them). Nothing may be
// read or written outside the layer (the sanitizers watch the buffers) nor
// outside the area's rows and columns once cut to the layer: an in-place
// effect leaves every other pixel as it was, an area effect leaves the
// layer no larger than the cut area, and layer 0 is only read in the
// two-layer form.
TEST_F(ImageEffectsTest, HostileRangesStayInsideTheLayer) {
  constexpr int32_t W = 9, H = 6;
  // Small windows: the standing nodes are made again for every case.
  DestroyObjectTrees();
  g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 16;
  ASSERT_EQ(CreateStandingNodes(), 0);
  struct Effect {
    int32_t code, subMode;
  } effects[] = {
      {kEffectBrightness, 0}, {kEffectKernelBlur, 0}, {kEffectHorizontalBlur, 0}, {kEffectVerticalBlur, 0},
      {kEffectBoxBlur, 0}, {kEffectSoftShadow, 0}, {kEffectBoxShadow, 0}, {kEffectCopyWithProps, 0},
      {kEffectCopy, 0}, {kEffectScatter, 0}, {kEffectMirror, 0}, {kEffectColourBalance, 0},
      {kEffectThreshold, 0}, {kEffectMosaic, 0}, {kEffectHorizontalWave, 0}, {kEffectVerticalWave, 0},
      {kEffectWave, 0}, {kEffectFill, 1}, {kEffectFill + 1, 2}, {kEffectFill + 2, 3}, {kEffectAlphaRamp, 0},
      {kEffectNegative, 0}, {kEffectSaturation, 0}, {kEffectFlip, 0}, {kEffectSepia, 0}, {kEffectSwirl, 0},
  };
  struct Range {
    const char* name;
    int32_t x0, y0, x1, y1, p, q;
  } ranges[] = {
      {"negative", -7, -5, -2, -1, -5, -3},
      {"negative columns, rows inside", -9, 1, -1, 3, -5, -3},
      {"negative p and q, whole rows", 0, 2, W - 1, 4, -5, -3},
      {"first row only", 0, 0, W - 1, 0, -5, -3},
      {"zero", 0, 0, 0, 0, 0, 0},
      {"huge", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {"huge reversed p and q", INT32_MIN, 1, INT32_MAX, 4, INT32_MAX, INT32_MIN},
      {"huge p and q", 2, 1, 6, 4, INT32_MIN, INT32_MAX},
      {"reversed", 7, 5, 2, 1, 9, 2},
      {"reversed columns", W - 1, 0, 0, H - 1, 2, 9},
      {"past the far side", W, H, W + 4, H + 4, W + 1, W + 3},
      {"last pixel", W - 1, H - 1, W + 99, H + 99, W - 1, W - 1},
  };
  for (const Effect& e : effects)
    for (const Range& g : ranges)
      for (int32_t n : {0, 1}) {
        SCOPED_TRACE("effect " + std::to_string(e.code) + ", " + g.name + (n ? ", two layers" : ", one layer"));
        ObjectNode* a = MakeLayer("W0/a", W, H, Sample, kEffectLayer);
        ObjectNode* b = n ? MakeBlankLayer("W0/b") : nullptr;
        const std::vector<uint32_t> source = Pixels(a);
        ASSERT_EQ(ApplyImageEffect(e.code, a, b, g.x0, g.y0, g.x1, g.y1, g.p, g.q, n, e.subMode), 0);
        EXPECT_TRUE(reports_.Codes().empty());
        // The area as the layer cuts it.
        const int64_t x0 = std::max<int64_t>(g.x0, 0), x1 = std::min<int64_t>(g.x1, W - 1);
        const int64_t y0 = std::max<int64_t>(g.y0, 0), y1 = std::min<int64_t>(g.y1, H - 1);
        const bool empty = x0 > x1 || y0 > y1;
        const bool inPlace = e.code == kEffectThreshold || (e.code >= kEffectFill && e.code <= kEffectAlphaRamp);
        const LayerImage* out = LayerOf(n ? b : a);
        if (n) {
          EXPECT_EQ(Pixels(a), source);
        }
        if (empty) {
          // Nothing to do: layer 0 as it was, layer 1 still blank.
          EXPECT_EQ(Pixels(a), source);
          if (n) {
            EXPECT_EQ(out->pixels, nullptr);
          }
          DestroyObjectTrees();
          ASSERT_EQ(CreateStandingNodes(), 0);
          continue;
        }
        ASSERT_NE(out->pixels, nullptr);
        if (!inPlace) {
          EXPECT_EQ(out->width, x1 - x0 + 1);
          EXPECT_EQ(out->height, y1 - y0 + 1);
        } else {
          ASSERT_EQ(out->width, W);
          ASSERT_EQ(out->height, H);
          // The ramp's columns are the whole row; the others keep to the area.
          const bool wholeRows = e.code == kEffectAlphaRamp;
          int wrong = 0;
          for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
              bool inside = y >= y0 && y <= y1 && (wholeRows || (x >= x0 && x <= x1));
              if (!inside && out->pixels[(size_t)y * W + x] != source[(size_t)y * W + x] && wrong++ < 3)
                ADD_FAILURE() << "(" << x << ", " << y << ") outside the area changed";
            }
          EXPECT_EQ(wrong, 0);
        }
        DestroyObjectTrees();
        ASSERT_EQ(CreateStandingNodes(), 0);
      }
}

// The CG command hands each effect its area, p, q, further layer and
// sub-mode: one instruction per case over a 20 x 10 layer "a".
class EffectCommandTest : public ::testing::Test {
 protected:
  ReportRecorder reports_;
  void SetUp() override {
    g_ScreenGeometry.logicalWidth = 640;
    g_ScreenGeometry.logicalHeight = 480;
    BuildSignedProductTables();
    BuildBlendTables();
  }
  void TearDown() override {
    ResetVmFloor();
    ResetSceneFloor();
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
    ResetCoreFloor();
  }
  void Run(const std::string& line) {
    static const char kPrelude[] = "config width=640 height=480\nvars 1100\ncommand 13 EXIT (restart 0 0)\n"
                                   "script 0 \"main.kzs\"\nlabel SYSTEM_START\n";
    KzbinProgram program;
    std::string error;
    ASSERT_TRUE(AssembleText(kPrelude + line + "\nexit 0\n", &program, &error)) << error;
    ASSERT_EQ(StartProgram(program), 0);
    reports_.Clear();
    ObjectNode* a = MakeLayer("W0/a", 20, 10, Sample, kEffectLayer);
    LayerOf(a)->opacity = 99;
    RunFrames(20);
    ASSERT_EQ(g_StopFlag, 1) << "the script did not end";
  }
};

TEST_F(EffectCommandTest, ArgumentsReachTheEffect) {
  struct Case {
    const char* args;
    const char* layer;    // the layer that holds the result
    int32_t w, h;         // its size
    int32_t x0, y0;       // the source pixel of its (0, 0)
    uint32_t (*want)(uint32_t source, int32_t x, int32_t y);  // source x, y
    int flag;
    int opacity;
  } cases[] = {
      {"fill=1, p=255, x0=2, y0=3, x1=4, y1=5", "W0/a", 20, 10, 0, 0,
       [](uint32_t s, int32_t x, int32_t y) {
         return x >= 2 && x <= 4 && y >= 3 && y <= 5 ? 0xFF0000FFu : s;
       },
       1, 99},
      {"setalpha=1, p=511, y0=9", "W0/a", 20, 10, 0, 0,
       [](uint32_t s, int32_t, int32_t y) { return y == 9 ? s | 0xFF000000u : s; }, 1, 99},
      {"fillalpha=1, p=16711935, layer1=\"b\", x1=0", "W0/b", 20, 10, 0, 0,
       [](uint32_t s, int32_t x, int32_t) { return x == 0 ? 0x00FF00FFu : s; }, 1, 256},
      {"ramp=1, p=15, q=5, y1=0", "W0/a", 20, 10, 0, 0,
       [](uint32_t s, int32_t x, int32_t y) {
         if (y > 0 || x > 15) return s;
         uint32_t k = x < 5 ? 0 : (uint32_t)((255 * x - 255 * 5) / 10);
         return (s & 0xFFFFFFu) | (s >> 24) * k / 255 << 24;
       },
       1, 99},
      {"copy=1, layer1=\"b\", x0=1, y0=2, x1=3, y1=4", "W0/b", 3, 3, 1, 2,
       [](uint32_t s, int32_t, int32_t) { return s; }, 1, 256},
      {"copyprops=1, layer1=\"b\", x0=18", "W0/b", 2, 10, 18, 0, [](uint32_t s, int32_t, int32_t) { return s; },
       1, 99},
      // Inverted after the clamp: nothing changes.
      {"brightness=1, p=0, x0=15, x1=2", "W0/a", 20, 10, 0, 0, [](uint32_t s, int32_t, int32_t) { return s; }, 1,
       99},
      // Clamped to the image: columns 0..19 of rows 8 and 9.
      {"negative=1, x0=-5, x1=100, y0=8", "W0/a", 20, 2, 0, 8,
       [](uint32_t s, int32_t, int32_t) { return s ^ 0x00FFFFFFu; }, 1, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_NO_FATAL_FAILURE(Run(std::string("cg layer=\"a\", ") + c.args));
    EXPECT_TRUE(reports_.Codes().empty());
    const LayerImage* r = LayerOf(FindObjectByPath(g_LayerTree, c.layer, 0));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->width, c.w);
    ASSERT_EQ(r->height, c.h);
    ASSERT_NE(r->pixels, nullptr);
    int wrong = 0;
    for (int32_t j = 0; j < c.h; ++j)
      for (int32_t i = 0; i < c.w; ++i) {
        int32_t x = c.x0 + i, y = c.y0 + j;
        uint32_t want = c.want(Sample(x, y), x, y);
        if (r->pixels[(size_t)j * c.w + i] != want && wrong++ < 3)
          ADD_FAILURE() << "(" << i << ", " << j << ") " << std::hex << r->pixels[(size_t)j * c.w + i] << " want "
                        << want;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(r->hasTransparency, c.flag);
    EXPECT_EQ(r->opacity, c.opacity);
    ShutdownScriptVM();
    DestroyObjectTrees();
    ResetCoreFloor();
  }
}

}  // namespace
