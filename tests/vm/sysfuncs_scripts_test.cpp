// The file and system-function commands run in process: the script
// tests/e2e/scripts/sysfuncs.qxa (also run end to end) over files in a
// temporary current folder, then what it left behind: the dropped-file
// list, the script's debug log and its 10 MB warning.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/frame_state.h"
#include "core/key_states.h"
#include "core/sjis.h"
#include "core/test_log.h"
#include "core/window_events.h"
#include "test_env.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "vm/system_function.h"
#include "vm_fixture.h"

namespace {

std::string Script(const std::string& name) {
  return ReadFileBytes(SourceDir() + "/tests/e2e/scripts/" + name);
}

void FixedClock(LogTime* t) { *t = {2026, 3, 7, 9, 5, 1}; }

struct SysfuncsFixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path saved;
  std::string boxes;
  std::string script, missing;
  void SetUp() override {
    // Read before the current folder changes (the source folder may be relative).
    script = Script("sysfuncs.qxa");
    missing = Script("sysfuncs_missing.qxa");
    ASSERT_FALSE(script.empty());
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    WriteFileBytes(dir.Join("data.csv"), "a,b\r\n\"x,y\", z\r\nc");
    WriteFileBytes(dir.Join("lines.txt"), "A\r\nB");
    WriteFileBytes(dir.Join("src.txt"), "a=1;\r\nx /* c\r\n*/y\r\n");
    WriteFileBytes(dir.Join("long.csv"), std::string(5000, 'x') + ",y");
    WriteFileBytes(dir.Join("long.txt"), std::string(6000, 'z'));
    std::filesystem::create_directories(dir.Join("list/data"));
    std::filesystem::create_directories(dir.Join("copy"));
    for (const char* f : {"a.png", "b.PNG", "c.txt"}) WriteFileBytes(dir.Join(std::string("list/") + f), "x");
    CopySjis(g_ProgramFolder, sizeof g_ProgramFolder, (dir.path() + "/").c_str());
    boxes = dir.Join("boxes.log");
    SetTestEnv("KZ_TEST_LOG", boxes.c_str());
    TestLogReset();
    g_LogClock = FixedClock;
    ResetDebugLog();
    g_ScriptLogWritten = 0;
  }
  void TearDown() override {
    ResetVmFloor();
    ResetCoreFloor();
    if (!saved.empty()) std::filesystem::current_path(saved);
    SetTestEnv("KZ_TEST_LOG", "");
    TestLogReset();
    g_ProgramFolder[0] = 0;
    ResetDebugLog();
    ReplaceDroppedFiles(nullptr, 0);
  }
  std::string LogPath() const { return dir.Join("debuglog.txt"); }

  void Run(const std::string& text, uint32_t report) {
    KzbinProgram p;
    std::string error;
    ASSERT_TRUE(AssembleText(text, &p, &error)) << error;
    ASSERT_EQ(StartProgram(p), 0) << g_LastReportCode << " " << ReadFileBytes(boxes);
    RunPasses(20);
    EXPECT_EQ(g_StopFlag, 1) << "the script did not end";
    EXPECT_EQ(g_LastReportCode, report) << ReadFileBytes(boxes);
  }
};

TEST_F(SysfuncsFixture, ScriptChecksPassAndLeaveListAndLog) {
  ASSERT_NO_FATAL_FAILURE(Run(script, 0));
  std::vector<std::string> names;
  char name[kDroppedNameSize];
  for (uint32_t k = 0; k < DroppedFileCount(); ++k)
    if (ReadDroppedFile(k, name, sizeof name)) names.push_back(name);
  // The missing folder came last and emptied the list.
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(ReadFileBytes(dir.Join("out.txt")), "hello\r\n");
  EXPECT_EQ(ReadFileBytes(dir.Join("result.txt")), "A\rB\r|\"x,y\"|\"x,y\"\r\n");
  EXPECT_EQ(ReadFileBytes(dir.Join("result2.txt")), "A\rB\r|\r\n");
  EXPECT_EQ(ReadFileBytes(dir.Join("result3.txt")), "hello\r\r|\r\n");
  EXPECT_EQ(ReadFileBytes(dir.Join("copy/data.csv")), ReadFileBytes(dir.Join("data.csv")));
  const std::string rule = "//" + std::string(76, '-');
  // The script's text is never a format: "%d" stays as written.
  EXPECT_EQ(ReadFileBytes(LogPath()), rule + "\n//■26/03/07 time=09:05:01\n" + rule + "\nline %d one\nline two\n");
  EXPECT_EQ(g_ScriptLogWritten, (int32_t)ReadFileBytes(LogPath()).size());
}

TEST_F(SysfuncsFixture, FolderListingTakesNamesByExtensionAndFolders) {
  std::string text = script;
  // Stop before the missing folder empties the list again.
  text = text.substr(0, text.find("cmd 116 ; 0 i : 21 ; 22 s : \"no-such-folder\"")) + "exit 0\n";
  ASSERT_NO_FATAL_FAILURE(Run(text, 0));
  std::vector<std::string> names;
  char name[kDroppedNameSize];
  for (uint32_t k = 0; k < DroppedFileCount(); ++k)
    if (ReadDroppedFile(k, name, sizeof name)) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.PNG", "data/"}));
}

TEST_F(SysfuncsFixture, LogPastTheBudgetWarns) {
  g_ScriptLogWritten = kScriptLogBudget - 5;
  ASSERT_NO_FATAL_FAILURE(Run("config width=320 height=240\nvars 1100\ncommand 13 EXIT (restart 0 0)\n"
      "command 116 SYSFN (fn 0 0) (out 1 0) (n2 0 0) (n3 0 0) (n4 0 0) (n5 0 0) (x 3 0)*16 (a 1 0) (b 1 0)\n"
      "script 0 \"log.kzs\"\nlabel SYSTEM_START\n"
      "cmd 116 ; 0 i : 52 ; 22 s : \"first\"\ncmd 116 ; 0 i : 52 ; 22 s : \"second\"\nexit 0\n",
      0));
  std::string log = ReadFileBytes(LogPath());
  EXPECT_NE(log.find("first\n"), std::string::npos);
  size_t warning = log.find("log が 10MB を超えました。");
  ASSERT_NE(warning, std::string::npos) << log;
  EXPECT_GT(warning, log.find("second\n")) << "only the entry past the budget warns";
  auto records = ReadTestLog(boxes);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].text.find("debuglog.txt"), std::string::npos);
}

TEST_F(SysfuncsFixture, MissingFileIsReported) {
  ASSERT_NO_FATAL_FAILURE(Run(missing, 104060));
  std::string texts;
  for (const TestLogRecord& r : ReadTestLog(boxes)) texts += r.text + "\n";
  // The name as searched: lower case, backslashes.
  EXPECT_NE(texts.find("nothing\\here.csv"), std::string::npos) << texts;
}

// The script pause (20013, 20014) over a driven clock: an end without a
// pause changes nothing; a pause begun twice counts from the first begin;
// while it lasts the enabled script clocks stand still, a disabled one runs
// on, and after it they run with the millisecond clock again.
TEST(SystemFunctions, ScriptPauseHoldsTheEnabledClocks) {
  uint32_t now = 100000;
  g_TestClock = &now;
  for (uint32_t& c : g_ScriptClocks) c = now - 1000;
  ResetInactivePause();
  g_InactivePause.clockEnable[1] = 0;
  KzbinProgram p;
  std::string error;
  ASSERT_TRUE(AssembleText(
      "config width=320 height=240\nvars 1100\ncommand 13 EXIT (restart 0 0)\ncommand 53 LET\n"
      "command 104 WAIT (frames 0 0) (ms 0 0)\n"
      "command 116 SYSFN (fn 0 0) (out 1 0) (n2 0 0) (n3 0 0) (n4 0 0) (n5 0 0) (x 3 0)*16 (a 1 0) (b 1 0)\n"
      "decl global v1 int[5] = 0\ndecl global v1000 int[20] = 0\n"
      "script 0 \"pause.kzs\"\nlabel SYSTEM_START\n"
      "let v1000[0] = v1[0]\nlet v1000[1] = v1[1]\n"
      "cmd 116 ; 0 i : 20014\n"
      "wait 0, 100\n"
      "let v1000[2] = v1[0]\nlet v1000[3] = v1[1]\nlet v1000[4] = v1[2]\n"
      "cmd 116 ; 0 i : 20013\n"
      "wait 0, 200\n"
      "cmd 116 ; 0 i : 20013\n"
      "wait 0, 300\n"
      "cmd 116 ; 0 i : 20014\n"
      "let v1000[6] = v1[0]\nlet v1000[7] = v1[1]\nlet v1000[8] = v1[2]\n"
      "wait 0, 100\n"
      "let v1000[9] = v1[0]\nlet v1000[10] = v1[1]\n"
      "exit 0\n",
      &p, &error))
      << error;
  ASSERT_EQ(StartProgram(p), 0);
  RunFrames(200, nullptr, &now);
  EXPECT_EQ(g_StopFlag, 1) << "the script did not end";
  EXPECT_EQ(g_LastReportCode, 0u);
  auto v = [](int k) { return GetIntElement(1000, k); };
  // 20014 alone: clock 1 moved as the millisecond clock did.
  EXPECT_EQ(v(3) - v(1), v(2) - v(0));
  EXPECT_GE(v(2) - v(0), 100);
  // The pause lasted both waits; clock 1 reads at its end what it read at
  // its begin, so it moved that much less than the millisecond clock.
  int64_t span = v(6) - v(2);
  EXPECT_GE(span, 500);
  EXPECT_LT(span, 500 + 2 * 16);
  EXPECT_EQ(v(7), v(3));
  EXPECT_EQ(v(8) - v(4), span) << "a disabled clock is held too";
  // Afterwards clock 1 runs on with the millisecond clock.
  EXPECT_EQ(v(10) - v(7), v(9) - v(6));
  EXPECT_GE(v(9) - v(6), 100);
  ShutdownScriptVM();
  ResetCoreFloor();
  ResetInactivePause();
  g_TestClock = nullptr;
}

// The drag-pause switch (20011 on, 20012 off): the window procedure reads
// it when a caption drag begins; the scripts only turn it on and off.
TEST(SystemFunctions, DragPauseSwitchOnAndOff) {
  g_DragPauseSwitch = 0;
  KzbinProgram p;
  std::string error;
  ASSERT_TRUE(AssembleText(
      "config width=320 height=240\nvars 1100\ncommand 13 EXIT (restart 0 0)\n"
      "command 104 WAIT (frames 0 0) (ms 0 0)\n"
      "command 116 SYSFN (fn 0 0) (out 1 0) (n2 0 0) (n3 0 0) (n4 0 0) (n5 0 0) (x 3 0)*16 (a 1 0) (b 1 0)\n"
      "script 0 \"drag.kzs\"\nlabel SYSTEM_START\n"
      "cmd 116 ; 0 i : 20011\nwait 1\ncmd 116 ; 0 i : 20011\nwait 1\ncmd 116 ; 0 i : 20012\nwait 1\nexit 0\n",
      &p, &error))
      << error;
  ASSERT_EQ(StartProgram(p), 0);
  uint8_t seen[3] = {};
  for (int frame = 0; frame < 3; ++frame) {
    RunPasses(1);
    seen[frame] = g_DragPauseSwitch;
  }
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 1) << "a second 20011 keeps it on";
  EXPECT_EQ(seen[2], 0);
  EXPECT_EQ(g_LastReportCode, 0u);
  ShutdownScriptVM();
  ResetCoreFloor();
  g_DragPauseSwitch = 0;
}

}  // namespace
