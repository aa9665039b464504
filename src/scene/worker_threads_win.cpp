// Worker events and threads over Win32 (auto-reset events, _beginthreadex).
#include "scene/worker_threads.h"
#include <windows.h>
#include <process.h>
#include <new>

// Wraps Win32 auto-reset events and _beginthreadex threads in small heap records, so that callers
// hold only opaque pointers. A thread's record is passed to its trampoline and stays allocated
// until JoinWorkerThread has waited, which keeps the entry and argument readable for the thread's
// whole life.
struct WorkerEvent {
  HANDLE handle;
};
struct WorkerThread {
  HANDLE handle;
  WorkerThreadEntry entry;
  void* arg;
};

WorkerEvent* CreateWorkerEvent(bool initiallySet) {
  HANDLE h = CreateEventA(nullptr, FALSE, initiallySet ? TRUE : FALSE, nullptr);
  if (!h) return nullptr;
  WorkerEvent* e = new (std::nothrow) WorkerEvent{h};
  // The handle has no owner without the record, so it is closed here and null is returned.
  if (!e) CloseHandle(h);
  return e;
}

void DestroyWorkerEvent(WorkerEvent* e) {
  if (!e) return;
  CloseHandle(e->handle);
  delete e;
}

void SetWorkerEvent(WorkerEvent* e) { SetEvent(e->handle); }
void ResetWorkerEvent(WorkerEvent* e) { ResetEvent(e->handle); }
void WaitWorkerEvent(WorkerEvent* e) { WaitForSingleObject(e->handle, INFINITE); }

static unsigned __stdcall ThreadTrampoline(void* p) {
  WorkerThread* t = static_cast<WorkerThread*>(p);
  return (unsigned)t->entry(t->arg);
}

WorkerThread* StartWorkerThread(WorkerThreadEntry entry, void* arg, int32_t idealProcessor) {
  WorkerThread* t = new (std::nothrow) WorkerThread{nullptr, entry, arg};
  if (!t) return nullptr;
  uintptr_t h = _beginthreadex(nullptr, 0, ThreadTrampoline, t, 0, nullptr);
  if (!h) {
    delete t;
    return nullptr;
  }
  // The thread may already be running, so the trampoline reads entry and arg but not this field.
  t->handle = (HANDLE)h;
  SetThreadIdealProcessor(t->handle, (DWORD)idealProcessor);
  return t;
}

void JoinWorkerThread(WorkerThread* t) {
  if (!t) return;
  WaitForSingleObject(t->handle, INFINITE);
  CloseHandle(t->handle);
  delete t;
}
