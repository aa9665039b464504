#include "text/text_gdi.h"
#include "core/main_window_win.h"
#include "core/error_report.h"
#include "text/text_slots.h"
#include <windows.h>
#include <cstdlib>
#include <cstring>

namespace {
// The DC, DIB section and font made for one cache key. A slot keeps the sets
// of the last few keys it drew with: a script that draws a title in a large
// face and its lines in a small one, round after round, takes the set of
// each back instead of deleting and making it again (under Wine some 0.5 to
// 2 ms each time, and the font's first glyph after it more).
struct GdiSet {
  int32_t key[5];
  HDC dc;
  HBITMAP bitmap;
  HFONT hfont;
  uint8_t* bits;
  int32_t side;
  uint64_t lastUse;
};
constexpr int kGdiSetsKept = 4;
struct SlotGdi {
  alignas(8) uint8_t header[2048];  // BITMAPINFO with its two-entry colour table
  LOGFONTA* font;                   // 60 bytes of fixed global memory
  GdiSet sets[kGdiSetsKept];
  int current;  // the set the slot draws with; -1 none
  uint64_t uses;
};
SlotGdi g_slotGdi[kTextSlotCount];

struct Enumeration {
  int32_t count;
  int32_t capacity;  // 0: only count
  char** names;
  uint8_t* japanese;
  uint8_t* pitch;
};
}  // namespace

static int CALLBACK OnFontFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) {
  Enumeration* e = (Enumeration*)param;
  if (e->capacity == 0) {
    ++e->count;
    return 1;
  }
  if (e->count >= e->capacity) return 1;
  const ENUMLOGFONTEXA* ex = (const ENUMLOGFONTEXA*)font;
  int32_t i = e->count++;
  e->names[i] = (char*)ex->elfLogFont.lfFaceName;
  e->japanese[i] = strcmp((const char*)ex->elfScript, "日本語") == 0 ? 1 : 0;
  int pitch = ex->elfLogFont.lfPitchAndFamily & 3;
  e->pitch[i] = (pitch == DEFAULT_PITCH || pitch == VARIABLE_PITCH) ? 1 : pitch == FIXED_PITCH ? 0 : 255;
  // The name points into the callback's record: copy it now.
  e->names[i] = strdup(e->names[i]);
  return 1;
}

static void EnumerateFonts() {
  HDC screen = GetDC(nullptr);
  LOGFONTA query{};
  query.lfCharSet = DEFAULT_CHARSET;
  Enumeration e{};
  EnumFontFamiliesExA(screen, &query, (FONTENUMPROCA)OnFontFamily, (LPARAM)&e, 0);
  int32_t capacity = e.count;
  if (capacity > 0) {
    e = Enumeration{0, capacity, (char**)calloc((size_t)capacity, sizeof(char*)), (uint8_t*)calloc((size_t)capacity, 1),
                    (uint8_t*)calloc((size_t)capacity, 1)};
    if (e.names && e.japanese && e.pitch) {
      EnumFontFamiliesExA(screen, &query, (FONTENUMPROCA)OnFontFamily, (LPARAM)&e, 0);
      SetFontList(e.count, e.names, e.japanese, e.pitch);
    } else {
      e.count = 0;
    }
    for (int32_t i = 0; i < e.count; ++i) free(e.names[i]);
    free(e.names);
    free(e.japanese);
    free(e.pitch);
  }
  ReleaseDC(nullptr, screen);
}

int DrawGlyphGdi(const char* ch, int length, int32_t size, int32_t cellHeight, int32_t bold, int32_t fontHeight,
                 int32_t side) {
  // Before the font list is built and after the buffers are freed the slot
  // has no font to draw with.
  if (!g_slotGdi[g_CurrentTextSlot & 7].font) return -1;
  if (InitTextGdi(size, cellHeight, bold, fontHeight, side) < 0) return -1;
  GdiSet& g = g_slotGdi[g_CurrentTextSlot & 7].sets[g_slotGdi[g_CurrentTextSlot & 7].current];
  FontSlot& slot = FontSlots[g_CurrentTextSlot & 7];
  GdiFlush();
  memset(slot.bits, 0xFF, (size_t)slot.side * (size_t)slot.side / 8);
  HGDIOBJ oldFont = SelectObject(g.dc, g.hfont);
  HGDIOBJ oldBitmap = SelectObject(g.dc, g.bitmap);
  TextOutA(g.dc, 0, 0, ch, length);
  // GDI may batch the drawing: the bits are read right after.
  GdiFlush();
  SelectObject(g.dc, oldBitmap);
  SelectObject(g.dc, oldFont);
  return 0;
}

static void DeleteSetObjects(GdiSet& g) {
  if (g.bitmap) DeleteObject(g.bitmap);
  if (g.hfont) DeleteObject(g.hfont);
  if (g.dc) DeleteDC(g.dc);
  g = GdiSet{};
}

static void DeleteSlotObjects(SlotGdi& g, FontSlot& slot) {
  for (GdiSet& set : g.sets) DeleteSetObjects(set);
  g.current = -1;
  slot.bits = nullptr;
  slot.side = 0;
}

int32_t CountTextGdiSets() {
  int32_t n = 0;
  for (const SlotGdi& g : g_slotGdi)
    for (const GdiSet& set : g.sets) n += set.dc || set.bitmap || set.hfont ? 1 : 0;
  return n;
}

int InitTextGdi(int32_t size, int32_t cellHeight, int32_t bold, int32_t fontHeight, int32_t side) {
  int s = g_CurrentTextSlot & 7;
  SlotGdi& slotGdi = g_slotGdi[s];
  FontSlot& slot = FontSlots[s];
  const int32_t key[5] = {size, cellHeight, fontHeight, bold, TextSlots[s].fontIndex};
  if (memcmp(key, slot.cacheKey, sizeof key) == 0 && slot.bits) return 0;
  memcpy(slot.cacheKey, key, sizeof key);
  slot.bits = nullptr;
  slot.side = 0;
  // A set kept for this key is taken back; else the set used longest ago
  // (or a free one) makes way for a new one.
  int pick = 0;
  for (int i = 0; i < kGdiSetsKept; ++i) {
    GdiSet& set = slotGdi.sets[i];
    if (set.bits && memcmp(set.key, key, sizeof key) == 0) {
      set.lastUse = ++slotGdi.uses;
      slotGdi.current = i;
      slot.bits = set.bits;
      slot.side = set.side;
      return 2;
    }
    if (set.lastUse < slotGdi.sets[pick].lastUse) pick = i;
  }
  slotGdi.current = pick;
  GdiSet& g = slotGdi.sets[pick];
  DeleteSetObjects(g);
  memcpy(g.key, key, sizeof key);
  g.lastUse = ++slotGdi.uses;
  BITMAPINFO* info = (BITMAPINFO*)slotGdi.header;
  info->bmiHeader.biWidth = side;
  info->bmiHeader.biHeight = -side;
  HWND window = HostMainWindow();
  HDC windowDc = GetDC(window);
  void* bits = nullptr;
  g.bitmap = CreateDIBSection(windowDc, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  g.dc = CreateCompatibleDC(windowDc);
  ReleaseDC(window, windowDc);
  if (!g.bitmap || !g.dc || !bits || !slotGdi.font) {
    DeleteSetObjects(g);
    for (int32_t& k : slot.cacheKey) k = -1;
    ReportError(100010, 1);
    return -1;
  }
  LOGFONTA* font = slotGdi.font;
  font->lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font->lfHeight = fontHeight;
  font->lfWidth = 0;
  lstrcpynA(font->lfFaceName, GetSlotFontName(), LF_FACESIZE);
  g.hfont = CreateFontIndirectA(font);
  if (!g.hfont) {
    DeleteSetObjects(g);
    for (int32_t& k : slot.cacheKey) k = -1;
    ReportError(102040, 1);
    return -1;
  }
  SetBkMode(g.dc, TRANSPARENT);
  SetTextColor(g.dc, RGB(0, 0, 0));
  g.bits = slot.bits = (uint8_t*)bits;
  g.side = slot.side = side;
  return 1;
}

// The per-slot GDI descriptions: a 1-bit top-down header with black and
// white, and a font description naming the slot's face.
static void InitSlotDescriptions() {
  for (int s = 0; s < kTextSlotCount; ++s) {
    SlotGdi& g = g_slotGdi[s];
    memset(g.header, 0, sizeof g.header);
    BITMAPINFO* info = (BITMAPINFO*)g.header;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 1;
    info->bmiHeader.biCompression = BI_RGB;
    RGBQUAD* colours = info->bmiColors;
    colours[0] = RGBQUAD{0, 0, 0, 0};
    colours[1] = RGBQUAD{255, 255, 255, 0};
    g.current = -1;
    if (!g.font) g.font = (LOGFONTA*)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(LOGFONTA));
    if (!g.font) continue;
    g.font->lfWeight = FW_NORMAL;
    g.font->lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(g.font->lfFaceName, GetFontName(TextSlots[s].fontIndex), LF_FACESIZE);
  }
}

void BuildFontList() {
  EnumerateFonts();
  ChooseDefaultSlotFonts();
  InitTextTables();
  InitSlotDescriptions();
}

void FreeGdiBuffers() {
  for (int s = 0; s < kTextSlotCount; ++s) {
    SlotGdi& g = g_slotGdi[s];
    DeleteSlotObjects(g, FontSlots[s]);
    for (int32_t& k : FontSlots[s].cacheKey) k = -1;
    if (g.font) GlobalFree(g.font);
    g.font = nullptr;
  }
}
