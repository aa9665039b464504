// Window 0's geometry record across every path that changes it: the window
// made at its start-up size, the window command's logical size, the
// engine-settings command's logical size, full screen in and out (maximise
// needs a window manager, which the test display lacks: the real program's
// maximise round trip is an end-to-end case). After each step the record is held against the platform's
// own answer (GetClientRect of window 0, IsZoomed), against window 0's
// record, and against what the movie back ends place by (the movie area's
// logical size, which must follow the logical size the window command set).
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "app/engine_settings_win.h"
#include "app/engine_windows_win.h"
#include "app/full_screen_win.h"
#include "core/engine_globals.h"
#include "core/screen_geometry.h"
#include "core/window_events.h"
#include "engine_fixture.h"
#include "engine_window_fixture_win.h"
#include "game_folder_win.h"
#include "media/movie_player.h"
#include "test_support.h"
#include "vm/vm_fixture.h"
#include "window_probe_win.h"

namespace {

// The window command on window 0 with a logical size, run by the script
// machine in this test program.
void RunWindowCommandSize(int width, int height) {
  std::string text =
      "config width=320 height=240\n"
      "vars 1100\n"
      "command 13 EXIT (restart 0 0)\n"
      "command 105 WINDOW (index 0 0) (title 1 0) (n 0 0)*19 (layer 1 0) (menu 1 0) (shape 1 0) (drag 1 0) "
      "(frame 0 0)\n"
      "script 0 \"geometry.kzs\"\n"
      "label SYSTEM_START\n"
      "cmd 105 ; 0 i : 0 ; 7 i : " +
      std::to_string(width) + " ; 8 i : " + std::to_string(height) + "\nexit 0\n";
  ASSERT_NO_FATAL_FAILURE(StartScriptText(text));
  ASSERT_NO_FATAL_FAILURE(RunScriptToEnd());
  ShutdownScriptVM();
  ResetCoreFloor();
}

enum class Expect {
  kWindowed,  // presentation = client, the logical size as the step set it
  kScaled,    // full screen: the picture fits the client area
  kAsBefore,  // back where the step before the matching enter left it
};

struct Step {
  const char* what;
  void (*run)(HWND w0);
  Expect expect;
  int32_t logicalW, logicalH;  // window 0's logical size after the step
  bool zoomed, fullScreen;     // the platform's and the engine's state after it
};

}  // namespace

TEST(ScreenGeometry, FollowsEveryPathThatSizesWindow0) {
  EngineWindows windows;
  ASSERT_TRUE(windows.ok());
  EngineWindow* r = g_EngineWindows[0];
  HWND w0 = r->hwnd;
  ASSERT_NE(w0, nullptr);
  Pump(100);

  const Step steps[] = {
      {"start-up size", [](HWND) {}, Expect::kWindowed, 320, 240, false, false},
      {"window command 400 x 300", [](HWND) { RunWindowCommandSize(400, 300); }, Expect::kWindowed, 400, 300,
       false, false},
      {"engine settings 360 x 270", [](HWND) { SetLogicalScreenSize(360, 270); }, Expect::kWindowed, 360, 270,
       false, false},
      {"full screen in", [](HWND) { ASSERT_EQ(SwitchDisplayMode(1), 1); Pump(100); }, Expect::kScaled, 360, 270,
       false, true},
      {"full screen out", [](HWND) { ASSERT_EQ(SwitchDisplayMode(0), 1); Pump(300); }, Expect::kAsBefore, 360,
       270, false, false},
  };
  ScreenGeometry beforeEnter = g_ScreenGeometry;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const ScreenGeometry before = g_ScreenGeometry;
    ASSERT_NO_FATAL_FAILURE(s.run(w0));
    if (s.expect == Expect::kScaled) beforeEnter = before;
    const ScreenGeometry& g = g_ScreenGeometry;
    EXPECT_EQ(IsZoomed(w0) != 0, s.zoomed);
    EXPECT_EQ(g_FullScreen != 0, s.fullScreen);

    // The logical size: the step's, window 0's record and the movie area's.
    EXPECT_EQ(g.logicalWidth, s.logicalW);
    EXPECT_EQ(g.logicalHeight, s.logicalH);
    EXPECT_EQ(r->width, g.logicalWidth);
    EXPECT_EQ(r->height, g.logicalHeight);
    const MoviePresentArea area = CurrentPresentArea(false);
    EXPECT_EQ(area.logicalWidth, g.logicalWidth);
    EXPECT_EQ(area.logicalHeight, g.logicalHeight);

    // The client size is what the platform says window 0's client area is.
    const SIZE client = ClientSizeOf(w0);
    EXPECT_EQ(g.clientWidth, client.cx);
    EXPECT_EQ(g.clientHeight, client.cy);

    switch (s.expect) {
      case Expect::kWindowed:
        EXPECT_EQ(g.presentationWidth, g.clientWidth);
        EXPECT_EQ(g.presentationHeight, g.clientHeight);
        EXPECT_EQ(g.clientWidth, s.logicalW);
        EXPECT_EQ(g.clientHeight, s.logicalH);
        break;
      case Expect::kScaled:
        EXPECT_GT(g.presentationWidth, 0);
        EXPECT_GT(g.presentationHeight, 0);
        EXPECT_LE(g.presentationWidth, g.clientWidth);
        EXPECT_LE(g.presentationHeight, g.clientHeight);
        break;
      case Expect::kAsBefore:
        EXPECT_EQ(g.clientWidth, beforeEnter.clientWidth);
        EXPECT_EQ(g.clientHeight, beforeEnter.clientHeight);
        EXPECT_EQ(g.presentationWidth, beforeEnter.presentationWidth);
        EXPECT_EQ(g.presentationHeight, beforeEnter.presentationHeight);
        break;
    }
    EXPECT_TRUE(RecordsOfKind(windows.Records(), "dialog").empty()) << DescribeRecords(windows.Records());
  }
}
