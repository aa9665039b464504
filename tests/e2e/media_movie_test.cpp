// Movies end to end in the real program: an AVI of colour-numbered frames
// (our own writer) plays through DirectShow in the child video window over
// the main window, where a screenshot reads which frame shows; the info
// command sees it playing then stopped, by its end and by the commands;
// meanwhile the frame step draws nothing (a change to the picture made
// during the movie appears only after it). The MCI back end plays the same
// movie. Flash movies play in our stand-in control, registered in this
// prefix only for the test, and the missing-ATL and missing-control paths
// give their box and results.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dlls/flashstandin/swf_movie.h"
#include "e2e_live_win.h"
#include "scene/drawing_seams.h"
#include "screen_capture_win.h"
#include "test_support.h"
#include "tools/movie_fixtures/movie_fixtures.h"
#include "tools/qxasm/asm.h"

namespace {

const char kHead[] = R"(config width=320 height=240 show=1 title="movie"
vars 1100
error 108180 "no label %s"
error 101510 "cannot play"
error 104060 "no file %s"
command 11 ELSE
command 13 EXIT (restart 0 0)
command 42 GOTO (label 1 0)
command 44 IF
command 45 BRANCHEND
command 48 END
command 53 LET
command 55 LOOP (count 0 0) (end 3 0)
command 56 LOOPBREAK (n 0 0)
command 58 LOOPEND
command 104 WAIT (frames 0 0) (ms 0 0)
command 70 MOVIE (name 1 0) (play 0 0) (x 0 0) (y 0 0) (w 0 0) (h 0 0) (vol 0 0)
command 71 MOVIESTOP
command 72 MOVIEINFO (q 0 0)*6 (probe 1 0) (out 0 0)
command 22 FLASH (name 1 0) (create 0 0) (x 0 0) (y 0 0) (w 0 0) (h 0 0) (kept 0 0)
command 23 FLASHCLOSE
command 24 FLASHINFO (q 0 0)*9 (out 0 0)
decl global v1000 int[32] = 0
script 0 "movie.kzs"
label SYSTEM_START
)";

// How the runs are read: every record but the shutdown is a report, a
// missing support library's box and a layer record too.
RunOptions MovieRun() {
  RunOptions run;
  run.notReports = {};
  run.dllBoxIsReport = true;
  return run;
}

// The game of kHead (its frames on their own thread if asked) and body;
// null after a failure.
std::unique_ptr<GameFolder> MovieGame(const std::string& body, bool threaded = false) {
  GameRecipe recipe;
  recipe.script = kHead;
  if (threaded) recipe.script.replace(recipe.script.find(" show=1"), 7, " show=1 threaded=1");
  recipe.script += body;
  return MakeGame(recipe);
}

// A 3-second movie: 30 frames at 10 a second, 64 x 48. The user settings
// turn the Video Mixing Renderer 9 off: Wine's cannot make its Direct3D
// surfaces on this display, and shows nothing.
void WriteMovie(const GameFolder& game) {
  std::vector<uint8_t> avi = MakeColourAvi(64, 48, 10, 30);
  ASSERT_TRUE(WriteFileBytes(game.dir() + "\\movie.avi", std::string(avi.begin(), avi.end())));
  std::string words(32 * 4, '\0');
  for (int w : {2, 3, 4, 14}) words[4 * w] = 1;  // the other settings as their defaults
  ASSERT_TRUE(WriteFileBytes(game.dir() + "\\kzcfg.dat", words));
}

// Plays the movie in the top-left quarter, sees it playing, waits for its
// end (at most 8 s), then keeps the window 1.5 s for the last screenshots.
const char kPlayToTheEnd[] = R"(wait 0, 300
cmd 70 ; 0 s : "movie.avi" ; 1 i : 1 ; 2 i : 0 ; 3 i : 0 ; 4 i : 160 ; 5 i : 120
cmd 72 ; 0 i : 1 ; 7 i : v1000[0]
if v1000[0] != 1
  goto "FAIL_1"
end
loop 160
  cmd 72 ; 0 i : 1 ; 7 i : v1000[0]
  if v1000[0] == 0
    loopbreak
  end
  wait 0, 50
endloop
if v1000[0] != 0
  goto "FAIL_2"
end
wait 0, 1500
exit 0
)";

struct Sighting {
  std::vector<int> frames;     // movie frames read from the screen, in order
  int withVideo = 0;           // captures taken while the video window was there
  bool heldWhileMovie = true;  // the changed area kept its old picture meanwhile
  bool changedAfter = false;   // and showed the change once the video window was gone
  RECT videoRect = {};         // the video window in client coordinates
  bool videoVisible = false;
};

bool AreaShows(const Capture& c, const RECT& r, uint32_t seed) {
  for (int y = r.top; y < r.bottom; y += 7)
    for (int x = r.left; x < r.right; x += 7)
      if (c.rgb[(size_t)y * c.width + x] != (SeamPicturePixel(x, y, seed) & 0xFFFFFF)) return false;
  return true;
}

BOOL CALLBACK TakeVideoWindow(HWND c, LPARAM out) {
  char cls[64] = "";
  GetClassNameA(c, cls, sizeof cls);
  if (std::string(cls) == "kz_fls") return TRUE;
  *(HWND*)out = c;
  return FALSE;
}

// The back end's video window among the main window's children.
HWND VideoWindowOf(HWND main) {
  HWND found = nullptr;
  EnumChildWindows(main, TakeVideoWindow, (LPARAM)&found);
  return found;
}

// Screenshots every 50 ms until the run ends.
Sighting Watch(LiveGame& run, const RECT& change, uint32_t oldSeed, uint32_t newSeed, bool* ended) {
  HWND w = run.window();
  Sighting s;
  DWORD t0 = GetTickCount();
  *ended = false;
  while (GetTickCount() - t0 < 20000) {
    if (run.WaitForEnd(0)) {
      *ended = true;
      break;
    }
    HWND video = VideoWindowOf(w);
    Capture c = CaptureClient(w);
    if (c.width != 320 || c.height != 240) {
      Sleep(50);
      continue;
    }
    int frame = MovieFrameOfColour(c.rgb[(size_t)60 * c.width + 80]);
    if (frame >= 0 && (s.frames.empty() || s.frames.back() != frame)) s.frames.push_back(frame);
    if (video && IsWindowVisible(video)) {
      ++s.withVideo;
      RECT r;
      POINT origin = {0, 0};
      // Taken only while the window is still ours after the read: the end
      // of the movie hides it and gives it back to the desktop, and a read
      // between the look above and that hand-over finds it there.
      if (GetWindowRect(video, &r) && ClientToScreen(w, &origin) && IsChild(w, video) && IsWindowVisible(video)) {
        s.videoRect = {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
        s.videoVisible = true;
      }
      if (!AreaShows(c, change, oldSeed)) s.heldWhileMovie = false;
    } else if (s.withVideo > 0 && AreaShows(c, change, newSeed)) {
      s.changedAfter = true;
    }
    Sleep(50);
  }
  return s;
}

void PlaysToTheEnd(const EnvList& extra, bool readFrames, bool mci) {
  std::unique_ptr<GameFolder> made = MovieGame(kPlayToTheEnd);
  ASSERT_TRUE(made);
  WriteMovie(*made);
  // The picture changes at frame 60, about 0.7 s into the movie.
  const RECT change = {200, 150, 300, 230};
  EnvList env = {{"KZ_TEST_PICTURE", "5"}, {"KZ_TEST_PICTURE_CHANGE", "60,200,150,100,80,6"}};
  env.insert(env.end(), extra.begin(), extra.end());
  LiveGame run;
  ASSERT_TRUE(run.Start(std::move(made), MovieRun().Env(env)));
  ASSERT_TRUE(run.WaitForWindow(10000));
  bool ended = false;
  Sighting s = Watch(run, change, 5, 6, &ended);
  ASSERT_TRUE(run.EndsCleanly(ended ? 0 : 10000)) << "the movie script did not end";
  ASSERT_GE(s.withVideo, 10);
  if (mci) {
    // Wine's MCI device takes the destination rectangle for the picture
    // inside its window and ends the play's notification early: only its
    // window and the playing then stopped are judged.
    return;
  }
  // The video window covered the top-left quarter while the movie played.
  EXPECT_EQ(s.videoRect.left, 0);
  EXPECT_EQ(s.videoRect.top, 0);
  EXPECT_EQ(s.videoRect.right, 160);
  EXPECT_EQ(s.videoRect.bottom, 120);
  EXPECT_TRUE(s.heldWhileMovie) << "the frame step drew while the movie played";
  EXPECT_TRUE(s.changedAfter) << "the drawing did not resume after the movie";
  if (readFrames) {
    // The frames came in order, several of them, from near the start.
    ASSERT_GE(s.frames.size(), 3u);
    EXPECT_LE(s.frames.front(), 10);
    for (size_t i = 1; i < s.frames.size(); ++i) EXPECT_GT(s.frames[i], s.frames[i - 1]);
  }
}

// Wine's renderers present every frame (through Direct3D into the video
// window) but the X server here never shows what they present: the
// screenshot reads the frame colours only where QX_MOVIE_SCREEN=1 says the
// display shows them.
bool DisplayShowsVideo() {
  char v[8];
  return GetEnvironmentVariableA("QX_MOVIE_SCREEN", v, sizeof v) > 0 && v[0] == '1';
}

TEST(MovieE2E, DirectShowPlaysInTheChildWindowAndHoldsTheDrawing) {
  QX_SKIP_WHEN_EMULATED();
  PlaysToTheEnd({}, DisplayShowsVideo(), false);
}

TEST(MovieE2E, MciPlaysTheSameMovie) {
  QX_SKIP_WHEN_EMULATED();
  PlaysToTheEnd({{"KZ_TEST_MOVIE_MCI", "1"}}, DisplayShowsVideo(), true);
}

// Stopped by the play switch, played again, then by the stop command,
// which forgets the name and resets the volume.
// Threaded too: the graph and its window are then made for the frame
// thread's command on the main thread.
TEST(MovieE2E, StopByCommand) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "not threaded");
    std::unique_ptr<GameFolder> made = MovieGame(R"(cmd 70 ; 0 s : "movie.avi" ; 1 i : 1 ; 6 i : 100
wait 0, 300
cmd 70 ; 1 i : 0
cmd 72 ; 0 i : 1 ; 7 i : v1000[0]
if v1000[0] != 0
  goto "FAIL_1"
end
cmd 70 ; 1 i : 1
cmd 72 ; 0 i : 1 ; 7 i : v1000[0]
if v1000[0] != 1
  goto "FAIL_2"
end
cmd 72 ; 5 i : 1 ; 7 i : v1000[0]
if v1000[0] != 100
  goto "FAIL_3"
end
wait 0, 300
cmd 71
cmd 72 ; 0 i : 1 ; 7 i : v1000[0]
if v1000[0] != 0
  goto "FAIL_4"
end
cmd 72 ; 5 i : 1 ; 7 i : v1000[0]
if v1000[0] != 256
  goto "FAIL_5"
end
wait 0, 300
exit 0
)", threaded);
    ASSERT_TRUE(made);
    GameFolder& game = *made;
    WriteMovie(game);
    GameResult result;
    ASSERT_TRUE(RunGameToEnd(game, MovieRun(), &result));
    EXPECT_TRUE(result.records.reports.empty()) << DescribeRecords(result.records.reports);
    EXPECT_EQ(result.exitCode, 0u);
  }
}

// A file DirectShow cannot render: its box with the code, and the engine
// goes on with the movie not playing.
TEST(MovieE2E, AFileThatCannotBePlayed) {
  std::unique_ptr<GameFolder> made = MovieGame(R"(cmd 70 ; 0 s : "junk.avi" ; 1 i : 1
cmd 72 ; 0 i : 1 ; 7 i : v1000[0]
if v1000[0] != 0
  goto "FAIL_1"
end
exit 0
)");
  ASSERT_TRUE(made);
  GameFolder& game = *made;
  ASSERT_TRUE(WriteFileBytes(game.dir() + "\\junk.avi", std::string(5000, 'j')));
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(game, MovieRun(), &result));
  auto boxes = result.records.Of("msgbox");
  ASSERT_EQ(boxes.size(), 1u) << DescribeRecords(result.records.all);
  EXPECT_EQ(boxes[0].text, "ムービー再生エラー (Error No.-100)");
  EXPECT_EQ(result.exitCode, 0u);
}

// ---------------------------------------------------------------- Flash

// Registers the stand-in control of the game folder for the test's life.
class StandInRegistration {
 public:
  explicit StandInRegistration(const std::string& dll) {
    module_ = LoadLibraryA(dll.c_str());
    if (!module_) return;
    auto reg = (HRESULT(WINAPI*)())(void*)GetProcAddress(module_, "DllRegisterServer");
    ok_ = reg && SUCCEEDED(reg());
  }
  ~StandInRegistration() {
    if (!module_) return;
    auto unreg = (HRESULT(WINAPI*)())(void*)GetProcAddress(module_, "DllUnregisterServer");
    if (unreg) unreg();
    FreeLibrary(module_);
  }
  bool ok() const { return ok_; }

 private:
  HMODULE module_ = nullptr;
  bool ok_ = false;
};

void WriteSwf(const GameFolder& game, int frames, double rate) {
  SwfRecipe recipe;
  recipe.frames = frames;
  recipe.frameRate = rate;
  for (int f = 0; f < frames; ++f) recipe.assignments.push_back({f, "quelixe", "", true, 100 + f});
  std::vector<uint8_t> swf = MakeSwf(recipe);
  ASSERT_TRUE(WriteFileBytes(game.dir() + "\\anim.swf", std::string(swf.begin(), swf.end())));
}

HWND FlashWindowOf(HWND main) { return FindWindowExA(main, nullptr, "kz_fls", nullptr); }

void StandInPlaysAndAnswers(bool threaded) {
  std::unique_ptr<GameFolder> made = MovieGame(R"(cmd 22 ; 0 s : "ANIM.swf" ; 1 i : 1 ; 2 i : 20 ; 3 i : 10 ; 4 i : 200 ; 5 i : 150 ; 6 i : 7
cmd 24 ; 8 i : 1 ; 9 i : v1000[0]
if v1000[0] != 20
  goto "FAIL_1"
end
cmd 24 ; 7 i : 1 ; 9 i : v1000[0]
if v1000[0] != 7
  goto "FAIL_2"
end
cmd 24 ; 0 i : 1 ; 9 i : v1000[0]
if v1000[0] != 1
  goto "FAIL_3"
end
cmd 24 ; 6 i : 1 ; 9 i : v1000[1]
wait 0, 600
cmd 24 ; 6 i : 1 ; 9 i : v1000[2]
if v1000[2] <= v1000[1]
  goto "FAIL_4"
end
cmd 24 ; 1 i : 1 ; 9 i : v1000[3]
if v1000[3] < 100 + v1000[2] || v1000[3] > 119
  goto "FAIL_5"
end
wait 0, 2000
cmd 24 ; 0 i : 1 ; 9 i : v1000[0]
if v1000[0] != 0
  goto "FAIL_6"
end
cmd 24 ; 6 i : 1 ; 9 i : v1000[0]
if v1000[0] != 19
  goto "FAIL_7"
end
cmd 24 ; 1 i : 1 ; 9 i : v1000[0]
if v1000[0] != 119
  goto "FAIL_8"
end
cmd 23
cmd 24 ; 8 i : 1 ; 9 i : v1000[0]
if v1000[0] != 0
  goto "FAIL_9"
end
wait 0, 500
exit 0
)", threaded);
  ASSERT_TRUE(made);
  WriteSwf(*made, 20, 10.0);  // 2 s
  StandInRegistration registration(made->dir() + "\\QxFlashStandIn.dll");
  ASSERT_TRUE(registration.ok());
  LiveGame run;
  ASSERT_TRUE(run.Start(std::move(made), MovieRun()));
  ASSERT_TRUE(run.WaitForWindow(10000));
  HWND w = run.window();
  // The Flash window is a child of the main window at the mapped rectangle.
  HWND flash = nullptr;
  for (DWORD t0 = GetTickCount(); !flash && GetTickCount() - t0 < 5000; Sleep(20)) flash = FlashWindowOf(w);
  ASSERT_NE(flash, nullptr);
  RECT r;
  ASSERT_TRUE(GetWindowRect(flash, &r));
  POINT origin = {0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(r.left - origin.x, 20);
  EXPECT_EQ(r.top - origin.y, 10);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 150);
  ASSERT_TRUE(run.EndsCleanly(20000));
}

TEST(FlashE2E, StandInControlPlaysAndAnswers) { StandInPlaysAndAnswers(false); }
// The frame thread runs the commands: the window and the control are made there.
TEST(FlashE2E, StandInControlOnTheFrameThread) { StandInPlaysAndAnswers(true); }

// A variable value longer than the host's buffer still gives its leading
// number, without the "not found" box.
TEST(FlashE2E, LongVariableValueGivesItsNumber) {
  std::unique_ptr<GameFolder> made = MovieGame(R"(cmd 22 ; 0 s : "long.swf" ; 1 i : 1
cmd 24 ; 1 i : 1 ; 9 i : v1000[0]
if v1000[0] != 4321
  goto "FAIL_1"
end
cmd 23
exit 0
)");
  ASSERT_TRUE(made);
  GameFolder& game = *made;
  SwfRecipe recipe;
  recipe.frames = 20;
  std::string text = "4321 ";
  while (text.size() < 700) text += "words ";
  recipe.assignments = {{0, "quelixe", text, false, 0}};
  std::vector<uint8_t> swf = MakeSwf(recipe);
  ASSERT_TRUE(WriteFileBytes(game.dir() + "\\long.swf", std::string(swf.begin(), swf.end())));
  StandInRegistration registration(game.dir() + "\\QxFlashStandIn.dll");
  ASSERT_TRUE(registration.ok());
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(game, MovieRun(), &result));
  EXPECT_TRUE(result.records.reports.empty()) << DescribeRecords(result.records.reports);
  EXPECT_EQ(result.exitCode, 0u);
}

// Wine's per-program switch that keeps atl.dll from loading, for a copy of
// the program under its own name (so that no other run meets it), removed
// again at the end.
class NoAtlFor {
 public:
  explicit NoAtlFor(const std::string& exeName)
      : key_("Software\\Wine\\AppDefaults\\" + exeName + "\\DllOverrides") {
    HKEY k;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != 0) return;
    ok_ = RegSetValueExA(k, "atl", 0, REG_SZ, (const BYTE*)"", 1) == 0;
    RegCloseKey(k);
  }
  ~NoAtlFor() { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string key_;
  bool ok_ = false;
};

// Without atl.dll: the box once, and the movie has no frames; without the
// control registered: no box, no frames, and no variable to read.
TEST(FlashE2E, WithoutAtlOrWithoutTheControl) {
  const char* body = R"(cmd 22 ; 0 s : "anim.swf" ; 1 i : 1
cmd 24 ; 8 i : 1 ; 9 i : v1000[0]
if v1000[0] != 0
  goto "FAIL_1"
end
cmd 24 ; 0 i : 1 ; 9 i : v1000[0]
if v1000[0] != 0
  goto "FAIL_2"
end
let v1000[0] = 5
cmd 24 ; 1 i : 1 ; 9 i : v1000[0]
if v1000[0] != 0
  goto "FAIL_3"
end
cmd 23
cmd 22 ; 0 s : "anim.swf" ; 1 i : 1
cmd 23
exit 0
)";
  for (bool atl : {false, true}) {
    SCOPED_TRACE(atl ? "no control" : "no atl.dll");
    std::unique_ptr<GameFolder> made = MovieGame(body);
    ASSERT_TRUE(made);
    GameFolder& game = *made;
    WriteSwf(game, 20, 10.0);
    const std::string exe = atl ? "quelix.exe" : "qxnoatl.exe";
    if (!atl) { ASSERT_TRUE(CopyFileA(game.exe().c_str(), (game.dir() + "\\" + exe).c_str(), FALSE)); }
    NoAtlFor noAtl("qxnoatl.exe");
    ASSERT_TRUE(noAtl.ok());
    RunOptions run = MovieRun();
    run.exe = exe;
    GameResult result;
    ASSERT_TRUE(RunGameToEnd(game, run, &result));
    EXPECT_EQ(result.exitCode, 0u);
    auto boxes = result.records.Of("msgbox");
    if (atl) {
      EXPECT_TRUE(boxes.empty()) << DescribeRecords(boxes);
    } else {
      ASSERT_EQ(boxes.size(), 1u) << DescribeRecords(result.records.all);
      EXPECT_EQ(boxes[0].text, "ATL.DLLが見つかりませんでした。");
      EXPECT_TRUE(boxes[0].captionNull);
    }
    auto dialogs = result.records.Of("dialog");
    EXPECT_TRUE(dialogs.empty()) << DescribeRecords(dialogs);
  }
}

}  // namespace
