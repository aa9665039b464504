// The drawing workers: a fixed pool of up to four threads that share the
// heavy pixel work of one call (the compositor's blends, the presentation
// scalers, the interpolating resize, the two pixel parts of a QCG image,
// the other CG operations' row bands).
// A producer splits its work into one job per worker, hands the jobs out one
// by one and waits until every worker is done. There is no queue: each
// worker owns exactly one job record.
//
// Job bodies are looked up by kind in a table of function pointers that the
// owning modules fill (RegisterWorkerJobBody); a kind without a body is
// acknowledged and finished without work.
//
// The workers end only on their own leave flag (StopDrawingWorkers), never
// on the engine's stop flag: a fatal report sets that flag in the middle of
// a frame, and a producer posting afterwards must still finish. Whenever no
// worker thread runs (not started yet, stopped, or a failed start), and for
// work below the crossover size, producers run every band themselves, one
// after the other, with the same records and bodies.
#pragma once
#include <cstdint>

constexpr int32_t kDrawingWorkerMax = 4;
constexpr int32_t kWorkerJobWords = 25;

// Job kinds.
constexpr int32_t kJobStretchBand = 11;      // RunStretchBandJob (nearest-pixel scaler band)
constexpr int32_t kJobStretchBandB = 21;     // RunStretchBandJobB (interpolating scaler band)
constexpr int32_t kJobResizeBand = 41;       // RunResizeBandJob
constexpr int32_t kJobImageBand = 51;        // RunImageBandJob (a CG operation's row band)
constexpr int32_t kJobBlend = 101;           // RunBlendJob
constexpr int32_t kJobMaskBlend = 102;       // RunMaskBlendJob
constexpr int32_t kJobAlphaBlend = 103;      // RunAlphaBlendJob
constexpr int32_t kJobMaskAlphaBlend = 104;  // RunMaskAlphaBlendJob
constexpr int32_t kJobDrawList = 105;        // RunDrawListJob (a window's blends, band by band)
constexpr int32_t kJobQcgSplitCopy = 1000;   // RunSplitCopyJob
constexpr int32_t kJobQcgInflate = 1001;     // RunInflatePlaneJob
constexpr int32_t kJobQcgSnappy = 1002;      // RunSnappyPlaneJob
constexpr int32_t kJobQcgWebp = 1003;        // RunWebpPlaneJob

// One worker's job: word 0 the worker's index (set once at start), word 1
// the kind, words 2..24 the parameters of that kind. Words a kind does not
// use keep whatever an earlier job left. The words are pointer-sized so that
// a pointer parameter fits on every build (32 bits in the program).
struct WorkerJob {
  uintptr_t word[kWorkerJobWords];
};

inline int32_t JobInt(const WorkerJob& job, int k) { return (int32_t)job.word[k]; }
template <class T>
inline T* JobPtr(const WorkerJob& job, int k) {
  return reinterpret_cast<T*>(job.word[k]);
}
inline void SetJobInt(WorkerJob* job, int k, int32_t v) { job->word[k] = (uintptr_t)(intptr_t)v; }
inline void SetJobPtr(WorkerJob* job, int k, const void* p) { job->word[k] = reinterpret_cast<uintptr_t>(p); }

// The records, one per worker. A body reads only g_WorkerJobs[worker].
extern WorkerJob g_WorkerJobs[kDrawingWorkerMax];

// A job body, called with the worker's index.
typedef void (*WorkerJobBody)(int32_t worker);
// Installs the body of a kind (11, 21, 41, 51, 101..104, 1000..1003): 0, or -1
// for any other kind. Call it before the first post of that kind, while no
// producer runs (start-up, or the producer itself right before posting).
int RegisterWorkerJobBody(int32_t kind, WorkerJobBody body);
// The body installed for a kind, null when none.
WorkerJobBody WorkerJobBodyOf(int32_t kind);

// Workers a producer splits its work over: the configured worker count
// (g_WorkerCount, read again at every call) limited to 1..kDrawingWorkerMax.
int32_t DrawingWorkerCount();

// Row band of worker i of n over h rows: [h·i / n, h·(i + 1) / n) (32-bit
// signed, truncating), contiguous and in worker order.
inline int32_t BandFirstRow(int32_t h, int32_t i, int32_t n) { return (int32_t)((int64_t)h * i / n); }

// Writes worker i's parameters (words 2..24) for a post; the kind is
// written by PostWorkerJobs.
typedef void (*WorkerJobFiller)(WorkerJob* job, int32_t worker, int32_t workers, void* context);

// The producer protocol. For each worker i in 0..workers - 1: fill record i,
// set start i, wait for acknowledge i; then wait for done i of every worker,
// in worker order. workers is clamped to 1..kDrawingWorkerMax (the QCG
// reader passes 2). workPixels is the size of the whole call in pixels:
// below WorkerInlinePixels() the producer runs the bands itself, since under
// Wine each event operation is a round trip to the wineserver and small
// blocks cost more to hand out than to draw. The same happens for a call
// over one worker (the producer would only wait for it), whenever no worker
// thread is running, or when the call asks for more workers than run.
// Returns 0, or -1 for a kind without a body (nothing is run).
int PostWorkerJobs(int32_t kind, int32_t workers, WorkerJobFiller fill, void* context, int64_t workPixels);

// The crossover: calls of fewer pixels run on the producer. Platform default
// (see drawing_workers.cpp); tests set 0 to force every call onto the threads.
int64_t WorkerInlinePixels();
void SetWorkerInlinePixels(int64_t pixels);

// Starts g_WorkerCount workers (1..kDrawingWorkerMax): 0, or -1 after the
// message box "[エラー]\n\nイベントが作成できませんでした。" (an event failed) or
// "[エラー]\n\nスレッドが起動できませんでした。" (a thread failed); start-up then
// aborts. Threads that did start are stopped again.
int StartDrawingWorkers();
// Sets the workers' leave flag, wakes every worker and waits for all of them
// to end, then closes their events. Producers run inline afterwards.
void StopDrawingWorkers();
// Number of worker threads running now (0 before the start and after the stop).
int32_t RunningDrawingWorkers();

// The worker thread procedure; arg points at word 0 of the worker's record.
// Returns 0 when the leave flag ends it.
int WorkerThreadProc(void* arg);
