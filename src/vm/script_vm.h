// The script VM as the rest of the engine sees it: start-up (compiled files,
// the system thread at "SYSTEM_START") and one runner pass per call.
#pragma once
#include <cstdint>

// Loads kze, kzc (and the command table), kzt, kzt_list, kzv (global
// declarations) and kzl, then points "SYSTEM" at the label "SYSTEM_START"
// and loads its script file. Hands the
// error texts to SetCompiledErrorTable. 0 ready; non-zero after its reports
// (1 a file failed or the label is missing, -1 "SYSTEM" is missing).
int StartScriptVM();
// Where the running script stands (the ground's reports ask through
// g_CoreHost.scriptPosition): true with the file and line of the current
// instruction, false while no thread runs.
bool CurrentScriptPosition(const char** file, int32_t* line);

// One runner pass over the script-thread tree. The caller (the frame step)
// clears g_RerunRequest and increments g_RunnerPassCounter before each pass,
// ORs the result into the stop flag and runs another pass while
// g_RerunRequest was set during the pass. Returns 0.
int RunScriptPass();

// Frees everything StartScriptVM built (tests run it several times).
void ShutdownScriptVM();
