// Fonts and text slots: the list of installed font families, the eight text
// slots with their style settings and glyph bitmaps, the lookup tables of
// the glyph compositor, and the measuring of one rasterised character.
//
// The GDI side (enumeration, fonts, the 1-bit DIB sections) lives in
// text_gdi_win.cpp; it installs g_TextHost.drawGlyph and BuildFontList. Everything
// here works on the slot's 1-bit bitmap as plain bytes, so the measuring
// runs the same over synthetic bitmaps.
#pragma once
#include "text/text_host.h"
#include <cstddef>
#include <cstdint>

constexpr int kTextSlotCount = 8;
constexpr int32_t kTextSizeMax = 256;

struct FontListRecord {
  int32_t count;
  char** names;
  uint8_t* japanese;  // 1 when the script name is the Japanese one
  uint8_t* pitch;     // 1 default or variable, 0 fixed, 255 other
};
extern FontListRecord FontList;

struct TextSlot {
  int32_t fontIndex;
  int32_t size;
  int32_t cellHeight;
  int32_t bold;
  int32_t colourA;
  int32_t colourB;  // -1: same as colour A
  uint8_t gradientType;
  uint8_t orientation;
  uint8_t antiAlias;
  uint8_t blend;
};

// The glyph bitmap of a slot: side x side bits, rows top-down, a 0 bit is
// ink. The GDI side owns the memory (a DIB section).
struct FontSlot {
  uint8_t* bits;
  int32_t side;
  int32_t cacheKey[5];  // size, cell height, GDI font height, bold, font index
  char lastChar[3];
  int32_t measuredWidth;
  int32_t measuredHeight;
};

extern TextSlot TextSlots[kTextSlotCount];
extern FontSlot FontSlots[kTextSlotCount];
extern int32_t g_CurrentTextSlot;

extern uint32_t GlyphCoverageTable[256];
extern uint8_t CoverageAlphaTable[32];
extern uint32_t GlyphRowWidthTable[kTextSizeMax + 1];

// Tables, slot defaults and cleared cache keys (the bitmaps are kept).
void InitTextTables();
// The font list build's last part: every slot takes the first of the default
// faces that is in the list (index 0 when none is); the current slot is 0.
void ChooseDefaultSlotFonts();
// Replaces the font list with copies of the given entries (tests and the
// GDI enumeration use it). 0, or -1 when memory ran out (list then empty).
int SetFontList(int32_t count, const char* const* names, const uint8_t* japanese, const uint8_t* pitch);
void FreeFontList();

// Slot numbers outside 0..7 are refused (the slot stays).
void SetCurrentFontSlot(int32_t n);
// 1, or 0 when index is negative or not below the count.
int SetSlotFontIndex(int32_t index);
int32_t GetSlotFontIndex();
// Empty when the list is empty.
const char* GetSlotFontName();
int32_t GetSlotFontPitch();
int32_t GetFontCount();
const char* GetFontName(int32_t index);
int32_t GetFontJapaneseFlag(int32_t index);
int SelectSlotFontByName(const char* name);

// Characters are drawn through g_TextHost.drawGlyph (text/text_host.h).

// Rasterises the first character of text in the current slot and measures
// it (always 0). Size or cell height 0, an empty font list, an empty text
// or a failed drawing measure 0 x 0; size and cell height are held to
// 0..256.
int RasterizeTextGdi(const char* text, int32_t size, int32_t cellHeight, int32_t bold, int32_t antiAlias,
                     int32_t* outWidth, int32_t* outHeight);
// The same, telling whether the slot's bitmap now holds the character (1)
// or nothing was drawn (0), so that a failure never composes a stale glyph.
int RasterizeTextChecked(const char* text, int32_t size, int32_t cellHeight, int32_t bold, int32_t antiAlias,
                         int32_t* outWidth, int32_t* outHeight);
// The measuring rules over a bitmap the rasteriser has filled.
void MeasureGlyph(const uint8_t* bits, int32_t side, int32_t pitch, int32_t size, int32_t cellHeight,
                  int32_t antiAlias, bool doubleByte, int32_t* outWidth, int32_t* outHeight);
