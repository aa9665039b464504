// Input end to end: keyboard and mouse input injected into the running
// quelix.exe from outside (SendInput, the way the system delivers hardware
// input) reaches the script's system variables. The script
// (tests/e2e/scripts/core_input.qxa) records the hold counter of key A from
// its press to two frames after its release, the position of the first
// left click it registers and the wheel direction, and ends with a report
// that carries the record.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e_live_win.h"
#include "window_probe_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

std::string Script(const std::string& name) { return ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\" + name); }

TEST(CoreInputE2E, KeysClicksAndWheelReachTheScript) {
  LiveGame live;
  ASSERT_TRUE(live.Start(ScriptGame(Script("core_input.qxa"))));
  ASSERT_TRUE(live.WaitForWindow(10000));
  HWND w = live.window();
  live.Foreground();
  Sleep(500);
  // Key A held for a while, then released.
  live.KeyDown('A');
  Sleep(400);
  live.KeyUp('A');
  Sleep(400);
  // A click above the client area (on the caption, or above the window
  // when it has none) is not registered; one inside the picture is.
  RECT wr;
  ASSERT_TRUE(GetWindowRect(w, &wr));
  POINT origin = {0, 0};
  ClientToScreen(w, &origin);
  POINT outside = {origin.x + 100, origin.y > wr.top + 4 ? (wr.top + origin.y) / 2 : wr.top - 10};
  ClickAt(outside);
  live.Click(100, 60);
  live.Wheel(WHEEL_DELTA);
  ASSERT_TRUE(live.WaitForEnd(20000)) << "the script did not see all the input";
  std::vector<TestLogRecord> reports = live.Records().Of("dialog");
  ASSERT_EQ(reports.size(), 1u) << DescribeRecords(live.Log());
  const std::string& text = reports[0].text;
  EXPECT_NE(text.find("SEEN_KEYS"), std::string::npos) << text;
  // 1, 2, 3, ..., n while held, then -1, -2.
  std::vector<long long> keys = ListNumbersAfter(text, "KEYS");
  ASSERT_GE(keys.size(), 5u) << text;
  size_t held = keys.size() - 2;
  for (size_t k = 0; k < held; ++k) EXPECT_EQ(keys[k], (long long)k + 1) << text;
  EXPECT_EQ(keys[held], -1) << text;
  EXPECT_EQ(keys[held + 1], -2) << text;
  // The first registered click is the inside one, at its logical position.
  std::vector<long long> click = ListNumbersAfter(text, "CLICK");
  ASSERT_EQ(click.size(), 2u) << text;
  EXPECT_EQ(click[0], 100) << text;
  EXPECT_EQ(click[1], 60) << text;
  EXPECT_NE(text.find("|WHEEL,up"), std::string::npos) << text;
}

// A touch. On a system with touch input (build 7600 here, by the start-up
// test switch) start-up registers the main window through kztch.dll, with
// no flags; on an older one (6002) the library is left alone. Either way a
// WM_TOUCH counts as a left click: the latch reads 1 and the left button's
// hold counter starts.
TEST(CoreInputE2E, TouchRegistersTheMainWindowAndCountsAsALeftClick) {
  struct Case {
    const char* build;
    bool registers;
  } cases[] = {{"6002", false}, {"7600", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build);
    std::unique_ptr<GameFolder> game = MakeGame(ScriptGame(Script("core_touch.qxa")));
    ASSERT_TRUE(game);
    const std::string record = game->dir() + "\\touch.txt";
    LiveGame live;
    ASSERT_TRUE(live.Start(std::move(game), RunOptions().Env({{"QX_TOUCH_RECORD", record}, {"KZ_TEST_OS_BUILD", c.build}})));
    ASSERT_TRUE(live.WaitForWindow(10000));
    HWND w = live.window();
    ASSERT_TRUE(PostMessageA(w, 0x240 /* WM_TOUCH */, 1, 0));
    ASSERT_TRUE(live.WaitForEnd(30000)) << "the script did not see the touch";
    std::vector<TestLogRecord> reports = live.Records().Of("dialog");
    ASSERT_EQ(reports.size(), 1u) << DescribeRecords(live.Log());
    EXPECT_NE(reports[0].text.find("SEEN_1"), std::string::npos) << reports[0].text;
    char want[64];
    snprintf(want, sizeof want, "register %llx 0\n", (unsigned long long)(uintptr_t)w);
    EXPECT_EQ(ReadFileBytes(record), c.registers ? std::string(want) : std::string());
  }
}

}  // namespace
