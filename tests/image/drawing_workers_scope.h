// A scope that runs the image operations of a test on `n` drawing workers
// with every call handed out to them (no call small enough to stay on the
// calling thread), and puts the engine's worker settings back at its end.
#pragma once
#include <cstdint>
#include "scene/drawing_workers.h"

class Workers {
 public:
  explicit Workers(int8_t n) : inline_(WorkerInlinePixels()), count_(g_WorkerCount) {
    SetWorkerInlinePixels(0);
    g_WorkerCount = n;
    started_ = n > 1 && StartDrawingWorkers() == 0;
  }
  ~Workers() {
    if (started_) StopDrawingWorkers();
    SetWorkerInlinePixels(inline_);
    g_WorkerCount = count_;
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  bool ok() const { return started_ || g_WorkerCount == 1; }

 private:
  int64_t inline_;
  int8_t count_;
  bool started_ = false;
};
