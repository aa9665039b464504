// Process-wide state that start-up fills and the rest of the engine reads:
// the command-line argument slots, the OS code, processor and worker counts,
// the desktop metrics and the presentation buffer (window 0's sizes are
// the screen geometry's, core/screen_geometry.h).
#pragma once
#include <cstdint>
#include "core/engine_globals.h"

constexpr int kArgumentSlots = 9;

// Slot i holds argv[i] for i = 0..count; the other slots hold "".
extern char* g_ArgumentSlots[kArgumentSlots];
extern int32_t g_ArgumentCount;
// Copies argc/argv into the slots (count = min(argc - 1, 8)).
void CopyArgumentSlots(int argc, const char* const* argv);
// Case-insensitive match of argument 1 (the "/kzcfg" and "/info" switches).
bool ArgumentOneIs(const char* word);

extern uint8_t g_OsCode;
extern int8_t g_ProcessorCount;
extern int8_t g_WorkerCount;
// HORZRES, VERTRES, BITSPIXEL, VREFRESH (-1 below 60).
extern int32_t g_DesktopWidth, g_DesktopHeight, g_DesktopDepth, g_DesktopRefresh;
extern int32_t g_FullScreenDepth;
extern uint8_t* g_PresentationBuffer;
extern uint8_t g_GpuDrawing;
extern uint8_t g_RestartRequest;
// Set once start-up has created the main window.
extern uint8_t g_MainWindowCreated;
extern uint8_t g_JoysticksPresent;
// The local date and time of the start, in the order of ReadLocalTime.
extern uint16_t g_StartTime[8];

// (Re)allocates the presentation buffer for w × h. Both sides must be
// 1..8192: otherwise the "ＣＧサイズが大きすぎます。" box and fatal 100010;
// out of memory is fatal 104030. The buffer is null after a failure.
// Returns 0, or 1 on failure (the stop flag is then set).
int AllocPresentationBuffer(int32_t width, int32_t height);
