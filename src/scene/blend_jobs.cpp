// The compositor's blend jobs (kinds 101..104): one band of rows of one
// layer blended onto its target with the kernel of the layer's blend mode
// and opacity, posted over the drawing workers; and the window frame's draw
// list (kind 105), drawn band by band.
#include <cstddef>
#include <cstring>
#include "scene/layer_image.h"
#include "scene/blend_tables.h"
#include "scene/compositor.h"
#include "scene/drawing_workers.h"

namespace {

// Parameter words of kinds 101..104.
enum : int {
  kWordFirstRow = 7,
  kWordEndRow = 9,
  kWordWidth = 16,
  kWordSourceX = 17,
  kWordSourceY = 18,
  kWordDestX = 19,
  kWordDestY = 20,
  kWordDest = 21,
  kWordSource = 22,
  kWordMask = 23,
  kWordMaskPixels = 24,
};

int32_t ClampedOpacity(const LayerImage* l) {
  int32_t o = l->opacity;
  return o < 0 ? 0 : (o > 256 ? 256 : o);
}

struct BlendPost {
  LayerImage* dst;
  LayerImage* src;
  LayerImage* mask;
  BlendBlock block;
};

void FillBlendJob(WorkerJob* job, int32_t worker, int32_t workers, void* context) {
  const BlendPost& p = *static_cast<const BlendPost*>(context);
  SetJobInt(job, kWordFirstRow, BandFirstRow(p.block.height, worker, workers));
  SetJobInt(job, kWordEndRow, BandFirstRow(p.block.height, worker + 1, workers));
  SetJobInt(job, kWordWidth, p.block.width);
  SetJobInt(job, kWordSourceX, p.block.sourceX);
  SetJobInt(job, kWordSourceY, p.block.sourceY);
  SetJobInt(job, kWordDestX, p.block.destX);
  SetJobInt(job, kWordDestY, p.block.destY);
  SetJobPtr(job, kWordDest, p.dst);
  SetJobPtr(job, kWordSource, p.src);
  SetJobPtr(job, kWordMask, p.mask);
  SetJobPtr(job, kWordMaskPixels, p.mask ? p.mask->pixels : nullptr);
}

void RegisterBlendBodies() {
  static bool registered = false;
  if (registered) return;
  RegisterWorkerJobBody(kJobDrawList, RunDrawListJob);
  RegisterWorkerJobBody(kJobBlend, RunBlendJob);
  RegisterWorkerJobBody(kJobMaskBlend, RunMaskBlendJob);
  RegisterWorkerJobBody(kJobAlphaBlend, RunAlphaBlendJob);
  RegisterWorkerJobBody(kJobMaskAlphaBlend, RunMaskAlphaBlendJob);
  registered = true;
}

void Post(int32_t kind, LayerImage* dst, LayerImage* src, LayerImage* mask, const BlendBlock& block) {
  if (block.width <= 0 || block.height <= 0) return;
  RegisterBlendBodies();
  BlendPost p{dst, src, mask, block};
  PostWorkerJobs(kind, DrawingWorkerCount(), FillBlendJob, &p, (int64_t)block.width * block.height);
}

// A pixel's blend must not depend on where its span ends: the kernels
// finish the last pixel of an odd-length span with a slightly different
// formula (alpha left, or a rounding apart), so a dirty rectangle ending on
// a pixel would draw it differently from a full redraw. The even part of the
// row goes to the kernel as it is; the odd last pixel is blended as the first
// pixel of a two-pixel scratch span, so every pixel gets the same formula.
void BlendRow(BlendKernel kernel, uint8_t* d, const uint8_t* s, int32_t opacity, size_t bytes) {
  size_t even = bytes & ~(size_t)7;
  if (even) kernel(d, s, opacity, even);
  if (bytes & 4) {
    uint8_t td[8], ts[8];
    std::memcpy(td, d + even, 4);
    std::memcpy(td + 4, d + even, 4);
    std::memcpy(ts, s + even, 4);
    std::memcpy(ts + 4, s + even, 4);
    kernel(td, ts, opacity, 8);
    std::memcpy(d + even, td, 4);
  }
}

void MaskBlendRow(MaskBlendKernel kernel, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t threshold,
                  int32_t softness, size_t bytes) {
  size_t even = bytes & ~(size_t)7;
  if (even) kernel(d, s, m, threshold, softness, even);
  if (bytes & 4) {
    uint8_t td[8], ts[8], tm[8];
    std::memcpy(td, d + even, 4);
    std::memcpy(td + 4, d + even, 4);
    std::memcpy(ts, s + even, 4);
    std::memcpy(ts + 4, s + even, 4);
    std::memcpy(tm, m + even, 4);
    std::memcpy(tm + 4, m + even, 4);
    kernel(td, ts, tm, threshold, softness, 8);
    std::memcpy(d + even, td, 4);
  }
}

inline uint8_t* RowAt(uint32_t* pixels, int32_t width, int32_t x, int32_t y) {
  return reinterpret_cast<uint8_t*>(pixels + ((size_t)y * (size_t)width + (size_t)x));
}

// 101 and 103: the opacity goes to the kernel row by row.
void RunPlainBand(int32_t worker, bool alpha) {
  const WorkerJob& job = g_WorkerJobs[worker];
  LayerImage* dst = JobPtr<LayerImage>(job, kWordDest);
  LayerImage* src = JobPtr<LayerImage>(job, kWordSource);
  int32_t first = JobInt(job, kWordFirstRow), end = JobInt(job, kWordEndRow);
  int32_t width = JobInt(job, kWordWidth);
  int32_t sx = JobInt(job, kWordSourceX), sy = JobInt(job, kWordSourceY);
  int32_t dx = JobInt(job, kWordDestX), dy = JobInt(job, kWordDestY);
  BlendKernel kernel = alpha ? LookupAlphaKernel(src->blendMode, src->opacity)
                             : LookupOpaqueKernel(src->blendMode, src->opacity);
  size_t bytes = (size_t)width * 4;
  for (int32_t r = first; r < end; ++r)
    BlendRow(kernel, RowAt(dst->pixels, dst->width, dx, dy + r), RowAt(src->pixels, src->width, sx, sy + r),
             ClampedOpacity(src), bytes);
}

// 102 and 104: the mask row sits at the source position of the mask image.
void RunMaskBand(int32_t worker, bool alpha) {
  const WorkerJob& job = g_WorkerJobs[worker];
  LayerImage* dst = JobPtr<LayerImage>(job, kWordDest);
  LayerImage* src = JobPtr<LayerImage>(job, kWordSource);
  LayerImage* mask = JobPtr<LayerImage>(job, kWordMask);
  uint32_t* maskPixels = JobPtr<uint32_t>(job, kWordMaskPixels);
  int32_t first = JobInt(job, kWordFirstRow), end = JobInt(job, kWordEndRow);
  int32_t width = JobInt(job, kWordWidth);
  int32_t sx = JobInt(job, kWordSourceX), sy = JobInt(job, kWordSourceY);
  int32_t dx = JobInt(job, kWordDestX), dy = JobInt(job, kWordDestY);
  MaskBlendKernel kernel =
      alpha ? LookupMaskAlphaKernel(src->blendMode) : LookupMaskKernel(src->blendMode, src->opacity);
  int32_t threshold = src->maskThreshold, softness = src->maskSoftness;
  size_t bytes = (size_t)width * 4;
  for (int32_t r = first; r < end; ++r)
    MaskBlendRow(kernel, RowAt(dst->pixels, dst->width, dx, dy + r), RowAt(src->pixels, src->width, sx, sy + r),
                 RowAt(maskPixels, mask->width, sx, sy + r), threshold, softness, bytes);
}

// ---------------------------------------------------------------- draw list
struct DrawEntry {
  BlendKernel kernel;  // null: clear the rows
  LayerImage* src;
  BlendBlock block;
};

constexpr int32_t kDrawListMax = 256;
// Rows of its band a worker draws through every entry per step. Measured
// with tools/bench_compose (ten 1280x720 alpha layers, AVX-512 kernels, on
// the loaded 8-core build machine, medians of six runs): on 4 workers, one
// layer at a time over each 180-row band (920 KB of frame) 1.96 ms, 96-row
// steps 1.83 ms, 32-row steps 2.53 ms, 16-row steps 2.51 ms; on one thread
// every order within 5 % of the others (32 rows 3.24 ms, the whole frame
// 3.27 ms). The frame's rows are reread for every layer and the layers
// are streamed once, so what matters is that a step's frame rows stay in
// the core's own cache (1 MB here) while the steps stay long streams: a
// step is as many rows as fit in kDrawStepBytes, the whole band when it
// fits. A positive value set by SetDrawListStepRows fixes the rows, 0
// takes the whole band.
constexpr size_t kDrawStepBytes = 1u << 20;
constexpr int32_t kDrawStepByCache = -1;
int32_t g_drawStepRows = kDrawStepByCache;

struct DrawList {
  LayerImage* dst;
  int32_t count;
  int32_t top, bottom;  // rows of the destination the entries touch, [top, bottom)
  int64_t pixels;
  DrawEntry entries[kDrawListMax];
};
DrawList g_drawList;

void FillDrawListJob(WorkerJob* job, int32_t worker, int32_t workers, void* context) {
  const DrawList& list = *static_cast<const DrawList*>(context);
  int32_t h = list.bottom - list.top;
  SetJobInt(job, kWordFirstRow, list.top + BandFirstRow(h, worker, workers));
  SetJobInt(job, kWordEndRow, list.top + BandFirstRow(h, worker + 1, workers));
  SetJobPtr(job, kWordDest, &list);
}

void Queue(LayerImage* dst, const DrawEntry& e) {
  if (e.block.width <= 0 || e.block.height <= 0) return;
  if (g_drawList.count > 0 && (g_drawList.dst != dst || g_drawList.count == kDrawListMax)) FlushDrawList();
  if (g_drawList.count == 0) {
    g_drawList.dst = dst;
    g_drawList.top = e.block.destY;
    g_drawList.bottom = e.block.destY + e.block.height;
    g_drawList.pixels = 0;
  }
  g_drawList.entries[g_drawList.count++] = e;
  if (e.block.destY < g_drawList.top) g_drawList.top = e.block.destY;
  if (e.block.destY + e.block.height > g_drawList.bottom) g_drawList.bottom = e.block.destY + e.block.height;
  g_drawList.pixels += (int64_t)e.block.width * e.block.height;
}

}  // namespace

void QueueClearRows(LayerImage* dst, int32_t left, int32_t top, int32_t width, int32_t height) {
  Queue(dst, DrawEntry{nullptr, nullptr, BlendBlock{0, 0, left, top, width, height}});
}

void QueueBlend(LayerImage* dst, LayerImage* src, const BlendBlock& block) {
  BlendKernel k = src->hasTransparency ? LookupAlphaKernel(src->blendMode, src->opacity)
                                       : LookupOpaqueKernel(src->blendMode, src->opacity);
  Queue(dst, DrawEntry{k, src, block});
}

void FlushDrawList() {
  if (g_drawList.count == 0) return;
  RegisterBlendBodies();
  PostWorkerJobs(kJobDrawList, DrawingWorkerCount(), FillDrawListJob, &g_drawList, g_drawList.pixels);
  g_drawList.count = 0;
  g_drawList.dst = nullptr;
}

// The entries of the list over the destination rows [y0, y1), in order.
static void DrawListRows(const DrawList& list, int32_t y0, int32_t y1) {
  LayerImage* dst = list.dst;
  for (int32_t i = 0; i < list.count; ++i) {
    const DrawEntry& e = list.entries[i];
    int32_t from = e.block.destY > y0 ? e.block.destY : y0;
    int32_t to = e.block.destY + e.block.height < y1 ? e.block.destY + e.block.height : y1;
    size_t bytes = (size_t)e.block.width * 4;
    for (int32_t y = from; y < to; ++y) {
      uint8_t* d = RowAt(dst->pixels, dst->width, e.block.destX, y);
      if (!e.kernel) {
        std::memset(d, 0, bytes);
        continue;
      }
      int32_t r = y - e.block.destY;
      BlendRow(e.kernel, d, RowAt(e.src->pixels, e.src->width, e.block.sourceX, e.block.sourceY + r),
               ClampedOpacity(e.src), bytes);
    }
  }
}

void RunDrawListJob(int32_t worker) {
  const WorkerJob& job = g_WorkerJobs[worker];
  const DrawList& list = *JobPtr<const DrawList>(job, kWordDest);
  int32_t first = JobInt(job, kWordFirstRow), end = JobInt(job, kWordEndRow);
  int32_t step = g_drawStepRows;
  if (step < 0) {
    size_t rowBytes = (size_t)(list.dst->width > 0 ? list.dst->width : 1) * 4;
    step = kDrawStepBytes / rowBytes > 8 ? (int32_t)(kDrawStepBytes / rowBytes) : 8;
  }
  if (step == 0 || step > end - first) step = end - first;
  for (int32_t y0 = first; y0 < end; y0 += step) DrawListRows(list, y0, end - y0 > step ? y0 + step : end);
}

int32_t DrawListStepRows() { return g_drawStepRows; }
void SetDrawListStepRows(int32_t rows) { g_drawStepRows = rows; }

void RunBlendJob(int32_t worker) { RunPlainBand(worker, false); }
void RunAlphaBlendJob(int32_t worker) { RunPlainBand(worker, true); }
void RunMaskBlendJob(int32_t worker) { RunMaskBand(worker, false); }
void RunMaskAlphaBlendJob(int32_t worker) { RunMaskBand(worker, true); }

void PostBlendBandJobs(LayerImage* dst, LayerImage* src, const BlendBlock& block) {
  Post(kJobBlend, dst, src, nullptr, block);
}
void PostAlphaBlendBandJobs(LayerImage* dst, LayerImage* src, const BlendBlock& block) {
  Post(kJobAlphaBlend, dst, src, nullptr, block);
}
void PostMaskBlendBandJobs(LayerImage* dst, LayerImage* src, LayerImage* mask, const BlendBlock& block) {
  Post(kJobMaskBlend, dst, src, mask, block);
}
void PostMaskAlphaBlendBandJobs(LayerImage* dst, LayerImage* src, LayerImage* mask, const BlendBlock& block) {
  Post(kJobMaskAlphaBlend, dst, src, mask, block);
}

void BuildMaskWeightTable(const LayerImage* layer) {
  ComputeMaskWeights(g_MaskWeightTable, layer->maskThreshold, layer->maskSoftness, layer->opacity);
}
