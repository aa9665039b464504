// Until the workers exist, jobs run on the posting thread: no worker is ever
// busy, so the frame thread's gate sees them waiting.
#include "scene/drawing_workers.h"
#include "core/frame_gate.h"

int StartDrawingWorkers() {
  g_WorkerWaitingFlag.store(1);
  return 0;
}

void StopDrawingWorkers() {}
