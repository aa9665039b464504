/*
 * Builds command lines and environments for child processes, runs them under a time limit and
 * fills game folders from the build's bin folder. A run takes its environment from this process,
 * less the test switches, and reports start, timeout, exit code and duration in one ProgramRun.
 * The copy helpers share the folder functions, which all hang on BinaryDir().
 */
#include "process_win.h"
#include "test_support.h"
#include <cstring>
#include <map>

std::string BuildEnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string> vars;
  char* block = GetEnvironmentStringsA();
  // The system's block is a row of null-terminated strings closed by an empty one, which ends the
  // loop.
  for (char* p = block; *p; p += std::strlen(p) + 1) {
    std::string kv = p;
    // Searching from index 1 keeps Windows' per-drive entries whole: "=C:=C:\work" splits into the
    // name "=C:" and the value "C:\work".
    size_t eq = kv.find('=', 1);
    // The test's own switches never leak into a run.
    if (eq == std::string::npos || kv.rfind("KZ_TEST", 0) == 0) continue;
    vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  FreeEnvironmentStringsA(block);
  for (auto& [k, v] : extra) vars[k] = v;
  std::string out;
  for (auto& [k, v] : vars) {
    out += k + "=" + v;
    out += '\0';
  }
  // This second null closes the block; without it CreateProcessA would read on past the last
  // variable.
  out += '\0';
  return out;
}

ProgramRun RunProgram(const std::string& exe, const std::string& args, const std::string& workDir,
                      const std::vector<std::pair<std::string, std::string>>& env, DWORD timeoutMs) {
  ProgramRun r;
  // The quotes keep a path with blanks together as the program's first argument.
  std::string cmd = "\"" + exe + "\"";
  if (!args.empty()) cmd += " " + args;
  std::string envBlock = BuildEnvironmentBlock(env);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  DWORD t0 = GetTickCount();
  if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, envBlock.data(),
                      workDir.empty() ? nullptr : workDir.c_str(), &si, &pi))
    return r;
  r.started = true;
  if (WaitForSingleObject(pi.hProcess, HangGuardMs(timeoutMs)) == WAIT_TIMEOUT) {
    r.timedOut = true;
    TerminateProcess(pi.hProcess, 999);
    // TerminateProcess returns before the process is gone, so the exit code is read only after
    // this wait; a killed run then reports 999.
    WaitForSingleObject(pi.hProcess, 5000);
  }
  GetExitCodeProcess(pi.hProcess, &r.exitCode);
  // Unsigned subtraction gives the right duration even when the tick count wraps past zero during
  // the run.
  r.elapsedMs = GetTickCount() - t0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return r;
}

std::string BuildBinDir() { return BinaryDir() + "\\bin"; }
std::string EmoteBinDir() { return BuildBinDir() + "\\emote"; }
bool UseEmoteLibraries() { return SetDllDirectoryA(EmoteBinDir().c_str()) != 0; }

bool CopyEmoteLibrariesInto(const std::string& dir) {
  for (const char* name : {"KZEmote.dll", "emotedriver.dll"})
    if (!CopyFileA((EmoteBinDir() + "\\" + name).c_str(), (dir + "\\" + name).c_str(), FALSE)) return false;
  return true;
}

bool CopyProgramInto(const std::string& dir) {
  std::string bin = BuildBinDir();
  if (!CopyFileA((bin + "\\quelix.exe").c_str(), (dir + "\\quelix.exe").c_str(), FALSE)) return false;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((bin + "\\*.dll").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    // FindFirstFileA has already delivered the first match, so the body runs before FindNextFileA
    // is asked.
    do {
      CopyFileA((bin + "\\" + fd.cFileName).c_str(), (dir + "\\" + fd.cFileName).c_str(), FALSE);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  // Games with a loose kzbin folder start in developer mode, through the
  // stand-in compiler, which hands that folder over.
  CreateDirectoryA((dir + "\\system").c_str(), nullptr);
  // CreateDirectoryA makes one level at a time, so system has to exist first.
  CreateDirectoryA((dir + "\\system\\ZEVad").c_str(), nullptr);
  return CopyFileA((bin + "\\ZEVad.exe").c_str(), (dir + "\\system\\ZEVad\\ZEVad.exe").c_str(), FALSE) != 0;
}
