// The drawing worker pool and the producer protocol (see drawing_workers.h).
#include "scene/drawing_workers.h"
#include <atomic>
#include "core/error_report.h"
#include "core/frame_gate.h"
#include "core/startup_state.h"
#include "scene/worker_threads.h"

WorkerJob g_WorkerJobs[kDrawingWorkerMax];

namespace {

constexpr int32_t kKnownKinds[] = {kJobStretchBand, kJobStretchBandB, kJobResizeBand,    kJobImageBand, kJobBlend,
                                   kJobMaskBlend,   kJobAlphaBlend,   kJobMaskAlphaBlend, kJobDrawList, kJobQcgSplitCopy,
                                   kJobQcgInflate,  kJobQcgSnappy,    kJobQcgWebp};
constexpr int kKindSlots = (int)(sizeof kKnownKinds / sizeof kKnownKinds[0]);

// Filled by the owning modules; read by the workers only while a post runs.
WorkerJobBody g_bodies[kKindSlots];

struct WorkerSlot {
  WorkerEvent* start;
  WorkerEvent* acknowledge;
  WorkerEvent* done;
  WorkerThread* thread;
};
WorkerSlot g_slots[kDrawingWorkerMax];
int32_t g_running = 0;
// The workers' own leave flag: only StopDrawingWorkers sets it.
std::atomic<int32_t> g_leaving{0};

// The crossover, in pixel-blends per call (a draw list counts every entry).
// A post costs seven event operations per worker. Under Wine each is a
// wineserver round trip: handing out four bands measured 0.3 to 0.6 ms on
// the build machine, while the producer blends about 3 pixels per
// nanosecond; four workers save at most three quarters of the blending, so
// they repay the post only from about 1.5 million pixel-blends (measured:
// from 2 to 7 million on the loaded machine). Native events cost 20 to
// 40 us, repaid from about 100 thousand on an idle machine and from about
// a million on the loaded build machine. tools/bench_compose prints the
// measured figure (worker_crossover_pixels).
#ifdef _WIN32
int64_t g_inlinePixels = 2097152;
#else
int64_t g_inlinePixels = 524288;
#endif

int KindSlot(int32_t kind) {
  for (int i = 0; i < kKindSlots; ++i)
    if (kKnownKinds[i] == kind) return i;
  return -1;
}

void RunBody(int32_t worker) {
  WorkerJobBody body = WorkerJobBodyOf(JobInt(g_WorkerJobs[worker], 1));
  if (body) body(worker);
}

void CloseSlot(WorkerSlot* s) {
  DestroyWorkerEvent(s->start);
  DestroyWorkerEvent(s->acknowledge);
  DestroyWorkerEvent(s->done);
  *s = WorkerSlot{};
}

}  // namespace

int RegisterWorkerJobBody(int32_t kind, WorkerJobBody body) {
  int slot = KindSlot(kind);
  if (slot < 0) return -1;
  g_bodies[slot] = body;
  return 0;
}

WorkerJobBody WorkerJobBodyOf(int32_t kind) {
  int slot = KindSlot(kind);
  return slot < 0 ? nullptr : g_bodies[slot];
}

int32_t DrawingWorkerCount() {
  int32_t n = g_WorkerCount;
  if (n < 1) n = 1;
  if (n > kDrawingWorkerMax) n = kDrawingWorkerMax;
  return n;
}

int64_t WorkerInlinePixels() { return g_inlinePixels; }
void SetWorkerInlinePixels(int64_t pixels) { g_inlinePixels = pixels < 0 ? 0 : pixels; }
int32_t RunningDrawingWorkers() { return g_running; }

int PostWorkerJobs(int32_t kind, int32_t workers, WorkerJobFiller fill, void* context, int64_t workPixels) {
  if (!WorkerJobBodyOf(kind)) return -1;
  if (workers < 1) workers = 1;
  if (workers > kDrawingWorkerMax) workers = kDrawingWorkerMax;
  // One worker gains nothing from a post but its cost; small calls neither.
  if (workers > g_running || workers == 1 || workPixels < g_inlinePixels) {
    // Every band on this thread, in worker order, through the same records.
    for (int32_t i = 0; i < workers; ++i) {
      WorkerJob* job = &g_WorkerJobs[i];
      SetJobInt(job, 1, kind);
      fill(job, i, workers, context);
      RunBody(i);
    }
    return 0;
  }
  for (int32_t i = 0; i < workers; ++i) {
    WorkerJob* job = &g_WorkerJobs[i];
    SetJobInt(job, 1, kind);
    fill(job, i, workers, context);
    SetWorkerEvent(g_slots[i].start);
    WaitWorkerEvent(g_slots[i].acknowledge);
  }
  for (int32_t i = 0; i < workers; ++i) WaitWorkerEvent(g_slots[i].done);
  return 0;
}

int WorkerThreadProc(void* arg) {
  int32_t i = (int32_t)*static_cast<uintptr_t*>(arg);
  WorkerSlot& s = g_slots[i];
  for (;;) {
    g_WorkerWaitingFlag.store(1);
    WaitWorkerEvent(s.start);
    g_WorkerWaitingFlag.store(0);
    // Done is cleared before the acknowledge, so a producer can never see
    // the done of an earlier job.
    ResetWorkerEvent(s.done);
    SetWorkerEvent(s.acknowledge);
    if (g_leaving.load()) {
      SetWorkerEvent(s.done);
      return 0;
    }
    RunBody(i);
    SetWorkerEvent(s.done);
  }
}

int StartDrawingWorkers() {
  if (g_running > 0) return 0;
  g_WorkerWaitingFlag.store(1);
  g_leaving.store(0);
  int32_t n = DrawingWorkerCount();
  bool eventFailed = false;
  for (int32_t i = 0; i < n; ++i) {
    g_slots[i].start = CreateWorkerEvent(false);
    g_slots[i].acknowledge = CreateWorkerEvent(false);
    g_slots[i].done = CreateWorkerEvent(true);
    if (!g_slots[i].start || !g_slots[i].acknowledge || !g_slots[i].done) eventFailed = true;
  }
  if (eventFailed) {
    for (int32_t i = 0; i < n; ++i) CloseSlot(&g_slots[i]);
    ShowMessageF(nullptr, "[エラー]\n\nイベントが作成できませんでした。");
    return -1;
  }
  bool threadFailed = false;
  for (int32_t i = 0; i < n; ++i) {
    g_WorkerJobs[i].word[0] = (uintptr_t)i;
    g_slots[i].thread = StartWorkerThread(WorkerThreadProc, &g_WorkerJobs[i].word[0], i);
    if (!g_slots[i].thread) threadFailed = true;
  }
  if (threadFailed) {
    // The threads that run leave again; producers keep running inline.
    g_leaving.store(1);
    for (int32_t i = 0; i < n; ++i) {
      if (g_slots[i].thread) {
        SetWorkerEvent(g_slots[i].start);
        JoinWorkerThread(g_slots[i].thread);
      }
      CloseSlot(&g_slots[i]);
    }
    g_WorkerWaitingFlag.store(1);
    ShowMessageF(nullptr, "[エラー]\n\nスレッドが起動できませんでした。");
    return -1;
  }
  g_running = n;
  return 0;
}

void StopDrawingWorkers() {
  int32_t n = g_running;
  if (n == 0) return;
  // From here on producers run their bands themselves.
  g_running = 0;
  g_leaving.store(1);
  for (int32_t i = 0; i < n; ++i) SetWorkerEvent(g_slots[i].start);
  for (int32_t i = 0; i < n; ++i) {
    JoinWorkerThread(g_slots[i].thread);
    CloseSlot(&g_slots[i]);
  }
  g_WorkerWaitingFlag.store(1);
}
