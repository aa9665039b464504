// A sub window that cannot be made leaves nothing behind: the window
// command run by the script machine in this test program refuses sizes
// outside 1..8192 (a height past 32 bits included) before any window
// exists, and a window whose frame buffer finds no memory is destroyed
// again. Judged by the platform's own count of the thread's top-level
// windows, and by making the same window afterwards and closing it, which
// must leave the count where it started.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "app/engine_windows_win.h"
#include "core/test_seams.h"
#include "engine_fixture.h"
#include "engine_window_fixture_win.h"
#include "game_folder_win.h"
#include "test_support.h"
#include "vm/vm_fixture.h"
#include "window_probe_win.h"

namespace {

BOOL CALLBACK CollectWindow(HWND w, LPARAM lp) {
  ((std::vector<HWND>*)lp)->push_back(w);
  return TRUE;
}

// The thread's top-level windows, hidden ones included.
std::vector<HWND> ThreadWindows() {
  std::vector<HWND> out;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, (LPARAM)&out);
  return out;
}

// The windows of now that were not there before, by title.
std::string NewWindows(const std::vector<HWND>& before) {
  std::string out;
  for (HWND w : ThreadWindows()) {
    bool old = false;
    for (HWND b : before) old = old || b == w;
    if (!old) out += " \"" + WindowText(w) + "\"";
  }
  return out;
}

// Runs the window command on sub window 1 (closing by itself) with the size
// given, then ends; a fatal report ends it sooner.
void RunCreate(const std::string& width, const std::string& height) {
  std::string text =
      "config width=320 height=240\n"
      "vars 1100\n"
      "error 100010 \"no screen\"\n"
      "error 104030 \"no memory %s\"\n"
      "command 13 EXIT (restart 0 0)\n"
      "command 105 WINDOW (index 0 0) (title 1 0) (n 0 0)*19 (layer 1 0) (menu 1 0) (shape 1 0) (drag 1 0) "
      "(frame 0 0)\n"
      "script 0 \"sub.kzs\"\n"
      "label SYSTEM_START\n"
      "cmd 105 ; 0 i : 1 ; 1 s : \"qx sub\" ; 7 i : " +
      width + " ; 8 i : " + height + " ; 18 i : 3\nexit 0\n";
  ASSERT_NO_FATAL_FAILURE(StartScriptText(text));
  ASSERT_NO_FATAL_FAILURE(RunScriptToEnd());
}

struct RefusedCase {
  const char* what;
  const char* width;
  const char* height;
  uint8_t noFrameMemory;
  uint32_t report;  // the one dialog's code
};

TEST(SubWindowCreation, WhatCannotBeMadeLeavesNoWindowAndTheRecordFree) {
  EngineWindows windows;
  ASSERT_TRUE(windows.ok());
  struct VmScope {
    ~VmScope() {
      g_TestSeams.noFrameMemory = 0;
      ShutdownScriptVM();
      ResetCoreFloor();
    }
  } vm;
  const std::vector<HWND> base = ThreadWindows();
  const RefusedCase cases[] = {
      {"width 0", "0", "50", 0, 100010},
      {"height 0", "160", "0", 0, 100010},
      {"negative width", "-160", "120", 0, 100010},
      {"width 8193", "8193", "8", 0, 100010},
      {"height 9000", "8", "9000", 0, 100010},
      // 2^32 + 1: cut to 32 bits it would be a height of 1.
      {"height past 32 bits", "8", "4294967297", 0, 100010},
      // A size that is fine, but the frame buffer finds no memory.
      {"no frame memory", "160", "120", 1, 104030},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t seen = windows.Records().size();
    g_TestSeams.noFrameMemory = c.noFrameMemory;
    ASSERT_NO_FATAL_FAILURE(RunCreate(c.width, c.height));
    g_TestSeams.noFrameMemory = 0;
    Pump(50);
    std::vector<TestLogRecord> records = windows.Records();
    records.erase(records.begin(), records.begin() + (ptrdiff_t)seen);
    std::vector<TestLogRecord> dialogs = RecordsOfKind(records, "dialog");
    EXPECT_EQ(dialogs.size(), 1u) << DescribeRecords(records);
    if (!dialogs.empty()) { EXPECT_EQ(dialogs[0].code, c.report) << DescribeRecords(records); }
    EXPECT_EQ(ThreadWindows().size(), base.size()) << "left behind:" << NewWindows(base);
    EXPECT_EQ(g_WindowExists[1], -1);
    EXPECT_EQ(g_EngineWindows[1]->hwnd, nullptr);
    ResetCoreFloor();
  }

  // The record is free again: the window is made at that size, and closing
  // it (it closes by itself, the program goes on) takes the count back.
  const size_t seen = windows.Records().size();
  ASSERT_NO_FATAL_FAILURE(RunCreate("160", "120"));
  Pump(50);
  HWND sub = g_EngineWindows[1]->hwnd;
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(IsWindow(sub));
  EXPECT_EQ(g_WindowExists[1], 1);
  EXPECT_EQ(WindowText(sub), "qx sub");
  SIZE client = ClientSizeOf(sub);
  EXPECT_EQ(client.cx, 160);
  EXPECT_EQ(client.cy, 120);
  EXPECT_EQ(ThreadWindows().size(), base.size() + 1) << "new:" << NewWindows(base);
  ResetCoreFloor();
  SendMessageA(sub, WM_CLOSE, 0, 0);
  Pump(50);
  EXPECT_FALSE(IsWindow(sub));
  EXPECT_EQ(g_WindowExists[1], -1);
  EXPECT_EQ(g_StopFlag, 0) << "closing the sub window ended the program";
  EXPECT_EQ(ThreadWindows().size(), base.size()) << "left behind:" << NewWindows(base);
  std::vector<TestLogRecord> records = windows.Records();
  records.erase(records.begin(), records.begin() + (ptrdiff_t)seen);
  EXPECT_TRUE(RecordsOfKind(records, "dialog").empty()) << DescribeRecords(records);
}

}  // namespace
