// The variable operation, variable info and math commands end to end: the
// scripts of tests/e2e/scripts (each behind the varmath prelude) run by the
// real quelix.exe. A script that passes its checks reaches its exit
// command and ends cleanly with no report; a failed check jumps to the
// missing label "FAIL_<n>", whose report names n. The error cases end with
// the one report (or message box) they are about.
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

struct VarMathCase {
  const char* name;
  const char* body;     // a script file, or the instructions after SYSTEM_START
  const char* kind;     // "" for a clean run, else the kind of the one record
  uint32_t report;      // its code (reports)
  const char* text;     // part of its text
};

void PrintTo(const VarMathCase& c, std::ostream* os) { *os << c.name; }

class VmVarMathE2E : public ::testing::TestWithParam<VarMathCase> {};

TEST_P(VmVarMathE2E, RunsToItsOutcome) {
  const VarMathCase& c = GetParam();
  std::string prelude = Script("varmath_prelude.qxa");
  std::string body = c.body;
  if (body.find(".qxa") != std::string::npos)
    body = Script(body);
  else
    body = "script 0 \"e2e.kzs\"\nlabel SYSTEM_START\n" + body + "\nexit 0\n";
  ASSERT_FALSE(prelude.empty());
  ASSERT_FALSE(body.empty()) << c.name;
  uint32_t exitCode = 0;
  std::vector<TestLogRecord> records;
  ASSERT_TRUE(RunScriptGame(prelude + body, &exitCode, &records)) << c.name;
  if (!*c.kind) {
    EXPECT_TRUE(records.empty()) << DescribeRecords(records);
    EXPECT_EQ(exitCode, 0u);
    return;
  }
  ASSERT_EQ(records.size(), 1u) << DescribeRecords(records);
  EXPECT_EQ(records[0].kind, c.kind) << DescribeRecords(records);
  if (c.report) {
    EXPECT_EQ(records[0].code, c.report) << DescribeRecords(records);
  }
  EXPECT_NE(records[0].text.find(c.text), std::string::npos) << DescribeRecords(records);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, VmVarMathE2E,
    ::testing::Values(
        VarMathCase{"var_operation", "var_operation.qxa", "", 0, ""},
        VarMathCase{"var_info", "var_info.qxa", "", 0, ""},
        VarMathCase{"math_function", "math_function.qxa", "", 0, ""},
        VarMathCase{"take_past_end", "let v1003[0] = s: \"a\\x82\\xA0b\"\n"
                                     "cmd 102 ; 0 i : v1003[0] ; 1 i : v1003[1] ; 3 i : 1 ; 4 i : 4",
                    "dialog", 120010, "take: start past the end"},
        VarMathCase{"width_of_empty", "cmd 103 ; 0 i : v1003[0] ; 1 i : v1000[0] ; 3 i : 1", "dialog", 101450,
                    "empty text VARINFO q3"},
        VarMathCase{"resize_too_big", "cmd 102 ; 0 i : v1001[0] ; 13 i x=3 : 2147483648", "dialog", 101100,
                    "too many elements 4000000"},
        VarMathCase{"resize_to_zero", "cmd 102 ; 0 i : v1001[0] ; 13 i : 0", "msgbox", 0,
                    "変更後の配列サイズが不正です。"}),
    [](const ::testing::TestParamInfo<VarMathCase>& info) { return std::string(info.param.name); });

}  // namespace
