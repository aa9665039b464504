/*
 * Runs both sides of the gate: a dispatch raises g_WndProcBusy and then tests the frame's flags,
 * while LeavePacingGate clears g_PacingFlag and then tests g_WndProcBusy.
 */
#include "core/frame_gate.h"
#include <thread>

std::atomic<int32_t> g_PacingFlag{0};
std::atomic<int32_t> g_WorkerWaitingFlag{0};
std::atomic<int32_t> g_WndProcBusy{1};
std::atomic<uint8_t> g_FrameThreadStatus{kFrameThreadNotStarted};
std::atomic<int32_t> g_FrameThreadInWindowCall{0};

static bool FrameAllowsDispatch() {
  if (!FrameThreadRunning()) return true;
  if (g_FrameThreadInWindowCall.load()) return true;
  return g_PacingFlag.load() != 0 && g_WorkerWaitingFlag.load() != 0;
}

bool TryBeginDispatch() {
  g_WndProcBusy.store(1);
  if (FrameAllowsDispatch()) return true;
  // Without taking the mark back, LeavePacingGate would wait for a dispatch that never runs.
  g_WndProcBusy.store(0);
  return false;
}

void BeginDispatchWait() {
  g_WndProcBusy.store(1);
  while (!FrameAllowsDispatch()) std::this_thread::yield();
}

void EndDispatch() { g_WndProcBusy.store(0); }

void LeavePacingGate(void (*yield)()) {
  for (;;) {
    while (g_WndProcBusy.load()) yield();
    // Closing and then testing again catches a dispatch that raised its mark after the loop above
    // saw none; it may already have found the gate open.
    g_PacingFlag.store(0);
    if (!g_WndProcBusy.load()) return;
    // A dispatch began between the test and the close: let it finish.
    g_PacingFlag.store(1);
  }
}
