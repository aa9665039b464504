/*
 * Keeps four script clocks as start times, so a clock's value is a subtraction and not a running
 * count. Stopping saves the moment, and restarting shifts the start by the time spent stopped.
 */
#include "core/engine_settings.h"
#include "core/engine_lock.h"
#include "core/frame_state.h"
#include "core/key_states.h"

uint8_t g_ScreenSaverBlocked = 0;
uint64_t g_ScriptClockStopTimes[4] = {0, 0, 0, 0};
uint8_t g_ScriptClockStopped[4] = {0, 0, 0, 0};

void SetScriptClockRunning(int k, bool run, uint32_t now) {
  if (k < 0 || k > 3) return;
  // The inactive pause moves the running clocks under the same lock.
  EngineLockGuard lock;
  uint8_t& running = g_InactivePause.clockEnable[k];
  if (running && !run) {
    running = 0;
    g_ScriptClockStopTimes[k] = now;
    g_ScriptClockStopped[k] = 1;
  } else if (!running && run) {
    running = 1;
    // Started at 1000, stopped at 5000 and resumed at 8000, the clock's start becomes 4000, so it
    // reads 4000 again. A clock disabled without a recorded stop keeps its start.
    if (g_ScriptClockStopped[k]) g_ScriptClocks[k] += now - (uint32_t)g_ScriptClockStopTimes[k];
    g_ScriptClockStopTimes[k] = 0;
    g_ScriptClockStopped[k] = 0;
  }
}

uint32_t ScriptClockValue(int k, uint32_t now) {
  if (k < 0 || k > 3) return 0;
  uint32_t at = !g_InactivePause.clockEnable[k] && g_ScriptClockStopped[k] ? (uint32_t)g_ScriptClockStopTimes[k] : now;
  return at - g_ScriptClocks[k];
}

void ResetEngineSettings(uint32_t now) {
  g_ScreenSaverBlocked = 0;
  for (int k = 0; k < 4; ++k) {
    g_InactivePause.clockEnable[k] = 1;
    g_ScriptClockStopTimes[k] = 0;
    g_ScriptClockStopped[k] = 0;
    g_ScriptClocks[k] = now;
  }
}
