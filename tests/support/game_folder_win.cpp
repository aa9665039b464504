#include "game_folder_win.h"
#include "process_win.h"
#include <gtest/gtest.h>
#include <algorithm>
#include "tools/common/direct_compression.h"
#include "tools/demo_art/demo_art.h"
#include "tools/qxasm/asm.h"
#include <cstring>
#include <map>

KzbinInstruction MakeInstruction(uint8_t slot, uint32_t line, std::vector<KzbinArgument> args) {
  KzbinInstruction i;
  i.slot = slot;
  i.line = line;
  i.args = std::move(args);
  return i;
}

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
  std::string cmd = "\"" + exe + "\"";
  if (!args.empty()) cmd += " " + args;
  std::string envBlock = BuildEnvironmentBlock(all);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, envBlock.data(), game.dir().c_str(), &si,
                      &pi))
    return;
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
}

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
    if (WaitForSingleObject(process_, 20) == WAIT_OBJECT_0) return nullptr;
  } while (GetTickCount() - t0 < timeoutMs);
  return nullptr;
}

bool GameRun::Wait(DWORD timeoutMs) {
  return process_ && WaitForSingleObject(process_, HangGuardMs(timeoutMs)) == WAIT_OBJECT_0;
}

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

std::vector<PackWriterEntry> TakeKzbinIntoPack(const GameFolder& game, const KzbinProgram& program) {
  std::vector<PackWriterEntry> entries;
  for (auto& [name, bytes] : WriteKzbin(program)) {
    DeleteFileA((game.dir() + "\\" + name).c_str());
    entries.push_back(PackEntry(name, bytes, 0));
  }
  RemoveDirectoryA((game.dir() + "\\kzbin").c_str());
  return entries;
}

bool WriteDemoPack(const GameFolder& game, const KzbinProgram& program) {
  TakeKzbinIntoPack(game, program);
  // The pack is compressed here, in the test, not by the game's own DLLs.
  BindDirectCompression();
  std::vector<uint8_t> pack;
  std::string error;
  if (!BuildPackImage(DemoPackEntries(program), PackWriterOptions(), &pack, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  if (!WriteHostFile(game.dir() + "\\data.qpf", pack)) return false;
  // The movie takes a while to encode (the more so under emulation), and
  // every run of the game has the same.
  static const std::vector<DemoFile> loose = MakeDemoLooseFiles();
  for (const DemoFile& f : loose) {
    std::string path = game.dir() + "\\" + f.name;
    for (char& c : path)
      if (c == '/') c = '\\';
    CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
    if (!WriteHostFile(path, f.bytes)) return false;
  }
  return true;
}

bool RunScriptGame(const std::string& text, uint32_t* exitCode, std::vector<TestLogRecord>* reports,
                   const std::vector<std::string>& allowed) {
  KzbinProgram program;
  std::string error;
  if (!AssembleText(text, &program, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  GameFolder game(program);
  if (!game.ok()) {
    ADD_FAILURE() << "the game folder could not be made";
    return false;
  }
  GameRun run(game);
  if (!run.started() || !run.Wait(20000)) {
    ADD_FAILURE() << "the script did not run to its end";
    return false;
  }
  reports->clear();
  for (const TestLogRecord& r : game.Records()) {
    // A support library this build does not ship is announced by a box.
    if (r.kind == "msgbox" && r.text.find(".DLL") != std::string::npos) continue;
    if (r.kind == "shutdown" || std::find(allowed.begin(), allowed.end(), r.kind) != allowed.end()) continue;
    reports->push_back(r);
  }
  *exitCode = run.exitCode();
  return true;
}

void ExpectScriptEndsCleanly(const std::string& prelude, const std::string& body,
                             const std::vector<std::string>& allowed) {
  const std::string folder = SourceDir() + "\\tests\\e2e\\scripts\\";
  std::string head = ReadFileBytes(folder + prelude), text = ReadFileBytes(folder + body);
  ASSERT_FALSE(head.empty()) << prelude;
  ASSERT_FALSE(text.empty()) << body;
  uint32_t exitCode = 0;
  std::vector<TestLogRecord> reports;
  ASSERT_TRUE(RunScriptGame(head + text, &exitCode, &reports, allowed)) << body;
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
  EXPECT_EQ(exitCode, 0u);
}
