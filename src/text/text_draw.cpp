/*
 * Draws rasterized text into a layer's own pixels, once or several times to form an edge.
 * DrawTextToLayer has the text rasterized first, since the composers then take the bitmap from the
 * current font slot. A composer checks that the whole cell fits, walks it in its upright frame,
 * works out gradient colours there, and leaves the turning to CellPlacement. Afterwards the
 * filtered copy is dropped and the layer is marked dirty.
 */
#include "text/text_draw.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "text/text_slots.h"

// These index the colours array in ComputeGradientColors (colour A, colour B, their midpoint), so
// both must keep the same order.
enum { kA = 0, kB = 1, kM = 2 };
// Corner patterns (top-left, top-right, bottom-left, bottom-right) of the
// gradient types as drawn in orientation 0.
static const uint8_t kCornerPatterns[9][4] = {
    {kA, kA, kA, kA}, {kA, kA, kB, kB}, {kB, kB, kA, kA}, {kA, kB, kA, kB}, {kB, kA, kB, kA},
    {kA, kM, kM, kB}, {kM, kA, kB, kM}, {kB, kM, kM, kA}, {kM, kB, kA, kM},
};
// Which pattern each type takes in orientations 1..3, so that the gradient
// looks the same on the layer however the glyph is turned.
static const uint8_t kTurnedPatterns[3][9] = {
    {0, 3, 4, 2, 1, 8, 5, 6, 7},
    {0, 2, 1, 4, 3, 7, 8, 5, 6},
    {0, 4, 3, 1, 2, 6, 7, 8, 5},
};

static int Channel(uint32_t c, int shift) { return (int)((c >> shift) & 0xFF); }

CornerColours ComputeGradientColors(int32_t gradientType, int32_t orientation, int32_t colourA, int32_t colourB) {
  uint32_t a = (uint32_t)colourA & 0xFFFFFF;
  // The test for -1 must come before masking, which would turn it into white.
  uint32_t b = colourB == -1 ? a : (uint32_t)colourB & 0xFFFFFF;
  uint32_t m = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int ca = Channel(a, shift), cb = Channel(b, shift);
    // The half difference truncates toward zero, so the midpoint leans to colour A: 255 to 0 gives
    // 128, 0 to 255 gives 127.
    m |= (uint32_t)((ca + (cb - ca) / 2) & 0xFF) << shift;
  }
  const uint32_t colours[3] = {a, b, m};
  int type = gradientType >= 0 && gradientType <= 8 ? gradientType : 0;
  // Type 1 in orientation 1 takes pattern 3, A on the left and B on the right of the cell. That
  // quarter turn sends columns downward, so the layer still shows A above B.
  int pattern = orientation >= 1 && orientation <= 3 ? kTurnedPatterns[orientation - 1][type] : type;
  const uint8_t* p = kCornerPatterns[pattern];
  return CornerColours{colours[p[0]], colours[p[1]], colours[p[2]], colours[p[3]]};
}

// Per-channel a + (b - a) * num / den, truncating toward zero; den 0 gives a.
static uint32_t Lerp(uint32_t a, uint32_t b, int32_t num, int32_t den) {
  if (den <= 0) return a;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int ca = Channel(a, shift), cb = Channel(b, shift);
    out |= (uint32_t)((ca + (cb - ca) * num / den) & 0xFF) << shift;
  }
  return out;
}

namespace {
// The cell in its own frame mapped onto the layer's pixels.
struct CellPlacement {
  uint32_t* pixels;
  int32_t stride;
  int64_t x, y;
  int32_t size, cellHeight, orientation;
  // Here c runs along size and r along cellHeight, while (x, y) is the top-left corner of the
  // turned box. In orientation 1 with cellHeight 20, cell (0, 0) lands at (x + 19, y) and columns
  // run down.
  uint32_t* At(int32_t c, int32_t r) const {
    int64_t lx, ly;
    switch (orientation) {
      case 1: lx = x + cellHeight - 1 - r; ly = y + c; break;
      case 2: lx = x + size - 1 - c; ly = y + cellHeight - 1 - r; break;
      case 3: lx = x + r; ly = y + size - 1 - c; break;
      default: lx = x + c; ly = y + r; break;
    }
    return pixels + ly * stride + lx;
  }
};
}  // namespace

// Checks the whole cell against the image and prepares the placement.
// Glyphs go into the owned buffer, the image itself, like every other pixel
// writer: the drawn pixels may be the colour-filtered copy, which the
// compositor rebuilds from the owned buffer and which would lose them.
static bool PlaceCell(const GlyphCell& cell, int64_t x, int64_t y, LayerImage* record, CellPlacement* out) {
  // Set before the checks, so a cell that is then refused still sets it.
  if (record) record->hasTransparency = 1;
  if (!record || !record->ownedBuffer || !cell.bits || cell.size <= 0 || cell.cellHeight <= 0) return false;
  if (cell.size > kTextSizeMax || cell.cellHeight > kTextSizeMax) return false;
  bool turned = cell.orientation == 1 || cell.orientation == 3;
  int64_t w = turned ? cell.cellHeight : cell.size, h = turned ? cell.size : cell.cellHeight;
  // The composers do no bounds check per pixel, so a cell that sticks out anywhere is dropped
  // whole: at x 81, a cell 20 wide is refused on a layer 100 wide.
  if (x < 0 || y < 0 || x + w > record->width || y + h > record->height) return false;
  *out = CellPlacement{record->ownedBuffer, record->width, x, y, cell.size, cell.cellHeight, cell.orientation};
  // The style command accepts orientations up to 8; those above 3 are drawn upright, as
  // ComputeGradientColors also assumes.
  if (out->orientation < 0 || out->orientation > 3) out->orientation = 0;
  return true;
}

// The two sides of row r of the gradient.
static void RowColours(const CornerColours& k, int32_t r, int32_t cellHeight, uint32_t* left, uint32_t* right) {
  *left = Lerp(k.topLeft, k.bottomLeft, r, cellHeight - 1);
  *right = Lerp(k.topRight, k.bottomRight, r, cellHeight - 1);
}

void ComposeGlyphPlainInto(const GlyphCell& cell, int64_t x, int64_t y, LayerImage* record) {
  CellPlacement place;
  if (!PlaceCell(cell, x, y, record, &place)) return;
  // Percentage that stretches size bitmap rows over cellHeight rows: size 20 and cellHeight 40
  // give 200, so cell row 39 reads bitmap row 19.
  int32_t scale = 100 * cell.cellHeight / cell.size;
  if (scale <= 0) return;  // a cell far flatter than its width has no rows to read
  CornerColours k = ComputeGradientColors(cell.gradientType, cell.orientation, cell.colourA, cell.colourB);
  int32_t rowBytes = cell.side / 8;
  for (int32_t r = 0; r < cell.cellHeight; ++r) {
    int32_t source = 100 * r / scale;
    // Rows past the bitmap are left untouched, even when blend is 0.
    if (source >= cell.side) continue;
    const uint8_t* row = cell.bits + (size_t)source * (size_t)rowBytes;
    uint32_t left, right;
    RowColours(k, r, cell.cellHeight, &left, &right);
    for (int32_t c = 0; c < cell.size; ++c) {
      if (c / 8 >= rowBytes) break;
      uint32_t* p = place.At(c, r);
      // A clear bit is ink, and the highest bit of a byte is its leftmost column. Where there is
      // no ink, blend 0 paints opaque black and other values keep the layer's pixel.
      bool ink = !(row[c / 8] & (0x80u >> (c & 7)));
      if (ink)
        *p = 0xFF000000u | (left == right ? left : Lerp(left, right, c, cell.size - 1));
      else if (cell.blend == 0)
        *p = 0xFF000000u;
    }
  }
  // The copy was made from the pixels before this glyph; without it, the next one is rebuilt from
  // the updated buffer.
  FreeFilteredCopy(record);
}

// Coverage of cell column c in one bitmap row: zeros of one nibble.
static uint32_t NibbleCoverage(const uint8_t* row, int32_t c) {
  // One bitmap byte serves two cell columns, the even one from the table entry's high byte and the
  // odd one from its low byte. Column 5 reads byte 2, low byte.
  uint32_t entry = GlyphCoverageTable[row[c >> 1]];
  return (c & 1) ? (entry & 0xFF) : (entry >> 8);
}

// Alpha is the union of both coverages, and the colour moves by a1 / (alpha + 1). White at alpha
// 127 over opaque black keeps alpha 255 and gives 255 * 128 / 256 = 127 per channel. The added
// ones also keep the divisor above zero.
static uint32_t BlendOver(uint32_t dst, uint32_t colour, uint32_t a) {
  uint32_t d = dst >> 24, a1 = a + 1;
  uint32_t alpha = (d + a1 - ((d * a1) >> 8) - 1) & 255;
  uint32_t out = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    int old = Channel(dst, shift), now = Channel(colour, shift);
    out |= (uint32_t)((old + (now - old) * (int)a1 / (int)(alpha + 1)) & 0xFF) << shift;
  }
  return out;
}

void ComposeGlyphAntialiasedInto(const GlyphCell& cell, int64_t x, int64_t y, LayerImage* record) {
  CellPlacement place;
  if (!PlaceCell(cell, x, y, record, &place)) return;
  int32_t scale = 100 * cell.cellHeight / cell.size;
  if (scale <= 0) return;
  CornerColours k = ComputeGradientColors(cell.gradientType, cell.orientation, cell.colourA, cell.colourB);
  int32_t rowBytes = cell.side / 8;
  for (int32_t r = 0; r < cell.cellHeight; ++r) {
    // The bitmap is four times as fine as the cell in both directions. With size equal to
    // cellHeight the scale is 100, so cell row 3 reads bitmap rows 12 to 15.
    int32_t start = 400 * r / scale;
    if (start >= cell.side) continue;
    // Each of the four source rows is read only when it lies in the bitmap.
    const uint8_t* rows[4];
    int rowCount = 0;
    for (int i = 0; i < 4 && start + i < cell.side; ++i)
      rows[rowCount++] = cell.bits + (size_t)(start + i) * (size_t)rowBytes;
    uint32_t left, right;
    RowColours(k, r, cell.cellHeight, &left, &right);
    for (int32_t c = 0; c < cell.size; ++c) {
      if ((c >> 1) >= rowBytes) break;
      // Sums up to four rows of four samples, so n runs from 0 to 16; rows beyond the bitmap add
      // nothing.
      uint32_t n = 0;
      for (int i = 0; i < rowCount; ++i) n += NibbleCoverage(rows[i], c);
      uint32_t a = CoverageAlphaTable[n];
      uint32_t colour = left == right ? left : Lerp(left, right, c, cell.size - 1);
      uint32_t* p = place.At(c, r);
      *p = cell.blend == 0 ? (a << 24 | colour) : BlendOver(*p, colour, a);
    }
  }
  FreeFilteredCopy(record);
}

// Colour B comes before colour A in the parameters but after it in GlyphCell. Both are int32_t, so
// a mix-up would compile silently.
static GlyphCell CurrentCell(int32_t colourB, int32_t colourA, int32_t gradientType, int32_t orientation,
                             int32_t size, int32_t cellHeight, int32_t blend) {
  const FontSlot& slot = FontSlots[g_CurrentTextSlot & 7];
  return GlyphCell{slot.bits, slot.side, colourA, colourB, gradientType, orientation, size, cellHeight, blend};
}

void ComposeGlyphsPlain(int32_t colourB, int32_t colourA, int32_t gradientType, int32_t orientation, int32_t size,
                        int32_t cellHeight, int32_t, int64_t x, int64_t y, int32_t blend, ObjectNode* layer) {
  ComposeGlyphPlainInto(CurrentCell(colourB, colourA, gradientType, orientation, size, cellHeight, blend), x, y,
                        LayerOf(layer));
  // The layer is marked even when the cell did not fit and nothing was drawn.
  MarkObjectDirty(layer);
}

void ComposeGlyphsAntialiased(int32_t colourB, int32_t colourA, int32_t gradientType, int32_t orientation,
                              int32_t size, int32_t cellHeight, int32_t, int64_t x, int64_t y, int32_t blend,
                              ObjectNode* layer) {
  ComposeGlyphAntialiasedInto(CurrentCell(colourB, colourA, gradientType, orientation, size, cellHeight, blend), x,
                              y, LayerOf(layer));
  MarkObjectDirty(layer);
}

int32_t DrawTextToLayer(const char* text, int32_t colourA, int32_t colourB, int32_t gradientType,
                        int32_t orientation, int32_t size, int32_t cellHeight, int32_t bold, int32_t antiAlias,
                        int32_t edge, int64_t x, int64_t y, int32_t blend, ObjectNode* layer) {
  if (size <= 0 || cellHeight <= 0 || size > kTextSizeMax || cellHeight > kTextSizeMax) return 0;
  int32_t width, height;
  // On failure nothing is drawn, and the caller gets whatever width the rasterizer reported.
  if (!RasterizeTextChecked(text, size, cellHeight, bold, antiAlias, &width, &height)) return width;
  auto compose = antiAlias == 1 ? ComposeGlyphsAntialiased : ComposeGlyphsPlain;
  auto at = [&](int64_t px, int64_t py) {
    compose(colourB, colourA, gradientType, orientation, size, cellHeight, bold, px, py, blend, layer);
  };
  // From 11 up, edge means a shadow at distance edge - 10: 13 draws at (x + 3, y), (x, y + 3) and
  // (x + 3, y + 3), but not at (x, y). From 1 to 10 it draws a cross of five copies. Each copy is
  // checked for fit separately, so some may be missing near a border, and with blend 0 a later
  // copy's background overwrites earlier ones.
  if (edge >= 11) {
    int64_t d = edge - 10;
    at(x + d, y);
    at(x, y + d);
    at(x + d, y + d);
  } else if (edge >= 1) {
    at(x + edge, y);
    at(x, y - edge);
    at(x, y);
    at(x, y + edge);
    at(x - edge, y);
  } else {
    at(x, y);
  }
  return width;
}
