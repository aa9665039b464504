// bench_text: speed of drawing text into a layer, one "figure NAME VALUE"
// line per figure (and "info" lines with the raw times).
//
//   text_line_ms            one 40-character line (Japanese and Latin) of
//                           24-pixel anti-aliased text drawn into a layer,
//                           in milliseconds (best of REPEATS, default 30);
//                           a message line must stay far inside a 16 ms frame.
//   text_line_gdi_percent   the share of that time spent in the rasteriser
//                           (filling the bitmap, TextOutA, the flush);
//                           the rest is our measuring and composing.
//   text_chars_per_s_N      characters per second at size N (20, 64, 256).
//
// Under Wine the glyphs come from GDI with the setup's font aliases; the
// native build has no GDI and stands in a synthetic glyph, so only its
// composing figures mean anything.
//
//   bench_text [REPEATS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>
#include "app/engine_wiring.h"
#include "core/sjis.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "text/text_draw.h"
#include "text/text_slots.h"
#ifdef _WIN32
#include "text/text_gdi.h"
#endif

namespace {

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

GlyphDrawFn g_realDraw = nullptr;
double g_drawMs = 0;

int TimedDraw(const char* ch, int length, int32_t size, int32_t cell, int32_t bold, int32_t fontHeight, int32_t side) {
  double t = NowMs();
  int r = g_realDraw(ch, length, size, cell, bold, fontHeight, side);
  g_drawMs += NowMs() - t;
  return r;
}

#ifndef _WIN32
std::vector<uint8_t> g_bits;
// A filled disc the size of the glyph, like a heavy character.
int SyntheticDraw(const char*, int, int32_t, int32_t, int32_t, int32_t fontHeight, int32_t side) {
  g_bits.assign((size_t)side * side / 8, 0xFF);
  int32_t r = fontHeight / 2;
  for (int32_t y = 0; y < fontHeight && y < side; ++y)
    for (int32_t x = 0; x < fontHeight && x < side; ++x)
      if ((x - r) * (x - r) + (y - r) * (y - r) < r * r) g_bits[(size_t)y * (side / 8) + x / 8] &= (uint8_t) ~(0x80u >> (x & 7));
  FontSlots[g_CurrentTextSlot].bits = g_bits.data();
  FontSlots[g_CurrentTextSlot].side = side;
  return 0;
}
#endif

// Draws the text once; returns the pen advance.
int64_t DrawLine(const char* text, int32_t size, ObjectNode* layer) {
  int64_t x = 0;
  for (const char* p = text; *p; p += IsSjisLead((unsigned char)*p) && p[1] ? 2 : 1) {
    int32_t w = DrawTextToLayer(p, 0xFFFFFF, 0x8080FF, 1, 0, size, size, 0, 1, 0, x, 0, 1, layer);
    x += w > 0 ? w : size / 2;
  }
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 30;
  if (repeats < 1) repeats = 1;
  WireEngine();
#ifdef _WIN32
  BuildFontList();
#else
  InitTextTables();
  const char* names[] = {"synthetic"};
  const uint8_t jp[] = {1}, pitch[] = {1};
  SetFontList(1, names, jp, pitch);
  g_TextHost.drawGlyph = SyntheticDraw;
#endif
  g_realDraw = g_TextHost.drawGlyph;
  g_TextHost.drawGlyph = TimedDraw;
  if (CreateStandingNodes() != 0) return 1;
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/bench", 0, 0);
  LayerImage* record = AttachNewLayerRecord(node);
  const int32_t width = 2048, height = 300;
  uint32_t* buffer = AllocPixelBuffer(nullptr, width, height, "bench");
  if (!record || !buffer) return 1;
  std::memset(buffer, 0, (size_t)width * height * 4);
  InstallImageBuffer(record, buffer, width, height);
  // 40 characters: 30 Japanese, 10 Latin.
  const char* line = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつCat & Text";
  int count = 0;
  for (const char* p = line; *p; p += IsSjisLead((unsigned char)*p) ? 2 : 1) ++count;
  std::printf("info characters %d font %s\n", count, GetSlotFontName());
  double best = 1e30, bestGdi = 0;
  DrawLine(line, 24, node);
  for (int i = 0; i < repeats; ++i) {
    g_drawMs = 0;
    double t = NowMs();
    DrawLine(line, 24, node);
    double ms = NowMs() - t;
    if (ms < best) {
      best = ms;
      bestGdi = g_drawMs;
    }
  }
  std::printf("info line %.3f ms rasteriser %.3f ms\n", best, bestGdi);
  std::printf("figure text_line_ms %.3f\n", best);
  std::printf("figure text_line_gdi_percent %.1f\n", best > 0 ? 100.0 * bestGdi / best : 0.0);
  for (int32_t size : {20, 64, 256}) {
    double fastest = 1e30;
    for (int i = 0; i < (size == 256 ? 3 : 10); ++i) {
      double t = NowMs();
      DrawLine("永永永永永永", size, node);
      double ms = NowMs() - t;
      if (ms < fastest) fastest = ms;
    }
    std::printf("figure text_chars_per_s_%d %.0f\n", size, fastest > 0 ? 6 * 1000.0 / fastest : 0.0);
  }
#ifdef _WIN32
  FreeGdiBuffers();
#endif
  DestroyObjectTrees();
  return 0;
}
