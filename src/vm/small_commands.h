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

// The command slots whose commands do nothing (CmdNop).
constexpr int kNop0Slot = 0, kNop9Slot = 9, kNop77Slot = 77, kNop80Slot = 80, kNop82Slot = 82;
constexpr int kNop83Slot = 83, kNop84Slot = 84;
// Command slots.
constexpr int kExitSlot = 13, kErrorSwitchesSlot = 14, kEvalOnly15Slot = 15, kFrameRateSlot = 28;
constexpr int kEvalOnly66Slot = 66, kEvalOnly67Slot = 67, kEvalOnly68Slot = 68;

int CmdExit();
int CmdErrorSwitches();
int CmdFrameRate();
int CmdEvalOnly15();
int CmdEvalOnly66();
int CmdEvalOnly67();
int CmdEvalOnly68();
