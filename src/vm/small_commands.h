// The small commands: program exit, the per-command switches, the frame
// rate, and the commands that only evaluate and check their arguments.
#pragma once
#include <cstdint>

// Indexed by command slot; all 1 at start-up. The layer command reads entry 1.
extern uint8_t CommandSwitchTable[128];
// Non-zero asks the shutdown to start the program again.
extern uint8_t g_RestartAtExit;

void InitCommandSwitchTable();
// Stores a new frame rate for the pacing; rates of 0 or below are ignored
// (the pacing divides by the rate).
void RestartTimerBase(int64_t framesPerSecond);

int CmdExit();
int CmdErrorSwitches();
int CmdFrameRate();
int CmdEvalOnly15();
int CmdEvalOnly66();
int CmdEvalOnly67();
int CmdEvalOnly68();
