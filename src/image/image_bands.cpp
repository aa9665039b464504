// The CG operations' row bands on the drawing workers (see image_bands.h).
#include "image/image_bands.h"
#include "scene/drawing_workers.h"

namespace {

enum : int { kWordFunction = 2, kWordContext, kWordFirst, kWordEnd, kWordBand };

// Lives on RunImageBands' stack, and the jobs are filled from it during the post.
struct BandCall {
  ImageBandFn fn;
  void* context;
  int32_t count;
};

void FillImageBand(WorkerJob* job, int32_t i, int32_t n, void* context) {
  const BandCall& c = *(const BandCall*)context;
  job->word[kWordFunction] = reinterpret_cast<uintptr_t>(c.fn);
  SetJobPtr(job, kWordContext, c.context);
  SetJobInt(job, kWordFirst, BandFirstRow(c.count, i, n));
  // The end is the next band's first row, so neighbouring bands meet without gap or overlap.
  SetJobInt(job, kWordEnd, BandFirstRow(c.count, i + 1, n));
  SetJobInt(job, kWordBand, i);
}

}  // namespace

int32_t ImageBandCount() { return DrawingWorkerCount(); }

void RunImageBandJob(int32_t worker) {
  const WorkerJob& job = g_WorkerJobs[worker];
  ImageBandFn fn = reinterpret_cast<ImageBandFn>(job.word[kWordFunction]);
  int32_t first = JobInt(job, kWordFirst), end = JobInt(job, kWordEnd);
  // With fewer rows than workers some bands have first equal to end; those, and a null function,
  // are skipped.
  if (fn && first < end) fn(JobPtr<void>(job, kWordContext), first, end, JobInt(job, kWordBand));
}

void RunImageBands(ImageBandFn fn, void* context, int32_t count, int64_t workPixels) {
  if (!fn || count < 1) return;
  BandCall c{fn, context, count};
  // Registered before the post, so the job kind has its body by the time a worker picks it up.
  RegisterWorkerJobBody(kJobImageBand, RunImageBandJob);
  PostWorkerJobs(kJobImageBand, ImageBandCount(), FillImageBand, &c, workPixels);
}
