// The CG operations' share of the drawing workers: a call's rows (or
// columns) cut into one contiguous band per worker, each band run by a body
// that the operation passes along with its own context (job kind 51). Every
// band computes its pixels exactly as the whole call would, so the result
// does not depend on how many workers there are.
#pragma once
#include <cstdint>

// One band: items first .. end - 1 of the call; `band` is the band's number
// (0 .. ImageBandCount() - 1), for scratch memory kept per band.
typedef void (*ImageBandFn)(void* context, int32_t first, int32_t end, int32_t band);

// Bands a call is cut into now: the drawing worker count.
int32_t ImageBandCount();

// Runs fn over [0, count) in ImageBandCount() bands, on the workers when
// the call is worth a post (workPixels, see PostWorkerJobs), else on this
// thread; complete on return. Empty bands are not run.
void RunImageBands(ImageBandFn fn, void* context, int32_t count, int64_t workPixels);

// Job 51's body: word 2 the band function, 3 its context, 4/5 first and end,
// 6 the band's number.
void RunImageBandJob(int32_t worker);
