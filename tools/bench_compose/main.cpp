// bench_compose: speed of the CPU compositing path, one "figure NAME VALUE"
// line per measured figure (and "info" lines with the raw times). Every
// figure that compares reads ours / the yardstick: lower is better.
//
//   alpha_blend_vs_pixman  our alpha blend time (slot 5, the kernels
//                          InitSpanKernels installs) / pixman's OVER time for
//                          a full 1280x720 layer onto a 1280x720 frame, one
//                          thread; below 1 means we are faster. Native build
//                          only (Debian's libpixman-1-dev).
//   alpha_blend_vs_memcpy  our alpha blend time / memcpy of the 1280x720 frame.
//
// pixman's OVER works on premultiplied pixels and ours does not; both run
// on 32-bit pixels of the same size with the same alpha bytes (uniformly
// random alpha, so neither side's shortcuts for opaque or clear pixels
// help), pixman on a premultiplied copy of our source. The two sides of a
// ratio are timed in turns of a few runs, REPEATS runs each (default 60),
// so that both see the same machine load, and each side is its best run.
//
//   bench_compose [REPEATS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>
#include "core/user_settings.h"
#include "scene/blend_tables.h"
#include "scene/span_kernels.h"
#ifdef QX_HAVE_PIXMAN
#include <pixman.h>
#endif

void RunSceneBenchmarks(int repeats);

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr size_t kFrameBytes = (size_t)kWidth * kHeight * 4;

int g_repeats = 60;

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Best time in milliseconds of g_repeats runs of f.
template <class F>
double Best(F f) {
  f();  // warm the caches and the branch predictors
  double best = 1e30;
  for (int i = 0; i < g_repeats; ++i) {
    double t0 = Now();
    f();
    best = std::min(best, Now() - t0);
  }
  return best;
}

// The two sides of a ratio, g_repeats runs each, in turns of a few runs
// (the first run of each turn warms the caches the other side took and is
// not counted): the best times of f and of g.
struct Pair {
  double first, second;
};
template <class F, class G>
Pair BestInTurns(F f, G g) {
  constexpr int kRunsPerTurn = 5;
  Pair best{1e30, 1e30};
  auto turn = [](auto& fn, double& b) {
    fn();
    for (int i = 0; i < kRunsPerTurn; ++i) {
      double t0 = Now();
      fn();
      b = std::min(b, Now() - t0);
    }
  };
  for (int i = 0; i < (g_repeats + kRunsPerTurn - 1) / kRunsPerTurn; ++i) {
    turn(f, best.first);
    turn(g, best.second);
  }
  return best;
}

struct Frames {
  std::vector<uint8_t> source, frame, copy;
};

Frames MakeFrames(uint32_t seed, bool sprite) {
  Frames f;
  f.source.resize(kFrameBytes);
  f.frame.resize(kFrameBytes);
  f.copy.resize(kFrameBytes);
  std::mt19937 rng(seed);
  for (auto& b : f.source) b = (uint8_t)rng();
  for (auto& b : f.frame) b = (uint8_t)rng();
  if (sprite) {
    // A character standing on a clear background: opaque inside an ellipse,
    // clear outside, a soft edge between.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        double dx = (x - kWidth / 2) / 300.0, dy = (y - kHeight / 2) / 330.0, r = dx * dx + dy * dy;
        int a = r < 0.9 ? 255 : r > 1.0 ? 0 : (int)((1.0 - r) * 2550);
        f.source[((size_t)y * kWidth + x) * 4 + 3] = (uint8_t)a;
      }
  }
  return f;
}

// Our alpha blend of the whole layer, row by row as the drawing workers call it.
void AlphaBlendFrame(Frames& f, const SpanKernelTable& set) {
  for (int y = 0; y < kHeight; ++y) {
    size_t row = (size_t)y * kWidth * 4;
    set.alphaBlend(f.frame.data() + row, f.source.data() + row, (size_t)kWidth * 4);
  }
}

double TimeAlphaBlend(Frames& f, const SpanKernelTable& set) {
  return Best([&] { AlphaBlendFrame(f, set); });
}

// Our installed blend and a memcpy of the frame, in turns.
Pair TimeAlphaBlendAndMemcpy(Frames& f) {
  return BestInTurns([&] { AlphaBlendFrame(f, g_SpanKernelTable); },
                     [&] { memcpy(f.copy.data(), f.frame.data(), kFrameBytes); });
}

#ifdef QX_HAVE_PIXMAN
// Our installed blend and pixman's OVER of the same layer, in turns.
Pair TimeAlphaBlendAndPixmanOver(Frames& f) {
  std::vector<uint32_t> src(kWidth * kHeight), dst(kWidth * kHeight);
  for (size_t i = 0; i < src.size(); ++i) {
    const uint8_t* p = &f.source[i * 4];
    uint32_t a = p[3];
    uint32_t b = p[0] * a / 255, g = p[1] * a / 255, r = p[2] * a / 255;
    src[i] = a << 24 | r << 16 | g << 8 | b;
    memcpy(&dst[i], &f.frame[i * 4], 4);
  }
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
  Pair t = BestInTurns([&] { AlphaBlendFrame(f, g_SpanKernelTable); },
                       [&] { pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight); });
  pixman_image_unref(s);
  pixman_image_unref(d);
  return t;
}
#endif

void Figure(const char* name, double value) { printf("figure %s %.3f\n", name, value); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_repeats = std::max(1, atoi(argv[1]));
  ResetUserSettings();
  InitSpanKernels();
  double t0 = Now();
  BuildSignedProductTables();
  BuildBlendTables();
  double tables = Now() - t0;
  setvbuf(stdout, nullptr, _IONBF, 0);
  printf("info kernel level %d (sse %d, sse2 %d, avx2 %d, avx512bw %d), %dx%d, best of %d runs\n", g_SpanKernelLevel,
         g_CpuFeatures.sse, g_CpuFeatures.sse2, g_CpuFeatures.avx2, g_CpuFeatures.avx512bw, kWidth, kHeight,
         g_repeats);
  printf("info blend tables built at start-up in %.2f ms\n", tables);

  // ---------------------------------------------------------------- alpha blend (slot 5)
  Frames mixed = MakeFrames(1, false);
  Pair vsCopy = TimeAlphaBlendAndMemcpy(mixed);
  printf("info alpha blend, random alpha: installed set %.3f ms, memcpy of the frame %.3f ms (in turns)\n",
         vsCopy.first, vsCopy.second);
  printf("info alpha blend, random alpha, each set: plain %.3f ms", TimeAlphaBlend(mixed, PlainSpanKernels()));
  for (int width = 0; width < kSimdSpanWidths; ++width)
    if (const SpanKernelTable* set = SimdSpanKernelsOfWidth(width, g_CpuFeatures))
      printf(", %s %.3f ms", SimdSpanWidthName(width), TimeAlphaBlend(mixed, *set));
  printf("\n");
  Frames sprite = MakeFrames(2, true);
  printf("info alpha blend, opaque sprite on a clear background: installed set %.3f ms, plain set %.3f ms\n",
         TimeAlphaBlend(sprite, g_SpanKernelTable), TimeAlphaBlend(sprite, PlainSpanKernels()));
#ifdef QX_HAVE_PIXMAN
  Pair vsPixman = TimeAlphaBlendAndPixmanOver(mixed);
  printf("info pixman %s OVER a8r8g8b8 (premultiplied), random alpha: %.3f ms; installed set %.3f ms (in turns)\n",
         pixman_version_string(), vsPixman.second, vsPixman.first);
  printf("info pixman OVER, opaque sprite on a clear background: %.3f ms\n", TimeAlphaBlendAndPixmanOver(sprite).second);
  Figure("alpha_blend_vs_pixman", vsPixman.first / vsPixman.second);
#else
  printf("info pixman is not linked into this build: no alpha_blend_vs_pixman figure\n");
#endif
  Figure("alpha_blend_vs_memcpy", vsCopy.first / vsCopy.second);

  // ---------------------------------------------------------------- composed scenes
  // Measured through the compositor and the drawing workers (scene_bench.cpp).
  RunSceneBenchmarks(g_repeats);
  return 0;
}
