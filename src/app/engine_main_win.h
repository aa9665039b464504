// The engine's life on the main thread: start-up, the main loop and its
// frame step, the frame thread, and the shutdown.
#pragma once
#include <windows.h>
#include <cstdint>

// Mutex slots: 0 start-up "quelix1", 1 instance name, 2 program folder.
extern HANDLE g_MutexSlots[3];
extern char g_InstanceName[261];
extern char g_FolderMutexName[261];

void InitProgramPaths();
int ActivateRunningInstance(const char* className);
void ReleaseMutexSlot(int slot);
void ReleaseInstanceMutexes();
uint8_t GetOsCode();
bool IsWindowsNt();
int CheckBinResource(HINSTANCE instance);
void ReadSystemInfo();
void InitTimerResolution();
void EndTimerPeriod();
void ClearStartupTable();
void CopyCommandLineArgs();
void InitEngineGlobals();
// 0 run; -1 abort; 1 the scripts failed to load (a quit has been requested).
int8_t StartEngine();

// One frame of the frame step (frame_step.h) over the windows.
int8_t RunFrame();
int8_t DrawWindow(struct EngineWindow* record);
void RequestQuit();
void UpdateFullScreenMenuBar();
void StartFrameThread();
// The pacing's sleep (handed to the ground by the wiring). Without a frame
// thread it waits for the frame's deadline or for a message to this thread,
// whichever comes first; a message that comes is left for the pump after
// the frame, as always, and the interval is slept out. A wait that reached
// the deadline with nothing come lets the main loop skip its pump after the
// frame, if the rest of the frame asked for nothing that comes as a message.
void PacingSleepWin(uint32_t ms);
// The threaded pacing's yield while it waits for the window procedure
// (handed to the ground by the wiring).
void YieldFrameThread();
// Runs the message loop until WM_QUIT (or a quit posted by a window's
// destruction that a modal loop took); returns the last message's wParam.
WPARAM RunMainLoop();
// Drains the queue (gated in threaded mode); false once WM_QUIT was seen
// or a window's destruction posted the quit.
bool PumpMessages(MSG* last);

// The runner's corner check (diagnostics switch), handed to the script
// machine by the wiring: the cursor in screen coordinates, and the question
// box whose yes ends the program.
bool ReadCursorOnScreen(int32_t* x, int32_t* y);
bool AskCornerStop();

void Shutdown();
// Starts the program again as a new process, its path quoted.
void LaunchProcess(const char* commandLine);
void RestartProgram();
