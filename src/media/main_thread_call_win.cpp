/*
 * Carries a function pointer and its argument to another thread as a message sent to a
 * message-only window, whose procedure makes the call. InitMainThreadCalls must run on the thread
 * that is to serve the calls, because it records that thread's id and creates the window there.
 * The send blocks until the call returns, so an argument on the caller's stack stays valid.
 */
#include "media/main_thread_call_win.h"
#include <windows.h>
#include "core/main_window_win.h"
#include "core/frame_gate.h"

namespace {

HWND g_callWindow = nullptr;
DWORD g_callThread = 0;
constexpr UINT kCallMessage = WM_APP + 0x31;

LRESULT CALLBACK CallWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kCallMessage) {
    ((void (*)(void*))wp)((void*)lp);
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

void InitMainThreadCalls() {
  if (g_callWindow) return;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = CallWindowProc;
  wc.hInstance = HostInstance();
  wc.lpszClassName = "kzMovieCalls";
  RegisterClassA(&wc);
  g_callWindow = CreateWindowExA(0, "kzMovieCalls", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, HostInstance(), nullptr);
  g_callThread = GetCurrentThreadId();
}

void RunOnMainThread(void (*fn)(void*), void* arg) {
  if (!g_callWindow || GetCurrentThreadId() == g_callThread) {
    fn(arg);
    return;
  }
  // The call makes windows under the main window: its procedure must be
  // able to run while this thread waits.
  g_FrameThreadInWindowCall.fetch_add(1);
  SendMessageA(g_callWindow, kCallMessage, (WPARAM)fn, (LPARAM)arg);
  g_FrameThreadInWindowCall.fetch_sub(1);
}
