// The GDI side of the text slots: the font list enumerated at start-up, the
// per-slot memory DC, 1-bit DIB section and font (remade when the slot's
// cache key changes), and their release at shutdown.
#pragma once
#include <cstdint>

// Enumerates the installed families, picks each slot's default face, fills
// the tables and binds the glyph drawing to GDI.
void BuildFontList();
// 1 made, 0 unchanged, -1 failed (reported).
int InitTextGdi(int32_t size, int32_t cellHeight, int32_t bold, int32_t fontHeight, int32_t side);
void FreeGdiBuffers();
