// Text through GDI under Wine with the IPA fonts and the setup's aliases:
// the font list holds the Japanese names and every slot starts with the
// default face, the slot's GDI objects follow their cache key and the sets
// of keys that come back are taken back, proportional
// and fixed-pitch measuring (DejaVu Sans against DejaVu Sans Mono), and a
// line of Japanese and Latin text drawn into a layer has ink in every
// character cell, its edge colour around the ink and the gradient from
// colour A at the top to colour B at the bottom. Glyph pixels depend on the
// font version, so the checks are structural.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "text/text_draw.h"
#include "text/text_gdi.h"
#include "text/text_slots.h"
#include "engine_fixture.h"

namespace {

class TextGdiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildFontList(); }
  static void TearDownTestSuite() { FreeGdiBuffers(); }
  void SetUp() override {
    ResetCoreFloor();
    ASSERT_EQ(CreateStandingNodes(), 0);
    SetCurrentFontSlot(0);
  }
  void TearDown() override { DestroyObjectTrees(); }
};

bool HasFont(const char* name) {
  for (int32_t i = 0; i < GetFontCount(); ++i)
    if (std::strcmp(GetFontName(i), name) == 0) return true;
  return false;
}

TEST_F(TextGdiTest, FontListAndDefaultFaces) {
  ASSERT_GT(GetFontCount(), 0);
  EXPECT_TRUE(HasFont("ＭＳ ゴシック"));
  EXPECT_TRUE(HasFont("ＭＳ 明朝"));
  EXPECT_TRUE(HasFont("DejaVu Sans"));
  for (int s = 0; s < kTextSlotCount; ++s) {
    SetCurrentFontSlot(s);
    EXPECT_STREQ(GetSlotFontName(), "ＭＳ ゴシック") << s;
  }
  SetCurrentFontSlot(0);
}

TEST_F(TextGdiTest, GdiObjectsFollowTheCacheKey) {
  ASSERT_EQ(SelectSlotFontByName("DejaVu Sans"), 1);
  EXPECT_EQ(InitTextGdi(20, 20, 0, 80, 128), 1);
  EXPECT_EQ(InitTextGdi(20, 20, 0, 80, 128), 0);
  EXPECT_EQ(InitTextGdi(20, 20, 1, 80, 128), 1);
  ASSERT_EQ(SelectSlotFontByName("DejaVu Sans Mono"), 1);
  EXPECT_EQ(InitTextGdi(20, 20, 1, 80, 128), 1);
  EXPECT_EQ(FontSlots[0].side, 128);
  EXPECT_NE(FontSlots[0].bits, nullptr);
}

// A title key and a line key, round after round: each comes back to the set
// kept for it (no new objects), which draws the glyph it drew before; a
// fifth key makes way by the set used longest ago; freeing ends every set.
TEST_F(TextGdiTest, KeysThatComeBackTakeTheirKeptSets) {
  FreeGdiBuffers();
  BuildFontList();
  ASSERT_EQ(CountTextGdiSets(), 0);
  ASSERT_EQ(SelectSlotFontByName("DejaVu Sans"), 1);
  struct Key {
    int32_t size, bold;
  };
  const Key title{44, 1}, line{20, 0};
  auto init = [](Key k) { return InitTextGdi(k.size, k.size, k.bold, 4 * k.size, (int32_t)GlyphRowWidthTable[k.size]); };
  auto glyph = [](Key k) {
    int32_t w, h;
    RasterizeTextGdi("A", k.size, k.size, k.bold, 1, &w, &h);
    const FontSlot& s = FontSlots[0];
    return std::string((const char*)s.bits, (size_t)s.side * (size_t)s.side / 8);
  };
  ASSERT_EQ(init(title), 1);
  const std::string titleGlyph = glyph(title);
  ASSERT_EQ(init(line), 1);
  const std::string lineGlyph = glyph(line);
  EXPECT_NE(titleGlyph.find('\0'), std::string::npos);  // ink: 0 bits in a white field
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(init(title), 2);
    EXPECT_EQ(FontSlots[0].side, (int32_t)GlyphRowWidthTable[title.size]);
    EXPECT_EQ(glyph(title), titleGlyph);
    EXPECT_EQ(init(line), 2);
    EXPECT_EQ(glyph(line), lineGlyph);
  }
  EXPECT_EQ(CountTextGdiSets(), 2);
  // Four more keys: the title's set, used longest ago, goes first, then the line's.
  for (int32_t size : {10, 12, 14, 16}) EXPECT_EQ(init(Key{size, 0}), 1) << size;
  EXPECT_EQ(CountTextGdiSets(), 4);
  EXPECT_EQ(init(Key{16, 0}), 0);
  EXPECT_EQ(init(Key{10, 0}), 2);
  EXPECT_EQ(init(title), 1);
  EXPECT_EQ(glyph(title), titleGlyph);
  EXPECT_EQ(CountTextGdiSets(), 4);
  EXPECT_EQ(g_LastReportCode, 0u);
  FreeGdiBuffers();
  EXPECT_EQ(CountTextGdiSets(), 0);
  BuildFontList();
  SetCurrentFontSlot(0);
}

TEST_F(TextGdiTest, ProportionalAgainstFixedPitch) {
  int32_t w, h;
  ASSERT_EQ(SelectSlotFontByName("DejaVu Sans Mono"), 1);
  ASSERT_EQ(GetSlotFontPitch(), 0);
  RasterizeTextGdi("A", 20, 20, 0, 1, &w, &h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 20);
  ASSERT_EQ(SelectSlotFontByName("DejaVu Sans"), 1);
  ASSERT_EQ(GetSlotFontPitch(), 1);
  RasterizeTextGdi("A", 20, 20, 0, 1, &w, &h);
  EXPECT_GT(w, 4);
  EXPECT_LE(w, 20);
  EXPECT_LE(h, 20);
  int32_t wi, hi;
  RasterizeTextGdi("i", 20, 20, 0, 1, &wi, &hi);
  EXPECT_LT(wi, w);  // proportional: a narrow letter measures narrower
  RasterizeTextGdi(" ", 20, 20, 0, 1, &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  RasterizeTextGdi("A", 0, 20, 0, 1, &w, &h);
  EXPECT_EQ(w, 0);
}

struct Ink {
  int count = 0;
  int64_t x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

TEST_F(TextGdiTest, JapaneseAndLatinLineWithEdgeAndGradient) {
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/text", 0, 0);
  LayerImage* r = AttachNewLayerRecord(node);
  const int32_t W = 200, H = 40;
  uint32_t* buffer = AllocPixelBuffer(nullptr, W, H, "text");
  ASSERT_NE(buffer, nullptr);
  for (int32_t i = 0; i < W * H; ++i) buffer[i] = 0;
  InstallImageBuffer(r, buffer, W, H);
  const char* text = "日本語Ab";
  const int32_t size = 24, cell = 24;
  // The edge pass in solid blue, then the text in red to green over it.
  int64_t x = 4, starts[8];
  int n = 0;
  for (const char* p = text; *p; p += IsSjisLead((unsigned char)*p) ? 2 : 1) {
    starts[n++] = x;
    x += DrawTextToLayer(p, 0x0000FF, -1, 0, 0, size, cell, 0, 1, 2, x, 8, 1, node);
  }
  ASSERT_EQ(n, 5);
  x = 4;
  for (const char* p = text; *p; p += IsSjisLead((unsigned char)*p) ? 2 : 1)
    x += DrawTextToLayer(p, 0xFF0000, 0x00FF00, 1, 0, size, cell, 0, 1, 0, x, 8, 1, node);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(r->hasTransparency, 1);
  // Every character cell holds opaque text ink (red or green, no blue).
  int edgeNextToInk = 0;
  for (int c = 0; c < n; ++c) {
    int64_t end = c + 1 < n ? starts[c + 1] : x;
    ASSERT_GT(end, starts[c]) << c;
    Ink ink;
    for (int32_t y = 8; y < 8 + cell; ++y)
      for (int64_t px = starts[c]; px < end; ++px) {
        uint32_t v = buffer[y * W + px];
        if ((v >> 24) == 255 && (v & 0xFF) == 0 && (v & 0xFFFF00) != 0) {
          ++ink.count;
          if (y < ink.y0) ink.y0 = y;
          if (y > ink.y1) ink.y1 = y;
        }
      }
    EXPECT_GT(ink.count, 10) << "character " << c;
  }
  // The gradient: ink in the top rows is mostly red, in the bottom rows mostly green.
  auto rowColour = [&](int32_t y, int* red, int* green) {
    *red = *green = 0;
    for (int32_t px = 0; px < W; ++px) {
      uint32_t v = buffer[y * W + px];
      if ((v >> 24) != 255 || (v & 0xFF)) continue;
      *red += (v >> 16) & 0xFF;
      *green += (v >> 8) & 0xFF;
    }
  };
  int topRed = 0, topGreen = 0, bottomRed = 0, bottomGreen = 0;
  for (int32_t y = 8; y < 14; ++y) {
    int a, b;
    rowColour(y, &a, &b);
    topRed += a;
    topGreen += b;
  }
  for (int32_t y = 8 + cell - 8; y < 8 + cell; ++y) {
    int a, b;
    rowColour(y, &a, &b);
    bottomRed += a;
    bottomGreen += b;
  }
  EXPECT_GT(topRed, topGreen);
  EXPECT_GT(bottomGreen, bottomRed);
  // The edge: opaque blue pixels with text ink two pixels away.
  for (int32_t y = 2; y < H - 2; ++y)
    for (int32_t px = 2; px < W - 2; ++px) {
      if (buffer[y * W + px] != 0xFF0000FFu) continue;
      for (int d : {-2, 2})
        if ((buffer[y * W + px + d] & 0xFFFF00) && (buffer[y * W + px + d] >> 24) == 255) ++edgeNextToInk;
    }
  EXPECT_GT(edgeNextToInk, 10);
  // Anti-aliased edges: partly covered pixels exist (alpha between 0 and 255
  // before blending shows as colours between the edge and the text).
  int mixed = 0;
  for (int32_t i = 0; i < W * H; ++i) {
    uint32_t v = buffer[i];
    if ((v >> 24) == 255 && (v & 0xFF) != 0 && (v & 0xFF) != 0xFF) ++mixed;
  }
  EXPECT_GT(mixed, 10);
}

}  // namespace
