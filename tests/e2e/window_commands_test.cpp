// The window commands end to end: the real quelix.exe runs scripts that
// make sub windows and change them through every argument, and read every
// property back with the information command
// (tests/e2e/scripts/window_commands.qxa behind the flow prelude); the
// error cases end with the one report they are about; what only the
// system can see (z order, frame, visibility, a sub window's picture, a
// shape) is looked at from outside while the script holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_live_win.h"
#include "screen_capture_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "window_probe_win.h"

namespace {

std::string Script(const std::string& name) { return ReadFileBytes(SourceDir() + "\\tests\\e2e\\scripts\\" + name); }

const char* kDefinitions =
    "error 101310 \"bad value %s %s %lld\"\n"
    "error 101320 \"needs a title %s\"\n"
    "error 101330 \"cannot hide %s %s %lld\"\n"
    "error 101250 \"no object %s %s\"\n"
    "error 100010 \"no screen\"\n"
    "command 105 WINDOW (index 0 0) (title 1 0) (n 0 0)*19 (layer 1 0) (menu 1 0) (shape 1 0) (drag 1 0) "
    "(frame 0 0)\n"
    "command 106 WINDOWHIDE (index 0 0)\n"
    "command 107 WINDOWINFO (index 0 0) (out 1 0) (q 0 0)*16\n"
    "script 0 \"w.kzs\"\n"
    "label SYSTEM_START\n";

struct ErrorCase {
  const char* name;
  const char* body;
  uint32_t report;
  const char* text;  // part of the report's text
};

class WindowCommandErrorsE2E : public ::testing::TestWithParam<ErrorCase> {};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

TEST(WindowCommandsE2E, EveryArgumentAndPropertyReadsBack) {
  ExpectScriptEndsCleanly("flow_prelude.qxa", "window_commands.qxa");
}

TEST_P(WindowCommandErrorsE2E, EndsWithItsReport) {
  const ErrorCase& c = GetParam();
  std::string text = Script("flow_prelude.qxa") + kDefinitions + c.body + "\nexit 0\n";
  uint32_t exitCode = 0;
  std::vector<TestLogRecord> reports;
  ASSERT_TRUE(RunScriptGame(text, &exitCode, &reports)) << c.name;
  std::vector<TestLogRecord> errors;
  for (const TestLogRecord& r : reports)
    if (r.hasCode) errors.push_back(r);
  ASSERT_EQ(errors.size(), 1u) << DescribeRecords(reports);
  EXPECT_EQ(errors[0].code, c.report) << DescribeRecords(reports);
  EXPECT_NE(errors[0].text.find(c.text), std::string::npos) << DescribeRecords(reports);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowCommandErrorsE2E,
    ::testing::Values(
        ErrorCase{"CreateWithoutTitle", "cmd 105 ; 0 i : 3 ; 7 i : 50", 101320, "needs a title WINDOW"},
        ErrorCase{"MainWindowBelowItself", "cmd 105 ; 0 i : 0 ; 6 i : 3", 101310, "bad value WINDOW n6 3"},
        ErrorCase{"MainWindowClosingByItself", "cmd 105 ; 0 i : 0 ; 18 i : 3", 101310, "bad value WINDOW n18 3"},
        ErrorCase{"HideMainWindow", "cmd 106 ; 0 i : 0", 101330, "cannot hide WINDOWHIDE index 0"},
        ErrorCase{"MissingRootLayer", "cmd 105 ; 0 i : 0 ; 21 s : \"nothing/\"", 101250, "nothing"},
        ErrorCase{"MissingMenu", "cmd 105 ; 0 i : 0 ; 22 s : \"nomenu\"", 101250, "nomenu"},
        // A sub window's size is checked before anything is made.
        ErrorCase{"SubWindowWidthZero", "cmd 105 ; 0 i : 1 ; 1 s : \"z\" ; 7 i : 0 ; 8 i : 50", 100010, ""},
        ErrorCase{"SubWindowHeightZero", "cmd 105 ; 0 i : 2 ; 1 s : \"z\" ; 8 i : 0", 100010, ""},
        ErrorCase{"SubWindowTooWide", "cmd 105 ; 0 i : 1 ; 1 s : \"z\" ; 7 i : 8193 ; 8 i : 8", 100010, ""},
        ErrorCase{"SubWindowTooHigh", "cmd 105 ; 0 i : 3 ; 1 s : \"z\" ; 7 i : 8 ; 8 i : 9000", 100010, ""},
        ErrorCase{"NumberIntoText", "cmd 107 ; 0 i : 0 ; 1 s : v1003[0] ; 10 i : 1", 101140, "wrong type"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Window 1 shows its own root layer (white 64 x 32 over a 128 x 96 group)
// and is topmost; window 2 is hidden by the hide command; window 3 takes its
// shape from its root layer, whose bottom half is white, and drags by a
// click there;
// window 0 loses its maximise box and gains a resizable frame. The script then holds until the test closes the main window.
const char* kOutsideScript =
    "config width=320 height=240 show=1 title=\"outside\"\n"
    "vars 1100\n"
    "command 13 EXIT (restart 0 0)\n"
    "command 42 GOTO (label 1 0)\n"
    "command 104 WAIT (frames 0 0) (ms 0 0)\n"
    "command 105 WINDOW (index 0 0) (title 1 0) (n 0 0)*19 (layer 1 0) (menu 1 0) (shape 1 0) (drag 1 0) "
    "(frame 0 0)\n"
    "command 106 WINDOWHIDE (index 0 0)\n"
    "script 0 \"o.kzs\"\n"
    "label SYSTEM_START\n"
    "layer name=\":w1/\", z=5, width=128, height=96\n"
    "layer name=\":w1/black\", file=\"cg/none.bmp\", z=1, width=64, height=32, visible=0\n"
    "cg layer=\":w1/black\", layer1=\":w1/pic\", negative=1, p=0\n"
    "layer name=\":w1/pic\", visible=1, z=2\n"
    "cmd 105 ; 0 i : 1 ; 1 s : \"qx one\" ; 7 i : 128 ; 8 i : 96 ; 21 s : \":w1/\" ; 6 i : 1\n"
    "cmd 105 ; 0 i : 2 ; 1 s : \"qx two\" ; 4 i : 300 ; 5 i : 10\n"
    "cmd 106 ; 0 i : 2\n"
    "layer name=\":s/\", z=6, width=128, height=96\n"
    "layer name=\":s/black\", file=\"cg/none.bmp\", z=1, width=128, height=48, visible=0\n"
    "cg layer=\":s/black\", layer1=\":s/band\", negative=1, p=0\n"
    "layer name=\":s/band\", visible=1, z=2, y=48\n"
    "cmd 105 ; 0 i : 3 ; 1 s : \"qx three\" ; 7 i : 128 ; 8 i : 96 ; 4 i : 300 ; 5 i : 300 ; 21 s : \":s/\"\n"
    "wait 3\n"
    "cmd 105 ; 0 i : 3 ; 23 s : \":s/\" ; 24 s : \":s/band\"\n"
    "cmd 105 ; 0 i : 0 ; 12 i : 0 ; 25 i : 1 ; 18 i : 2\n"
    "label HOLD\n"
    "wait 1\n"
    "goto \"HOLD\"\n";

TEST(WindowCommandsE2E, WhatTheSystemSeesOfTheWindows) {
  LiveGame run;
  ASSERT_TRUE(run.Start(ScriptGame(kOutsideScript)));
  ASSERT_TRUE(run.WaitForWindow(10000));
  const GameFolder& game = run.game();
  HWND w0 = WaitForTitled(run.pid(), "outside", 5000);
  ASSERT_NE(w0, nullptr);
  HWND w1 = WaitForTitled(run.pid(), "qx one", 5000);
  HWND w2 = WaitForTitled(run.pid(), "qx two", 5000);
  HWND w3 = WaitForTitled(run.pid(), "qx three", 5000);
  ASSERT_NE(w1, nullptr) << DescribeRecords(game.Records());
  ASSERT_NE(w2, nullptr);
  ASSERT_NE(w3, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(w2); }, 3000)) << "the hide command left window 2 shown";
  EXPECT_TRUE(IsWindowVisible(w1));
  EXPECT_TRUE(GetWindowLongA(w1, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(WaitUntil([&] { return (GetWindowLongA(w0, GWL_STYLE) & WS_THICKFRAME) != 0; }, 3000));
  EXPECT_EQ(GetWindowLongA(w0, GWL_STYLE) & WS_MAXIMIZEBOX, 0);
  SIZE c1 = ClientSizeOf(w1);
  EXPECT_EQ(c1.cx, 128);
  EXPECT_EQ(c1.cy, 96);
  // The sub window's picture: white where its root layer's picture is,
  // black elsewhere.
  Capture shot;
  EXPECT_TRUE(WaitUntil(
      [&] {
        shot = CaptureClient(w1);
        return shot.width == 128 && shot.height == 96 && (shot.rgb[10 * 128 + 10] & 0xFFFFFF) == 0xFFFFFF &&
               (shot.rgb[60 * 128 + 100] & 0xFFFFFF) == 0;
      },
      5000))
      << "window 1 does not show its root layer";
  SaveBmp(shot, BinaryDir() + "\\test-results\\window-sub-root.bmp");
  // The shape: the window's region is the layer's non-black bottom half.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(w3, region), ERROR) << DescribeRecords(game.Records());
  EXPECT_TRUE(PtInRegion(region, 64, 70));
  EXPECT_TRUE(PtInRegion(region, 127, 95));
  EXPECT_FALSE(PtInRegion(region, 64, 20));
  EXPECT_FALSE(PtInRegion(region, 64, 47));
  DeleteObject(region);
  // A press on the white part drags the window along.
  RECT before;
  ASSERT_TRUE(GetWindowRect(w3, &before));
  POINT at = {before.left + 64, before.top + 88};
  SetCursorPos(at.x, at.y);
  Sleep(100);
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &in, sizeof in);
  Sleep(400);
  // The button stays down until the window has followed the cursor all the
  // way: a frame of the program that comes late to the press must still
  // find it held.
  RECT after = {};
  auto moved = [&](int dx, int dy) {
    return WaitUntil(
        [&] {
          GetWindowRect(w3, &after);
          return after.left == before.left + dx && after.top == before.top + dy;
        },
        3000);
  };
  for (int step = 1; step <= 10; ++step) {
    SetCursorPos(at.x + 4 * step, at.y + 3 * step);
    in.mi.dwFlags = MOUSEEVENTF_MOVE;
    in.mi.dx = in.mi.dy = 0;
    SendInput(1, &in, sizeof in);
    Sleep(40);
    if (step == 1) { EXPECT_TRUE(moved(4, 3)) << "the drag did not start"; }
  }
  EXPECT_TRUE(moved(40, 30)) << "the shaped window moved to " << after.left << "," << after.top << " from "
                             << before.left << "," << before.top;
  in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
  // The close waits for the system's move loop to see the release: a close
  // posted into that loop is dispatched before the release (posted messages
  // come before input), and under Wine the loop then keeps the quit that
  // follows for itself.
  EXPECT_TRUE(WaitUntil(
      [&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(GetWindowThreadProcessId(w3, nullptr), &info) && !(info.flags & GUI_INMOVESIZE);
      },
      3000))
      << "the move loop did not end with the release";
  PostMessageA(w0, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.WaitForEnd(10000));
  std::vector<TestLogRecord> reports = run.Records().reports;
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
}

}  // namespace
