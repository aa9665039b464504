/*
 * Defines the process-wide flags and paths with zero or empty start values; its two functions can
 * set the stop flag but never clear it.
 */
#include "core/engine_globals.h"

std::atomic<uint8_t> g_StopFlag{0};
char g_ProgramFolder[kPathMax + 1] = "";
char g_ProgramPath[kPathMax + 1] = "";
char g_WorkingFolder[kPathMax + 1] = "";
uint8_t g_ReleaseFlag = 0;
uint8_t g_AppendedDataFlag = 0;
uint8_t g_ScreenSaverFlag = 0;
uint64_t g_AppendedDataOffset = 0;
uint8_t g_DeveloperRunSwitch = 0;

void SetStopFlag() { g_StopFlag = 1; }

void ApplyFatalToStopFlag(int8_t fatal) {
  if (fatal) g_StopFlag = 1;
}
