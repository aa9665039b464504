// The drawing workers: band split, the producer protocol on 1 and 4
// threads, inline bands below the crossover and once the workers are gone,
// and that a fatal report (the engine's stop flag) does not end the pool.
#include <gtest/gtest.h>
#include <atomic>
#include <vector>
#include "core/engine_globals.h"
#include "core/startup_state.h"
#include "scene/drawing_workers.h"
#include "engine_fixture.h"

namespace {

// Checks the pool by having the job body count what it draws. PostRows posts a number of rows,
// FillBand writes a band of them into each worker's job, and RecordBand adds 1 to each row of its
// band and notes the limits. The counter is atomic because bands may run at the same time, while
// the arrays need no lock, since each worker writes its own slot. The body receives nothing but a
// worker number, so the record reaches it through g_record, which must be set before posting.
struct BandRecord {
  std::atomic<int32_t> calls{0};
  int32_t first[kDrawingWorkerMax];
  int32_t end[kDrawingWorkerMax];
  std::vector<int32_t>* rows;
};
BandRecord* g_record = nullptr;

void RecordBand(int32_t worker) {
  const WorkerJob& job = g_WorkerJobs[worker];
  int32_t first = JobInt(job, 7), end = JobInt(job, 9);
  g_record->first[worker] = first;
  g_record->end[worker] = end;
  std::vector<int32_t>* rows = JobPtr<std::vector<int32_t>>(job, 21);
  // The rows are incremented without a lock, which holds as long as the bands do not overlap. An
  // overlap would show up as a count of 2, a gap as 0.
  for (int32_t r = first; r < end; ++r) (*rows)[r] += 1;
  g_record->calls.fetch_add(1);
}

// A band ends where the next worker's band begins, so the bands join without gaps. The end is
// exclusive, and equal limits mean an empty band.
void FillBand(WorkerJob* job, int32_t worker, int32_t workers, void* context) {
  auto* rows = static_cast<std::vector<int32_t>*>(context);
  int32_t h = (int32_t)rows->size();
  SetJobInt(job, 7, BandFirstRow(h, worker, workers));
  SetJobInt(job, 9, BandFirstRow(h, worker + 1, workers));
  SetJobPtr(job, 21, rows);
}

class DrawingWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterWorkerJobBody(kJobResizeBand, RecordBand), 0);
    saved_ = WorkerInlinePixels();
    // With the crossover at 0 even a post of a few rows goes to the threads.
    SetWorkerInlinePixels(0);
  }
  void TearDown() override {
    // The threads end before the worker count and the job body are taken away from them. Some
    // tests have already stopped the pool, so a second stop must do no harm.
    StopDrawingWorkers();
    SetWorkerInlinePixels(saved_);
    g_WorkerCount = 1;
    ResetCoreFloor();
    RegisterWorkerJobBody(kJobResizeBand, nullptr);
  }
  // Posts h rows and checks every row was drawn exactly once.
  void PostRows(int32_t h, int32_t workers, BandRecord* rec) {
    std::vector<int32_t> rows((size_t)h, 0);
    g_record = rec;
    // The rows live on this stack frame, so the post must not return before the last band is
    // finished.
    ASSERT_EQ(PostWorkerJobs(kJobResizeBand, workers, FillBand, &rows, 1 << 30), 0);
    for (int32_t r = 0; r < h; ++r) ASSERT_EQ(rows[(size_t)r], 1) << "row " << r;
  }
  int64_t saved_ = 0;
};

TEST_F(DrawingWorkers, ThreeRowsOverFourWorkersGiveTheGivenBands) {
  g_WorkerCount = 4;
  ASSERT_EQ(StartDrawingWorkers(), 0);
  EXPECT_EQ(RunningDrawingWorkers(), 4);
  BandRecord rec;
  ASSERT_NO_FATAL_FAILURE(PostRows(3, DrawingWorkerCount(), &rec));
  // Worker 0 gets the empty band 0 to 0 and its body is still called, hence four calls for three
  // rows.
  EXPECT_EQ(rec.calls.load(), 4);
  const int32_t first[4] = {0, 0, 1, 2}, end[4] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rec.first[i], first[i]) << i;
    EXPECT_EQ(rec.end[i], end[i]) << i;
  }
}

TEST_F(DrawingWorkers, ManyPostsOnOneAndFourWorkersNeverLoseARowOrHang) {
  for (int8_t count : {1, 4}) {
    g_WorkerCount = count;
    ASSERT_EQ(StartDrawingWorkers(), 0);
    for (int k = 0; k < 400; ++k) {
      BandRecord rec;
      // Heights run from 1 to 37, so posts with fewer rows than workers keep coming back among the
      // larger ones.
      ASSERT_NO_FATAL_FAILURE(PostRows(1 + k % 37, DrawingWorkerCount(), &rec));
      ASSERT_EQ(rec.calls.load(), count);
    }
    StopDrawingWorkers();
  }
}

TEST_F(DrawingWorkers, AFatalReportDoesNotEndThePoolAndAStoppedPoolRunsInline) {
  g_WorkerCount = 4;
  ASSERT_EQ(StartDrawingWorkers(), 0);
  // A fatal report sets the engine's stop flag in the middle of a frame; a
  // later producer must still get its bands drawn.
  g_StopFlag = 1;
  BandRecord rec;
  ASSERT_NO_FATAL_FAILURE(PostRows(50, 4, &rec));
  EXPECT_EQ(rec.calls.load(), 4);
  EXPECT_EQ(RunningDrawingWorkers(), 4);
  StopDrawingWorkers();
  EXPECT_EQ(RunningDrawingWorkers(), 0);
  BandRecord after;
  ASSERT_NO_FATAL_FAILURE(PostRows(50, 4, &after));
  // The split into four bands stays the same without threads; the producer runs them itself.
  EXPECT_EQ(after.calls.load(), 4);
}

TEST_F(DrawingWorkers, SmallCallsRunOnTheProducerAndUnknownKindsPostNothing) {
  g_WorkerCount = 4;
  ASSERT_EQ(StartDrawingWorkers(), 0);
  SetWorkerInlinePixels(1000);
  BandRecord rec;
  std::vector<int32_t> rows(20, 0);
  g_record = &rec;
  // 999 lies just under the crossover of 1000, so the bands run inline although four workers are
  // waiting.
  ASSERT_EQ(PostWorkerJobs(kJobResizeBand, 4, FillBand, &rows, 999), 0);
  for (int32_t v : rows) EXPECT_EQ(v, 1);
  EXPECT_EQ(rec.calls.load(), 4);
  EXPECT_EQ(RegisterWorkerJobBody(55, RecordBand), -1);
  EXPECT_EQ(PostWorkerJobs(55, 4, FillBand, &rows, 1 << 30), -1);
  // This is a named kind, but the fixture registers no body for it, and the post is refused just
  // like the unknown number 55.
  EXPECT_EQ(PostWorkerJobs(kJobQcgWebp, 2, FillBand, &rows, 1 << 30), -1);
}

}  // namespace
