// End-to-end runs of the real quelix.exe under Wine: a game folder holding
// the program, its support DLLs and a compiled kzbin folder, a run of the
// program in the background with KZ_TEST_LOG set (so that no box ever waits
// for a click), and the records the run left in that log.
//
//   GameFolder game(MinimalProgram());          // program + DLLs + kzbin
//   GameRun run(game, {{"KZ_TEST_NO_SCRIPTS", "1"}});
//   HWND w = run.WaitForMainWindow(5000);        // shown by the first frame
//   PostMessageA(w, WM_CLOSE, 0, 0);
//   ASSERT_TRUE(run.Wait(5000));                 // ended by itself in time
//   EXPECT_EQ(run.exitCode(), 0u);
//   auto boxes = RecordsOfKind(game.Records(), "msgbox");
//
// e2e_runner_win.h builds on these: a game from script text run to its end
// and its records by kind, and the sample game's folder; the tests start
// their runs through it (e2e_live_win.h for a run worked while it goes).
#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>
#include "test_support.h"
#include "files/pack_writer.h"
#include "vm/kzbin_writer.h"

typedef std::vector<std::pair<std::string, std::string>> EnvList;

// A program whose "SYSTEM_START" leads to the given code of script file 0
// ("main.kzs"); the exit command (slot 13, argument 0 = restart) and the
// frame-rate command (slot 28) are defined. With no code given, the script
// ends the run at once with the exit command.
KzbinProgram MinimalProgram(std::vector<KzbinInstruction> code = {});
KzbinInstruction MakeInstruction(uint8_t slot, uint32_t line = 0, std::vector<KzbinArgument> args = {});

// A temporary game folder, removed with its contents at the end of the test.
class GameFolder {
 public:
  // Copies quelix.exe and every built DLL except those named in omitDlls
  // (case-insensitive) into <temp>\<subfolder> and writes program's kzbin
  // files there. subfolder may hold blanks.
  explicit GameFolder(const KzbinProgram& program, const std::vector<std::string>& omitDlls = {},
                      const std::string& subfolder = "game");
  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }
  std::string exe() const { return dir_ + "\\quelix.exe"; }
  // The KZ_TEST_LOG file of every run in this folder.
  std::string log() const { return root_.Join("testlog.txt"); }
  std::vector<TestLogRecord> Records() const { return ReadTestLog(log()); }

 private:
  TempDir root_;
  std::string dir_;
  bool ok_ = false;
};

// A stored pack entry of the given ImageFileType.
PackWriterEntry PackEntry(const std::string& name, const std::vector<uint8_t>& data, uint8_t type);
// Takes the game's loose kzbin files out of its folder and returns them as
// pack entries (stored, type 0), so that a test can pack them with its media.
std::vector<PackWriterEntry> TakeKzbinIntoPack(const GameFolder& game, const KzbinProgram& program);
// One run of a program file of a game folder, started in that folder with
// KZ_TEST_LOG and the extra variables. The destructor kills a run that is
// still going (the test has then already failed).
class GameRun {
 public:
  GameRun(const GameFolder& game, const EnvList& env = {}, const std::string& exeName = "quelix.exe",
          const std::string& args = "");
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;
  bool started() const { return process_ != nullptr; }
  DWORD pid() const { return pid_; }
  // The system's error when the program did not start.
  DWORD startError() const { return startError_; }
  // The visible top-level window of the process (the main window after the
  // first frame), or null when none appears in time.
  HWND WaitForMainWindow(DWORD timeoutMs);
  // True when the process ended by itself within the time. Both times are
  // hang guards, stretched under emulation (HangGuardMs).
  bool Wait(DWORD timeoutMs);
  DWORD exitCode() const;

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  DWORD startError_ = 0;
};

// The records of one kind (texts are the engine's Shift-JIS bytes, like the
// tests' own literals) ("msgbox", "dialog", "shutdown", "frames", ...).
std::vector<TestLogRecord> RecordsOfKind(const std::vector<TestLogRecord>& records, const std::string& kind);
