// The end-to-end runner's live form: a game started and worked from outside
// while it runs. Its folder comes from a GameRecipe (or a folder the test
// laid out itself), the program starts with RunOptions (KZ_TEST_LOG always),
// and the handle finds its main window, reads its record log so far, clicks
// and types at it, captures it, closes it, waits for its end and hands back
// its exit code and its records by kind, split as RunGame splits them.
//
//   LiveGame live;
//   ASSERT_TRUE(live.Start(ScriptGame(kScript), RunOptions().Env({{"KZ_TEST_HOLD_FRAME", "90"}})));
//   ASSERT_TRUE(live.WaitForWindow(10000));          // fails naming the records so far
//   live.Click(100, 60);                             // a client point
//   ASSERT_TRUE(live.WaitForRecord("paused", 60000));
//   Capture shot = live.Screenshot();
//   ASSERT_TRUE(live.Close(10000));                  // WM_CLOSE, ended by itself in time
//   EXPECT_EQ(live.exitCode(), 0u);
//   EXPECT_TRUE(live.Records().reports.empty());
//
// Every wait is a hang guard, stretched under emulation (HangGuardMs). The
// destructor kills a program still running (the test has then failed).
#pragma once
#include <windows.h>
#include <memory>
#include <string>
#include <vector>
#include "e2e_runner_win.h"
#include "screen_capture_win.h"

class LiveGame {
 public:
  LiveGame() = default;
  ~LiveGame();
  LiveGame(const LiveGame&) = delete;
  LiveGame& operator=(const LiveGame&) = delete;

  // Makes the recipe's folder (kept for as long as the handle) and starts
  // its program; false after a test failure.
  bool Start(const GameRecipe& recipe, const RunOptions& run = RunOptions());
  // Starts the program of a folder the test made (SampleGame(), a folder
  // changed by hand), kept for as long as the handle.
  bool Start(std::unique_ptr<GameFolder> game, const RunOptions& run = RunOptions());
  // Starts the program of a folder the test keeps (one folder, several runs).
  bool Start(const GameFolder& game, const RunOptions& run = RunOptions());

  // Waits for the main window (the process's first visible top-level
  // window); false, after a test failure naming the records so far, when
  // none appears in time or the program ends first.
  bool WaitForWindow(DWORD timeoutMs = 10000);
  HWND window() const { return window_; }
  DWORD pid() const;
  const GameFolder& game() const { return *game_; }

  // The record log as far as it is written, and split by kind with the
  // run's options.
  std::vector<TestLogRecord> Log() const { return game_->Records(); }
  GameRecords Records() const { return SplitRecords(Log(), options_); }
  // Polls the log every 20 ms until pred(log) holds (true) or the time is
  // over or the program ended without it (false).
  template <typename Pred>
  bool WaitForLog(Pred pred, DWORD timeoutMs) {
    DWORD t0 = GetTickCount(), limit = HangGuardMs(timeoutMs);
    for (;;) {
      bool ended = WaitForEnd(0);
      if (pred(Log())) return true;
      if (ended || GetTickCount() - t0 >= limit) return false;
      Sleep(20);
    }
  }
  // At least count records of the kind.
  bool WaitForRecord(const std::string& kind, DWORD timeoutMs, size_t count = 1);

  // Input as the system delivers it, to whatever has the focus: the main
  // window brought forward first, a left click at a client point (pressed
  // and released with time for the program to see both), keys.
  void Foreground() const;
  POINT OnScreen(int x, int y) const;
  void Click(int x, int y) const;
  void KeyDown(WORD vk) const;
  void KeyUp(WORD vk) const;
  void Key(WORD vk) const;  // pressed, held 120 ms, released
  void Wheel(int delta) const;

  // The main window's client area as the screen shows it.
  Capture Screenshot() const { return CaptureClient(window_); }

  // True when the program ended by itself within the time.
  bool WaitForEnd(DWORD timeoutMs);
  // WM_CLOSE from outside, or the close button (the system menu's close),
  // then WaitForEnd (false as well when the message cannot be posted).
  bool Close(DWORD timeoutMs);
  bool CloseButton(DWORD timeoutMs);
  // WaitForEnd, then expects exit code 0 and no report; false (after a
  // test failure) only when the program did not end in time.
  bool EndsCleanly(DWORD timeoutMs);
  DWORD exitCode() const;
  // The exit code and the records of the run.
  GameResult Result() const;

 private:
  bool Run(const RunOptions& run);

  std::unique_ptr<GameFolder> owned_;
  const GameFolder* game_ = nullptr;
  RunOptions options_;
  std::unique_ptr<GameRun> run_;
  HWND window_ = nullptr;
};
