// The end-to-end runner: a game assembled from script text (its pictures
// and sounds packed beside the scripts, loose files laid out, support DLLs
// left out), one run of the real quelix.exe to its end with KZ_TEST_LOG and
// the run's own variables, and the records that run left, by kind. The
// sample game is built once a test program run; every test gets its own
// copy of its folder, since each run writes its test log and save files.
//
//   GameRecipe recipe;
//   recipe.script = kScript;                       // qxasm text
//   recipe.pack = {PackEntry("cg\\a.bmp", bmp, 1)};  // data.qpf with the kzbin
//   GameResult r;
//   ASSERT_TRUE(RunGame(recipe, RunOptions(), &r));    // ended by itself in time
//   EXPECT_EQ(r.exitCode, 0u);
//   EXPECT_TRUE(r.records.reports.empty()) << DescribeRecords(r.records.reports);
//   r.records.layers["W0/a"].back().at("crc");
//
// A test that works the window while the program runs starts the game in
// the runner's live form (e2e_live_win.h: LiveGame), which waits, clicks,
// captures and closes, and splits the log the same way.
#pragma once
#include <windows.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "game_folder_win.h"
#include "test_support.h"

typedef std::map<std::string, std::string> RecordValues;

// What a game folder holds besides the program and its DLLs.
struct GameRecipe {
  std::string script;    // assembled with the test assembler, or else
  KzbinProgram program;  // a program built by the test (MinimalProgram())
  // data.qpf holds the compiled scripts (their loose copies go) and these;
  // with packed false and no entries the scripts lie loose.
  std::vector<PackWriterEntry> pack;
  bool packed = false;
  std::vector<std::pair<std::string, std::string>> files;  // loose files: path below the folder ('\\'), bytes
  std::vector<std::string> omitDlls;         // support DLLs the folder goes without
  std::string subfolder = "game";            // may hold blanks
};

// The game of script text, with the pack entries given.
GameRecipe ScriptGame(const std::string& script, std::vector<PackWriterEntry> pack = {});

// One run of the program and how its log is read.
struct RunOptions {
  EnvList env;  // beside KZ_TEST_LOG
  std::string exe = "quelix.exe";
  std::string args;
  DWORD timeoutMs = 20000;  // a hang guard, stretched under emulation
  // Kinds that are no report ("shutdown" never is).
  std::vector<std::string> notReports = {"layer"};
  // A box naming a support library this build does not ship is a report
  // only where the test says so.
  bool dllBoxIsReport = false;

  // Each sets its field and gives the options back, for options in one line.
  RunOptions& Env(EnvList e) { env = std::move(e); return *this; }
  RunOptions& Exe(std::string name) { exe = std::move(name); return *this; }
  RunOptions& Args(std::string a) { args = std::move(a); return *this; }
  RunOptions& Timeout(DWORD ms) { timeoutMs = ms; return *this; }
  RunOptions& NotReports(std::vector<std::string> kinds) { notReports = std::move(kinds); return *this; }
  RunOptions& DllBoxIsReport() { dllBoxIsReport = true; return *this; }
};

// A run's records by kind.
struct GameRecords {
  std::vector<TestLogRecord> all;  // in the order logged
  // Every record but the shutdown, the kinds in RunOptions::notReports and a
  // missing-DLL box (unless RunOptions::dllBoxIsReport).
  std::vector<TestLogRecord> reports;
  // The values of every "layer" record, by layer path, in the order logged.
  std::map<std::string, std::vector<RecordValues>> layers;
  // The latest values of each layer.
  std::map<std::string, RecordValues> LastLayers() const;
  std::vector<TestLogRecord> Of(const std::string& kind) const { return RecordsOfKind(all, kind); }
};

GameRecords SplitRecords(const std::vector<TestLogRecord>& records, const RunOptions& run = RunOptions());

struct GameResult {
  DWORD exitCode = 0xFFFFFFFF;
  GameRecords records;
};

// The game folder of recipe; null after a test failure (the text does not
// assemble, the folder or a file cannot be written, the pack not built).
std::unique_ptr<GameFolder> MakeGame(const GameRecipe& recipe);

// Runs the program of game until it ends by itself; false after a test
// failure when it does not start or end in time.
bool RunGameToEnd(const GameFolder& game, const RunOptions& run, GameResult* out);
// MakeGame, then RunGameToEnd.
bool RunGame(const GameRecipe& recipe, const RunOptions& run, GameResult* out);
// RunGame, expecting exit code 0 and no report.
bool RunGameCleanly(const GameRecipe& recipe, const RunOptions& run, GameResult* out);

// Assembles text, runs it in a fresh game folder until it ends (20 s at
// most) and gives its exit code and reports: every record but the shutdown,
// the kinds in allowed and a missing-DLL box. False, after a test failure,
// when the text does not assemble, the folder cannot be made or the run
// does not end.
bool RunScriptGame(const std::string& text, uint32_t* exitCode, std::vector<TestLogRecord>* reports,
                   const std::vector<std::string>& allowed = {});

// Assembles tests/e2e/scripts/PRELUDE followed by tests/e2e/scripts/BODY,
// runs it in a fresh game folder and expects exit code 0 with no record but
// the shutdown and the kinds in allowed (a missing-DLL box aside).
void ExpectScriptEndsCleanly(const std::string& prelude, const std::string& body,
                             const std::vector<std::string>& allowed = {});

// A fresh folder of the sample game laid out as scripts/make-demo.sh does
// (data.qpf with its scripts, pictures and sounds, the opening movie beside
// the program), made from what the first call of the test program built;
// null after a test failure.
std::unique_ptr<GameFolder> SampleGame();
