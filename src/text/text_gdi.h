// The GDI side of the text slots: the font list enumerated at start-up, the
// per-slot memory DC, 1-bit DIB section and font (made for the slot's cache
// key; the sets of the slot's last few keys are kept and taken back when a
// key returns), and their release at shutdown.
#pragma once
#include <cstdint>

// Enumerates the installed families, picks each slot's default face and
// fills the tables.
void BuildFontList();
// The glyph drawing through GDI (text/text_host.h's drawGlyph, handed over
// by the wiring); -1 while no font list is built.
int DrawGlyphGdi(const char* ch, int length, int32_t size, int32_t cellHeight, int32_t bold, int32_t fontHeight,
                 int32_t side);
// 1 made, 2 a kept set taken back, 0 unchanged, -1 failed (reported).
int InitTextGdi(int32_t size, int32_t cellHeight, int32_t bold, int32_t fontHeight, int32_t side);
void FreeGdiBuffers();
// The sets of GDI objects alive over every slot.
int32_t CountTextGdiSets();
