// Worker events over condition variables, threads over POSIX threads.
#include "scene/worker_threads.h"
#include <pthread.h>
#include <condition_variable>
#include <mutex>
#include <new>

// Builds an auto-reset event from a mutex, a condition variable and a flag, and a joinable thread
// from a pthread with its entry and argument. A set stays in the flag until a wait consumes it, so
// setting before anyone waits is not lost, and repeated sets before a wait count once.
struct WorkerEvent {
  std::mutex m;
  std::condition_variable cv;
  bool set = false;
};
struct WorkerThread {
  pthread_t thread;
  WorkerThreadEntry entry;
  void* arg;
};
WorkerEvent* CreateWorkerEvent(bool initiallySet) {
  WorkerEvent* e = new (std::nothrow) WorkerEvent;
  if (e) e->set = initiallySet;
  return e;
}

void DestroyWorkerEvent(WorkerEvent* e) { delete e; }

void SetWorkerEvent(WorkerEvent* e) {
  {
    std::lock_guard<std::mutex> lock(e->m);
    e->set = true;
  }
  e->cv.notify_one();
}

void ResetWorkerEvent(WorkerEvent* e) {
  std::lock_guard<std::mutex> lock(e->m);
  e->set = false;
}

void WaitWorkerEvent(WorkerEvent* e) {
  std::unique_lock<std::mutex> lock(e->m);
  // The flag is retested after each wake-up, so a spurious one keeps waiting.
  e->cv.wait(lock, [e] { return e->set; });
  e->set = false;
}

static void* ThreadTrampoline(void* p) {
  WorkerThread* t = static_cast<WorkerThread*>(p);
  t->entry(t->arg);
  return nullptr;
}

WorkerThread* StartWorkerThread(WorkerThreadEntry entry, void* arg, int32_t) {
  WorkerThread* t = new (std::nothrow) WorkerThread{};
  if (!t) return nullptr;
  // Both fields must be filled before pthread_create, because the trampoline may read them at
  // once.
  t->entry = entry;
  t->arg = arg;
  if (pthread_create(&t->thread, nullptr, ThreadTrampoline, t) != 0) {
    delete t;
    return nullptr;
  }
  return t;
}

void JoinWorkerThread(WorkerThread* t) {
  if (!t) return;
  pthread_join(t->thread, nullptr);
  delete t;
}
