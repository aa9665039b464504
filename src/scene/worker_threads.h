// The thin thread seam under the drawing workers: auto-reset events and
// joinable threads. The program uses Win32 events and threads; the native
// build (tests under sanitizers) uses std::thread and condition variables.
#pragma once
#include <cstdint>

struct WorkerEvent;
struct WorkerThread;

// An auto-reset event: a wait returns once the event is set and clears it.
// Null when it cannot be created.
WorkerEvent* CreateWorkerEvent(bool initiallySet);
void DestroyWorkerEvent(WorkerEvent* e);
void SetWorkerEvent(WorkerEvent* e);
void ResetWorkerEvent(WorkerEvent* e);
// Waits without time-out.
void WaitWorkerEvent(WorkerEvent* e);

typedef int (*WorkerThreadEntry)(void* arg);
// Starts a thread running entry(arg) at once with the default stack size,
// its ideal processor set to idealProcessor. Null when it cannot be started.
WorkerThread* StartWorkerThread(WorkerThreadEntry entry, void* arg, int32_t idealProcessor);
// Waits for the thread to end and frees it.
void JoinWorkerThread(WorkerThread* t);
