/*
 * Puts a copy of the program and a generated script program into a temporary folder, runs it as a
 * separate process and watches it from outside. The script is built in memory, GameFolder writes
 * it beside the copied program, and GameRun starts the executable there with the test log pointed
 * at the folder's log. The process handle GameRun keeps serves the waits, the exit code and the
 * forced end in its destructor.
 */
#include "game_folder_win.h"
#include "process_win.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <map>

KzbinInstruction MakeInstruction(uint8_t slot, uint32_t line, std::vector<KzbinArgument> args) {
  KzbinInstruction i;
  i.slot = slot;
  i.line = line;
  i.args = std::move(args);
  return i;
}

// With no code given, the main script is a single instruction of slot 13, the one declared here as
// EXIT.
KzbinProgram MinimalProgram(std::vector<KzbinInstruction> code) {
  KzbinProgram p;
  p.commands[13] = {true, "EXIT", {{"restart", 0, 0}}};
  p.commands[28] = {true, "FPS", {{"rate", 0, 0}, {"skip", 0, 0}}};
  p.errors = {{900050, "命令が見つかりません。"}};
  KzbinDeclaration d;  // the system variables the scripts read
  d.variable = 0;
  d.dims = {16};
  p.declarations.push_back(d);
  KzbinScript main;
  main.number = 0;
  main.name = "main.kzs";
  main.code = code.empty() ? std::vector<KzbinInstruction>{MakeInstruction(13)} : std::move(code);
  p.scripts.push_back(main);
  p.labels.push_back({"SYSTEM_START", 0, 0, 0, 0});
  return p;
}

GameFolder::GameFolder(const KzbinProgram& program, const std::vector<std::string>& omitDlls,
                       const std::string& subfolder) {
  dir_ = root_.Join(subfolder);
  if (!CreateDirectoryA(dir_.c_str(), nullptr) || !CreateDirectoryA((dir_ + "\\kzbin").c_str(), nullptr)) return;
  if (!CopyProgramInto(dir_)) return;
  // Done after the copy, so a test can start the program with chosen libraries absent. A name that
  // is not there is ignored.
  for (const std::string& name : omitDlls) DeleteFileA((dir_ + "\\" + name).c_str());
  for (auto& [name, bytes] : WriteKzbin(program)) {
    if (!WriteFileBytes(dir_ + "\\" + name, std::string(bytes.begin(), bytes.end()))) return;
  }
  ok_ = true;
}

GameRun::GameRun(const GameFolder& game, const EnvList& env, const std::string& exeName, const std::string& args) {
  EnvList all = {{"KZ_TEST_LOG", game.log()}};
  all.insert(all.end(), env.begin(), env.end());
  std::string exe = game.dir() + "\\" + exeName;
  // Quoted so that a folder with spaces in its path stays one argument.
  std::string cmd = "\"" + exe + "\"";
  if (!args.empty()) cmd += " " + args;
  std::string envBlock = BuildEnvironmentBlock(all);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, envBlock.data(), game.dir().c_str(), &si,
                      &pi)) {
    startError_ = GetLastError();
    return;
  }
  // The thread handle is not needed, but the process handle is kept: while it is open, Windows
  // does not give pid_ to another process.
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
}

// A program still running is ended with code 999. Termination is asynchronous, hence the wait of
// up to five seconds before the handle is closed.
GameRun::~GameRun() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 999);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
}

struct WindowSearch {
  DWORD pid;
  HWND found;
};

// Returning FALSE stops the enumeration at the first match. Any visible top-level window of the
// process counts, a message box too.
static BOOL CALLBACK FindVisibleWindowOf(HWND w, LPARAM lp) {
  WindowSearch* s = (WindowSearch*)lp;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s->pid || !IsWindowVisible(w)) return TRUE;
  s->found = w;
  return FALSE;
}

HWND GameRun::WaitForMainWindow(DWORD timeoutMs) {
  if (!process_) return nullptr;
  timeoutMs = HangGuardMs(timeoutMs);
  DWORD t0 = GetTickCount();
  do {
    WindowSearch s = {pid_, nullptr};
    EnumWindows(FindVisibleWindowOf, (LPARAM)&s);
    if (s.found) return s.found;
    // Serves as the pause between searches and ends the wait early once the process has exited.
    if (WaitForSingleObject(process_, 20) == WAIT_OBJECT_0) return nullptr;
  } while (GetTickCount() - t0 < timeoutMs);
  return nullptr;
}

bool GameRun::Wait(DWORD timeoutMs) {
  return process_ && WaitForSingleObject(process_, HangGuardMs(timeoutMs)) == WAIT_OBJECT_0;
}

// Gives 0xFFFFFFFF if the process never started, and Windows' STILL_ACTIVE (259) while it runs, so
// call Wait first.
DWORD GameRun::exitCode() const {
  DWORD code = 0xFFFFFFFF;
  if (process_) GetExitCodeProcess(process_, &code);
  return code;
}

std::vector<TestLogRecord> RecordsOfKind(const std::vector<TestLogRecord>& records, const std::string& kind) {
  std::vector<TestLogRecord> out;
  for (const TestLogRecord& r : records)
    if (r.kind == kind) out.push_back(r);
  return out;
}

PackWriterEntry PackEntry(const std::string& name, const std::vector<uint8_t>& data, uint8_t type) {
  PackWriterEntry e;
  e.name = name;
  e.data = data;
  e.type = type;
  return e;
}

// Moves the script files from the folder into pack entries, so program must be the one the folder
// was written from. The directory is removed last because RemoveDirectoryA takes only an empty
// one.
std::vector<PackWriterEntry> TakeKzbinIntoPack(const GameFolder& game, const KzbinProgram& program) {
  std::vector<PackWriterEntry> entries;
  for (auto& [name, bytes] : WriteKzbin(program)) {
    DeleteFileA((game.dir() + "\\" + name).c_str());
    entries.push_back(PackEntry(name, bytes, 0));
  }
  RemoveDirectoryA((game.dir() + "\\kzbin").c_str());
  return entries;
}
