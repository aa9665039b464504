// The script machine end to end: quelix.exe in a game folder whose only
// compiled files are a pack made from the assembler's sample text starts at
// "SYSTEM_START", runs a counted loop of assignments over declared arrays,
// strings and floats, and leaves by a jump to a label named by what it
// computed. The right value leads to the exit command (a clean run ending
// with 0); a name no label has is reported with the computed text, which is
// how the value reaches the test.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "files/pack_writer.h"
#include "e2e_runner_win.h"
#include "tools/qxasm/asm.h"

namespace {

// The assembler's sample program (tools/qxasm/sample.qxa): v1000[1, 2]
// starts at 4 and gains v1001 + 1 = 11 five times: 59; 59 * 3 - 7 = 170;
// v1003 is "ab" + "6"; a string expression of kind 3 computes in integers,
// so v1002 (2.5) reads as 2 and 2 * 4 gives "8". Its jump goes to
// "V170ab6_8"; with prefix "R" it names no label.
std::string ProgramText(const std::string& prefix) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadHostFile(SourceDir() + "\\tools\\qxasm\\sample.qxa", &bytes));
  std::string text(bytes.begin(), bytes.end());
  size_t at = text.find("0 s : \"V\" +");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at + 7, 1, prefix);
  return text;
}

struct Outcome {
  bool finished = false;
  DWORD exitCode = 0;
  std::vector<TestLogRecord> reports;  // everything but the shutdown record
};

Outcome RunPackedProgram(const std::string& text) {
  Outcome o;
  // The compiled files come from a pack only: the loose copies go.
  GameRecipe recipe;
  recipe.script = text;
  recipe.packed = true;
  std::unique_ptr<GameFolder> game = MakeGame(recipe);
  if (!game) return o;
  EXPECT_EQ(GetFileAttributesA((game->dir() + "\\kzbin").c_str()), INVALID_FILE_ATTRIBUTES);
  RunOptions run;
  run.notReports = {};  // a layer record is a report too
  GameResult result;
  o.finished = RunGameToEnd(*game, run, &result);
  o.exitCode = result.exitCode;
  o.reports = result.records.reports;
  return o;
}

}  // namespace

TEST(VmCoreE2E, ComputedLabelLeadsToTheExitCommand) {
  Outcome o = RunPackedProgram(ProgramText("V"));
  EXPECT_TRUE(o.finished) << "the exit command did not end the run";
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_TRUE(o.reports.empty()) << DescribeRecords(o.reports);
}

TEST(VmCoreE2E, ComputedTextReachesTheReport) {
  Outcome o = RunPackedProgram(ProgramText("R"));
  EXPECT_TRUE(o.finished);
  ASSERT_EQ(o.reports.size(), 1u) << DescribeRecords(o.reports);
  EXPECT_EQ(o.reports[0].code, 108180);
  EXPECT_NE(o.reports[0].text.find("no label R170ab6_8"), std::string::npos) << DescribeRecords(o.reports);
  // The report names the script line of the jump.
  EXPECT_NE(o.reports[0].text.find("main.kzs"), std::string::npos) << DescribeRecords(o.reports);
  EXPECT_NE(o.reports[0].text.find("13"), std::string::npos) << DescribeRecords(o.reports);
}
