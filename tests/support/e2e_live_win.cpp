/*
 * Launches a game program from a folder and works it from outside with posted messages and
 * injected input. The Start forms narrow down to the one taking a folder by reference, which
 * records its address and calls Run. WaitForWindow has to succeed before the clicks, captures and
 * closing calls, since they all use the window_ it sets. Results come from the folder's log, split
 * with the options Run stored.
 */
#include "e2e_live_win.h"
#include <gtest/gtest.h>
#include "window_probe_win.h"

// Members are destroyed in reverse order of declaration, so run_ goes before owned_ and the folder
// outlasts the run using it.
LiveGame::~LiveGame() = default;

bool LiveGame::Start(const GameRecipe& recipe, const RunOptions& run) {
  return Start(MakeGame(recipe), run);
}

bool LiveGame::Start(std::unique_ptr<GameFolder> game, const RunOptions& run) {
  if (!game) return false;  // the maker has said why
  owned_ = std::move(game);
  return Start(*owned_, run);
}

bool LiveGame::Start(const GameFolder& game, const RunOptions& run) {
  if (!game.ok()) {
    ADD_FAILURE() << "the game folder could not be made";
    return false;
  }
  // Only the address is kept, so a folder passed by reference must outlive the log reads made
  // through this handle.
  game_ = &game;
  return Run(run);
}

bool LiveGame::Run(const RunOptions& run) {
  options_ = run;
  // A handle may be started again; the earlier run's window must not be taken for the new one's.
  window_ = nullptr;
  run_ = std::make_unique<GameRun>(*game_, run.env, run.exe, run.args);
  if (!run_->started()) {
    ADD_FAILURE() << run.exe << " did not start (error " << run_->startError() << ")";
    return false;
  }
  return true;
}

DWORD LiveGame::pid() const { return run_ ? run_->pid() : 0; }

bool LiveGame::WaitForWindow(DWORD timeoutMs) {
  window_ = run_ ? run_->WaitForMainWindow(timeoutMs) : nullptr;
  if (!window_) ADD_FAILURE() << "no main window\n" << DescribeRecords(Log());
  return window_ != nullptr;
}

bool LiveGame::WaitForRecord(const std::string& kind, DWORD timeoutMs, size_t count) {
  // Counts over the whole log, so records written before the call count too: with count 2 and one
  // already there, one more is enough.
  return WaitForLog([&](const std::vector<TestLogRecord>& log) { return RecordsOfKind(log, kind).size() >= count; },
                    timeoutMs);
}

void LiveGame::Foreground() const { SetForegroundWindow(window_); }

POINT LiveGame::OnScreen(int x, int y) const {
  POINT p = {x, y};
  ClientToScreen(window_, &p);
  return p;
}

void LiveGame::Click(int x, int y) const { ClickAt(OnScreen(x, y)); }

static void SendKey(WORD vk, DWORD flags) {
  INPUT in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

void LiveGame::KeyDown(WORD vk) const { SendKey(vk, 0); }
void LiveGame::KeyUp(WORD vk) const { SendKey(vk, KEYEVENTF_KEYUP); }

void LiveGame::Key(WORD vk) const {
  KeyDown(vk);
  Sleep(120);
  KeyUp(vk);
}

void LiveGame::Wheel(int delta) const {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  // A negative delta keeps its bits in the cast: -120, one notch towards the user, becomes
  // 0xFFFFFF88 and is read back as signed.
  in.mi.mouseData = (DWORD)delta;
  SendInput(1, &in, sizeof in);
}

bool LiveGame::WaitForEnd(DWORD timeoutMs) { return run_ && run_->Wait(timeoutMs); }

bool LiveGame::Close(DWORD timeoutMs) {
  return PostMessageA(window_, WM_CLOSE, 0, 0) && WaitForEnd(timeoutMs);
}

bool LiveGame::CloseButton(DWORD timeoutMs) {
  return PostMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0) && WaitForEnd(timeoutMs);
}

bool LiveGame::EndsCleanly(DWORD timeoutMs) {
  if (!WaitForEnd(timeoutMs)) {
    ADD_FAILURE() << "still running\n" << DescribeRecords(Log());
    return false;
  }
  EXPECT_EQ(exitCode(), 0u);
  std::vector<TestLogRecord> reports = Records().reports;
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
  return true;
}

DWORD LiveGame::exitCode() const { return run_ ? run_->exitCode() : 0xFFFFFFFF; }

GameResult LiveGame::Result() const {
  GameResult r;
  r.exitCode = exitCode();
  r.records = Records();
  return r;
}
