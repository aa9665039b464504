// QCG decoding: a 1920x1080 and a 4096x4096 picture stored with zlib and
// with Snappy, decoded by the reader itself (one drawing worker) and by
// workers 0 and 1 at once (four running). Prints, per size and method,
//   figure qcg_METHOD_SIZE_1worker_ms T
//   figure qcg_METHOD_SIZE_2workers_ms T
//   figure qcg_METHOD_SIZE_speedup R      (one worker's time / two workers')
// the best of ROUNDS runs (argument, default 9). Compression is zlib and
// Snappy linked in, as the program's support DLLs wrap them.
//   bench_qcg [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/startup_state.h"
#include "image/image_readers.h"
#include "scene/layer_image.h"
#include "scene/drawing_workers.h"
#include "tools/common/direct_compression.h"
#include "tools/common/qcg_writer.h"

namespace {

// <chrono> cannot be compiled with the Shift-JIS execution character set.
double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A picture-like image: gradients, soft shapes, grain and transparent
// corners, so that both compressors have real work.
std::vector<uint32_t> Picture(int32_t w, int32_t h) {
  std::vector<uint32_t> px((size_t)w * h);
  uint32_t seed = 7;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      int grain = (int)((seed >> 16) & 7) - 3;
      int64_t dx = x - w / 2, dy = y - h / 2;
      int disc = dx * dx + dy * dy < (int64_t)(h / 3) * (h / 3) ? 60 : 0;
      uint32_t r = (uint32_t)std::clamp((int)((int64_t)x * 255 / w) + disc + grain, 0, 255);
      uint32_t g = (uint32_t)std::clamp((int)((int64_t)y * 255 / h) + grain, 0, 255);
      uint32_t b = (uint32_t)std::clamp(128 + ((x / 64 + y / 64) % 2) * 40 - disc + grain, 0, 255);
      uint32_t a = (x < w / 8 && y < h / 8) ? 0 : 255;
      px[(size_t)y * w + x] = a << 24 | r << 16 | g << 8 | b;
    }
  return px;
}

// The best time of `rounds` decodes on `workers` drawing workers.
double Best(const Bytes& file, int workers, int rounds, bool* ok) {
  StopDrawingWorkers();
  g_WorkerCount = (int8_t)workers;
  if (StartDrawingWorkers() != 0) *ok = false;
  LayerImage* r = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  r->refCount = 1;
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    double t0 = NowMs();
    if (DecodeQcgImage(r, file.data(), (uint32_t)file.size(), "bench.qcg") != 0) *ok = false;
    best = std::min(best, NowMs() - t0);
  }
  ReleaseLayerRecord(r);
  StopDrawingWorkers();
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  BindDirectCompression();
  // Every decode goes to the threads, whatever its size.
  SetWorkerInlinePixels(0);
  bool ok = true;
  struct Size {
    int32_t w, h;
  } sizes[] = {{1920, 1080}, {4096, 4096}};
  for (const Size& s : sizes) {
    std::vector<uint32_t> px = Picture(s.w, s.h);
    std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
    for (uint32_t method : {kQcgZlib, kQcgSnappy}) {
      Bytes file = MakeQcg(px, s.w, s.h, method);
      if (file.empty()) {
        std::fprintf(stderr, "bench_qcg: the %s file could not be made\n", QcgMethodName(method));
        return 1;
      }
      double one = Best(file, 1, rounds, &ok), two = Best(file, 4, rounds, &ok);
      std::string name = std::string("qcg_") + QcgMethodName(method) + "_" + size;
      std::printf("figure %s_1worker_ms %.2f\n", name.c_str(), one);
      std::printf("figure %s_2workers_ms %.2f\n", name.c_str(), two);
      std::printf("figure %s_speedup %.2f\n", name.c_str(), one / two);
      std::fflush(stdout);
    }
  }
  if (!ok) std::fprintf(stderr, "bench_qcg: a decode failed\n");
  return ok ? 0 : 1;
}
