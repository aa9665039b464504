// The layer command end to end: tests/e2e/scripts/layer_command.qxa run by
// the real quelix.exe; the values each layer holds after the script are
// read back from the "layer" records the command leaves under KZ_TEST_LOG.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game_folder_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

typedef std::map<std::string, std::string> Values;

Values Parse(const std::string& text) {
  Values v;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    size_t eq = word.find('=');
    if (eq != std::string::npos) v[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return v;
}

struct Expect {
  const char* layer;
  const char* key;
  const char* value;
};

TEST(LayerCommandE2E, DISABLED_ValuesReadBackAfterEachOperator) {
  std::string text = ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\layer_command.qxa");
  ASSERT_FALSE(text.empty());
  KzbinProgram program;
  std::string error;
  ASSERT_TRUE(AssembleText(text, &program, &error)) << error;
  GameFolder game(program);
  ASSERT_TRUE(game.ok());
  GameRun run(game);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Wait(20000)) << "the script did not end";
  EXPECT_EQ(run.exitCode(), 0u);
  std::map<std::string, Values> last;
  std::vector<TestLogRecord> reports;
  for (const TestLogRecord& r : game.Records()) {
    if (r.kind == "layer")
      last[r.caption] = Parse(r.text);
    else if (r.kind != "shutdown" && !(r.kind == "msgbox" && r.text.find(".DLL") != std::string::npos))
      reports.push_back(r);
  }
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
  const Expect expects[] = {
      {"W0/bg.2", "z", "2"},          {"W0/bg.2", "x", "15"},           {"W0/bg.2", "xh", "1500"},
      {"W0/bg.2", "y", "-12"},        {"W0/bg.2", "yh", "-1250"},       {"W0/bg.2", "w", "1"},
      {"W0/bg.2", "first", "00808080"}, {"W0/a", "z", "1"},            {"W0/a", "opacity", "256"},
      {"W0/a", "scale", "30000,2500"}, {"W0/a", "saturation", "256"},  {"W0/a", "balance", "8421505"},
      {"W0/a", "x", "0"},             {"W0/a", "blend", "18"},          {"W0/a", "threshold", "0"},
      {"W0/g", "group", "1"},         {"W0/g", "w", "8"},               {"W0/g", "h", "4"},
      {"W0/g", "first", "00000000"},  {"W0/g/s", "refs", "2"},          {"W0/g/s", "visible", "0"},
      {"W0/g/s", "opacity", "256"},   {"W0/g/s", "freea", "7"},         {"W0/g/s", "freeb", "-2"},
      {"W0/g/s", "rotation", "0,0,4500"}, {"W0/g/s", "pivot", "3,0"},   {"W0/g/s", "emote", "0,-2"},
      {"W0/g/s", "freec", "9"},       {"W0/g/s", "second", "W0/a"},     {"W0/g/s", "secondvalue", "256"},
      {"W0/g/s", "softness", "5"},    {"W0/g/s", "reuse", "1"},
  };
  for (const Expect& e : expects) {
    ASSERT_TRUE(last.count(e.layer)) << e.layer << " left no record";
    EXPECT_EQ(last[e.layer][e.key], e.value) << e.layer << " " << e.key;
  }
  EXPECT_EQ(last.count("W0/missing"), 0u);
}

}  // namespace
