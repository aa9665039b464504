// Text drawing: one character rasterised in the current text slot and
// composed into a layer's pixels as a cell of the slot's size, with a
// two-colour gradient, one of four orientations, plain or anti-aliased from
// a 4 x 4 supersampled bitmap, and optionally repeated at small offsets for
// an edge or a shadow. The compose step reads the 1-bit bitmap as plain
// bytes, so it runs over synthetic glyphs as well as GDI ones.
#pragma once
#include <cstdint>

struct ObjectNode;
struct LayerImage;

struct CornerColours {
  uint32_t topLeft, topRight, bottomLeft, bottomRight;  // 0xRRGGBB
};
CornerColours ComputeGradientColors(int32_t gradientType, int32_t orientation, int32_t colourA, int32_t colourB);

struct GlyphCell {
  const uint8_t* bits;  // side x side, 0 bits are ink
  int32_t side;
  int32_t colourA, colourB;
  int32_t gradientType, orientation;
  int32_t size, cellHeight;
  int32_t blend;
};
// Compose the glyph into the record's owned buffer at (x, y) and drop its
// filtered copy; nothing happens unless the whole cell lies inside the
// image. No dirty marking here.
void ComposeGlyphPlainInto(const GlyphCell& cell, int64_t x, int64_t y, LayerImage* record);
void ComposeGlyphAntialiasedInto(const GlyphCell& cell, int64_t x, int64_t y, LayerImage* record);

// The compose operations over the current slot's bitmap; they mark the layer
// dirty after the cell.
void ComposeGlyphsPlain(int32_t colourB, int32_t colourA, int32_t gradientType, int32_t orientation, int32_t size,
                        int32_t cellHeight, int32_t bold, int64_t x, int64_t y, int32_t blend, ObjectNode* layer);
void ComposeGlyphsAntialiased(int32_t colourB, int32_t colourA, int32_t gradientType, int32_t orientation,
                              int32_t size, int32_t cellHeight, int32_t bold, int64_t x, int64_t y, int32_t blend,
                              ObjectNode* layer);

// Returns the measured width of the character (0 when nothing was drawn).
int32_t DrawTextToLayer(const char* text, int32_t colourA, int32_t colourB, int32_t gradientType,
                        int32_t orientation, int32_t size, int32_t cellHeight, int32_t bold, int32_t antiAlias,
                        int32_t edge, int64_t x, int64_t y, int32_t blend, ObjectNode* layer);
