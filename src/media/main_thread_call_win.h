// Calls made on the main thread for the frame thread: the movie and Flash
// windows, their controls and their COM objects belong to the main thread,
// whose messages are pumped, while in threaded mode the scripts' commands
// run on the frame thread.
#pragma once

// Start-up, on the main thread: the message-only window that takes the calls.
void InitMainThreadCalls();
// Runs fn(arg) on the main thread and returns when it has run; on the main
// thread itself (or before start-up made the window) it runs at once. While
// the frame thread waits, the main window's procedure may run.
void RunOnMainThread(void (*fn)(void*), void* arg);

// RunOnMainThread for a callable (a lambda with its captures).
template <typename F>
void OnMainThread(F& f) {
  RunOnMainThread([](void* p) { (*(F*)p)(); }, &f);
}
