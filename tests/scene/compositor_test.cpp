// The compositor's single behaviours: blit clipping in 64 bits, the opaque
// cover and what cancels it, leaf skips, masks (missing, without pixels,
// wrong size, hard edge), hidden groups, colour filters and their order,
// and own-image mode.
#include <cstdlib>
#include "core/error_report.h"
#include "tests/scene/compositor_fixture.h"

namespace {
using namespace scene_test;

TEST(ClipBlitRects, FourCasesPerAxisAndFarPositionsNeverWrap) {
  struct Case {
    int64_t x;
    int32_t size;
    int64_t left;
    int32_t clip;
    int32_t source, dest, width;  // width 0: nothing drawn
  } cases[] = {
      {10, 5, 0, 100, 0, 10, 5},                      // inside
      {95, 10, 0, 100, 0, 95, 5},                     // over the right edge
      {-3, 10, 0, 100, 3, 0, 7},                      // over the left edge
      {-3, 200, 0, 100, 3, 0, 100},                   // both
      {20, 10, 25, 10, 5, 25, 5},                     // clip not at 0
      {100, 10, 0, 100, 0, 0, 0},                     // touching the right: nothing
      {-10, 10, 0, 100, 0, 0, 0},                     // touching the left: nothing
      {(int64_t(1) << 32) + 5, 8, 0, 100, 0, 0, 0},   // would wrap to 5 in 32 bits
      {-(int64_t(1) << 32) + 5, 8, 0, 100, 0, 0, 0},  // likewise
      {INT64_MAX - 2, 8, 0, 100, 0, 0, 0},
      {INT64_MIN + 2, 8, 0, 100, 0, 0, 0},
      {INT64_MIN + 2, 8, INT64_MAX - 200, 100, 0, 0, 0},  // a far clip as well
  };
  for (const Case& c : cases) {
    ClipBlitBlock b{};
    b.x = c.x;
    b.y = 0;
    b.sourceWidth = c.size;
    b.sourceHeight = 4;
    b.clipLeft = c.left;
    b.clipTop = 0;
    b.clipWidth = c.clip;
    b.clipHeight = 4;
    ClipBlitRects(&b);
    EXPECT_EQ(b.outWidth, c.width) << c.x;
    if (c.width > 0) {
      EXPECT_EQ(b.outSourceX, c.source) << c.x;
      EXPECT_EQ(b.outDestX, c.dest) << c.x;
      EXPECT_EQ(b.outHeight, 4);
    } else {
      EXPECT_EQ(b.outHeight, 0);
    }
  }
}

class Compositor : public SceneFixture {};

TEST_F(Compositor, FarLayersUnderAZeroSizeGroupAreNotDrawn) {
  Root(16, 8);
  Pixels(Node("W0/Z", 1, 1), 0, 0, 0, 0, 0);
  Leaf("W0/Z/far", 1, (int64_t(1) << 32) + 5, 0, 4, 4, 0xFF112233u);
  Leaf("W0/Z/farNeg", 2, 0, -(int64_t(1) << 32) + 2, 4, 4, 0xFF445566u);
  ASSERT_EQ(Frame(), 0);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(At(x, y), 0u) << x << "," << y;
}

// Which topmost children may hide the leaf below them. The lower leaf has a
// saturation filter, so whether it was drawn shows in its filter frame.
TEST_F(Compositor, OnlyAnOpaqueDrawnLeafHidesTheLayersBelow) {
  enum Kind { kOpaque, kOpacity255, kAddMode, kTransparent, kCanvasGroup, kTextured, kNoPixels, kHidden, kMasked };
  struct Case {
    Kind kind;
    bool hides;
  } cases[] = {{kOpaque, true},      {kOpacity255, false}, {kAddMode, false}, {kTransparent, false},
               {kCanvasGroup, false}, {kTextured, false},   {kNoPixels, false}, {kHidden, false},
               {kMasked, false}};
  for (const Case& c : cases) {
    SetUp();
    Root(8, 4);
    LayerImage* low = Leaf("W0/low", 1, 0, 0, 8, 4, 0xFF204060u);
    low->saturation = 0;
    ObjectNode* topNode = Node("W0/top", c.kind == kCanvasGroup ? 1 : 0, 2);
    LayerImage* top = Pixels(topNode, 0, 0, 8, 4, 0xFF0000FFu);
    switch (c.kind) {
      case kOpaque: break;
      case kOpacity255: top->opacity = 255; break;
      case kAddMode: top->blendMode = 1; break;
      case kTransparent: top->hasTransparency = 1; break;
      case kCanvasGroup: top->hasTransparency = 0; break;  // as after its own-image composition
      case kTextured: top->textureKind = 1; break;
      case kNoPixels: InstallImageBuffer(top, nullptr, 8, 4); break;
      case kHidden: top->visible = 0; break;
      case kMasked: std::strcpy(top->maskPath, "nothing"); top->maskThreshold = 128; break;
    }
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(low->filteredFrame == (int64_t)g_FrameCounter, !c.hides) << c.kind;
    EXPECT_TRUE(FrameMatchesReference()) << c.kind;
    TearDown();
  }
}

TEST_F(Compositor, SkippedLeavesAndMasksThatAreNone) {
  Root(8, 2);
  LayerImage* m = Leaf("W0/mask", 0, 0, 0, 4, 1, 0xFFFFFFFFu);
  m->visible = 0;
  LayerImage* a = Leaf("W0/a", 1, 0, 0, 4, 1, 0xFF0000FFu);  // opacity 0: not drawn
  a->opacity = 0;
  LayerImage* b = Leaf("W0/b", 2, 4, 0, 4, 1, 0xFF00FF00u);  // mask threshold 0: not drawn
  std::strcpy(b->maskPath, "mask");
  b->maskThreshold = 0;
  LayerImage* c = Leaf("W0/c", 3, 0, 1, 4, 1, 0xFFFF0000u);  // missing mask: drawn without
  std::strcpy(c->maskPath, "missing");
  c->maskThreshold = 10;
  LayerImage* empty = Leaf("W0/empty", 4, 0, 0, 4, 1, 0);
  empty->visible = 0;
  InstallImageBuffer(empty, nullptr, 4, 1);
  LayerImage* d = Leaf("W0/d", 5, 4, 1, 4, 1, 0xFF00FFFFu);  // a mask without pixels is no mask
  std::strcpy(d->maskPath, "empty");
  d->maskThreshold = 10;
  ASSERT_EQ(Frame(), 0);
  const uint32_t want[2][8] = {{0, 0, 0, 0, 0, 0, 0, 0},
                               {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF00FFFFu, 0xFF00FFFFu,
                                0xFF00FFFFu, 0xFF00FFFFu}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(At(x, y), want[y][x]) << x << "," << y;
}

TEST_F(Compositor, AMaskOfAnotherSizeStopsTheFrameWith100310) {
  Root(8, 2);
  LayerImage* m = Leaf("W0/mask", 0, 0, 0, 3, 1, 0xFFFFFFFFu);
  m->visible = 0;
  LayerImage* a = Leaf("W0/a", 1, 0, 0, 4, 1, 0xFF0000FFu);
  std::strcpy(a->maskPath, "mask");
  a->maskThreshold = 100;
  EXPECT_EQ(Frame(), -1);
  EXPECT_EQ(g_LastReportCode, 100310u);
  EXPECT_EQ(g_StopFlag, 1);
  // Threshold 256 turns the mask off: no size check, a plain blend.
  g_StopFlag = 0;
  a->maskThreshold = 256;
  MarkWhole(w0);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(At(0, 0), 0xFF0000FFu);
}

TEST_F(Compositor, HardMaskAt128DrawsWhereTheMaskIsAtLeast128) {
  Root(6, 1);
  LayerImage* m = Leaf("W0/mask", 0, 0, 0, 6, 1, 0);
  m->visible = 0;
  const uint8_t blue[6] = {0, 127, 128, 129, 255, 64};
  for (int i = 0; i < 6; ++i) m->pixels[i] = 0xFF000000u | blue[i];
  LayerImage* a = Leaf("W0/a", 1, 0, 0, 6, 1, 0xFFC8C8C8u);
  std::strcpy(a->maskPath, "mask");
  a->maskThreshold = 128;
  a->maskSoftness = 256;
  ASSERT_EQ(Frame(), 0);
  // Below the layer the frame is cleared (0); the weight is 256 where drawn.
  const uint32_t want[6] = {0, 0, 0x00C8C8C8u, 0x00C8C8C8u, 0x00C8C8C8u, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(At(i, 0), want[i]) << i;
}

TEST_F(Compositor, AHiddenGroupStillShowsItsChildren) {
  Root(4, 1);
  LayerImage* g = Pixels(Node("W0/g", 1, 1), 1, 0, 2, 1, 0);
  g->visible = 0;
  g->opacity = 0;
  Leaf("W0/g/a", 1, 0, 0, 4, 1, 0xFF010203u);  // clipped to the group's two pixels
  ASSERT_EQ(Frame(), 0);
  const uint32_t want[4] = {0, 0xFF010203u, 0xFF010203u, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At(i, 0), want[i]) << i;
}

// The filters written out for single pixels.
TEST(ColourFilters, BalanceAndSaturationValues) {
  struct Case {
    bool saturation;
    int32_t value;
    uint32_t in, out;
  } cases[] = {
      {false, 0x808080, 0x7F102030u, 0x7F102030u},
      {false, 0x000000, 0x7F102030u, 0x7F000000u},  // every channel to 0
      // red 255: up 127, 0x10 + ((239·127) >> 7) = 16 + 237; green 0x40: down 64,
      // 0x20 - ((32·64) >> 7) = 16; blue 0x80 unchanged.
      {false, 0xFF4080, 0x01102030u, 0x01FD1030u},
      {true, 128, 0xFF964B32u, 0xFF964B32u},
      {true, 0, 0x80963264u, 0x80646464u},  // grey (150 + 50 + 100) / 3 = 100
      // v 192 (k 64): channels 150, 100, 50 around grey 100 move by half their distance.
      {true, 192, 0xFF326496u, 0xFF1964AFu},
      // v 256: blue 200 would pass 255, k = (55·128) / 100 = 70; red 0 would pass 0,
      // k = 0: nothing moves.
      {true, 256, 0xFF0064C8u, 0xFF0064C8u},
      // v 64 (k 64): halfway to grey 100.
      {true, 64, 0x00326496u, 0x004B647Du},
  };
  for (const Case& c : cases) {
    uint32_t src[2] = {c.in, 0}, dst[2] = {0, 0};
    if (c.saturation)
      ApplySaturation(dst, src, 0, 0, 0, 0, 1, 1, 1, 1, c.value);
    else
      ApplyColourBalance(dst, src, 0, 0, 0, 0, 1, 1, 1, 1, c.value);
    EXPECT_EQ(dst[0], c.out) << std::hex << c.in << " " << c.value;
  }
}

TEST(ColourFilters, RowsOfTheRectangleLandFromTheFirstDestinationRow) {
  uint32_t src[3 * 3], dst[3 * 2] = {};
  for (int i = 0; i < 9; ++i) src[i] = 0xFF000000u | (uint32_t)i;
  ApplyColourBalance(dst, src, 1, 1, 2, 2, 3, 3, 3, 2, 0x808080);
  const uint32_t want[6] = {0, 0xFF000004u, 0xFF000005u, 0, 0xFF000007u, 0xFF000008u};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], want[i]) << i;
}

TEST_F(Compositor, BalanceThenSaturationOnceAFrameAndNeutralShowsTheImage) {
  Root(2, 1);
  LayerImage* a = Leaf("W0/a", 1, 0, 0, 2, 1, 0xFF326496u);
  a->colourBalance = 0x80FF80;
  a->saturation = 64;
  ASSERT_EQ(Frame(), 0);
  uint32_t balanced[2], want[2];
  ApplyColourBalance(balanced, a->ownedBuffer, 0, 0, 1, 0, 2, 1, 2, 1, 0x80FF80);
  ApplySaturation(want, balanced, 0, 0, 1, 0, 2, 1, 2, 1, 64);
  EXPECT_EQ(At(0, 0), want[0]);
  EXPECT_EQ(a->pixels, a->filteredCopy);
  // Drawn again in the same frame: the copy is reused, not filtered again.
  MarkWhole(w0);
  ASSERT_EQ(ComposeWindowFrame(w0, 0), 0);
  EXPECT_EQ(At(0, 0), want[0]);
  EndFrame();
  a->colourBalance = 0x808080;
  a->saturation = 128;
  MarkObjectDirty(FindObjectByPath(g_LayerTree, "W0/a", 0));
  ASSERT_EQ(Frame(), 0);
  EXPECT_EQ(At(0, 0), 0xFF326496u);
  EXPECT_EQ(a->pixels, a->ownedBuffer);
}

TEST_F(Compositor, OwnImageModeRecomposesACanvasFromItsChildren) {
  Root(4, 4);
  ObjectNode* g = Node("W0/g", 1, 1);
  LayerImage* canvas = Pixels(g, 0, 0, 4, 2, 0x77777777u);
  canvas->hasTransparency = 1;
  Leaf("W0/g/a", 1, 1, 0, 2, 1, 0xFF0000FFu);
  ObjectNode* inner = Node("W0/g/inner", 1, 2);
  Pixels(inner, 2, 1, 2, 1, 0);
  Leaf("W0/g/inner/b", 1, 1, 0, 1, 1, 0xFF00FF00u);
  MarkWhole(inner);
  MarkWhole(g);
  ASSERT_EQ(ComposeLayerImage(g), 0);
  EXPECT_EQ(canvas->hasTransparency, 0);
  // The inner canvas is recomposed first, then blended as an opaque image.
  const uint32_t want[8] = {0, 0xFF0000FFu, 0xFF0000FFu, 0, 0, 0, 0, 0xFF00FF00u};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(canvas->pixels[i], want[i]) << i;
  // Nothing marked: nothing recomposed.
  ResetDirtyRegions(g_LayerTree->firstChild);
  canvas->pixels[0] = 0x12345678u;
  ASSERT_EQ(ComposeLayerImage(g), 0);
  EXPECT_EQ(canvas->pixels[0], 0x12345678u);
  EXPECT_EQ(ComposeLayerImage(nullptr), 0);
}

}  // namespace

namespace {
using namespace scene_test;

// A filtered canvas shows a filtered copy; its next composition must still
// go into its own image, or the copy's rebuild would bring the old one back.
TEST_F(Compositor, AFilteredCanvasIsRecomposedIntoItsOwnImage) {
  Root(4, 1);
  ObjectNode* outer = Node("W0/p", 1, 1);
  LayerImage* p = Pixels(outer, 0, 0, 2, 1, 0);
  ObjectNode* inner = Node("W0/p/g", 1, 1);
  LayerImage* g = Pixels(inner, 0, 0, 2, 1, 0);
  g->saturation = 0;  // grey
  LayerImage* leaf = Leaf("W0/p/g/a", 1, 0, 0, 2, 1, 0xFF0000F0u);
  MarkWhole(inner);
  MarkWhole(outer);
  ASSERT_EQ(ComposeLayerImage(outer), 0);
  EXPECT_EQ(p->pixels[0], 0xFF505050u);  // (240 + 0 + 0) / 3
  EXPECT_EQ(g->pixels, g->filteredCopy);
  EndFrame();
  for (int i = 0; i < 2; ++i) leaf->ownedBuffer[i] = 0xFF00F0F0u;
  MarkObjectDirty(FindObjectByPath(g_LayerTree, "W0/p/g/a", 0));
  ASSERT_EQ(ComposeLayerImage(outer), 0);
  EXPECT_EQ(g->ownedBuffer[0], 0xFF00F0F0u);
  EXPECT_EQ(p->pixels[0], 0xFFA0A0A0u);  // (240 + 240) / 3
}

}  // namespace
