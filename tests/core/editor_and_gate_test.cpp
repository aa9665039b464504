// The editor jump parameters of the error dialog, and the handshake that
// keeps the window procedure and a frame from running at the same time.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "core/editor_jump.h"
#include "core/frame_gate.h"

TEST(EditorJump, ParametersByEditor) {
  struct Case {
    const char* exe;
    const char* expected;
  } cases[] = {
      {"sakura.exe", " \"C:\\g\\a%d.txt\" -Y=12"},
      {"SAKURA.EXE", " \"C:\\g\\a%d.txt\" -Y=12"},
      {"apsaly.exe", " /j12 C:\\g\\a%d.txt"},
      {"MIW.exe", " \"C:\\g\\a%d.txt+12\""},
      {"QXW32.exe", " -J12 \"C:\\g\\a%d.txt\""},
      {"TeraPad.exe", " /jl=12 C:\\g\\a%d.txt"},
      {"whinny.exe", " \"C:\\g\\a%d.txt/12\""},
      {"notepad.exe", " C:\\g\\a%d.txt"},
  };
  for (const Case& c : cases) {
    char out[256];
    BuildEditorParameters(out, sizeof out, c.exe, "C:\\g\\a%d.txt", 12);
    EXPECT_STREQ(c.expected, out) << c.exe;
  }
}

TEST(EditorJump, FileNameFromPath) {
  char out[64];
  EXPECT_EQ(1, FileNameFromPath(out, sizeof out, "C:\\Program Files\\sakura\\sakura.exe"));
  EXPECT_STREQ("sakura.exe", out);
  // 表 ends in 0x5C: not a separator.
  EXPECT_EQ(1, FileNameFromPath(out, sizeof out, "C:/tools/表.exe"));
  EXPECT_STREQ("表.exe", out);
  EXPECT_EQ(0, FileNameFromPath(out, sizeof out, "C:\\tools\\"));
  EXPECT_EQ(0, FileNameFromPath(out, sizeof out, ""));
}

TEST(FrameGate, DispatchAndFrameNeverOverlap) {
  g_FrameThreadStatus.store(kFrameThreadRunning);
  g_WorkerWaitingFlag.store(1);
  g_WndProcBusy.store(0);
  g_PacingFlag.store(0);
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<bool> done{false};
  std::atomic<int> dispatches{0};
  std::thread frame([&] {
    for (int i = 0; i < 20000; ++i) {
      // The frame body.
      if (inside.fetch_add(1) != 0) overlaps++;
      inside.fetch_sub(1);
      // The pacing: the gate is open only here.
      g_PacingFlag.store(1);
      std::this_thread::yield();
      LeavePacingGate([] { std::this_thread::yield(); });
    }
    done = true;
  });
  while (!done) {
    if (TryBeginDispatch()) {
      if (inside.fetch_add(1) != 0) overlaps++;
      inside.fetch_sub(1);
      dispatches++;
      EndDispatch();
    }
  }
  frame.join();
  EXPECT_EQ(0, overlaps.load());
  EXPECT_GT(dispatches.load(), 0);
  // Once the frame thread has ended, the pump dispatches without a gate, so
  // the closing messages still arrive.
  g_FrameThreadStatus.store(kFrameThreadEnded);
  g_PacingFlag.store(0);
  EXPECT_TRUE(TryBeginDispatch());
  EndDispatch();
  g_FrameThreadStatus.store(kFrameThreadNotStarted);
  g_WndProcBusy.store(1);
}
