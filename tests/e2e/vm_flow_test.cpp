// Flow control, declarations and assignment end to end: the scripts of
// tests/e2e/scripts (each behind the shared prelude) assembled into a game
// folder and run by the real quelix.exe. A script that passes its checks
// reaches its exit command and the run ends cleanly with no report; a
// failed check jumps to the missing label "FAIL_<n>", whose report names
// n; the error cases end with the one report they are about.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e_runner_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

std::string Script(const std::string& name) {
  return ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\" + name);
}

struct ScriptCase {
  const char* file;
  uint32_t report;   // 0: a clean run to the exit command
  const char* text;  // part of the report's text
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.file; }

class VmFlowE2E : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(VmFlowE2E, RunsToItsOutcome) {
  const ScriptCase& c = GetParam();
  std::string prelude = Script("flow_prelude.qxa"), body = Script(c.file);
  ASSERT_FALSE(prelude.empty());
  ASSERT_FALSE(body.empty()) << c.file;
  uint32_t exitCode = 0;
  std::vector<TestLogRecord> reports;
  ASSERT_TRUE(RunScriptGame(prelude + body, &exitCode, &reports)) << c.file;
  if (c.report == 0) {
    EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
    EXPECT_EQ(exitCode, 0u);
    return;
  }
  ASSERT_EQ(reports.size(), 1u) << DescribeRecords(reports);
  EXPECT_EQ(reports[0].code, c.report) << DescribeRecords(reports);
  EXPECT_NE(reports[0].text.find(c.text), std::string::npos) << DescribeRecords(reports);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, VmFlowE2E,
    ::testing::Values(ScriptCase{"flow_loops.qxa", 0, ""}, ScriptCase{"flow_blocks.qxa", 0, ""},
                      ScriptCase{"flow_calls.qxa", 0, ""}, ScriptCase{"flow_wait.qxa", 0, ""},
                      ScriptCase{"declare_assign.qxa", 0, ""},
                      ScriptCase{"flow_break3.qxa", 101300, "unmatched BREAK BREAK IF"},
                      ScriptCase{"declare_too_big.qxa", 101100, "too many elements 4000000"},
                      ScriptCase{"assign_string_to_int.qxa", 101140, "wrong type"}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
