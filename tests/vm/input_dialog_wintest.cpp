// The message box and the text-input dialog of slot 10 show the cursor
// first: each runs under KZ_TEST_LOG after the auto-hide has hidden the
// cursor, and comes back with it shown (one show carried out, nothing left
// pending, the auto-hide starting over) and its box recorded.
#include <gtest/gtest.h>
#include <string>
#include "core/key_states.h"
#include "core/test_log.h"
#include "test_env.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "vm_fixture.h"

namespace {

// Counts the calls to the system cursor hook, shows and hides apart. The test installs the
// counter, lets the auto-hide hide the cursor, zeroes both counts and runs the script, so what
// remains was caused by the box alone.
int g_shows = 0, g_hides = 0;
void CountShowCursor(bool show) { ++(show ? g_shows : g_hides); }

TEST(InputDialog, BoxesShowTheHiddenCursorFirst) {
  // The kind expected in the log, also used to name the log file, and the caption that picks out
  // the box's record. In the ASK line the x entries fill positions 2 to 8, so 14 is yesno and 16
  // is input.
  struct Case {
    const char* command;
    const char* kind;
    const char* caption;
  } cases[] = {
      {"cmd 10 ; 0 s : \"Q\" ; 1 s : \"box\" ; 14 i : 1 ; 11 i : v1000[0]\n", "msgbox", "Q"},
      {"cmd 10 ; 0 s : \"Name\" ; 1 s : \"your name\" ; 16 i : 1 ; 9 s : \"x\" ; 10 s : v1003[0] ; 11 i : v1000[1]\n",
       "dialog", "Name"},
  };
  TempDir dir;
  g_CoreHost.showSystemCursor = CountShowCursor;
  for (const Case& c : cases) {
    std::string log = dir.Join(std::string(c.kind) + ".txt");
    SetTestEnv("KZ_TEST_LOG", log.c_str());
    TestLogReset();
    KzbinProgram p;
    std::string error;
    ASSERT_TRUE(AssembleText(
        "config width=320 height=240\nvars 1100\ncommand 13 EXIT (restart 0 0)\n"
        "command 10 ASK (caption 1 0) (text 1 0) (x 3 0)*7 (initial 1 0) (out 1 0) (answer 0 0) (x 3 0) "
        "(okcancel 0 0) (yesno 0 0) (yesnocancel 0 0) (input 0 0) (limit 0 0) (default 0 0) (icon 0 0) (skip 0 0)\n"
        "decl global v1000 int[4] = 0\ndecl global v1003 string[2] = \"\"\n"
        "script 0 \"ask.kzs\"\nlabel SYSTEM_START\n" +
            std::string(c.command) + "exit 0\n",
        &p, &error))
        << error;
    ASSERT_EQ(StartProgram(p), 0) << c.kind;
    ResetKeyStates();
    g_Cursor[0] = {};
    ResetCursorState();
    // The first call starts the idle time and the second comes 3000 ms later with keys and cursor
    // unchanged, which requests the hide. ApplyCursorRequest then carries it out.
    UpdateCursorAutoHide(1000, false);
    UpdateCursorAutoHide(4000, false);
    ApplyCursorRequest();
    ASSERT_EQ(g_CursorState.shown, 0) << c.kind;
    // The hide made during preparation was counted too, and would fail the check for no hides.
    g_shows = g_hides = 0;
    RunPasses(2);
    EXPECT_EQ(g_StopFlag, 1) << c.kind;
    EXPECT_EQ(g_LastReportCode, 0u) << c.kind;
    EXPECT_EQ(g_shows, 1) << c.kind;
    EXPECT_EQ(g_hides, 0) << c.kind;
    EXPECT_EQ(g_CursorState.shown, 1) << c.kind;
    EXPECT_EQ(g_CursorState.request, 0) << c.kind;
    EXPECT_EQ(g_CursorState.hidden, 0) << c.kind;
    int boxes = 0;
    // Only records with this caption count, so other entries in the log do no harm.
    for (const TestLogRecord& r : ReadTestLog(log))
      if (r.caption == c.caption) {
        ++boxes;
        EXPECT_EQ(r.kind, c.kind);
      }
    EXPECT_EQ(boxes, 1) << c.kind;
  }
  // The hook is global, so it is removed before later tests run.
  g_CoreHost.showSystemCursor = nullptr;
  ResetCursorState();
  SetTestEnv("KZ_TEST_LOG", "");
  TestLogReset();
  ShutdownScriptVM();
  ResetCoreFloor();
}

}  // namespace
