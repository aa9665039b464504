// Starting the real program (or a tool) under Wine from a test and waiting
// for it with a time limit.
#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
  bool started = false;
  bool timedOut = false;  // the process was killed at the limit
  DWORD exitCode = 0;
  DWORD elapsedMs = 0;
};

// This process's environment without its KZ_TEST* switches, plus extra
// (which wins), as a CreateProcessA environment block.
std::string BuildEnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& extra);

// Runs exe with the argument text (appended after the quoted program path),
// in workDir, with extra environment variables; waits at most timeoutMs (a hang guard: HangGuardMs).
ProgramRun RunProgram(const std::string& exe, const std::string& args, const std::string& workDir,
                      const std::vector<std::pair<std::string, std::string>>& env, DWORD timeoutMs);

// Folder of the built program, its DLLs and tools.
std::string BuildBinDir();
// Where the build puts KZEmote.dll and emotedriver.dll (not beside the
// programs: a game folder without them draws on the CPU).
std::string EmoteBinDir();
// Makes the program's E-mote binding find them (SetDllDirectory).
bool UseEmoteLibraries();
// Copies them into dir (a game folder), where the program finds them and
// draws its E-mote characters through Direct3D.
bool CopyEmoteLibrariesInto(const std::string& dir);
// Copies quelix.exe and the support DLLs into dir (a game folder), and the
// stand-in compiler as system\ZEVad\ZEVad.exe.
bool CopyProgramInto(const std::string& dir);
