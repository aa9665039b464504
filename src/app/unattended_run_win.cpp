/*
 * Ties the test switches into the frame step. LoadUnattendedRun reads the switches and, with the
 * test log on, installs two hooks: BeforeScripts decides whether scripts run in this frame, and
 * AfterScripts runs the drawing seams and hands back the result of RunTestSeams.
 */
#include "app/unattended_run_win.h"
#include <windows.h>
#include "app/process_counters_win.h"
#include "core/clock.h"
#include "core/test_log.h"
#include "core/test_seams.h"
#include "core/window_events.h"
#include "scene/drawing_seams.h"
#include "vm/script_test_seams.h"

static uint64_t ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& f) { return ((uint64_t)f.dwHighDateTime << 32) | f.dwLowDateTime; };
  // FILETIME counts 100 ns units, 10000 to the millisecond. Adding before dividing keeps the
  // fractions: 5000 + 5000 gives 1 ms, not 0.
  return (ticks(kernel) + ticks(user)) / 10000;
}

static uint64_t ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& f) { return ((uint64_t)f.dwHighDateTime << 32) | f.dwLowDateTime; };
  return (ticks(kernel) + ticks(user)) / 10000;
}

static bool BeforeScripts(uint64_t frame) {
  // The drawing seams need the layer tree, which start-up makes after the
  // switches are read: they load at the first frame.
  static bool drawingLoaded = false;
  if (!drawingLoaded) {
    drawingLoaded = true;
    LoadDrawingSeams();
  }
  bool scriptsRun = ScriptTestSeamsBeforeScripts(ClockMs());
  // The script seams were called above, so they get their turn even when noScripts holds the
  // scripts back.
  return scriptsRun && !g_TestSeams.noScripts && !DrawingSeamHolds(frame);
}

static int AfterScripts(uint64_t frame) {
  ScriptTestSeamsAfterScripts(frame);
  static const DrawingClocks clocks = {ProcessCpuMs, ThreadCpuMs, ClockMs};
  RunDrawingSeams(frame, g_TestSeams.exitAtFrame, clocks);
  return RunTestSeams(frame, &g_CloseEvent);
}

static const FrameSeams kUnattendedFrameSeams = {BeforeScripts, AfterScripts};

void LoadUnattendedRun() {
  LoadTestSeams();
  LoadScriptTestSeams();
  // The record is static, so the pointer stays valid for the whole run.
  if (TestLogActive()) g_FrameSeams = &kUnattendedFrameSeams;
}
