// Theora movies end to end: the real quelix.exe plays movies made by our
// fixture encoder (frames whose colour says their number) into a layer
// through TheoraLib.dll. The script saves the layer as a BMP after a number
// of engine frames and names the file after the frame that 30 fps of
// wall-clock time says, which this test compares with the frame the
// picture shows; it sees the end of the movie through the info command,
// and a damaged, a truncated and a missing movie, and a missing library,
// leave it running.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_live_win.h"
#include "screen_capture_win.h"
#include "image/image_fixtures.h"
#include "test_support.h"
#include "tools/theora_fixtures/theora_fixtures.h"
#include "tools/qxasm/asm.h"

namespace {

const char kPrelude[] = R"(config width=320 height=240 show=1 title="movie"
vars 1100
error 108180 "no label %s"
error 101510 "movie %s"
command 13 EXIT (restart 0 0)
command 42 GOTO (label 1 0)
command 44 IF
command 45 BRANCHEND
command 48 END
command 53 LET
command 104 WAIT (frames 0 0) (ms 0 0)
command 20 FILE (a 1 0) (b 1 0) (folder 1 0) (mkdir 0 0) (copy 0 0) (delete 0 0) (run 0 0) (runwait 0 0) (params 1 0) (quality 0 0) (layer 1 0) (number 0 0) (bmp 0 0)
command 73 TPLAY (name 1 0) (number 0 0) (file 1 0) (a3 0 0) (width 0 0) (height 0 0)
command 74 TCLOSE
command 75 TINFO (playing 0 0) (sample 0 0) (height 0 0) (volume 0 0) (probe 1 0) (out 1 0)
decl global v1 int[5] = 0
decl global v1000 int[16] = 0
script 0 "movie.kzs"
label SYSTEM_START
framerate 60
layer name="mv", file="blank.png", z=1
wait 1
)";

// The movie plays; after 20 and after 50 engine frames the layer is saved
// as shot_<frame the clock says>_<n>.bmp; the sound position grows while it
// plays and is 0 once the 45 frames (1.5 s) are over.
const char kPlay[] = R"(cmd 73 ; 0 s : "mv" ; 2 s : "Movies/Sound.ogv"
let v1000[0] = v1[0]
wait 20
let v1000[1] = (v1[0] - v1000[0]) * 30 / 1000
cmd 20 ; 0 s : "shot_" + str(v1000[1]) + "_1" ; 10 s : "mv" ; 12 i : 1
cmd 75 ; 1 i : 1 ; 5 s : v1000[2]
wait 30
let v1000[1] = (v1[0] - v1000[0]) * 30 / 1000
cmd 20 ; 0 s : "shot_" + str(v1000[1]) + "_2" ; 10 s : "mv" ; 12 i : 1
cmd 75 ; 1 i : 1 ; 5 s : v1000[3]
if v1000[2] <= 0 || v1000[3] <= v1000[2]
  goto "FAIL_1"
end
wait 0, 900
cmd 75 ; 1 i : 1 ; 5 s : v1000[4]
if v1000[4] != 0
  goto "FAIL_2"
end
exit 0
)";

// Movies that cannot play, one after the other; the script goes on.
const char kBroken[] = R"(cmd 73 ; 0 s : "mv" ; 2 s : "movies/damaged.ogv"
let v1000[0] = 1
cmd 73 ; 0 s : "mv" ; 2 s : "movies/none.ogv"
let v1000[1] = 1
cmd 73 ; 0 s : "mv" ; 2 s : "movies/truncated.ogv"
let v1000[2] = v1[0]
wait 0, 200
cmd 20 ; 0 s : "cut" ; 10 s : "mv" ; 12 i : 1
wait 0, 700
cmd 75 ; 1 i : 1 ; 5 s : v1000[3]
if v1000[0] != 1 || v1000[1] != 1 || v1000[3] != 0
  goto "FAIL_1"
end
exit 0
)";

struct Shot {
  int clockFrame = -1;  // the frame 30 fps of wall-clock time said
  int shown = -1;       // the frame the saved picture shows
  std::string file;
};

// The frame number a saved 64 x 48 layer shows at (10, 10); -1 when the
// file is not such a BMP.
int ShownInBmp(const std::string& path) {
  std::string b = ReadFileBytes(path);
  if (b.size() != 54 + 64 * 48 * 4 && b.size() != 54 + 64 * 48 * 3) return -1;
  int bytesPerPixel = b.size() == 54 + 64 * 48 * 4 ? 4 : 3;
  int row = 47 - 10;  // bottom row first
  size_t at = 54 + ((size_t)row * 64 + 10) * bytesPerPixel;
  uint32_t pixel = 0xFF000000u | (uint32_t)(uint8_t)b[at + 2] << 16 | (uint32_t)(uint8_t)b[at + 1] << 8 |
                   (uint8_t)b[at];
  return TheoraFrameNumber(pixel);
}

std::vector<Shot> Shots(const std::string& folder) {
  std::vector<Shot> out;
  for (int n = 1; n <= 2; ++n) {
    WIN32_FIND_DATAA found;
    std::string pattern = folder + "\\shot_*_" + std::to_string(n) + ".bmp";
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) continue;
    FindClose(h);
    Shot s;
    s.file = found.cFileName;
    s.clockFrame = std::atoi(found.cFileName + 5);
    s.shown = ShownInBmp(folder + "\\" + found.cFileName);
    out.push_back(s);
  }
  return out;
}

// A game folder with the script, a white 64 x 48 picture and the movies.
struct MovieGame {
  explicit MovieGame(const std::string& body, const std::vector<std::string>& omitDlls = {}) {
    GameRecipe game;
    game.script = std::string(kPrelude) + body;
    game.omitDlls = omitDlls;
    PngRecipe png;
    png.width = 64;
    png.height = 48;
    png.colour = 2;
    png.rows.assign(48, Bytes(64 * 3, 0xFF));
    Bytes picture = MakePng(png);
    game.files.push_back({"blank.png", std::string(picture.begin(), picture.end())});
    TheoraRecipe recipe;
    recipe.frames = 45;
    recipe.audio = true;
    std::vector<uint8_t> sound = MakeTheoraMovie(recipe);
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
      game.files.push_back({"movies\\" + name, std::string(bytes.begin(), bytes.end())});
    };
    put("sound.ogv", sound);
    put("damaged.ogv", DamagedTheora(sound, 0, 64));
    put("truncated.ogv", TruncatedTheora(sound, TheoraDataStart(sound) + (sound.size() - TheoraDataStart(sound)) / 3));
    folder = MakeGame(game);
  }
  // Every record but the shutdown, the size messages of the frame buffer
  // and a box about a support DLL this build does not ship.
  std::vector<TestLogRecord> Reports(int* sizeMessages) const {
    std::vector<TestLogRecord> out;
    *sizeMessages = 0;
    for (const TestLogRecord& r : SplitRecords(folder->Records()).reports) {
      if (r.kind == "msgbox" && r.text.rfind("メモリ確保します. OGV_SX = ", 0) == 0) {
        ++*sizeMessages;
        continue;
      }
      out.push_back(r);
    }
    return out;
  }
  std::unique_ptr<GameFolder> folder;  // null after a failure
};

}  // namespace

TEST(MediaTheoraE2E, TheShownFrameIsTheOneTheClockSaysAndTheEndIsSeen) {
  // The frames are judged against wall-clock time.
  QX_SKIP_WHEN_EMULATED();
  MovieGame g(kPlay);
  ASSERT_TRUE(g.folder);
  std::vector<int> onScreen;  // the frames the window showed, in turn
  {
    LiveGame run;
    ASSERT_TRUE(run.Start(*g.folder));
    ASSERT_TRUE(run.WaitForWindow(10000));
    // A movie in a layer is drawn while it plays (the window movies'
    // no-drawing rule is not for it): the window shows it advance.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 4000 && !run.WaitForEnd(0);) {
      Capture c = run.Screenshot();
      int n = c.width > 10 && c.height > 10 ? TheoraFrameNumber(0xFF000000u | c.rgb[10 * (size_t)c.width + 10]) : -1;
      if (n >= 0 && (onScreen.empty() || onScreen.back() != n)) onScreen.push_back(n);
      Sleep(60);
    }
    ASSERT_TRUE(run.WaitForEnd(30000)) << "the movie script did not end";
    EXPECT_EQ(run.exitCode(), 0u);
  }
  EXPECT_GE(onScreen.size(), 3u) << "the window did not show the movie advance";
  for (size_t i = 1; i < onScreen.size(); ++i) EXPECT_GT(onScreen[i], onScreen[i - 1]);
  int sizeMessages = 0;
  std::vector<TestLogRecord> reports = g.Reports(&sizeMessages);
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
  EXPECT_EQ(sizeMessages, 2) << "1 x 1 at the open, then the movie's 64 x 48";
  std::vector<Shot> shots = Shots(g.folder->dir());
  ASSERT_EQ(shots.size(), 2u);
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.file);
    ASSERT_GE(s.shown, 0) << "the saved layer shows no movie frame";
    EXPECT_LE(std::abs(s.shown - s.clockFrame), 1) << "shown " << s.shown << ", the clock says " << s.clockFrame;
  }
  // 20 and 50 frames at 60 per second: about 10 and 25 movie frames.
  EXPECT_NEAR(shots[0].clockFrame, 10, 4);
  EXPECT_NEAR(shots[1].clockFrame, 25, 6);
}

TEST(MediaTheoraE2E, BrokenAndMissingMoviesLeaveTheEngineRunning) {
  MovieGame g(kBroken);
  ASSERT_TRUE(g.folder);
  RunOptions run;
  run.timeoutMs = 30000;
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(*g.folder, run, &result));
  EXPECT_EQ(result.exitCode, 0u);
  int sizeMessages = 0;
  std::vector<TestLogRecord> reports = g.Reports(&sizeMessages);
  // The damaged movie's report; the missing one is passed over in silence.
  ASSERT_EQ(reports.size(), 1u) << DescribeRecords(reports);
  EXPECT_EQ(reports[0].code, 101510u);
  // The truncated movie played its first frames.
  int shown = ShownInBmp(g.folder->dir() + "\\cut.bmp");
  EXPECT_GE(shown, 0);
  EXPECT_LT(shown, 15);
}

TEST(MediaTheoraE2E, WithoutTheLibraryThePlayShowsItsBoxAndTheScriptGoesOn) {
  MovieGame g("cmd 73 ; 0 s : \"mv\" ; 2 s : \"movies/sound.ogv\"\nlet v1000[0] = 1\nwait 2\n"
              "if v1000[0] != 1\n  goto \"FAIL_1\"\nend\nexit 0\n",
              {"TheoraLib.dll"});
  ASSERT_TRUE(g.folder);
  GameResult result;
  ASSERT_TRUE(RunGameToEnd(*g.folder, RunOptions(), &result));
  EXPECT_EQ(result.exitCode, 0u);
  int sizeMessages = 0;
  std::vector<TestLogRecord> reports = g.Reports(&sizeMessages);
  ASSERT_EQ(reports.size(), 1u) << DescribeRecords(reports);
  EXPECT_EQ(reports[0].kind, "msgbox");
  EXPECT_EQ(reports[0].text, "DLLの読み込みに失敗しました。");
  EXPECT_EQ(sizeMessages, 0);
}
