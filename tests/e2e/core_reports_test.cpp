// Error reports of the real program: a script's failure opens the error
// dialog once, with the position of the failing line above the text from
// the compiled error table.
#include <gtest/gtest.h>
#include "e2e_runner_win.h"

namespace {

TEST(CoreReports, ScriptFailureShowsThePositionedDialogOnce) {
  // Slot 120 has no command: its report is fatal and carries the position.
  GameFolder game(MinimalProgram({MakeInstruction(0, 3), MakeInstruction(120, 7), MakeInstruction(120, 8)}));
  ASSERT_TRUE(game.ok());
  RunOptions run;
  run.timeoutMs = 10000;
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(game, run, &result));
  EXPECT_EQ(result.exitCode, 0u);
  const std::vector<TestLogRecord>& records = result.records.all;
  auto dialogs = RecordsOfKind(records, "dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(dialogs[0].captionNull);
  EXPECT_EQ(dialogs[0].caption, "QUELIX Debug Info.");
  EXPECT_EQ(dialogs[0].text,
            "[対象ファイル]\nmain.kzs\n\n[場所]\n7 行目\n\n[内容]\n\n命令が見つかりません。");
  EXPECT_EQ(dialogs[0].code, 900050);
  auto shutdowns = RecordsOfKind(records, "shutdown");
  ASSERT_EQ(shutdowns.size(), 1u);
  EXPECT_EQ(shutdowns[0].text, "frame=255 sound=1 window=1");
}

TEST(CoreReports, InfoSwitchShowsTheLicenceNoticeAndEnds) {
  GameFolder game(MinimalProgram());
  ASSERT_TRUE(game.ok());
  RunOptions run;
  run.args = "/INFO";
  run.timeoutMs = 10000;
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(game, run, &result));
  EXPECT_EQ(result.exitCode, 0u);
  auto dialogs = result.records.Of("dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, "License Information");
  EXPECT_EQ(dialogs[0].text.rfind("■ライセンスについて", 0), 0u);
  EXPECT_EQ(dialogs[0].code, 100000);
}

}  // namespace
