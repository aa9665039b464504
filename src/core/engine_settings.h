// Run-time switches the scripts set through the engine-settings command:
// the screen-saver block, the run switches of the four script clocks with
// their stop times, and the platform side (window activity, the logical
// screen size) that the program installs.
#pragma once
#include <cstdint>

// 1 while the scripts forbid the screen saver (the window procedure then
// swallows SC_SCREENSAVE, unless the program itself runs as the saver).
extern uint8_t g_ScreenSaverBlocked;

// When each script clock was stopped (0 while it runs), and whether the
// command stopped it. The run switches are the clock-enable switches of the
// inactive pause: a stopped clock is not moved on by a pause, its own stop
// span covers that time.
extern uint64_t g_ScriptClockStopTimes[4];
extern uint8_t g_ScriptClockStopped[4];

// Starts or stops clock k (0..3) at now. Stopping records the stop time;
// running again moves the start on by the stopped span. Running a running
// clock, or stopping a stopped one, changes nothing.
void SetScriptClockRunning(int k, bool run, uint32_t nowMs);
// Milliseconds on clock k: from its start to now, or to its stop time while
// the command holds it stopped (a clock only disabled for the pauses runs
// on).
uint32_t ScriptClockValue(int k, uint32_t nowMs);
// Every clock running from now, nothing stopped, nothing blocked.
void ResetEngineSettings(uint32_t nowMs);

