// The threaded scalers: one band of destination rows per drawing worker
// (job kinds 11 and 21). The job record carries the band's first and end
// row and the geometry of the call, which the producer owns while it waits.
#include "scene/drawing_workers.h"
#include "scene/scalers.h"

namespace {

// Job words of kinds 11 and 21.
constexpr int kWordFirstRow = 2, kWordEndRow = 3, kWordGeometry = 4;

// The geometry of the threaded call in progress: one producer at a time
// (the shared tables belong to it too).
StretchGeometry g_threadedGeometry;

void FillStretchBand(WorkerJob* job, int32_t worker, int32_t workers, void* context) {
  const StretchGeometry* g = (const StretchGeometry*)context;
  SetJobInt(job, kWordFirstRow, BandFirstRow(g->dstHeight, worker, workers));
  SetJobInt(job, kWordEndRow, BandFirstRow(g->dstHeight, worker + 1, workers));
  SetJobPtr(job, kWordGeometry, g);
}

void PostStretchBands(int32_t kind, WorkerJobBody body) {
  RegisterWorkerJobBody(kind, body);
  const StretchGeometry& g = g_threadedGeometry;
  PostWorkerJobs(kind, DrawingWorkerCount(), FillStretchBand, &g_threadedGeometry,
                 (int64_t)g.dstWidth * g.dstHeight);
}

}  // namespace

void RunStretchBandJob(int32_t worker) {
  const WorkerJob& job = g_WorkerJobs[worker];
  RunStretchRows(*JobPtr<const StretchGeometry>(job, kWordGeometry), JobInt(job, kWordFirstRow),
                 JobInt(job, kWordEndRow));
}

void RunStretchBandJobB(int32_t worker) {
  const WorkerJob& job = g_WorkerJobs[worker];
  RunStretchRowsB(*JobPtr<const StretchGeometry>(job, kWordGeometry), JobInt(job, kWordFirstRow),
                  JobInt(job, kWordEndRow));
}

void StretchImageThreadedB(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right,
                           int32_t bottom, int32_t, int32_t, int32_t srcWidth, int32_t srcHeight,
                           int32_t dstWidth100, int32_t dstHeight100) {
  if (PrepareStretchB(&g_SharedScalerTables, dst, src, left, top, right, bottom, srcWidth, srcHeight, dstWidth100,
                      dstHeight100, &g_threadedGeometry))
    PostStretchBands(kJobStretchBandB, RunStretchBandJobB);
}

void StretchImageThreaded(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int32_t, int32_t, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                          int32_t dstHeight) {
  if (PrepareStretchNearest(&g_SharedScalerTables, dst, src, left, top, right, bottom, srcWidth, srcHeight,
                            dstWidth, dstHeight, &g_threadedGeometry))
    PostStretchBands(kJobStretchBand, RunStretchBandJob);
}
