// The CG operations on a 1920 x 1080 picture, each on 1 and on 4 drawing
// workers: every resize method to 1280 x 720, the 45 degree rotations, the
// box blurs and shadows at radius 1 and 256, the weighted kernel blur at
// radius 6 and 256 (and at radius 6 over a 640 x 480 part, a cross-fade's
// step, on one worker); the slowest of the whole-picture operations on 4
// workers (cg_slowest_1080p_4_workers_ms, which should fit a 60 Hz frame);
// and
// method 51 against Pillow's LANCZOS resize of the same RGBA image, which a
// Python child process times in the same run, with Pillow's block cache on
// (PILLOW_BLOCKS_MAX), so that it reuses its image memory between calls as
// a long-running user of it would instead of allocating every result anew.
// Each time is the best of `rounds`; prints "figure NAME VALUE" lines
// (milliseconds, and the ratio lanczos_vs_pillow = ours / Pillow's, one
// worker each).
//   bench_cg [rounds [name]]   (name: only the cases whose name holds it,
//                               and no Pillow run unless it holds "resize51")
// Cases are a table: a new operation is one more row.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/startup_state.h"
#include "scene/layer_image.h"
#include "image/effects_spatial.h"
#include "image/resize_methods.h"
#include "image/rotation.h"
#include "scene/drawing_workers.h"
#include "scene/scalers.h"
#include "scene/span_kernels.h"

// <chrono> cannot be compiled with the Shift-JIS execution character set.
static double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static const int kW = 1920, kH = 1080, kTw = 1280, kTh = 720;

// A picture-like image with transparency: gradients, a disc, grain, and an
// alpha ramp.
static std::vector<uint32_t> MakePicture() {
  std::vector<uint32_t> px((size_t)kW * kH + kW + 1, 0);
  uint32_t seed = 11;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      int grain = (int)((seed >> 16) & 15) - 8;
      int dx = x - 960, dy = y - 540;
      int disc = dx * dx + dy * dy < 300 * 300 ? 70 : 0;
      auto c = [](int v) { return (uint32_t)std::clamp(v, 0, 255); };
      uint32_t b = c(x * 255 / kW + disc + grain), g = c(y * 255 / kH + grain);
      uint32_t r = c(128 + ((x / 64 + y / 64) % 2) * 40 - disc + grain), a = c(160 + x * 95 / kW);
      px[(size_t)y * kW + x] = b | g << 8 | r << 16 | a << 24;
    }
  return px;
}

struct Buffers {
  std::vector<uint32_t> src, dst;
};

typedef void (*CaseFn)(Buffers& b);

static void Nearest(Buffers& b) {
  StretchImageThreaded(b.dst.data(), b.src.data(), 0, 0, kW - 1, kH - 1, 0, 0, kW, kH, kTw, kTh);
}
static void Smooth(Buffers& b) {
  StretchImageThreadedB(b.dst.data(), b.src.data(), 0, 0, (kW - 1) * 100, (kH - 1) * 100, 0, 0, kW, kH, kTw * 100,
                        kTh * 100);
}
static void Bicubic(Buffers& b) {
  ResizeBicubic(b.dst.data(), b.src.data(), 0, 0, kW - 1, kH - 1, kW, kH, kTw, kTh);
}
static void Bilinear4(Buffers& b) {
  ResizeInterpolateThreaded(b.dst.data(), b.src.data(), 0, 0, (kW - 1) * 100, (kH - 1) * 100, kW, kH, kTw * 100,
                            kTh * 100);
}
static void Lanczos(Buffers& b) { ResampleLanczos(b.dst.data(), b.src.data(), 0, 0, 0, 0, kW, kH, kTw, kTh); }
static void Rotate11(Buffers& b) { RotateImageMethod11(b.dst.data(), b.src.data(), kW, kH, kW, kH, 45); }
static void Rotate12(Buffers& b) { RotateImageMethod12(b.dst.data(), b.src.data(), kW, kH, kW, kH, 45); }
static void Transform(Buffers& b) { TransformImageKernel(b.dst.data(), b.src.data(), kW, kH, kW, kH, 45); }

// The box blurs over the whole picture: their cost must not grow with the
// radius, so each is timed at radius 1 and at the largest radius, 256.
static void BoxBlur(Buffers& b, EffectFn fn, int32_t radius) {
  EffectArgs a{b.dst.data(), b.src.data(), 0, 0, kW - 1, kH - 1, kW, kH, kW, kH, radius, 0, 0, 1};
  fn(a);
}
static void BoxBlur1(Buffers& b) { BoxBlur(b, EffectBoxBlur, 1); }
static void BoxBlur256(Buffers& b) { BoxBlur(b, EffectBoxBlur, 256); }
static void HorizontalBlur1(Buffers& b) { BoxBlur(b, EffectHorizontalBlur, 1); }
static void HorizontalBlur256(Buffers& b) { BoxBlur(b, EffectHorizontalBlur, 256); }
static void VerticalBlur1(Buffers& b) { BoxBlur(b, EffectVerticalBlur, 1); }
static void VerticalBlur256(Buffers& b) { BoxBlur(b, EffectVerticalBlur, 256); }
static void BoxShadow1(Buffers& b) { BoxBlur(b, EffectBoxShadow, 1); }
static void BoxShadow256(Buffers& b) { BoxBlur(b, EffectBoxShadow, 256); }
// The kernel blur of a picture with transparency weighs its window; a
// sample game's cross-fade blurs a 640 x 480 screen at radius 6 each frame.
static void SoftShadow6(Buffers& b) { BoxBlur(b, EffectSoftShadow, 6); }
static void SoftShadow256(Buffers& b) { BoxBlur(b, EffectSoftShadow, 256); }
static void KernelBlur6(Buffers& b) { BoxBlur(b, EffectKernelBlur, 6); }
static void KernelBlur256(Buffers& b) { BoxBlur(b, EffectKernelBlur, 256); }
static void KernelBlurScreen6(Buffers& b) {
  EffectArgs a{b.dst.data(), b.src.data(), 0, 0, 639, 479, kW, kH, 640, 480, 6, 0, 0, 1};
  EffectKernelBlur(a);
}

// One row per measured operation. `whole`: an operation on the whole
// 1920 x 1080 picture, measured on 1 and on 4 workers (figure NAME_w1_ms,
// NAME_w4_ms) and counted for the slowest; else once on one (NAME_ms).
struct Case {
  const char* name;
  CaseFn fn;
  bool whole;
};
static const Case kCases[] = {
    {"resize10", Nearest, true},           {"resize21", Smooth, true},
    {"resize31", Bicubic, true},           {"resize41", Bilinear4, true},
    {"resize51", Lanczos, true},           {"rotate45_method11", Rotate11, true},
    {"rotate45_method12", Rotate12, true}, {"rotate45_transform", Transform, true},
    {"box_blur_r1", BoxBlur1, true},       {"box_blur_r256", BoxBlur256, true},
    {"hblur_r1", HorizontalBlur1, true},   {"hblur_r256", HorizontalBlur256, true},
    {"vblur_r1", VerticalBlur1, true},     {"vblur_r256", VerticalBlur256, true},
    {"box_shadow_r1", BoxShadow1, true},   {"box_shadow_r256", BoxShadow256, true},
    {"soft_shadow_r6", SoftShadow6, true}, {"soft_shadow_r256", SoftShadow256, true},
    {"kernel_blur_r6", KernelBlur6, true}, {"kernel_blur_r256", KernelBlur256, true},
    {"kernel_blur_640x480_r6", KernelBlurScreen6, false},
};

static double Best(int rounds, CaseFn fn, Buffers& b) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    double t0 = NowMs();
    fn(b);
    best = std::min(best, NowMs() - t0);
  }
  return best;
}

static void UseWorkers(int8_t n) {
  StopDrawingWorkers();
  g_WorkerCount = n;
  if (n > 1 && StartDrawingWorkers() != 0) std::fprintf(stderr, "the drawing workers did not start\n");
}

// Pillow's best time for the same image, or a negative value when Python or
// Pillow is missing.
static double PillowLanczosMs(const std::vector<uint32_t>& src, int rounds) {
  char dir[] = "/tmp/qx_bench_cg_XXXXXX";
  if (!mkdtemp(dir)) return -1;
  std::string raw = std::string(dir) + "/picture.raw", script = std::string(dir) + "/pillow.py";
  double ms = -1;
  FILE* f = std::fopen(raw.c_str(), "wb");
  FILE* s = std::fopen(script.c_str(), "w");
  if (f && s) {
    std::fwrite(src.data(), 4, (size_t)kW * kH, f);
    std::fclose(f);
    f = nullptr;
    std::fprintf(s,
                 "import sys, time\n"
                 "from PIL import Image\n"
                 "assert Image.core.get_blocks_max() > 0\n"
                 "im = Image.frombytes('RGBA', (%d, %d), open(sys.argv[1], 'rb').read())\n"
                 "best = 1e300\n"
                 "for _ in range(%d):\n"
                 "    t = time.perf_counter()\n"
                 "    im.resize((%d, %d), Image.LANCZOS)\n"
                 "    best = min(best, time.perf_counter() - t)\n"
                 "print(best * 1000.0)\n",
                 kW, kH, rounds, kTw, kTh);
    std::fclose(s);
    s = nullptr;
    // Debian's interpreter first: that is where python3-pil installs.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // Enough cached blocks for the intermediate and the result of a resize.
    std::string cmd = "PILLOW_BLOCKS_MAX=64 " + std::string(python) + " " + script + " " + raw + " 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char line[128] = {0};
      if (std::fgets(line, sizeof line, p)) ms = std::atof(line);
      if (pclose(p) != 0) ms = -1;
    }
  }
  if (f) std::fclose(f);
  if (s) std::fclose(s);
  std::remove(raw.c_str());
  std::remove(script.c_str());
  rmdir(dir);
  return ms > 0 ? ms : -1;
}

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const char* only = argc > 2 ? argv[2] : nullptr;
  InitSpanKernels();
  Buffers b{MakePicture(), std::vector<uint32_t>((size_t)kW * kH + kW + 1)};
  double lanczos = 0, slowest = 0;
  const char* slowestName = "";
  for (int8_t workers : {1, 4}) {
    UseWorkers(workers);
    for (const Case& c : kCases) {
      if (!c.whole && workers != 1) continue;
      if (only && !std::strstr(c.name, only)) continue;
      double ms = Best(rounds, c.fn, b);
      if (c.fn == Lanczos && workers == 1) lanczos = ms;
      if (c.whole && workers == 4 && ms > slowest) {
        slowest = ms;
        slowestName = c.name;
      }
      if (c.whole)
        std::printf("figure %s_w%d_ms %.2f\n", c.name, workers, ms);
      else
        std::printf("figure %s_ms %.2f\n", c.name, ms);
      std::fflush(stdout);
    }
  }
  std::printf("figure cg_slowest_1080p_4_workers_ms %.2f\n", slowest);
  std::printf("note the slowest on 4 workers: %s\n", slowestName);
  UseWorkers(1);
  if (only && !std::strstr("resize51", only)) return 0;
  double pillow = PillowLanczosMs(b.src, rounds);
  if (pillow < 0) {
    std::printf("note Pillow (python3-pil) is not available: no lanczos_vs_pillow figure\n");
    return 0;
  }
  // Measured again right after Pillow, so both see the same machine load.
  lanczos = std::min(lanczos, Best(rounds, Lanczos, b));
  std::printf("figure pillow_lanczos_ms %.2f\n", pillow);
  std::printf("figure lanczos_ms %.2f\n", lanczos);
  std::printf("figure lanczos_vs_pillow %.3f\n", lanczos / pillow);
  return 0;
}
