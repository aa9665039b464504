// The real boxes of the main window, found and answered from outside: the
// quit question and the error dialog shown for real (KZ_TEST_REAL_BOXES),
// the developer's corner question, a start-up that ends with the stop flag
// set, and the argument check of the window height on a configuration that
// asks for the desktop's size.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e_live_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "window_probe_win.h"

namespace {

// Presses a button of a box of another process: the box gets the button's
// click notification. (BM_CLICK across processes costs Wine seconds.)
void Press(HWND box, int id) {
  HWND button = GetDlgItem(box, id);
  ASSERT_NE(button, nullptr) << "no button " << id;
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
}

// The support-library boxes of start-up are real too in these runs: each is
// answered until the main window shows.
HWND DismissStartBoxesAndWaitForMainWindow(DWORD pid) {
  DWORD t0 = GetTickCount();
  while (GetTickCount() - t0 < 15000) {
    HWND main = WaitForWindowOf(pid, "#32770", true, 50);
    if (main) return main;
    HWND box = WaitForDialogOf(pid, nullptr, 50);
    if (box && GetDlgItem(box, IDOK)) PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(box, IDOK));
  }
  return nullptr;
}

TEST(CoreWindowBoxesE2E, RealQuitQuestionNoKeepsRunningYesEnds) {
  KzbinProgram program = MinimalProgram();
  program.config.title = "box test";
  LiveGame run;
  ASSERT_TRUE(run.Start(std::make_unique<GameFolder>(program),
                        RunOptions().Env({{"KZ_TEST_REAL_BOXES", "1"}, {"KZ_TEST_NO_SCRIPTS", "1"}})));
  HWND w = DismissStartBoxesAndWaitForMainWindow(run.pid());
  ASSERT_NE(w, nullptr);

  PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  HWND question = WaitForDialogOf(run.pid(), "box test", 5000);
  ASSERT_NE(question, nullptr) << "no quit question";
  EXPECT_EQ(WindowText(GetDlgItem(question, 0xFFFF)), "終了します。よろしいですか？");
  EXPECT_NE(WindowText(GetDlgItem(question, IDNO)).find("いいえ"), std::string::npos)
      << WindowText(GetDlgItem(question, IDNO));
  Press(question, IDNO);
  // "いいえ": the box is gone, the game goes on.
  EXPECT_FALSE(run.WaitForEnd(1500)) << "the program ended after no";
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(WaitForDialogOf(run.pid(), "box test", 100), nullptr);

  PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  question = WaitForDialogOf(run.pid(), "box test", 5000);
  ASSERT_NE(question, nullptr) << "no quit question the second time";
  EXPECT_NE(WindowText(GetDlgItem(question, IDYES)).find("はい"), std::string::npos)
      << WindowText(GetDlgItem(question, IDYES));
  Press(question, IDYES);
  ASSERT_TRUE(run.WaitForEnd(10000)) << "still running after yes";
  EXPECT_EQ(run.exitCode(), 0u);
  // Both questions were asked (and recorded) once each.
  size_t questions = 0;
  for (const TestLogRecord& r : run.Records().Of("msgbox"))
    if (r.text == "終了します。よろしいですか？") ++questions;
  EXPECT_EQ(questions, 2u);
}

TEST(CoreWindowBoxesE2E, RealErrorDialogEndsTheRunByItsButton) {
  LiveGame run;
  ASSERT_TRUE(run.Start(std::make_unique<GameFolder>(MinimalProgram()),
                        RunOptions().Env({{"KZ_TEST_REAL_BOXES", "1"}, {"KZ_TEST_NO_SCRIPTS", "1"},
                                          {"KZ_TEST_FATAL_FRAME", "30"}})));
  ASSERT_NE(DismissStartBoxesAndWaitForMainWindow(run.pid()), nullptr);
  HWND dialog = WaitForDialogOf(run.pid(), "QUELIX Debug Info.", 5000);
  ASSERT_NE(dialog, nullptr) << "no error dialog";
  EXPECT_NE(WindowText(GetDlgItem(dialog, 1032)).find("メモリ不足です。"), std::string::npos)
      << WindowText(GetDlgItem(dialog, 1032));
  EXPECT_FALSE(run.WaitForEnd(500)) << "the run ended while its dialog was open";
  Press(dialog, 1034);
  ASSERT_TRUE(run.WaitForEnd(10000)) << "still running after the exit button";
  EXPECT_EQ(run.exitCode(), 0u);
}

// With the diagnostics switch, the cursor in all four corners of the desktop
// asks whether to end; the unattended answer (yes) ends the run. Without the
// switch the same moves do nothing.
TEST(CoreWindowBoxesE2E, DeveloperCornerCheck) {
  for (int developer : {1, 0}) {
    SCOPED_TRACE(developer ? "diagnostics on" : "diagnostics off");
    LiveGame run;
    ASSERT_TRUE(run.Start(ScriptGame(
        WindowScriptHead("width=320 height=240 show=1 title=\"corners\" developer=" + std::to_string(developer)) +
        "script 0 \"corners.kzs\"\nlabel SYSTEM_START\nlabel SPIN\nloop 3000\nendloop\n"
        "wait 1\ngoto \"SPIN\"\n")));
    ASSERT_TRUE(run.WaitForWindow(10000));
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    const POINT corners[] = {{0, 0}, {0, cy - 1}, {cx - 1, 0}, {cx - 1, cy - 1}};
    // The window can stand before the scripts run their first frames: go
    // round the corners until the question comes, or for five rounds.
    std::vector<TestLogRecord> asked;
    for (int round = 0; round < 5 && asked.empty(); ++round) {
      for (const POINT& p : corners) {
        SetCursorPos(p.x, p.y);
        Sleep(150);
      }
      SetCursorPos(cx / 2, cy / 2);
      Sleep(100);
      for (const TestLogRecord& r : run.Records().Of("msgbox"))
        if (r.caption == "[デバッグ機能]") asked.push_back(r);
    }
    if (developer) {
      ASSERT_TRUE(run.WaitForEnd(5000)) << "the yes answer did not end the run";
      EXPECT_EQ(run.exitCode(), 0u);
      asked.clear();
      for (const TestLogRecord& r : run.Records().Of("msgbox"))
        if (r.caption == "[デバッグ機能]") asked.push_back(r);
      ASSERT_EQ(asked.size(), 1u) << DescribeRecords(run.Log());
      EXPECT_EQ(asked[0].text,
                "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？");
    } else {
      EXPECT_FALSE(run.WaitForEnd(1000)) << DescribeRecords(run.Log());
      EXPECT_TRUE(asked.empty());
      ASSERT_TRUE(run.Close(5000));
    }
  }
}

// A window whose frame buffer finds no memory: the report, then the end of
// the program (no process left waiting without a window).
TEST(CoreWindowBoxesE2E, StartUpWithTheStopFlagEndsAfterItsReport) {
  GameFolder game(MinimalProgram());
  ASSERT_TRUE(game.ok());
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(game, RunOptions().Env({{"KZ_TEST_NO_FRAME_MEMORY", "1"}}).Timeout(10000), &result))
      << "the program stayed without a window";
  EXPECT_EQ(result.exitCode, 0u);
  auto records = game.Records();
  auto dialogs = RecordsOfKind(records, "dialog");
  ASSERT_EQ(dialogs.size(), 1u) << DescribeRecords(records);
  EXPECT_EQ(dialogs[0].code, 104030);
  ASSERT_EQ(RecordsOfKind(records, "shutdown").size(), 1u);
  // Start-up runs to its end (the sound thread starts and is joined).
  EXPECT_EQ(RecordsOfKind(records, "shutdown")[0].text, "frame=255 sound=1 window=1");
}

// A configuration of 0 x 0 opens a window of the desktop's size: the height
// check of an argument takes that window's client height.
TEST(CoreWindowBoxesE2E, WindowHeightCheckOnADesktopSizedWindow) {
  int cy = GetSystemMetrics(SM_CYSCREEN);
  GameRecipe recipe;
  recipe.script = WindowScriptHead("width=0 height=0 show=1 title=\"desktop\"") +
                "script 0 \"desk.kzs\"\nlabel SYSTEM_START\nwait 0, 100\nwait 0, " + std::to_string(cy) + "\nexit 0\n";
  GameResult result;
  ASSERT_TRUE(RunGame(recipe, RunOptions().Timeout(10000), &result));
  const GameRecords& records = result.records;
  std::vector<TestLogRecord> reports = records.Of("dialog");
  // 100 passes; the desktop's height itself is one past the last row.
  ASSERT_EQ(reports.size(), 1u) << DescribeRecords(records.all);
  EXPECT_EQ(reports[0].code, 101000);
  EXPECT_NE(reports[0].text.find("range WAIT ms " + std::to_string(cy) + " 0 "), std::string::npos)
      << DescribeRecords(reports);
}

}  // namespace
