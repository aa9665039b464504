// The glyph compositor over synthetic 1-bit glyphs: the lookup tables, the
// gradient corners in every orientation, plain and anti-aliased composing
// with both blend modes, the edge placements, the whole-cell rule, the
// measuring rules and the slot and font-list operations.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "text/text_draw.h"
#include "text/text_slots.h"
#include "recording_hosts.h"
#include "engine_fixture.h"

namespace {

// A side x side bitmap, all white (no ink) until painted.
struct Glyph {
  int32_t side;
  std::vector<uint8_t> bits;
  explicit Glyph(int32_t s) : side(s), bits((size_t)s * s / 8, 0xFF) {}
  void Ink(int32_t x, int32_t y) { bits[(size_t)y * (side / 8) + x / 8] &= (uint8_t)~(0x80u >> (x & 7)); }
  void InkBlock(int32_t x0, int32_t y0, int32_t w, int32_t h) {
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) Ink(x, y);
  }
};

struct Canvas {
  LayerImage record{};
  std::vector<uint32_t> pixels;
  Canvas(int32_t w, int32_t h, uint32_t fill) : pixels((size_t)w * h, fill) {
    record.width = record.bufferWidth = w;
    record.height = record.bufferHeight = h;
    record.ownedBuffer = record.pixels = pixels.data();
  }
  uint32_t At(int x, int y) const { return pixels[(size_t)y * record.width + x]; }
};

GlyphCell Cell(const Glyph& g, int32_t size, int32_t cell, int32_t a, int32_t b, int32_t type, int32_t orient,
               int32_t blend) {
  return GlyphCell{g.bits.data(), g.side, a, b, type, orient, size, cell, blend};
}

class TextDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { InitTextTables(); }
};

TEST_F(TextDrawTest, LookupTables) {
  EXPECT_EQ(CoverageAlphaTable[0], 0);
  EXPECT_EQ(CoverageAlphaTable[1], 18);
  EXPECT_EQ(CoverageAlphaTable[14], 252);
  EXPECT_EQ(CoverageAlphaTable[15], 255);
  EXPECT_EQ(CoverageAlphaTable[16], 255);
  EXPECT_EQ(GlyphCoverageTable[0x0F], 0x400u);
  EXPECT_EQ(GlyphCoverageTable[0xFF], 0u);
  EXPECT_EQ(GlyphCoverageTable[0x00], 0x404u);
  EXPECT_EQ(GlyphCoverageTable[0xA5], 0x202u);
  EXPECT_EQ(GlyphRowWidthTable[0], 64u);
  EXPECT_EQ(GlyphRowWidthTable[20], 128u);
  EXPECT_EQ(GlyphRowWidthTable[256], 1088u);
  for (int i = 0; i <= 256; ++i) ASSERT_GE(GlyphRowWidthTable[i], 4u * i + 32) << i;
}

TEST_F(TextDrawTest, GradientCornersEveryTypeAndOrientation) {
  const uint32_t A = 0x102030, B = 0x5080F0, M = 0x3050 << 8 | 0x90;  // per channel A + (B - A) / 2
  struct Row { int type; uint32_t tl, tr, bl, br; } rows[] = {
      {0, A, A, A, A}, {1, A, A, B, B}, {2, B, B, A, A}, {3, A, B, A, B}, {4, B, A, B, A},
      {5, A, M, M, B}, {6, M, A, B, M}, {7, B, M, M, A}, {8, M, B, A, M},
  };
  for (const Row& r : rows) {
    CornerColours k = ComputeGradientColors(r.type, 0, (int32_t)A, (int32_t)B);
    EXPECT_EQ(k.topLeft, r.tl) << r.type;
    EXPECT_EQ(k.topRight, r.tr) << r.type;
    EXPECT_EQ(k.bottomLeft, r.bl) << r.type;
    EXPECT_EQ(k.bottomRight, r.br) << r.type;
  }
  // Colour B -1 is colour A; the mid colour truncates toward zero downwards too.
  CornerColours same = ComputeGradientColors(1, 0, 0x123456, -1);
  EXPECT_EQ(same.bottomRight, 0x123456u);
  CornerColours down = ComputeGradientColors(5, 0, 0x0000FF, 0x000000);
  EXPECT_EQ(down.topRight, 0x80u);  // 255 + (0 - 255) / 2 = 255 - 127
  // Orientation 4..8 draws as orientation 0.
  CornerColours k4 = ComputeGradientColors(3, 7, (int32_t)A, (int32_t)B);
  EXPECT_EQ(k4.topRight, B);
}

// Gradient type 1 red to blue: red in the top layer row and blue in the
// bottom one whatever the orientation; every ink pixel is opaque.
TEST_F(TextDrawTest, TopToBottomGradientInEveryOrientation) {
  for (int orient = 0; orient < 4; ++orient) {
    Glyph g(64);
    g.InkBlock(0, 0, 8, 64);  // full cell of size 8, cell height 12 at scale 1 (S = 150)
    Canvas c(20, 20, 0xFF00FF00);
    ComposeGlyphPlainInto(Cell(g, 8, 12, 0xFF0000, 0x0000FF, 1, orient, 0), 2, 3, &c.record);
    bool turned = orient == 1 || orient == 3;
    int w = turned ? 12 : 8, h = turned ? 8 : 12;
    for (int x = 2; x < 2 + w; ++x) {
      EXPECT_EQ(c.At(x, 3), 0xFFFF0000u) << orient << " x " << x;
      EXPECT_EQ(c.At(x, 3 + h - 1), 0xFF0000FFu) << orient << " x " << x;
    }
    EXPECT_EQ(c.At(1, 3), 0xFF00FF00u);
    EXPECT_EQ(c.At(2 + w, 3), 0xFF00FF00u);
    EXPECT_EQ(c.record.hasTransparency, 1);
  }
}

TEST_F(TextDrawTest, PlainComposeInterpolatesAndBlends) {
  Glyph g(64);
  g.InkBlock(0, 0, 5, 1);  // top row ink in columns 0..4
  g.Ink(0, 4);
  // Size 5, cell 5 (S = 100): left to right from 0x000000 to 0x0000FF.
  Canvas replace(5, 5, 0x11223344);
  ComposeGlyphPlainInto(Cell(g, 5, 5, 0x000000, 0x0000FF, 3, 0, 0), 0, 0, &replace.record);
  EXPECT_EQ(replace.At(0, 0), 0xFF000000u);
  EXPECT_EQ(replace.At(1, 0), 0xFF00003Fu);  // 255 * 1 / 4 = 63
  EXPECT_EQ(replace.At(2, 0), 0xFF00007Fu);
  EXPECT_EQ(replace.At(4, 0), 0xFF0000FFu);
  EXPECT_EQ(replace.At(0, 4), 0xFF000000u);  // ink, colour A at the left
  EXPECT_EQ(replace.At(1, 1), 0xFF000000u);  // no ink, blend 0: opaque black
  Canvas over(5, 5, 0x11223344);
  ComposeGlyphPlainInto(Cell(g, 5, 5, 0xFFFFFF, -1, 0, 0, 1), 0, 0, &over.record);
  EXPECT_EQ(over.At(3, 0), 0xFFFFFFFFu);
  EXPECT_EQ(over.At(1, 1), 0x11223344u);  // no ink, blend 1: kept
  // Scale: cell height 10 over size 5 reads bitmap row 100 * r / 200.
  Canvas tall(5, 10, 0);
  ComposeGlyphPlainInto(Cell(g, 5, 10, 0xFFFFFF, -1, 0, 0, 1), 0, 0, &tall.record);
  EXPECT_EQ(tall.At(4, 0), 0xFFFFFFFFu);
  EXPECT_EQ(tall.At(4, 1), 0xFFFFFFFFu);
  EXPECT_EQ(tall.At(4, 2), 0u);
  EXPECT_EQ(tall.At(0, 8), 0xFFFFFFFFu);
  EXPECT_EQ(tall.At(0, 9), 0xFFFFFFFFu);
}

TEST_F(TextDrawTest, WholeCellOrNothing) {
  Glyph g(64);
  g.InkBlock(0, 0, 64, 64);
  struct Case { int64_t x, y; int orient; bool drawn; } cases[] = {
      {2, 2, 0, true},   {3, 2, 0, false}, {2, 5, 0, false}, {-1, 0, 0, false},
      {4, 0, 1, true},   {5, 0, 1, false}, {0, 4, 3, false}, {0, 0, 3, true},
  };
  for (const Case& k : cases) {
    Canvas c(10, 10, 0x01010101);
    // Size 8, cell height 6: 8 x 6 upright, 6 x 8 turned.
    ComposeGlyphPlainInto(Cell(g, 8, 6, 0xFFFFFF, -1, 0, k.orient, 0), k.x, k.y, &c.record);
    bool changed = false;
    for (uint32_t p : c.pixels) changed |= p != 0x01010101;
    EXPECT_EQ(changed, k.drawn) << k.x << "," << k.y << " o" << k.orient;
    EXPECT_EQ(c.record.hasTransparency, 1);
  }
  // A record without pixels, size 0 and a scale of 0 draw nothing.
  LayerImage empty{};
  empty.width = empty.height = 10;
  ComposeGlyphAntialiasedInto(Cell(g, 8, 6, 0xFFFFFF, -1, 0, 0, 0), 0, 0, &empty);
  Canvas c(300, 300, 7);
  ComposeGlyphPlainInto(Cell(g, 0, 6, 0xFFFFFF, -1, 0, 0, 0), 0, 0, &c.record);
  ComposeGlyphAntialiasedInto(Cell(g, 8, 0, 0xFFFFFF, -1, 0, 0, 0), 0, 0, &c.record);
  ComposeGlyphAntialiasedInto(Cell(g, 256, 2, 0xFFFFFF, -1, 0, 0, 0), 0, 0, &c.record);
  for (uint32_t p : c.pixels) ASSERT_EQ(p, 7u);
}

TEST_F(TextDrawTest, AntialiasedCoverageAndBlend) {
  Glyph g(64);
  g.InkBlock(0, 0, 4, 4);  // cell pixel (0, 0) fully covered
  g.Ink(4, 0);             // cell pixel (1, 0): one bit of sixteen
  g.InkBlock(8, 0, 4, 2);  // cell pixel (2, 0): eight bits
  Canvas c(4, 4, 0xFF102030);
  ComposeGlyphAntialiasedInto(Cell(g, 4, 4, 0xFFFFFF, -1, 0, 0, 0), 0, 0, &c.record);
  EXPECT_EQ(c.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(c.At(1, 0), 0x12FFFFFFu);  // alpha 18
  EXPECT_EQ(c.At(2, 0), (uint32_t)(144u << 24 | 0xFFFFFF));
  EXPECT_EQ(c.At(3, 0), 0x00FFFFFFu);  // blend 0 leaves the rest of the cell transparent
  EXPECT_EQ(c.At(0, 1), 0x00FFFFFFu);
  // Blend 1 over an opaque pixel and over a transparent one.
  Canvas over(4, 4, 0xFF000000);
  over.pixels[3] = 0x00000000;
  ComposeGlyphAntialiasedInto(Cell(g, 4, 4, 0x0000FF, -1, 0, 0, 1), 0, 0, &over.record);
  EXPECT_EQ(over.At(0, 0), 0xFF0000FFu);
  // a = 18, a' = 19, D = 255: alpha 255, blue 0 + 255 * 19 / 256 = 18.
  EXPECT_EQ(over.At(1, 0), 0xFF000012u);
  // Uncovered transparent pixel: alpha stays 0, the colour is the text's.
  EXPECT_EQ(over.At(3, 0), 0x000000FFu);
  EXPECT_EQ(over.At(3, 3), 0xFF000000u);
}

// A layer shown through its colour filter: the drawn pixels are the filtered
// copy, which the compositor rebuilds from the owned buffer every frame.
// Both composes write the owned buffer and drop the copy, so the glyph is
// in the image and the next drawing shows it.
TEST_F(TextDrawTest, GlyphsGoIntoTheOwnedBufferOfAFilteredLayer) {
  Glyph g(64);
  g.InkBlock(0, 0, 8, 8);
  for (int antialias : {0, 1}) {
    SCOPED_TRACE(antialias);
    Canvas c(4, 4, 0xFF000000);
    uint32_t* copy = (uint32_t*)calloc(4 * 4 + 8, 4);
    for (int i = 0; i < 16; ++i) copy[i] = 0xFF001F00;
    c.record.filteredCopy = c.record.pixels = copy;
    c.record.filteredFrame = 7;
    GlyphCell cell = Cell(g, 2, 2, 0xFFFFFF, -1, 0, 0, 0);
    if (antialias)
      ComposeGlyphAntialiasedInto(cell, 1, 1, &c.record);
    else
      ComposeGlyphPlainInto(cell, 1, 1, &c.record);
    EXPECT_EQ(c.At(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(0, 0), 0xFF000000u);
    EXPECT_EQ(c.record.filteredCopy, nullptr);
    EXPECT_EQ(c.record.pixels, c.pixels.data());
  }
}

// Size 256 with cell height 20 (S = 7): the last cell row starts at bitmap
// row 1085 of 1088; rows past the side must never be read.
TEST_F(TextDrawTest, AntialiasedRowsNeverReadPastTheBitmap) {
  int32_t side = (int32_t)GlyphRowWidthTable[256];
  std::vector<uint8_t> bits((size_t)side * side / 8, 0x00);  // all ink, exactly sized (ASan bounds)
  uint8_t* heap = new uint8_t[bits.size()];
  std::memcpy(heap, bits.data(), bits.size());
  Canvas c(256, 20, 0);
  GlyphCell cell{heap, side, 0xFFFFFF, -1, 0, 0, 256, 20, 0};
  ComposeGlyphAntialiasedInto(cell, 0, 0, &c.record);
  // Start 400 * 19 / 7 = 1085: three rows remain, 12 bits, alpha 216.
  EXPECT_EQ(c.At(0, 19) >> 24, 216u);
  EXPECT_EQ(c.At(0, 0) >> 24, 255u);
  delete[] heap;
}

// A fake rasteriser that inks a block, so the edge placements can be seen.
int g_drawCalls;
std::vector<uint8_t> g_fakeBits;
int FakeDraw(const char*, int, int32_t, int32_t, int32_t, int32_t, int32_t side) {
  ++g_drawCalls;
  g_fakeBits.assign((size_t)side * side / 8, 0xFF);
  for (int y = 0; y < 4; ++y) g_fakeBits[(size_t)y * (side / 8)] = 0x0F;  // cell pixel (0, 0) full
  FontSlots[g_CurrentTextSlot].bits = g_fakeBits.data();
  FontSlots[g_CurrentTextSlot].side = side;
  return 0;
}

class TextLayerTest : public TextDrawTest {
 protected:
  KeptTextFloorHosts keptHosts_;  // the glyph drawing as wired comes back
  void SetUp() override {
    TextDrawTest::SetUp();
    ResetCoreFloor();
    ASSERT_EQ(CreateStandingNodes(), 0);
    const char* names[] = {"DejaVu Sans", "DejaVu Sans Mono", "Symbol"};
    const uint8_t jp[] = {0, 0, 0}, pitch[] = {1, 0, 2};
    ASSERT_EQ(SetFontList(3, names, jp, pitch), 0);
    for (TextSlot& t : TextSlots) t.fontIndex = 0;
    g_TextHost.drawGlyph = FakeDraw;
    g_drawCalls = 0;
  }
  void TearDown() override {
    for (FontSlot& s : FontSlots) s.bits = nullptr;
    FreeFontList();
    ResetSceneFloor();
  }
  ObjectNode* Layer(int32_t w, int32_t h) {
    ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/t", 0, 0);
    LayerImage* r = AttachNewLayerRecord(node);
    uint32_t* buffer = AllocPixelBuffer(nullptr, w, h, "t");
    for (int32_t i = 0; i < w * h; ++i) buffer[i] = 0xFF000000;
    InstallImageBuffer(r, buffer, w, h);
    return node;
  }
};

TEST_F(TextLayerTest, EdgePlacements) {
  struct Case { int32_t edge; std::vector<std::pair<int, int>> inked; } cases[] = {
      {0, {{10, 10}}},
      {2, {{12, 10}, {10, 8}, {10, 10}, {10, 12}, {8, 10}}},
      {13, {{13, 10}, {10, 13}, {13, 13}}},
      {-4, {{10, 10}}},
  };
  for (const Case& k : cases) {
    ObjectNode* node = Layer(30, 30);
    g_drawCalls = 0;
    // Blend 1 so that later copies do not wipe earlier ones.
    int32_t w = DrawTextToLayer("A", 0xFFFFFF, -1, 0, 0, 4, 4, 0, 1, k.edge, 10, 10, 1, node);
    EXPECT_EQ(g_drawCalls, 1);
    EXPECT_EQ(w, 4);  // the ink ends at bitmap column 3: min(4, 3 / 4 + 4)
    LayerImage* r = LayerOf(node);
    int inked = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 30; ++x)
        if (r->pixels[y * 30 + x] == 0xFFFFFFFFu) ++inked;
    EXPECT_EQ(inked, (int)k.inked.size()) << k.edge;
    for (auto& p : k.inked) EXPECT_EQ(r->pixels[p.second * 30 + p.first], 0xFFFFFFFFu) << k.edge;
    EXPECT_EQ(r->hasDirty | 1, 1);
    DestroyObjectTrees();
    ASSERT_EQ(CreateStandingNodes(), 0);
  }
}

TEST_F(TextLayerTest, NothingDrawnWithoutSizeOrFonts) {
  ObjectNode* node = Layer(30, 30);
  EXPECT_EQ(DrawTextToLayer("A", 0xFFFFFF, -1, 0, 0, 0, 4, 0, 1, 0, 0, 0, 1, node), 0);
  EXPECT_EQ(DrawTextToLayer("A", 0xFFFFFF, -1, 0, 0, 4, 0, 0, 1, 0, 0, 0, 1, node), 0);
  EXPECT_EQ(g_drawCalls, 0);
  FreeFontList();
  EXPECT_STREQ(GetSlotFontName(), "");
  EXPECT_EQ(DrawTextToLayer("A", 0xFFFFFF, -1, 0, 0, 4, 4, 0, 1, 0, 0, 0, 1, node), 0);
  EXPECT_EQ(g_drawCalls, 0);
  for (int i = 0; i < 900; ++i) ASSERT_EQ(LayerOf(node)->pixels[i], 0xFF000000u);
}

int FailingDraw(const char*, int, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }

// A character the rasteriser could not draw measures 0 x 0 and never
// composes the glyph left in the bitmap by the character before.
TEST_F(TextLayerTest, FailedRasterisingDrawsNothing) {
  ObjectNode* node = Layer(30, 30);
  ASSERT_EQ(DrawTextToLayer("A", 0xFFFFFF, -1, 0, 0, 4, 4, 0, 1, 0, 0, 0, 1, node), 4);
  ASSERT_EQ(LayerOf(node)->pixels[0], 0xFFFFFFFFu);
  g_TextHost.drawGlyph = FailingDraw;
  EXPECT_EQ(DrawTextToLayer("B", 0xFFFFFF, -1, 0, 0, 4, 4, 0, 1, 0, 10, 10, 1, node), 0);
  EXPECT_EQ(LayerOf(node)->pixels[10 * 30 + 10], 0xFF000000u);
  int32_t w = 9, h = 9;
  RasterizeTextGdi("B", 20, 20, 0, 1, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(TextLayerTest, MeasuringRules) {
  int32_t w, h;
  // Proportional (font 0): the fake ink ends at column 3 and starts at row 0.
  RasterizeTextGdi("A", 20, 20, 0, 1, &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 20);  // side 128 - 0 = 128: 128 / 4 + 4, held to the cell
  // Fixed pitch (font 1): half the size for one byte, the size for two.
  ASSERT_EQ(SetSlotFontIndex(1), 1);
  RasterizeTextGdi("A", 20, 18, 0, 1, &w, &h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 18);
  RasterizeTextGdi("\x82\xa0", 20, 18, 0, 1, &w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_STREQ(FontSlots[0].lastChar, "\x82\xa0");
  // Any other pitch: at most 4 x 4.
  ASSERT_EQ(SetSlotFontIndex(2), 1);
  RasterizeTextGdi("A", 3, 20, 0, 1, &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 4);
  // A blank bitmap in a proportional font measures min(size, 4) x min(cell, 4).
  std::vector<uint8_t> blank(128 * 128 / 8, 0xFF);
  MeasureGlyph(blank.data(), 128, 1, 20, 20, 1, false, &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  // Ink at column 60, row 100 of 128.
  blank[100 * 16 + 7] = 0xF7;
  MeasureGlyph(blank.data(), 128, 1, 20, 20, 1, false, &w, &h);
  EXPECT_EQ(w, 60 / 4 + 4);
  EXPECT_EQ(h, 28 / 4 + 4);
  MeasureGlyph(blank.data(), 128, 1, 80, 80, 0, false, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  // Sizes above 256 are held to 256 (the table's last entry).
  SetSlotFontIndex(0);
  RasterizeTextGdi("A", 100000, 20, 0, 1, &w, &h);
  EXPECT_EQ(FontSlots[0].side, 1088);
}

TEST_F(TextLayerTest, SlotsAndFontList) {
  const char* names[] = {"Arial", "標準明朝", "標準ゴシック", "ＭＳ Ｐゴシック"};
  const uint8_t jp[] = {0, 1, 1, 1}, pitch[] = {1, 1, 1, 1};
  ASSERT_EQ(SetFontList(4, names, jp, pitch), 0);
  ChooseDefaultSlotFonts();
  for (int s = 0; s < kTextSlotCount; ++s) EXPECT_EQ(TextSlots[s].fontIndex, 2) << s;
  EXPECT_EQ(g_CurrentTextSlot, 0);
  SetCurrentFontSlot(3);
  EXPECT_EQ(SetSlotFontIndex(4), 0);
  EXPECT_EQ(SetSlotFontIndex(-1), 0);
  EXPECT_EQ(SetSlotFontIndex(3), 1);
  EXPECT_STREQ(GetSlotFontName(), "ＭＳ Ｐゴシック");
  EXPECT_EQ(SelectSlotFontByName("none"), 0);
  EXPECT_EQ(GetSlotFontIndex(), 3);
  EXPECT_EQ(SelectSlotFontByName("Arial"), 1);
  EXPECT_EQ(GetSlotFontIndex(), 0);
  SetCurrentFontSlot(8);
  SetCurrentFontSlot(-1);
  EXPECT_EQ(g_CurrentTextSlot, 3);
  SetCurrentFontSlot(0);
  EXPECT_EQ(GetFontJapaneseFlag(1), 1);
  EXPECT_EQ(GetFontJapaneseFlag(9), 0);
  EXPECT_STREQ(GetFontName(-2), "");
  // No default face at all: index 0.
  const char* plain[] = {"Arial"};
  SetFontList(1, plain, jp, pitch);
  ChooseDefaultSlotFonts();
  EXPECT_EQ(TextSlots[5].fontIndex, 0);
  InitTextTables();
  EXPECT_EQ(TextSlots[0].size, 20);
  EXPECT_EQ(TextSlots[0].colourB, 0xFFFFFF);
  EXPECT_EQ(TextSlots[0].gradientType, 1);
  EXPECT_EQ(FontSlots[0].cacheKey[4], -1);
}

}  // namespace
