// The game's error table is data: the real program, given a kze.qbn whose
// texts hold conversions that do not match what a report passes ("%s" for
// a number, "%n", more conversions than arguments), shows those conversions
// as they stand and goes on to end normally; matching ones are filled in.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_runner_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

struct TextCase {
  const char* name;
  const char* script;  // from tests/e2e/scripts, behind the flow prelude
  const char* entry;   // an error line placed before the prelude's (the first one wins)
  uint32_t code;
  const char* text;    // the whole report text after the position header
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class CoreErrorTextsE2E : public ::testing::TestWithParam<TextCase> {};

TEST_P(CoreErrorTextsE2E, ReportShowsTheTextSafely) {
  const TextCase& c = GetParam();
  const std::string dir = SourceDir() + "\\tests\\e2e\\scripts\\";
  std::string prelude = ReadFileBytes(dir + "flow_prelude.qxa"), body = ReadFileBytes(dir + c.script);
  ASSERT_FALSE(prelude.empty());
  ASSERT_FALSE(body.empty());
  GameRecipe recipe;
  recipe.script = std::string(c.entry) + "\n" + prelude + body;
  GameResult result;
  ASSERT_TRUE(RunGame(recipe, RunOptions(), &result)) << c.name;
  EXPECT_EQ(result.exitCode, 0u) << "a fatal report ends the run normally";
  auto dialogs = result.records.Of("dialog");
  ASSERT_EQ(dialogs.size(), 1u) << DescribeRecords(result.records.all);
  EXPECT_EQ(dialogs[0].code, c.code);
  const std::string& t = dialogs[0].text;
  size_t at = t.find("[内容]\n\n");
  ASSERT_NE(at, std::string::npos) << t;
  EXPECT_EQ(t.substr(at + std::strlen("[内容]\n\n")), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CoreErrorTextsE2E,
    ::testing::Values(
        TextCase{"valid", "declare_too_big.qxa", "error 101100 \"%08d elements\"", 101100, "04000000 elements"},
        TextCase{"text_for_a_number", "declare_too_big.qxa", "error 101100 \"[%s] elements\"", 101100,
                 "[%s] elements"},
        TextCase{"write_conversion", "flow_break3.qxa", "error 101300 \"%n%s %s\"", 101300, "%nBREAK IF"},
        TextCase{"more_conversions_than_arguments", "flow_break3.qxa", "error 101300 \"%s %s %s %s %d %s\"",
                 101300, "BREAK BREAK IF %s %d %s"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

}  // namespace
