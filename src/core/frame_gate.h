// The handshake between the main thread's window procedure and the frame
// thread in threaded mode: a frame and a dispatch never run at the same
// time. The frame thread opens the gate only while it waits in its pacing;
// the window procedure marks itself busy, and the frame thread does not leave
// its pacing while it is busy. Both sides publish their flag before reading
// the other's (sequentially consistent), so neither can slip past the other.
#pragma once
#include <atomic>
#include <cstdint>

// 1 while the frame step sits in its pacing wait.
extern std::atomic<int32_t> g_PacingFlag;
// 1 while a drawing worker waits for work (set by the drawing workers).
extern std::atomic<int32_t> g_WorkerWaitingFlag;
// 1 while the window procedure dispatches; starts 1, so the first frame's
// pacing waits until one dispatch has finished.
extern std::atomic<int32_t> g_WndProcBusy;
// 0xFF not started, 0 running, 9 ended (written under the engine lock).
extern std::atomic<uint8_t> g_FrameThreadStatus;
// The frame thread is blocked in a call that needs the main thread (a modal
// box owned by the main window); the window procedure may then run.
extern std::atomic<int32_t> g_FrameThreadInWindowCall;

constexpr uint8_t kFrameThreadNotStarted = 0xFF;
constexpr uint8_t kFrameThreadRunning = 0;
constexpr uint8_t kFrameThreadEnded = 9;

inline bool FrameThreadRunning() { return g_FrameThreadStatus.load() == kFrameThreadRunning; }

// Main thread, before dispatching a queued message in threaded mode: marks
// the window procedure busy and returns true when the frame thread allows a
// dispatch now (it runs no frame: not started, ended, or in its pacing with
// the workers idle). On false the busy mark is taken back.
bool TryBeginDispatch();
// Main thread, on entering the window procedure outside the pump (a message
// sent from elsewhere): marks busy and waits until the frame thread is in its
// pacing, has ended, or is blocked on the main thread.
void BeginDispatchWait();
// Ends a dispatch begun by either call.
void EndDispatch();
// Frame thread, at the end of its pacing: waits while a dispatch is running
// and closes the gate so that no new dispatch starts. yield is called while
// waiting (Sleep(0) in the program).
void LeavePacingGate(void (*yield)());
