// bench_present: the software scalers of the window presentation on a
// 1280 x 720 frame shown at 1920 x 1080 (a full-screen present scales the
// whole frame every time), single-threaded and over the drawing workers,
// best of several runs; the interpolating one also with its plain rows
// instead of the SSE2 ones. Prints one "figure NAME VALUE" line per scaler.
//   bench_present [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <time.h>
#include <vector>
#include "core/startup_state.h"
#include "scene/drawing_workers.h"
#include "scene/scalers.h"
#include "scene/span_kernels.h"

namespace {

constexpr int32_t kW = 1280, kH = 720, kDW = 1920, kDH = 1080;

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <class F>
double BestMs(int runs, F f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    double t0 = NowMs();
    f();
    best = std::min(best, NowMs() - t0);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::vector<uint32_t> src((size_t)kW * (kH + 1) + 1), dst((size_t)kDW * kDH);
  std::mt19937 rng(1);
  for (auto& p : src) p = rng();
  auto smooth = [&] { StretchImageB(dst.data(), src.data(), 0, 0, 100 * kW - 100, 100 * kH - 100, 0, 0, kW, kH,
                                    100 * kDW, 100 * kDH); };
  auto smoothThreaded = [&] {
    StretchImageThreadedB(dst.data(), src.data(), 0, 0, 100 * kW - 100, 100 * kH - 100, 0, 0, kW, kH, 100 * kDW,
                          100 * kDH);
  };
  auto nearest = [&] { StretchImageThreaded(dst.data(), src.data(), 0, 0, kW - 1, kH - 1, 0, 0, kW, kH, kDW, kDH); };
  DetectCpuFeatures();
  const uint8_t sse2 = g_CpuFeatures.sse2;
  g_CpuFeatures.sse2 = 0;
  std::printf("figure stretch_smooth_plain_1_thread_ms %.2f\n", BestMs(runs, smooth));
  g_CpuFeatures.sse2 = sse2;
  std::printf("figure stretch_smooth_1_thread_ms %.2f\n", BestMs(runs, smooth));
  std::printf("figure stretch_nearest_1_thread_ms %.2f\n", BestMs(runs, nearest));
  g_WorkerCount = 4;
  if (StartDrawingWorkers() != 0) return 1;
  std::printf("figure stretch_smooth_4_workers_ms %.2f\n", BestMs(runs, smoothThreaded));
  std::printf("figure stretch_nearest_4_workers_ms %.2f\n", BestMs(runs, nearest));
  StopDrawingWorkers();
  return 0;
}
