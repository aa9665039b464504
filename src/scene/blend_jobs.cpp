// The compositor's blend jobs (kinds 101..104): one band of rows of one
// layer blended onto its target with the kernel of the layer's blend mode
// and opacity, posted over the drawing workers.
#include <cstddef>
#include <cstring>
#include "image/layer_image.h"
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

}  // namespace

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
