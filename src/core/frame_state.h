// Frame-step state shared with the script commands: counters, the re-run
// request of thread starts, and the frame rate that pacing uses.
#pragma once
#include <cstdint>

extern uint64_t g_FrameCounter;       // +1 at the start of every frame
extern uint64_t g_RunnerPassCounter;  // +1 for every pass of the script runner
extern uint64_t g_RerunRequest;       // set by a thread start that asks to run now
extern int32_t g_FramesPerSecond;     // default 60; never 0 or below
extern int32_t g_FrameSkipAllowed;    // default 1
extern uint32_t g_ScriptClocks[4];    // start times of the four script clocks

// A DirectShow or MCI movie is playing in its child window: the frame step
// then neither draws nor presents the engine windows, unless the scripts
// turned the force-drawing switch on (system functions 27 and 28).
extern uint8_t g_MoviePlaying;
extern uint8_t g_ForceDrawing;
