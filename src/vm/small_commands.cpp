/*
 * Each command here calls FetchCommandArgs for its slot first and returns -1 when that fails,
 * before it changes a setting. After a successful fetch, an absent argument leaves its setting as
 * it was. The results live in globals: the stop flag, the restart byte, the switch table and the
 * two pacing values.
 */
#include "vm/small_commands.h"
#include "core/engine_globals.h"
#include "core/frame_state.h"
#include "vm/command_args.h"
#include <cstring>

uint8_t CommandSwitchTable[128];
uint8_t g_RestartAtExit = 0;

void InitCommandSwitchTable() { memset(CommandSwitchTable, 1, sizeof CommandSwitchTable); }

void RestartTimerBase(int64_t framesPerSecond) {
  if (framesPerSecond <= 0) return;
  // The global holds 32 bits, so a rate of 5000000000 is stored as 2147483647 instead of wrapping.
  if (framesPerSecond > INT32_MAX) framesPerSecond = INT32_MAX;
  g_FramesPerSecond = (int32_t)framesPerSecond;
}

int CmdExit() {
  if (FetchCommandArgs(kExitSlot) != 0) return -1;
  if (ArgPresent(0)) g_RestartAtExit = (uint8_t)ArgValue(0);
  SetStopFlag();
  return 0;
}

// Argument k + 2 sets the switch of command k; the argument map covers every
// byte id, so all of 1..121 (ids 3..123) can be set.
int CmdErrorSwitches() {
  if (FetchCommandArgs(kErrorSwitchesSlot) != 0) return -1;
  for (int k = 1; k <= 121; ++k)
    if (ArgPresent(k + 2)) CommandSwitchTable[k] = (uint8_t)ArgValue(k + 2);
  return 0;
}

int CmdFrameRate() {
  if (FetchCommandArgs(kFrameRateSlot) != 0) return -1;
  if (ArgPresent(0)) RestartTimerBase(ArgValue(0));
  if (ArgPresent(1)) g_FrameSkipAllowed = (int32_t)ArgValue(1);
  return 0;
}

int CmdEvalOnly15() { return FetchCommandArgs(kEvalOnly15Slot) != 0 ? -1 : 0; }
int CmdEvalOnly66() { return FetchCommandArgs(kEvalOnly66Slot) != 0 ? -1 : 0; }
int CmdEvalOnly67() { return FetchCommandArgs(kEvalOnly67Slot) != 0 ? -1 : 0; }
int CmdEvalOnly68() { return FetchCommandArgs(kEvalOnly68Slot) != 0 ? -1 : 0; }
