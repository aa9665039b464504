// Layer info, delete and screen position end to end: the real quelix.exe
// runs tests/e2e/scripts/layer_info.qxa behind the flow prelude; the script
// reaches its exit only when every value it reads back holds, else the
// report of the missing label "FAIL_<n>" names the check.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "game_folder_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

std::string Script(const std::string& name) { return ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\" + name); }

TEST(LayerInfoE2E, LayersAreQueriedDeletedAndPlaced) {
  std::string prelude = Script("flow_prelude.qxa"), body = Script("layer_info.qxa");
  ASSERT_FALSE(prelude.empty());
  ASSERT_FALSE(body.empty());
  KzbinProgram program;
  std::string error;
  ASSERT_TRUE(AssembleText(prelude + body, &program, &error)) << error;
  GameFolder game(program);
  ASSERT_TRUE(game.ok());
  GameRun run(game);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Wait(20000)) << "did not end";
  std::vector<TestLogRecord> reports;
  for (const TestLogRecord& r : game.Records()) {
    if (r.kind == "msgbox" && r.text.find(".DLL") != std::string::npos) continue;
    if (r.kind != "shutdown" && r.kind != "layer") reports.push_back(r);
  }
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
  EXPECT_EQ(run.exitCode(), 0u);
}

}  // namespace
