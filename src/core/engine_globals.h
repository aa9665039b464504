// Process-wide engine state read and written across subsystems: the stop
// flag, the program paths, the release/appended-data flags and the
// per-run switches. Plain globals by design; each is documented where set.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int kPathMax = 260;

// Set by quit requests and by fatal reports; read by the main loop, the frame
// step, the script runner and the workers. Once set it stays set for the run:
// a later non-fatal report must not cancel a pending stop. Sequentially
// consistent: a thread that sees it set also sees what was written before.
extern std::atomic<uint8_t> g_StopFlag;
void SetStopFlag();
// Stores a report's fatal flag: only ever moves the stop flag from clear to set.
void ApplyFatalToStopFlag(int8_t fatal);

// Lower-cased program folder ending in '\' (Shift-JIS aware); "" until known.
extern char g_ProgramFolder[kPathMax + 1];
// Lower-cased full path of the program file.
extern char g_ProgramPath[kPathMax + 1];
// The folder scripts and the locator treat as current: the program folder in
// release mode, the compiler's folder in developer mode.
extern char g_WorkingFolder[kPathMax + 1];

// Release mode: data appended to the program file, or a pack holding the
// compiled engine configuration. Developer mode is g_ReleaseFlag == 0.
extern uint8_t g_ReleaseFlag;
extern uint8_t g_AppendedDataFlag;
extern uint8_t g_ScreenSaverFlag;
extern uint64_t g_AppendedDataOffset;

// Developer-run switch of the compiled engine configuration.
extern uint8_t g_DeveloperRunSwitch;
