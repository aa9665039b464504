#include "app/engine_main_win.h"
#include "core/block_pool.h"
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "app/engine_windows_win.h"
#include "core/frame_gate.h"
#include "core/frame_pacing.h"
#include "core/frame_state.h"
#include "app/input_sampling.h"
#include "core/startup_state.h"
#include "core/test_seams.h"
#include "app/window_proc_win.h"
#include "media/theora_movie.h"
#include "app/menu_commands_win.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "scene/layer_image.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "scene/drawing_seams.h"
#include "scene/presentation_win.h"
#include "gpu/d3d_frame_win.h"
#include "scene/gpu_switches.h"
#include "vm/script_vm.h"
#include <mmsystem.h>
#include <objbase.h>
#include <process.h>
#include <atomic>

static uint8_t g_skipFlag = 0;
static uint8_t g_firstFrameDone = 0;
static uint8_t g_menuBarShown = 1;
static HANDLE g_frameThread = nullptr;
// Without a frame thread: set by the pacing's wait when it reached the
// frame's deadline with no message come for this thread since the pump last
// looked, and kept only while the rest of the frame asks for nothing that
// comes back as a message (a paint, the menu bar, a popup, a quit). The
// main loop then need not ask the system for messages after the frame: any
// that comes later wakes the next frame's wait, which leaves it to the pump.
// (Atomic: with a frame thread its frames clear it while the loop reads it.)
static std::atomic<uint8_t> g_quietFrame{0};
// Pumps skipped in a row; every so many passes the pump looks all the same,
// so that the system always sees the queue read within a fraction of a second.
static uint32_t g_quietPumpsSkipped = 0;
constexpr uint32_t kPumpAtLeastEvery = 16;

void RequestQuit() {
  g_quietFrame = 0;
  SetStopFlag();
  if (g_EngineWindows[0]) g_EngineWindows[0]->state = 2;
  if (g_MainWindow) PostMessageA(g_MainWindow, WM_CLOSE, 0, 0);
}

int8_t DrawWindow(EngineWindow* r) {
  if (!r || !r->shown || !r->rootLayer || !r->frameBuffer) return (int8_t)g_StopFlag;
  LayerImage* root = LayerOf(r->rootLayer);
  if (!root || !root->visible) return (int8_t)g_StopFlag;
  r->needsPresent = 1;
  // A moving E-mote character marks nothing itself: a Direct3D scene that
  // waits to be drawn is a change of window 0 even when no layer is marked,
  // or the character would stand still whenever the rest of the scene does.
  bool sceneWaits = r->index == 0 && g_GpuDrawing && g_SceneChanged;
  if (!root->hasDirty && !sceneWaits) return (int8_t)g_StopFlag;
  if (sceneWaits) {
    g_SceneChanged = 0;
    DirtyRect whole = {0, 0, (int64_t)root->width - 1, (int64_t)root->height - 1};
    AddDirtyRect(r->rootLayer, &whole);
    RenderFrameD3D();
    if (g_DrawToTarget) return (int8_t)g_StopFlag;
  }
  if (ComposeWindowFrame(r->rootLayer, r->index) != 0) return -1;
  const DirtyRect& d = root->drawRect;
  if (!IsEmptyDirtyRect(d)) g_ComposedPixels += (uint64_t)((d.x1 - d.x0 + 1) * (d.y1 - d.y0 + 1));
  return (int8_t)g_StopFlag;
}

static ObjectNode* FirstLayer() { return g_LayerTree ? g_LayerTree->firstChild : nullptr; }

// Each window is asked to show what this frame drew before the marks are
// reset: the paint arrives later and shows the window's present rectangle.
static int PresentWindows() {
  for (EngineWindow* w : g_EngineWindows)
    if (RequestWindowPaint(w) != 0) return 1;
  ResetDirtyRegions(FirstLayer());
  for (EngineWindow* w : g_EngineWindows)
    if (w) ResetRecordDirtyState(w->frameBuffer);
  return 0;
}

void UpdateFullScreenMenuBar() {
  if (!g_HelperWindow) return;
  if (!g_FullScreen) {
    if (g_menuBarShown) {
      ShowWindow(g_HelperWindow, SW_HIDE);
      g_menuBarShown = 0;
    }
    return;
  }
  // Full screen: the menu bar shows while the cursor is within its height
  // of the top.
  EngineWindow* w0 = g_EngineWindows[0];
  if (!w0 || !g_MainWindow) return;
  if (w0->cursorY < g_MenuBarHeight) {
    if (!g_menuBarShown && GetMenu(g_HelperWindow)) {
      ShowWindow(g_HelperWindow, SW_SHOWNOACTIVATE);
      g_menuBarShown = 1;
    }
    POINT p;
    if (GetCursorPos(&p) && ScreenToClient(g_MainWindow, &p) && p.y >= g_MenuBarHeight && g_menuBarShown) {
      ShowWindow(g_HelperWindow, SW_HIDE);
      g_menuBarShown = 0;
      if (LayerImage* root = LayerOf(w0->rootLayer)) {
        DirtyRect whole = {0, 0, (int64_t)root->width - 1, (int64_t)root->height - 1};
        AddDirtyRect(w0->rootLayer, &whole);
      }
    }
  } else if (g_menuBarShown) {
    ShowWindow(g_HelperWindow, SW_HIDE);
    g_menuBarShown = 0;
    if (LayerImage* root = LayerOf(w0->rootLayer)) {
      DirtyRect whole = {0, 0, (int64_t)root->width - 1, (int64_t)root->height - 1};
      AddDirtyRect(w0->rootLayer, &whole);
    }
  }
}

static int RunScriptPasses() {
  do {
    g_RerunRequest = 0;
    ++g_RunnerPassCounter;
    if (RunScriptPass() != 0) g_StopFlag = 1;
    if (g_StopFlag) return 1;
  } while (g_RerunRequest);
  return 0;
}

// The split of the frame's time (only while the measuring seam is on): each
// mark adds the time since the previous one to the phase that just ended;
// the time from one frame's end to the next frame's start is the main
// loop's pump.
static uint64_t g_splitMark = 0;
static void SplitMark(FramePhase ended) {
  if (!g_FrameSplitOn) return;
  uint64_t now = FrameSplitNowNs();
  if (g_splitMark) g_FramePhaseNs[ended] += now - g_splitMark;
  g_splitMark = now;
}

// Whether presenting this frame asks a window for a paint (or paints one
// black): the conditions under which RequestWindowPaint does.
static bool PresentationAsksForPaint() {
  for (EngineWindow* w : g_EngineWindows) {
    if (!w || !w->hwnd) continue;
    LayerImage* root = w->shown && w->frameBuffer ? LayerOf(w->rootLayer) : nullptr;
    if (!root || !root->visible || !root->pixels || root->needsRedraw) return true;
  }
  return false;
}

void PacingSleepWin(uint32_t ms) {
  g_quietFrame = 0;
  if (g_ThreadedMode) {
    Sleep(ms);
    return;
  }
  // One wait where the sleep and the pump's look after it were two calls
  // to the system: an idle frame then costs a single wake.
  DWORD t0 = timeGetTime();
  DWORD r = MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, 0);
  if (r == WAIT_TIMEOUT) {
    g_quietFrame = 1;
    return;
  }
  // Something came: it waits for the pump after the frame as before (a
  // frame without a frame thread dispatches nothing in its middle), and the
  // rest of the interval is slept.
  DWORD spent = timeGetTime() - t0;
  if (spent < ms) Sleep(ms - spent);
}

static int8_t RunFrameSteps() {
  if (g_QuitConfirmOpen) return 0;
  if (g_StopFlag) return 1;
  TickTheoraMovie();
  PollInputDevices();
  SplitMark(kPhaseInput);
  const FrameSeams* seams = g_FrameSeams;
  if ((!seams || seams->beforeScripts(g_FrameCounter)) && RunScriptPasses()) return 1;
  if (seams && seams->afterScripts(g_FrameCounter)) return 1;
  SplitMark(kPhaseScripts);
  UpdateDirtyRegions(FirstLayer());
  SplitMark(kPhaseDirty);
  // A movie in its child window shows over the main window: nothing is
  // drawn or presented under it unless the scripts force it.
  bool movieHolds = g_MoviePlaying && !g_ForceDrawing;
  if (!g_skipFlag && !movieHolds) {
    for (EngineWindow* w : g_EngineWindows)
      if (DrawWindow(w) != 0) return 1;
  }
  if (!g_firstFrameDone) {
    g_firstFrameDone = 1;
    // Async: in threaded mode this runs on the frame thread, which must not
    // wait for the main thread's window procedure.
    if (g_EngineWindows[0] && g_EngineWindows[0]->shown == 1 && g_MainWindow)
      ShowWindowAsync(g_MainWindow, SW_SHOW);
  }
  SplitMark(kPhaseDrawing);
  // The pacing measures itself without its sleep.
  int8_t decision = PacingWait();
  if (g_FrameSplitOn) g_splitMark = FrameSplitNowNs();
  // A player that still moves needs the Direct3D scene drawn again.
  if (g_EmoteEnabled && CheckEmotePlayersActive()) g_SceneChanged = 1;
  uint8_t menuBarWas = g_menuBarShown;
  UpdateFullScreenMenuBar();
  if (g_menuBarShown != menuBarWas) g_quietFrame = 0;
  bool presents = !g_skipFlag && !movieHolds;
  if (presents && g_quietFrame && PresentationAsksForPaint()) g_quietFrame = 0;
  if (presents && PresentWindows() != 0) return 1;
  if (TrackPendingPopup()) g_quietFrame = 0;
  g_skipFlag = (uint8_t)decision;
  return (int8_t)g_StopFlag;
}

int8_t RunFrame() {
  // Only this frame's own pacing can find it quiet.
  g_quietFrame = 0;
  ++g_FrameCounter;
  SplitMark(kPhasePump);
  int8_t r = RunFrameSteps();
  // Pixel and file buffers that no load has wanted for a while go back.
  TrimBlockPool(ClockMs());
  SplitMark(kPhasePresent);
  return r;
}

void YieldFrameThread() { Sleep(0); }

static unsigned __stdcall FrameThreadProc(void*) {
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    EngineLockGuard guard;
    g_FrameThreadStatus.store(kFrameThreadRunning);
  }
  while (RunFrame() == 0) {
  }
  RequestQuit();
  {
    EngineLockGuard guard;
    g_FrameThreadStatus.store(kFrameThreadEnded);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

void StartFrameThread() {
  if (!g_ThreadedMode) return;
  // Running from before the thread starts, so that the pump's gate holds
  // from the first pass.
  g_FrameThreadStatus.store(kFrameThreadRunning);
  g_frameThread = (HANDLE)_beginthreadex(nullptr, 0, FrameThreadProc, nullptr, 0, nullptr);
  if (!g_frameThread) g_FrameThreadStatus.store(kFrameThreadNotStarted);
}

bool PumpMessages(MSG* last) {
  MSG msg;
  // A window closed inside a modal loop of the system (Wine's move loop,
  // while the window is dragged) posts its quit into that loop, which ends
  // on it and keeps it: once a quit was posted, the next pass ends all the
  // same (taking the quit when it is still queued).
  if (g_QuitPosted) {
    *last = MSG{};
    if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) *last = msg;
    last->message = WM_QUIT;
    return false;
  }
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    // Threaded: only while the frame thread waits in its pacing (or has
    // ended: then nothing else would ever dispatch the closing messages).
    bool gated = g_ThreadedMode && FrameThreadRunning();
    if (gated && !TryBeginDispatch()) return true;
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      *last = msg;
      if (gated) EndDispatch();
      return false;
    }
    *last = msg;
    ++g_PumpedMessages;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (gated) EndDispatch();
  }
  return true;
}

// The pump after a frame: skipped after a quiet frame (see g_quietFrame).
static bool PumpAfterFrame(MSG* last) {
  bool quiet = g_quietFrame && !g_StopFlag && !g_QuitPosted;
  g_quietFrame = 0;
  if (quiet && ++g_quietPumpsSkipped < kPumpAtLeastEvery) return true;
  g_quietPumpsSkipped = 0;
  return PumpMessages(last);
}

WPARAM RunMainLoop() {
  MSG last = {};
  bool running = PumpMessages(&last);
  while (running) {
    if (g_StopFlag) {
      Sleep(1);
    } else {
      SampleInput();
      if (g_ThreadedMode) {
        Sleep(1);
      } else if (RunFrame() != 0) {
        RequestQuit();
      }
    }
    running = PumpAfterFrame(&last);
  }
  return last.wParam;
}

void WaitFrameThreadHandle() {
  if (g_frameThread) {
    WaitForSingleObject(g_frameThread, INFINITE);
    CloseHandle(g_frameThread);
    g_frameThread = nullptr;
  }
}
