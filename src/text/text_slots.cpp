/*
 * Keeps the font list and the eight text slots, and turns a character into a slot bitmap with a
 * measured width and height. RasterizeTextChecked clamps the request, derives the bitmap side and
 * font height, has g_TextHost.drawGlyph fill the current slot's bits, then hands them to
 * MeasureGlyph with the pitch of the slot's font. Style and font choices go through
 * g_CurrentTextSlot, so the slot is selected first. InitTextTables has to run before rasterising,
 * because the bitmap side comes from its table.
 */
#include "text/text_slots.h"
#include "core/sjis.h"
#include <cstdlib>
#include <cstring>

FontListRecord FontList;
TextSlot TextSlots[kTextSlotCount];
FontSlot FontSlots[kTextSlotCount];
int32_t g_CurrentTextSlot = 0;
uint32_t GlyphCoverageTable[256];
uint8_t CoverageAlphaTable[32];
uint32_t GlyphRowWidthTable[kTextSizeMax + 1];

static int ZeroBits(unsigned nibble) {
  int n = 0;
  for (int b = 0; b < 4; ++b)
    if (!(nibble & (1u << b))) ++n;
  return n;
}

void InitTextTables() {
  // Ink counts of both nibbles, the left one in the high byte: 0x0F gives 0x400.
  for (unsigned b = 0; b < 256; ++b) GlyphCoverageTable[b] = (uint32_t)ZeroBits(b >> 4) << 8 | (uint32_t)ZeroBits(b & 15);
  // Index 14 gives 252; from 15 on the value is held at 255.
  for (int i = 0; i < 32; ++i) CoverageAlphaTable[i] = (uint8_t)(18 * i < 255 ? 18 * i : 255);
  // A multiple of 32 above 4 * i, so rows fill whole 32-bit words as a DIB needs: size 20 gives
  // 128.
  for (int i = 0; i <= kTextSizeMax; ++i) GlyphRowWidthTable[i] = ((32u + 4u * (uint32_t)i) & ~31u) + 32u;
  for (int s = 0; s < kTextSlotCount; ++s) {
    TextSlot& t = TextSlots[s];
    // The font index outlives the reset, since BuildFontList chooses the default faces before
    // calling this.
    int32_t font = t.fontIndex;
    t = TextSlot{};
    t.fontIndex = font;
    t.size = 20;
    t.cellHeight = 20;
    t.colourA = 0xFFFFFF;
    t.colourB = 0xFFFFFF;
    t.gradientType = 1;
    t.antiAlias = 1;
    // No real key is all -1, so the next draw cannot take the unchanged-key shortcut.
    for (int32_t& k : FontSlots[s].cacheKey) k = -1;
  }
}

static const char* const kDefaultFaces[] = {"ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝"};

void ChooseDefaultSlotFonts() {
  for (int s = 0; s < kTextSlotCount; ++s) {
    // SelectSlotFontByName writes to the current slot, hence the moving slot number.
    g_CurrentTextSlot = s;
    TextSlots[s].fontIndex = 0;
    for (const char* face : kDefaultFaces)
      if (SelectSlotFontByName(face)) break;
  }
  g_CurrentTextSlot = 0;
}

void FreeFontList() {
  for (int32_t i = 0; i < FontList.count; ++i) free(FontList.names[i]);
  free(FontList.names);
  free(FontList.japanese);
  free(FontList.pitch);
  FontList = FontListRecord{};
}

int SetFontList(int32_t count, const char* const* names, const uint8_t* japanese, const uint8_t* pitch) {
  FreeFontList();
  if (count <= 0) return 0;
  FontList.names = (char**)calloc((size_t)count, sizeof(char*));
  FontList.japanese = (uint8_t*)calloc((size_t)count, 1);
  FontList.pitch = (uint8_t*)calloc((size_t)count, 1);
  if (!FontList.names || !FontList.japanese || !FontList.pitch) {
    FreeFontList();
    return -1;
  }
  for (int32_t i = 0; i < count; ++i) {
    FontList.names[i] = strdup(names[i] ? names[i] : "");
    if (!FontList.names[i]) {
      // Only the first i names were copied; the count tells FreeFontList how many to free.
      FontList.count = i;
      FreeFontList();
      return -1;
    }
    FontList.japanese[i] = japanese[i];
    FontList.pitch[i] = pitch[i];
  }
  FontList.count = count;
  return 0;
}

static TextSlot& Current() { return TextSlots[g_CurrentTextSlot & 7]; }

void SetCurrentFontSlot(int32_t n) {
  if (n >= 0 && n < kTextSlotCount) g_CurrentTextSlot = n;
}

int SetSlotFontIndex(int32_t index) {
  if (index < 0 || index >= FontList.count) return 0;
  // The cache key needs no reset here: it contains the font index, so the next draw notices the
  // change.
  Current().fontIndex = index;
  return 1;
}

int32_t GetSlotFontIndex() { return Current().fontIndex; }

static bool ValidFont(int32_t index) { return index >= 0 && index < FontList.count; }

const char* GetSlotFontName() { return GetFontName(Current().fontIndex); }
int32_t GetSlotFontPitch() { return ValidFont(Current().fontIndex) ? FontList.pitch[Current().fontIndex] : 255; }
int32_t GetFontCount() { return FontList.count; }
const char* GetFontName(int32_t index) { return ValidFont(index) ? FontList.names[index] : ""; }
int32_t GetFontJapaneseFlag(int32_t index) { return ValidFont(index) ? FontList.japanese[index] : 0; }

int SelectSlotFontByName(const char* name) {
  for (int32_t i = 0; i < FontList.count; ++i)
    if (strcmp(FontList.names[i], name) == 0) {
      Current().fontIndex = i;
      return 1;
    }
  return 0;
}

static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
static int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void MeasureGlyph(const uint8_t* bits, int32_t side, int32_t pitch, int32_t size, int32_t cellHeight,
                  int32_t antiAlias, bool doubleByte, int32_t* outWidth, int32_t* outHeight) {
  if (pitch == 0) {
    *outWidth = doubleByte ? size : size / 2;
    *outHeight = cellHeight;
    return;
  }
  // Pitch 255, which an invalid font index also yields, gets a fixed measure of at most 4 x 4.
  if (pitch != 1 || !bits) {
    *outWidth = Min(size, 4);
    *outHeight = Min(cellHeight, 4);
    return;
  }
  int32_t rowBytes = side / 8, lastColumn = -1, firstRow = -1;
  for (int32_t y = 0; y < side; ++y) {
    const uint8_t* row = bits + (size_t)y * (size_t)rowBytes;
    // Scanning from the right, the first byte that isn't 0xFF holds the row's last ink, so the
    // rest is skipped.
    for (int32_t b = rowBytes - 1; b >= 0; --b) {
      if (row[b] == 0xFF) continue;
      if (firstRow < 0) firstRow = y;
      // The lowest 0 bit is the rightmost ink column of the byte.
      int bit = 0;
      while (row[b] & (1u << bit)) ++bit;
      // The top bit is the leftmost pixel: byte 2 with bit 3 clear is column 16 + 7 - 3 = 20.
      int32_t column = b * 8 + 7 - bit;
      if (column > lastColumn) lastColumn = column;
      break;
    }
  }
  // A blank glyph such as a space counts as 0 here and still ends up 4 wide, if size allows.
  // Anti-aliased at size 20, last column 50 gives 50 / 4 + 4 = 16.
  int32_t w = lastColumn < 0 ? 0 : lastColumn, h = firstRow < 0 ? 0 : side - firstRow;
  // Without anti-aliasing the glyph is at the cell's own scale.
  int32_t scale = antiAlias == 1 ? 4 : 1;
  *outWidth = Min(size, w / scale + 4);
  *outHeight = Min(cellHeight, h / scale + 4);
}

int RasterizeTextGdi(const char* text, int32_t size, int32_t cellHeight, int32_t bold, int32_t antiAlias,
                     int32_t* outWidth, int32_t* outHeight) {
  RasterizeTextChecked(text, size, cellHeight, bold, antiAlias, outWidth, outHeight);
  return 0;
}

int RasterizeTextChecked(const char* text, int32_t size, int32_t cellHeight, int32_t bold, int32_t antiAlias,
                         int32_t* outWidth, int32_t* outHeight) {
  *outWidth = 0;
  *outHeight = 0;
  // Clamping comes before the table lookup, which has entries for 0 to 256 only.
  size = Clamp(size, 0, kTextSizeMax);
  cellHeight = Clamp(cellHeight, 0, kTextSizeMax);
  FontSlot& slot = FontSlots[g_CurrentTextSlot & 7];
  if (!text || !text[0] || size == 0 || cellHeight == 0 || FontList.count == 0 || !g_TextHost.drawGlyph) return 0;
  // The side allows for the fourfold scale even without anti-aliasing, so it depends on size alone
  // and the cache key can omit it.
  int32_t side = (int32_t)GlyphRowWidthTable[size];
  int32_t fontHeight = antiAlias == 1 ? 4 * size : size;
  // A lead byte cut off by the end of the text is drawn as a single byte.
  int length = IsSjisLead((unsigned char)text[0]) && text[1] ? 2 : 1;
  // The drawing may replace the slot's bits and side, so both are read only afterwards.
  if (g_TextHost.drawGlyph(text, length, size, cellHeight, bold, fontHeight, side) != 0 || !slot.bits) return 0;
  memcpy(slot.lastChar, text, (size_t)length);
  slot.lastChar[length] = 0;
  MeasureGlyph(slot.bits, slot.side, GetSlotFontPitch(), size, cellHeight, antiAlias, length == 2, outWidth,
               outHeight);
  slot.measuredWidth = *outWidth;
  slot.measuredHeight = *outHeight;
  return 1;
}
