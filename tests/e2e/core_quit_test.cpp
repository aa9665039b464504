// Every way to quit the real program, unthreaded and threaded: the close
// button with window state 0 (the scripts decide), 1 (the question) and 2
// (quit already requested), a WM_CLOSE or WM_QUIT from outside, and a fatal
// report; and a close while the main window is dragged, whose quit the
// system's move loop takes for itself.
// Each run must end by itself within 5 s with exit code 0, after a shutdown
// that saw every engine thread end.
#include <gtest/gtest.h>
#include "e2e_live_win.h"
#include "test_support.h"
#include "window_probe_win.h"

namespace {

enum class Quit { CloseButton, OutsideClose, OutsideQuit, FatalReport };

struct QuitCase {
  const char* what;
  Quit how;
  int windowState;  // -1: as start-up leaves it (1)
};

const QuitCase kQuitCases[] = {
    {"close button, state 0", Quit::CloseButton, 0},
    {"close button, state 1", Quit::CloseButton, 1},
    {"close button, state 2", Quit::CloseButton, 2},
    {"outside WM_CLOSE", Quit::OutsideClose, -1},
    // WM_QUIT posted from outside ends the loop without WM_CLOSE and without
    // the stop flag: the shutdown must set it before it waits for threads.
    {"outside WM_QUIT", Quit::OutsideQuit, -1},
    {"fatal report", Quit::FatalReport, -1},
};

void RunQuitCases(bool threaded) {
  KzbinProgram program = MinimalProgram();
  program.config.threaded = threaded ? 1 : 0;
  for (const QuitCase& c : kQuitCases) {
    SCOPED_TRACE(c.what);
    EnvList env = {{"KZ_TEST_NO_SCRIPTS", "1"}};
    if (c.windowState >= 0) env.push_back({"KZ_TEST_WINDOW_STATE", std::to_string(c.windowState)});
    if (c.windowState == 0) env.push_back({"KZ_TEST_QUIT_ON_CLOSE", "1"});
    if (c.how == Quit::FatalReport) env.push_back({"KZ_TEST_FATAL_FRAME", "30"});
    LiveGame live;
    ASSERT_TRUE(live.Start(std::make_unique<GameFolder>(program), RunOptions().Env(env)));
    ASSERT_TRUE(live.WaitForWindow(10000));
    HWND w = live.window();
    DWORD t0 = GetTickCount();
    if (c.how == Quit::CloseButton) PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (c.how == Quit::OutsideClose) PostMessageA(w, WM_CLOSE, 0, 0);
    if (c.how == Quit::OutsideQuit) PostThreadMessageA(GetWindowThreadProcessId(w, nullptr), WM_QUIT, 0, 0);
    ASSERT_TRUE(live.WaitForEnd(5000)) << "still running 5 s after the quit";
    EXPECT_LT(GetTickCount() - t0, 5000u);
    EXPECT_EQ(live.exitCode(), 0u);

    GameRecords run = live.Records();
    const std::vector<TestLogRecord>& records = run.all;
    auto shutdowns = run.Of("shutdown");
    ASSERT_EQ(shutdowns.size(), 1u);
    // The frame thread (threaded mode) ended with status 9 and was joined
    // before this record; the sound thread ended (status 1).
    EXPECT_EQ(shutdowns[0].text, threaded ? "frame=9 sound=1 window=1" : "frame=255 sound=1 window=1");
    auto boxes = run.Of("msgbox");
    auto dialogs = run.Of("dialog");
    if (c.how == Quit::CloseButton && c.windowState == 1) {
      ASSERT_EQ(boxes.size(), 1u);  // the question, answered yes (every support library is there)
      EXPECT_EQ(boxes[0].text, "終了します。よろしいですか？");
      EXPECT_EQ(boxes[0].caption, "QUELIX");
    } else {
      EXPECT_TRUE(boxes.empty()) << DescribeRecords(records);
    }
    if (c.how == Quit::FatalReport) {
      // The warning that follows the fatal report shows nothing and does not
      // cancel the stop: the run still ends.
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs[0].caption, "QUELIX Debug Info.");
      EXPECT_EQ(dialogs[0].text, "メモリ不足です。");
      EXPECT_EQ(dialogs[0].code, 100010);
    } else {
      EXPECT_TRUE(dialogs.empty());
    }
  }
}

TEST(CoreQuit, EveryWayEndsTheProcessUnthreaded) { RunQuitCases(false); }

TEST(CoreQuit, EveryWayEndsTheProcessThreaded) { RunQuitCases(true); }

bool InMoveLoop(HWND w) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info) && (info.flags & GUI_INMOVESIZE);
}

void SendButton(DWORD flags) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

// The main window is dragged by its caption (the press a shape drag hands
// to the system) and closed from outside while the button is still down:
// the window goes inside the system's move loop, which under Wine ends on
// the quit and keeps it. The program must end all the same, with its
// normal code, after a shutdown like any other.
void RunCloseDuringDrag(bool threaded) {
  KzbinProgram program = MinimalProgram();
  program.config.threaded = threaded ? 1 : 0;
  LiveGame live;
  ASSERT_TRUE(live.Start(std::make_unique<GameFolder>(program), RunOptions().Env({{"KZ_TEST_NO_SCRIPTS", "1"}})));
  ASSERT_TRUE(live.WaitForWindow(10000));
  HWND w = live.window();
  live.Foreground();
  RECT before;
  ASSERT_TRUE(GetWindowRect(w, &before));
  POINT at = {0, 0};
  ClientToScreen(w, &at);
  at.x += 100;
  at.y += 80;
  SetCursorPos(at.x, at.y);
  Sleep(100);
  SendButton(MOUSEEVENTF_LEFTDOWN);
  struct Release {
    ~Release() { SendButton(MOUSEEVENTF_LEFTUP); }
  } release;
  PostMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
  ASSERT_TRUE(WaitUntil([&] { return InMoveLoop(w); }, HangGuardMs(3000))) << "the move loop did not start";
  // The window follows the cursor: a drag, not only a press.
  SetCursorPos(at.x + 20, at.y + 10);
  SendButton(MOUSEEVENTF_MOVE);
  RECT moved = {};
  EXPECT_TRUE(WaitUntil(
      [&] {
        GetWindowRect(w, &moved);
        return moved.left == before.left + 20 && moved.top == before.top + 10;
      },
      HangGuardMs(3000)))
      << "the window did not follow the drag";
  ASSERT_TRUE(InMoveLoop(w));
  ASSERT_TRUE(live.Close(5000)) << "still running 5 s after the close during the drag";
  EXPECT_EQ(live.exitCode(), 0u);
  GameRecords run = live.Records();
  auto shutdowns = run.Of("shutdown");
  ASSERT_EQ(shutdowns.size(), 1u) << DescribeRecords(run.all);
  EXPECT_EQ(shutdowns[0].text, threaded ? "frame=9 sound=1 window=1" : "frame=255 sound=1 window=1");
  EXPECT_TRUE(run.Of("msgbox").empty()) << DescribeRecords(run.all);
}

TEST(CoreQuit, CloseDuringADragEndsTheProcessUnthreaded) { RunCloseDuringDrag(false); }

TEST(CoreQuit, CloseDuringADragEndsTheProcessThreaded) { RunCloseDuringDrag(true); }

}  // namespace
