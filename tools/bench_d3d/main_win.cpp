// bench_d3d: the Direct3D frame against the CPU compositor, one
// "figure NAME VALUE" line per figure (and "info" lines with raw times).
//
//   d3d_frame_ms  a 1280x720 frame of ten textured 1280x720 layers (random
//                 pixels and alpha, normal blending) drawn by the Direct3D
//                 frame and read back into the capture layer: best time of
//                 REPEATS frames.
//   d3d_vs_cpu    that time / the CPU compositor's time for the same ten
//                 layers composed into window 0's frame (four drawing
//                 workers, the installed kernels): above 1 means the
//                 Direct3D path is slower.
//
// Under Wine the device is wined3d over Mesa's software rasteriser, so the
// figures measure that stack, not a graphics card. Needs a display (the
// device is made on a never-shown window).
//
//   bench_d3d [REPEATS]   (default 30)
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include "app/engine_wiring.h"
#include "app/engine_windows_win.h"
#include "core/startup_state.h"
#include "core/user_settings.h"
#include "gpu/d3d_frame_win.h"
#include "gpu/d3d_layer_textures_win.h"
#include "gpu/d3d_renderer_win.h"
#include "scene/blend_tables.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "scene/drawing_workers.h"
#include "scene/gpu_switches.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "scene/span_kernels.h"

namespace {
constexpr int32_t kW = 1280, kH = 720;
constexpr int kLayers = 10;

double NowMs() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return (double)t.QuadPart * 1000.0 / (double)f.QuadPart;
}

LayerImage* Layer(const char* path, int64_t z, uint32_t seed) {
  ObjectNode* n = path ? CreateObjectNode(g_LayerTree, path, 0, z) : FindObjectByPath(g_LayerTree, "W0", 1);
  LayerImage* r = LayerOf(n) ? LayerOf(n) : AttachNewLayerRecord(n);
  uint32_t* b = AllocPixelBuffer(nullptr, kW, kH, nullptr);
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < kW * kH; ++i) b[i] = (uint32_t)rng();
  InstallImageBuffer(r, b, kW, kH);
  return r;
}

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
  WireEngine();
  InitSpanKernels();
  BuildSignedProductTables();
  BuildBlendTables();
  g_WorkerCount = 4;
  StartDrawingWorkers();
  CreateStandingNodes();
  ObjectNode* w0 = FindObjectByPath(g_LayerTree, "W0", 1);
  Layer(nullptr, 0, 0);
  LayerImage* layers[kLayers];
  char path[32];
  for (int i = 0; i < kLayers; ++i) {
    snprintf(path, sizeof path, "W0/layer%d", i);
    layers[i] = Layer(path, i, (uint32_t)i + 1);
    layers[i]->hasTransparency = 1;
  }
  ObjectNode* captureNode = CreateObjectNode(g_LayerTree, "W0/capture", 0, 100);
  LayerImage* capture = AttachNewLayerRecord(captureNode);
  InstallImageBuffer(capture, AllocPixelBuffer(nullptr, kW, kH, nullptr), kW, kH);
  capture->visible = 0;

  // The CPU compositor's frame.
  double cpu = 1e30;
  for (int i = 0; i <= repeats; ++i) {
    DirtyRect d{0, 0, kW - 1, kH - 1};
    AddDirtyRect(w0, &d);
    double t0 = NowMs();
    ComposeWindowFrame(w0, 0);
    double t = NowMs() - t0;
    ResetDirtyRegions(g_LayerTree->firstChild);
    if (i > 0) cpu = std::min(cpu, t);
  }

  WNDCLASSA wc = {};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QxBenchD3D";
  RegisterClassA(&wc);
  g_MainWindow = CreateWindowExA(0, "QxBenchD3D", "bench", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, wc.hInstance,
                                 nullptr);
  static EngineWindow window = {};
  window.width = kW;
  window.height = kH;
  window.rootLayer = w0;
  g_EngineWindows[0] = &window;
  g_GpuDrawing = 1;
  if (InitD3D() != 0) {
    fprintf(stderr, "bench_d3d: no Direct3D device\n");
    return 1;
  }
  for (LayerImage* l : layers) {
    l->textureKind = 1;
    if (RecreateLayerTextures(l, 0, 512, 256) != 0) {
      fprintf(stderr, "bench_d3d: texture upload failed\n");
      return 1;
    }
  }
  g_CaptureLayer = captureNode;
  double gpu = 1e30;
  for (int i = 0; i <= repeats; ++i) {
    double t0 = NowMs();
    RenderFrameD3D();
    double t = NowMs() - t0;
    if (i > 0) gpu = std::min(gpu, t);
  }
  printf("info cpu_frame_ms %.3f\n", cpu);
  printf("figure d3d_frame_ms %.3f\n", gpu);
  printf("figure d3d_vs_cpu %.3f\n", gpu / cpu);
  g_CaptureLayer = nullptr;
  ReleaseRenderTextures();
  ReleaseD3DResources();
  StopDrawingWorkers();
  return 0;
}
