// Composed scenes for bench_compose, measured through the compositor and
// the drawing workers themselves:
//
//   ten_layers_4_workers_ms  10 full-screen alpha layers composed into a
//                            1280x720 frame (the whole frame dirty) on 4 workers
//   ten_layers_1_worker_ms   the same on 1 worker (the producer draws alone)
//   ten_layers_4_to_1_ratio  the first divided by the second (both timed in
//                            turns, so that they see the same machine load)
//   worker_crossover_pixels  the smallest draw list (full-width dirty rows of
//                            the 10-layer scene: clear plus ten blends) that
//                            4 workers draw faster than the producer alone;
//                            the pool's inline size is chosen from it
//   small_area_4_to_1_ratio  a 64x64 layer moving over the 10-layer scene
//                            with the installed inline size, 4 workers
//                            against 1 (at most 1 when small areas never
//                            cost more on 4 workers)
//
// Info lines give the ten-layer scene for each drawing order: how many rows
// of its band a worker draws through all ten layers before going on (a few
// rows keep the frame's rows in the cache, the whole band draws one layer
// at a time), on 4 workers and on 1, every order timed in turns.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include "core/startup_state.h"
#include "scene/layer_image.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "scene/drawing_workers.h"
#include "scene/object_tree.h"
#include "app/engine_wiring.h"

namespace {

constexpr int32_t kW = 1280, kH = 720;

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <class F>
double BestOf(int repeats, F f) {
  f();
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    double t0 = NowMs();
    f();
    best = std::min(best, NowMs() - t0);
  }
  return best;
}

LayerImage* Layer(const char* path, uint8_t group, int64_t z, int32_t w, int32_t h, uint32_t seed) {
  ObjectNode* n = path ? CreateObjectNode(g_LayerTree, path, group, z) : FindObjectByPath(g_LayerTree, "W0", 1);
  LayerImage* r = LayerOf(n) ? LayerOf(n) : AttachNewLayerRecord(n);
  uint32_t* b = AllocPixelBuffer(nullptr, w, h, nullptr);
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < w * h; ++i) b[i] = (uint32_t)rng();
  InstallImageBuffer(r, b, w, h);
  return r;
}

ObjectNode* BuildScene(int layers) {
  WireEngine();
  CreateStandingNodes();
  Layer(nullptr, 1, 0, kW, kH, 0);
  char path[32];
  for (int i = 0; i < layers; ++i) {
    snprintf(path, sizeof path, "W0/layer%d", i);
    Layer(path, 0, i, kW, kH, (uint32_t)i + 1)->hasTransparency = 1;
  }
  return FindObjectByPath(g_LayerTree, "W0", 1);
}

// Composes the rows [0, rows) of the frame once.
void ComposeRows(ObjectNode* w0, int32_t rows) {
  DirtyRect d{0, 0, kW - 1, rows - 1};
  AddDirtyRect(w0, &d);
  ComposeWindowFrame(w0, 0);
  ResetDirtyRegions(g_LayerTree->firstChild);
}

// The ten-layer scene composed whole by each of the configurations, in
// turns of fifteen frames each (the first frames after another
// configuration pay for the caches and the idle workers it left; measured:
// turns of four frames put 4 workers 0.5 to 1 ms above their own best):
// best[k] gets configuration k's best time. A configuration is a worker count (the pool of four keeps
// running; with one worker the producer draws alone) and the rows per step
// of the draw list.
struct SceneSetup {
  int8_t workers;
  int32_t stepRows;
};
void TenLayersInTurns(ObjectNode* w0, const SceneSetup* setups, int count, int repeats, double* best) {
  constexpr int kFramesPerTurn = 15;
  for (int k = 0; k < count; ++k) best[k] = 1e30;
  for (int turn = 0; turn < (repeats + kFramesPerTurn - 1) / kFramesPerTurn; ++turn)
    for (int k = 0; k < count; ++k) {
      g_WorkerCount = setups[k].workers;
      SetDrawListStepRows(setups[k].stepRows);
      ComposeRows(w0, kH);
      for (int i = 0; i < kFramesPerTurn; ++i) {
        double t0 = NowMs();
        ComposeRows(w0, kH);
        best[k] = std::min(best[k], NowMs() - t0);
      }
    }
}

}  // namespace

void RunSceneBenchmarks(int repeats) {
  const int32_t installedStep = DrawListStepRows();
  g_WorkerCount = 4;
  StartDrawingWorkers();
  ObjectNode* scene = BuildScene(10);
  const SceneSetup asInstalled[] = {{4, installedStep}, {1, installedStep}};
  double both[2];
  TenLayersInTurns(scene, asInstalled, 2, repeats, both);
  printf("figure ten_layers_4_workers_ms %.3f\n", both[0]);
  printf("figure ten_layers_1_worker_ms %.3f\n", both[1]);
  printf("figure ten_layers_4_to_1_ratio %.3f\n", both[0] / both[1]);

  // The drawing orders: fixed rows per step, the whole band (0) and the
  // installed rule (-1, the rows that fit the cache budget).
  const int32_t steps[] = {16, 32, 64, 96, 128, 192, 0, -1};
  constexpr int kSteps = (int)(sizeof steps / sizeof steps[0]);
  SceneSetup orders[2 * kSteps];
  for (int k = 0; k < kSteps; ++k) {
    orders[k] = SceneSetup{4, steps[k]};
    orders[kSteps + k] = SceneSetup{1, steps[k]};
  }
  double times[2 * kSteps];
  TenLayersInTurns(scene, orders, 2 * kSteps, repeats, times);
  printf("info ten layers, rows per step:");
  for (int k = 0; k < kSteps; ++k) {
    const char* name = steps[k] == 0 ? "whole band" : steps[k] < 0 ? "cache budget" : nullptr;
    if (name)
      printf(" %s: ", name);
    else
      printf(" %d: ", (int)steps[k]);
    printf("4 workers %.3f ms, 1 worker %.3f ms;", times[k], times[kSteps + k]);
  }
  printf("\n");
  SetDrawListStepRows(installedStep);
  StopDrawingWorkers();
  DestroyObjectTrees();

  // Where handing bands out starts to pay: one alpha layer, full-width rows.
  int64_t installed = WorkerInlinePixels();
  g_WorkerCount = 4;
  StartDrawingWorkers();
  ObjectNode* w0 = BuildScene(10);
  int64_t crossover = -1;
  for (int32_t rows = 1; rows <= kH; rows *= 2) {
    SetWorkerInlinePixels(INT64_MAX);
    double inlineMs = BestOf(repeats, [&] { ComposeRows(w0, rows); });
    SetWorkerInlinePixels(0);
    double postedMs = BestOf(repeats, [&] { ComposeRows(w0, rows); });
    // The draw list holds the clear and ten layers over the dirty rows.
    int64_t pixels = (int64_t)rows * kW * 11;
    printf("info %lld pixels: producer alone %.4f ms, 4 workers %.4f ms\n", (long long)pixels, inlineMs, postedMs);
    if (crossover < 0 && postedMs < inlineMs) crossover = pixels;
  }
  SetWorkerInlinePixels(installed);
  StopDrawingWorkers();
  printf("info installed inline size %lld pixels\n", (long long)installed);
  printf("figure worker_crossover_pixels %lld\n", (long long)crossover);

  // A small layer moving over the scene, with the installed inline size.
  double small[2];
  for (int k = 0; k < 2; ++k) {
    g_WorkerCount = k == 0 ? 4 : 1;
    StartDrawingWorkers();
    ObjectNode* scene = BuildScene(10);
    LayerImage* sprite = Layer("W0/sprite", 0, 100, 64, 64, 99);
    sprite->hasTransparency = 1;
    ObjectNode* node = FindObjectByPath(g_LayerTree, "W0/sprite", 0);
    ComposeRows(scene, kH);
    int64_t step = 0;
    small[k] = BestOf(repeats * 4, [&] {
      MarkObjectDirty(node);
      sprite->x = (step * 7) % (kW - 64);
      sprite->y = (step * 3) % (kH - 64);
      ++step;
      MarkObjectDirty(node);
      ComposeWindowFrame(scene, 0);
      ResetDirtyRegions(g_LayerTree->firstChild);
    });
    StopDrawingWorkers();
  }
  printf("info 64x64 layer moving over 10 layers: 4 workers %.4f ms, 1 worker %.4f ms\n", small[0], small[1]);
  printf("figure small_area_4_to_1_ratio %.3f\n", small[0] / small[1]);
  DestroyObjectTrees();
  g_WorkerCount = 1;
}
