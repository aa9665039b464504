// What the text floor asks of its platform side, in one record: the drawing
// of one character into the current slot's bitmap (GDI in the Windows
// program). Only the program's wiring (app/engine_wiring.cpp) fills it; an
// empty entry is the safe default: nothing is drawn and the text measures
// 0 x 0.
#pragma once
#include <cstdint>

// Draws one character (1 or 2 bytes) into the current slot's bitmap with the
// given GDI font height and bitmap side, making or reusing the slot's GDI
// objects: 0 drawn, -1 failed (already reported, or no font list yet).
typedef int (*GlyphDrawFn)(const char* ch, int length, int32_t size, int32_t cellHeight, int32_t bold,
                           int32_t fontHeight, int32_t side);

struct TextHost {
  GlyphDrawFn drawGlyph;
};
extern TextHost g_TextHost;
