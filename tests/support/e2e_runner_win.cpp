/*
 * Turns a recipe into a game folder on disk, runs the program there through LiveGame and sorts the
 * log it leaves. MakeGame assembles, packs and lays out the files, RunGameToEnd launches and
 * waits, and SplitRecords decides which records count as reports. The remaining run functions wrap
 * these with expectations or simpler arguments. The sample game takes its own route: its pack and
 * loose files are built once per process and written into each new folder. Failures are added to
 * the test where they are found, so callers just pass on false or null.
 */
#include "e2e_runner_win.h"
#include "e2e_live_win.h"
#include <gtest/gtest.h>
#include <algorithm>
#include "tools/common/direct_compression.h"
#include "tools/demo_art/demo_art.h"
#include "tools/qxasm/asm.h"

GameRecipe ScriptGame(const std::string& script, std::vector<PackWriterEntry> pack) {
  GameRecipe recipe;
  recipe.script = script;
  recipe.pack = std::move(pack);
  return recipe;
}

std::map<std::string, RecordValues> GameRecords::LastLayers() const {
  std::map<std::string, RecordValues> last;
  // SplitRecords appends in log order, so back() is the newest: a layer logged three times yields
  // its third set of values.
  for (auto& [path, seen] : layers)
    if (!seen.empty()) last[path] = seen.back();
  return last;
}

GameRecords SplitRecords(const std::vector<TestLogRecord>& records, const RunOptions& run) {
  GameRecords out;
  out.all = records;
  for (const TestLogRecord& r : records) {
    // No continue here: a layer record is parsed into layers and still goes through the report
    // filter, so it lands in both when notReports lacks "layer".
    if (r.kind == "layer") out.layers[r.caption].push_back(ParseRecordValues(r.text));
    if (r.kind == "shutdown") continue;
    if (std::find(run.notReports.begin(), run.notReports.end(), r.kind) != run.notReports.end()) continue;
    // The search is case-sensitive: a box whose text has ".DLL" is dropped, while one with only
    // ".dll" stays a report.
    if (!run.dllBoxIsReport && r.kind == "msgbox" && r.text.find(".DLL") != std::string::npos) continue;
    out.reports.push_back(r);
  }
  return out;
}

static bool WriteLooseFile(const std::string& dir, const std::string& relative, const std::string& bytes) {
  std::string path = dir + "\\" + relative;
  for (char& c : path)
    if (c == '/') c = '\\';
  // Every folder on the way, from the game folder down.
  for (size_t at = path.find('\\', dir.size() + 1); at != std::string::npos; at = path.find('\\', at + 1))
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  return WriteFileBytes(path, bytes);
}

std::unique_ptr<GameFolder> MakeGame(const GameRecipe& recipe) {
  // A copy, because the recipe is const and AssembleText writes its result into the program.
  KzbinProgram program = recipe.program;
  std::string error;
  if (!recipe.script.empty() && !AssembleText(recipe.script, &program, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  auto game = std::make_unique<GameFolder>(program, recipe.omitDlls, recipe.subfolder);
  if (!game->ok()) {
    ADD_FAILURE() << "the game folder could not be made";
    return nullptr;
  }
  // Entries alone are enough to ask for a pack; the packed flag matters when there are none and
  // the scripts should still go into data.qpf.
  if (recipe.packed || !recipe.pack.empty()) {
    std::vector<PackWriterEntry> entries = TakeKzbinIntoPack(*game, program);
    entries.insert(entries.end(), recipe.pack.begin(), recipe.pack.end());
    std::vector<uint8_t> pack;
    if (!BuildPackImage(entries, PackWriterOptions(), &pack, &error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    if (!WriteHostFile(game->dir() + "\\data.qpf", pack)) {
      ADD_FAILURE() << "data.qpf could not be written";
      return nullptr;
    }
  }
  for (auto& [name, bytes] : recipe.files) {
    if (!WriteLooseFile(game->dir(), name, bytes)) {
      ADD_FAILURE() << name << " could not be written";
      return nullptr;
    }
  }
  return game;
}

// out is written only on success. run is local, so a program that overstays its time is ended by
// LiveGame's destructor on return, after its log has gone into the failure message.
bool RunGameToEnd(const GameFolder& game, const RunOptions& options, GameResult* out) {
  LiveGame run;
  if (!run.Start(game, options)) return false;
  if (!run.WaitForEnd(options.timeoutMs)) {
    ADD_FAILURE() << "the run did not end by itself\n" << DescribeRecords(run.Log());
    return false;
  }
  *out = run.Result();
  return true;
}

bool RunGame(const GameRecipe& recipe, const RunOptions& run, GameResult* out) {
  // The folder lives only until this function returns, so whatever a caller needs from the run
  // must already be in out.
  std::unique_ptr<GameFolder> game = MakeGame(recipe);
  return game && RunGameToEnd(*game, run, out);
}

// True means the run ended, not that it was clean: a wrong exit code or a report marks the test as
// failed but still returns true, leaving out filled for further checks.
bool RunGameCleanly(const GameRecipe& recipe, const RunOptions& run, GameResult* out) {
  if (!RunGame(recipe, run, out)) return false;
  EXPECT_EQ(out->exitCode, 0u);
  EXPECT_TRUE(out->records.reports.empty()) << DescribeRecords(out->records.reports);
  return true;
}

bool RunScriptGame(const std::string& text, uint32_t* exitCode, std::vector<TestLogRecord>* reports,
                   const std::vector<std::string>& allowed) {
  GameRecipe recipe;
  recipe.script = text;
  RunOptions run;
  // This replaces the default list instead of adding to it.
  run.notReports = allowed;  // a layer record is a report here unless allowed
  GameResult result;
  if (!RunGame(recipe, run, &result)) return false;
  *reports = result.records.reports;
  *exitCode = result.exitCode;
  return true;
}

// Returns void because the ASSERT macros leave the function with a plain return; the caller
// carries on after a failure unless it checks for one.
void ExpectScriptEndsCleanly(const std::string& prelude, const std::string& body,
                             const std::vector<std::string>& allowed) {
  const std::string folder = SourceDir() + "\\tests\\e2e\\scripts\\";
  std::string head = ReadFileBytes(folder + prelude), text = ReadFileBytes(folder + body);
  // An empty text stops here, so the failure names the script file instead of surfacing later as
  // an assembly or run error.
  ASSERT_FALSE(head.empty()) << prelude;
  ASSERT_FALSE(text.empty()) << body;
  GameRecipe recipe;
  // Nothing is put between the two texts, so the prelude must end with a line break or its last
  // line runs into the body's first.
  recipe.script = head + text;
  RunOptions run;
  run.notReports = allowed;  // a layer record is a report here unless allowed
  GameResult result;
  ASSERT_TRUE(RunGameCleanly(recipe, run, &result)) << body;
}

namespace {

// What every copy of the sample game's folder holds besides the program:
// made once, since the pack's compression and the movie's encoding take a
// while (the more so under emulation).
struct SampleGameFiles {
  // Set as the last step of the build, so the other fields are complete only when this is true.
  bool ok = false;
  KzbinProgram program;
  std::vector<uint8_t> pack;
  std::vector<DemoFile> loose;
};

const SampleGameFiles& SampleFiles() {
  // A static local is initialised once, so a failed build is remembered as well and not tried
  // again. Its detailed message goes to the test that made the first call; later tests get only
  // SampleGame's general one.
  static const SampleGameFiles files = [] {
    SampleGameFiles f;
    std::string error;
    if (!AssembleText(ReadFileBytes(SourceDir() + "\\demo\\game.qxa"), &f.program, &error)) {
      ADD_FAILURE() << error;
      return f;
    }
    // The pack is compressed here, in the test, not by the game's own DLLs.
    BindDirectCompression();
    // The pack entries are made from the assembled program, so assembling has to come first.
    if (!BuildPackImage(DemoPackEntries(f.program), PackWriterOptions(), &f.pack, &error)) {
      ADD_FAILURE() << error;
      return f;
    }
    f.loose = MakeDemoLooseFiles();
    f.ok = true;
    return f;
  }();
  return files;
}

}  // namespace

std::unique_ptr<GameFolder> SampleGame() {
  const SampleGameFiles& files = SampleFiles();
  if (!files.ok) {
    ADD_FAILURE() << "the sample game could not be built";
    return nullptr;
  }
  auto game = std::make_unique<GameFolder>(files.program);
  if (!game->ok()) {
    ADD_FAILURE() << "the game folder could not be made";
    return nullptr;
  }
  // The game reads its scripts from the pack alone.
  TakeKzbinIntoPack(*game, files.program);
  // The entries TakeKzbinIntoPack returned are dropped: it is called for taking the loose scripts
  // away, and the shared pack was already built from the same program.
  if (!WriteHostFile(game->dir() + "\\data.qpf", files.pack)) {
    ADD_FAILURE() << "data.qpf could not be written";
    return nullptr;
  }
  for (const DemoFile& f : files.loose) {
    // Building the string from a range keeps zero bytes, which binary files such as the movie may
    // contain.
    if (!WriteLooseFile(game->dir(), f.name, std::string(f.bytes.begin(), f.bytes.end()))) {
      ADD_FAILURE() << f.name << " could not be written";
      return nullptr;
    }
  }
  return game;
}
