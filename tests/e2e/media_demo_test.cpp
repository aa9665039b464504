// The sample game with its music and sound effect beside the program, as
// scripts/make-demo.sh lays it out: it checks that the music plays and the
// effect loaded, and ends cleanly.
#include <gtest/gtest.h>
#include <windows.h>

#include "game_folder_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "tools/demo_art/demo_art.h"
#include "tools/sound_fixtures/sound_fixtures.h"

TEST(MediaDemoE2E, SampleGamePlaysMusicAndAnEffect) {
  KzbinProgram program;
  std::string error;
  ASSERT_TRUE(AssembleText(ReadFileBytes(SourceDir() + "\\demo\\game.qxa"), &program, &error)) << error;
  GameFolder game(program);
  ASSERT_TRUE(game.ok());
  std::vector<uint8_t> music = MakeDemoMusic(), effect = MakeDemoEffect();
  ASSERT_TRUE(WriteFileBytes(game.dir() + "\\bgm.ogg", std::string(music.begin(), music.end())));
  ASSERT_TRUE(WriteFileBytes(game.dir() + "\\se.wav", std::string(effect.begin(), effect.end())));
  ASSERT_TRUE(WriteDemoPictures(game.dir()));
  GameRun run(game);
  ASSERT_TRUE(run.Wait(30000)) << "the sample game did not end";
  EXPECT_EQ(run.exitCode(), 0u);
  std::vector<TestLogRecord> reports;
  for (const TestLogRecord& r : game.Records())
    if (r.kind == "dialog") reports.push_back(r);
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
  auto shutdowns = RecordsOfKind(game.Records(), "shutdown");
  ASSERT_EQ(shutdowns.size(), 1u);
  EXPECT_EQ(shutdowns[0].text, "frame=255 sound=1 window=1");
}
