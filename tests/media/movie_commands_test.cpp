// The movie and Flash commands in process over recording back ends: the
// rectangle, volume and name rules of the play command, its results and
// messages, the stop and info commands, the end notifications; the Flash
// open, info and close commands with a control that answers as told; and
// the arithmetic and probes underneath (volumes, rectangles, MPEG probe).
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include "core/frame_state.h"
#include "core/sjis.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/test_log.h"
#include "core/window_events.h"
#include "media/flash_player.h"
#include "media/movie_geometry.h"
#include "media/movie_player.h"
#include "media/theora_movie.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "test_env.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "vm/vm_fixture.h"

namespace {

// ---------------------------------------------------------------- arithmetic

TEST(MovieGeometry, VolumesOfBothBackEnds) {
  struct Case { int64_t v; int32_t graph; int64_t mci; };
  const Case cases[] = {{0, -10000, 0}, {1, -9633, 3}, {128, -1204, 500}, {200, -429, 781}, {256, 0, 1000},
                        {-5, -10000, -19}, {300, 0, 1171}, {-1, -10000, -3},
                        // Any script value has a defined volume, MCI's within int32.
                        {INT64_MAX, 0, INT32_MAX}, {INT64_MIN, -10000, INT32_MIN},
                        {(int64_t)INT32_MAX + 1, 0, INT32_MAX}, {8589934, 0, 33554429}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(MovieGraphVolume(c.v), c.graph);
    EXPECT_EQ(MciMovieVolume(c.v), c.mci);
  }
}

TEST(MovieGeometry, RectanglesOverThePicture) {
  // 800 x 600 logical shown at 1200 x 900 from (40, 0) of the client area.
  MoviePresentArea a = {40, 0, 1200, 900, 800, 600};
  MovieWindowRect g = MapMovieRectForGraph(a, 3, 5, 101, 7);
  EXPECT_EQ(g.x, 44);  // 40 + 4.5, truncated
  EXPECT_EQ(g.y, 7);   // 7.5 truncated
  EXPECT_EQ(g.width, 151);
  EXPECT_EQ(g.height, 10);
  MovieWindowRect m = MapMovieRectForMci(a, 3, 5, 101, 7);
  EXPECT_EQ(m.x, 43);
  EXPECT_EQ(m.y, 5);
  EXPECT_EQ(m.width, 151);
  EXPECT_EQ(m.height, 10);
  // A zero logical size leaves the rectangle unscaled.
  MoviePresentArea z = {2, 3, 640, 480, 0, 0};
  MovieWindowRect u = MapMovieRectForGraph(z, 10, 20, 30, 40);
  EXPECT_EQ(u.x, 12);
  EXPECT_EQ(u.y, 23);
  EXPECT_EQ(u.width, 30);
  EXPECT_EQ(u.height, 40);
}

// Script values far outside what a window takes: each input and result
// saturates to int32. The expected values are worked out by hand.
TEST(MovieGeometry, ExtremeRectanglesSaturate) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  struct Case {
    MoviePresentArea area;
    int64_t x, y, w, h;
    MovieWindowRect graph, mci;
  };
  const MoviePresentArea half = {50, 0, 400, 300, 800, 600};
  const MoviePresentArea twice = {10, 20, 1600, 1200, 800, 600};
  const MoviePresentArea steep = {10, 10, 2000000000, 2000000000, 1, 1};
  const Case cases[] = {
      {half, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX,
       {1073741873, 1073741823, 1073741823, 1073741823}, {kMax, kMax, 1073741823, 1073741823}},
      {half, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN,
       {-1073741774, -1073741824, -1073741824, -1073741824}, {-2147483598, kMin, -1073741824, -1073741824}},
      {half, 0, 0, 0, 0, {50, 0, 0, 0}, {50, 0, 0, 0}},
      {half, -1, -3, -1, -3, {49, -1, 0, -1}, {49, -3, 0, -1}},
      {twice, INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN, {kMax, kMin, kMax, kMin}, {kMax, -2147483628, kMax, kMin}},
      {twice, (int64_t)kMax + 1, (int64_t)kMin - 1, -1, 0, {kMax, kMin, -2, 0}, {kMax, -2147483628, -2, 0}},
      {steep, -5, 5, 3, -2, {kMin, kMax, kMax, kMin}, {5, 15, kMax, kMin}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.w << " " << c.h << " over " << c.area.width);
    MovieWindowRect g = MapMovieRectForGraph(c.area, c.x, c.y, c.w, c.h);
    EXPECT_EQ(g.x, c.graph.x);
    EXPECT_EQ(g.y, c.graph.y);
    EXPECT_EQ(g.width, c.graph.width);
    EXPECT_EQ(g.height, c.graph.height);
    MovieWindowRect m = MapMovieRectForMci(c.area, c.x, c.y, c.w, c.h);
    EXPECT_EQ(m.x, c.mci.x);
    EXPECT_EQ(m.y, c.mci.y);
    EXPECT_EQ(m.width, c.mci.width);
    EXPECT_EQ(m.height, c.mci.height);
  }
}

TEST(MovieGeometry, FullScreenAreaKeepsTheAspect) {
  struct Case { int32_t sw, sh, lw, lh, ox, oy, w, h; };
  const Case cases[] = {{1920, 1080, 800, 600, 240, 0, 1440, 1080},
                        {1280, 1024, 800, 600, 0, 32, 1280, 960},
                        {800, 600, 800, 600, 0, 0, 800, 600},
                        {1024, 768, 0, 600, 0, 0, 1024, 768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sw);
    MoviePresentArea a = FullScreenMovieArea(c.sw, c.sh, c.lw, c.lh);
    EXPECT_EQ(a.originX, c.ox);
    EXPECT_EQ(a.originY, c.oy);
    EXPECT_EQ(a.width, c.w);
    EXPECT_EQ(a.height, c.h);
  }
}

TEST(MovieGeometry, MpegProbeOfBytes) {
  struct Case { std::vector<uint8_t> bytes; int kind; };
  const Case cases[] = {{{0, 0, 1, 0xBA, 0x21}, 1}, {{0, 0, 1, 0xBA, 0x2F}, 1}, {{0, 0, 1, 0xBA, 0x44}, 2},
                        {{0, 0, 1, 0xBA, 0x7F}, 2}, {{0, 0, 1, 0xBA, 0x31}, 255}, {{0, 0, 1, 0xBA, 0x84}, 255},
                        {{0, 0, 1, 0xB3, 0x21}, 255}, {{0, 0, 1, 0xBA}, 255}, {{}, 255}};
  for (const Case& c : cases) EXPECT_EQ(ProbeMpegBytes(c.bytes.data(), c.bytes.size()), c.kind);
}

TEST(MovieGeometry, NamesAreLowerCasedWithBackslashes) {
  char out[64];
  NormaliseMovieName(out, sizeof out, "Movie/OP.MPG");
  EXPECT_STREQ(out, "movie\\op.mpg");
  // "ソ" is 83 5C: its second byte stays, and so does a letter after a lead byte.
  NormaliseMovieName(out, sizeof out, "\x83\x5C/\x82\x41" "B");
  EXPECT_STREQ(out, "\x83\x5C\\\x82\x41" "b");
  // A cut never leaves a lone lead byte.
  char small[4];
  NormaliseMovieName(small, sizeof small, "AB\x83\x5C");
  EXPECT_STREQ(small, "ab");
}

// ---------------------------------------------------------------- the commands

struct GraphCall {
  std::string path;
  MovieWindowRect rect;
  int64_t volume;
  bool vmr9;
};

struct Recorder {
  std::vector<std::string> calls;
  std::vector<GraphCall> plays;
  std::vector<int64_t> volumes;     // DirectShow's, as given
  std::vector<int32_t> mciVolumes;  // MCI's, as its command would say them
  std::vector<MovieWindowRect> rects;
  int playResult = 0;
  int mciResult = 1;
  int ended = 0;
  // Flash
  int windowResult = 1;
  int32_t totalFrames = 0;
  bool control = false;
  int32_t frame = 0;
  int playing = 0;
  std::string variable;  // empty: cannot be read
  std::vector<std::string> flashPaths;
};
Recorder* g_rec = nullptr;

const MovieBackend kRecordingMovie = {
    [](const char* p, MovieWindowRect r, int64_t v, bool vmr9) {
      g_rec->calls.push_back("playGraph");
      g_rec->plays.push_back({p, r, v, vmr9});
      return g_rec->playResult;
    },
    [] { g_rec->calls.push_back("teardown"); },
    [] { g_rec->calls.push_back("stopGraph"); },
    [] { return g_rec->ended; },
    [](MovieWindowRect r) {
      g_rec->rects.push_back(r);
      return 0;
    },
    [](int64_t v) { g_rec->volumes.push_back(v); },
    [](const char* p, MovieWindowRect r) {
      g_rec->calls.push_back("playMci");
      g_rec->plays.push_back({p, r, 0, false});
      return g_rec->mciResult;
    },
    [] { g_rec->calls.push_back("closeMci"); },
    [] { g_rec->calls.push_back("stopMci"); },
    [](int64_t v) { g_rec->mciVolumes.push_back(MciMovieVolume(v)); },
    [](MovieWindowRect r) { g_rec->rects.push_back(r); },
};

const FlashBackend kRecordingFlash = {
    [](MovieWindowRect r) {
      g_rec->rects.push_back(r);
      return g_rec->windowResult;
    },
    [](MovieWindowRect r) { g_rec->rects.push_back(r); },
    [] { g_rec->calls.push_back("destroyWindow"); },
    [](const char* path) {
      g_rec->flashPaths.push_back(path);
      g_rec->control = g_rec->totalFrames > 0;
      return g_rec->totalFrames;
    },
    [] {
      g_rec->calls.push_back("release");
      g_rec->control = false;
    },
    [] { return g_rec->control; },
    [] { return g_rec->frame; },
    [] { return g_rec->playing; },
    [](const char* name, char* out, size_t size) {
      g_rec->calls.push_back(std::string("var ") + name);
      if (g_rec->variable.empty()) return -1;
      CopySjis(out, size, g_rec->variable.c_str());
      return 0;
    },
};

const char kHead[] = R"(config width=800 height=600 show=1 title="movie"
vars 1100
error 101510 "cannot play"
error 104060 "no file %s"
error 101140 "type"
command 13 EXIT (restart 0 0)
command 53 LET
command 70 MOVIE (name 1 0) (play 0 0) (x 0 0) (y 0 0) (w 0 0) (h 0 0) (vol 0 0)
command 71 MOVIESTOP
command 72 MOVIEINFO (q 0 0)*6 (probe 1 0) (out 0 0)
command 76 MOVIE76 (a 0 0) (b 1 0)
command 73 TPLAY (name 1 0) (number 0 0) (file 1 0) (a3 0 0) (width 0 0) (height 0 0)
command 22 FLASH (name 1 0) (create 0 0) (x 0 0) (y 0 0) (w 0 0) (h 0 0) (kept 0 0)
command 23 FLASHCLOSE
command 24 FLASHINFO (q 0 0)*9 (out 0 0)
decl global v1000 int[16] = 0
decl global v1001 float = 0
decl global v1002 string = ""
script 0 "movie.kzs"
label SYSTEM_START
)";

struct MovieCommands : ::testing::Test {
  TempDir dir;
  std::filesystem::path saved;
  std::string boxes;
  Recorder rec;
  void SetUp() override {
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directories(dir.Join("movie"));
    WriteFileBytes(dir.Join("movie/op.mpg"), std::string("\x00\x00\x01\xBA\x21", 5));
    WriteFileBytes(dir.Join("two.mpg"), std::string("\x00\x00\x01\xBA\x44", 5));
    WriteFileBytes(dir.Join("intro.swf"), "FWS");
    CopySjis(g_ProgramFolder, sizeof g_ProgramFolder, (dir.path() + "/").c_str());
    boxes = dir.Join("boxes.log");
    SetTestEnv("KZ_TEST_LOG", boxes.c_str());
    TestLogReset();
    g_rec = &rec;
    g_MovieBackend = &kRecordingMovie;
    g_FlashBackend = &kRecordingFlash;
    g_MovieState = MovieState{0, 256, 0, 0, 0, 0, {0}, 0};
    g_FlashState = FlashState{};
    g_MoviePlaying = 0;
    g_FullScreen = 0;
    // An 800 x 600 screen shown at 400 x 300 in a 500 x 300 client area.
    g_ScreenGeometry.logicalWidth = 800;
    g_ScreenGeometry.logicalHeight = 600;
    g_ScreenGeometry.presentationWidth = 400;
    g_ScreenGeometry.presentationHeight = 300;
    g_ScreenGeometry.clientWidth = 500;
    g_ScreenGeometry.clientHeight = 300;
  }
  void TearDown() override {
    ResetVmFloor();
    ResetCoreFloor();
    g_MovieBackend = &kPlatformMovieBackend;
    g_FlashBackend = &kPlatformFlashBackend;
    g_MoviePlaying = 0;
    g_rec = nullptr;
    if (!saved.empty()) std::filesystem::current_path(saved);
    SetTestEnv("KZ_TEST_LOG", "");
    TestLogReset();
    g_ProgramFolder[0] = 0;
  }
  // Runs the body after the head, to its exit.
  void Run(const std::string& body) {
    KzbinProgram p;
    std::string error;
    ASSERT_TRUE(AssembleText(std::string(kHead) + body + "\nexit 0\n", &p, &error)) << error;
    ASSERT_EQ(StartProgram(p), 0) << g_LastReportCode;
    RunPasses(20);
    EXPECT_EQ(g_StopFlag, 1) << "the script did not end";
  }
  int64_t V(int i) { return GetIntElement(1000, i); }
  std::vector<TestLogRecord> Boxes() { return RecordsOfKindIn(ReadTestLog(boxes), "msgbox"); }
  static std::vector<TestLogRecord> RecordsOfKindIn(const std::vector<TestLogRecord>& all, const char* kind) {
    std::vector<TestLogRecord> out;
    for (const TestLogRecord& r : all)
      if (r.kind == kind) out.push_back(r);
    return out;
  }
};

TEST_F(MovieCommands, PlayMapsTheRectangleAndKeepsTheName) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 70 ; 0 s : "Movie/OP.MPG" ; 1 i : 1 ; 2 i : 100 ; 3 i : 60 ; 4 i : 400 ; 5 i : 300 ; 6 i : 128
cmd 72 ; 0 i : 1 ; 7 i : v1000[0]
cmd 72 ; 5 i : 1 ; 7 i : v1000[1]
cmd 70 ; 1 i : 0
cmd 72 ; 0 i : 1 ; 7 i : v1000[2]
cmd 70 ; 1 i : 1 ; 2 x=1 i : 10
cmd 72 ; 1 i : 1 ; 7 i : v1000[3]
cmd 72 ; 3 i : 1 ; 7 i : v1000[4])"));
  EXPECT_EQ(g_LastReportCode, 0u);
  ASSERT_EQ(rec.plays.size(), 2u);
  EXPECT_EQ(rec.plays[0].path, "movie\\op.mpg");
  // Origin (50, 0), half size: 50 + 100 / 2, 60 / 2, 400 / 2, 300 / 2.
  EXPECT_EQ(rec.plays[0].rect.x, 100);
  EXPECT_EQ(rec.plays[0].rect.y, 30);
  EXPECT_EQ(rec.plays[0].rect.width, 200);
  EXPECT_EQ(rec.plays[0].rect.height, 150);
  EXPECT_EQ(rec.plays[0].volume, 128);
  EXPECT_TRUE(rec.plays[0].vmr9);  // the user settings' default renderer switch
  // Without a name the kept one plays again, the rectangle moved by += 10.
  EXPECT_EQ(rec.plays[1].path, "movie\\op.mpg");
  EXPECT_EQ(rec.plays[1].rect.x, 105);
  EXPECT_EQ(V(0), 1);
  EXPECT_EQ(V(1), 128);
  EXPECT_EQ(V(2), 0);
  EXPECT_EQ(V(3), 110);
  EXPECT_EQ(V(4), 400);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"playGraph", "stopGraph", "playGraph"}));
  EXPECT_EQ(rec.volumes, (std::vector<int64_t>{128}));
  EXPECT_EQ(g_MoviePlaying, 1);
}

TEST_F(MovieCommands, AbsentRectangleTakesTheScreenAndAMissingFileDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 70 ; 0 s : "two.mpg" ; 6 i : 64
cmd 70 ; 0 s : "none.mpg" ; 1 i : 1 ; 6 i : 10 ; 2 i : 7
cmd 72 ; 5 i : 1 ; 7 i : v1000[0]
cmd 72 ; 1 i : 1 ; 7 i : v1000[1]
cmd 72 ; 3 i : 1 ; 7 i : v1000[2]
cmd 72 ; 4 i : 1 ; 7 i : v1000[3]
cmd 72 ; 6 s : "two.mpg" ; 7 i : v1000[4]
cmd 72 ; 6 s : "MOVIE/op.mpg" ; 7 i : v1000[5]
cmd 72 ; 6 s : "none.mpg" ; 7 i : v1000[6]
cmd 72 ; 6 s : "intro.swf" ; 7 i : v1000[7])"));
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_TRUE(rec.plays.empty());
  EXPECT_EQ(V(0), 64);  // the missing file's volume was not taken
  EXPECT_EQ(V(1), 7);   // but its rectangle argument was applied before the check
  EXPECT_EQ(V(2), 800);
  EXPECT_EQ(V(3), 600);
  EXPECT_EQ(V(4), 2);
  EXPECT_EQ(V(5), 1);
  EXPECT_EQ(V(6), 0);
  EXPECT_EQ(V(7), 255);
  EXPECT_STREQ(g_MovieState.fileName, "two.mpg");
}

TEST_F(MovieCommands, FailedPlaysReportOrShowTheirCode) {
  struct Case { int result; uint32_t report; const char* box; };
  const Case cases[] = {{-1, 101510, nullptr}, {-2, 0, "ムービー再生エラー (Error No.-2)"},
                        {-100, 0, "ムービー再生エラー (Error No.-100)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    rec = Recorder();
    rec.playResult = c.result;
    TestLogReset();
    std::filesystem::remove(boxes);
    g_MoviePlaying = 0;
    ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 70 ; 0 s : "two.mpg" ; 1 i : 1
cmd 72 ; 0 i : 1 ; 7 i : v1000[0])"));
    EXPECT_EQ(g_LastReportCode, c.report);
    EXPECT_EQ(V(0), 0);
    auto shown = Boxes();
    if (c.box) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, c.box);
      EXPECT_EQ(shown[0].caption, "");
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
}

TEST_F(MovieCommands, StopCommandAndTheEndOfTheMovie) {
  ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 70 ; 0 s : "two.mpg" ; 1 i : 1 ; 6 i : 100
cmd 71
cmd 72 ; 5 i : 1 ; 7 i : v1000[0]
cmd 70 ; 1 i : 1
cmd 76 ; 0 i : 5 ; 1 s : "x")"));
  EXPECT_EQ(V(0), 256);
  EXPECT_EQ(g_MovieState.fileName[0], 0);
  // After the stop no name is kept: the second play has an empty path.
  ASSERT_EQ(rec.plays.size(), 2u);
  EXPECT_EQ(rec.plays[1].path, "");
  // The end of the movie clears the flag; other events do not.
  g_MoviePlaying = 1;
  rec.ended = 0;
  OnMovieGraphNotify();
  EXPECT_EQ(g_MoviePlaying, 1);
  rec.ended = 1;
  OnMovieGraphNotify();
  EXPECT_EQ(g_MoviePlaying, 0);
}

TEST_F(MovieCommands, MciBackEnd) {
  g_MovieState.useMci = 1;
  rec.mciResult = 1;
  ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 70 ; 0 s : "two.mpg" ; 1 i : 1 ; 2 i : 100 ; 3 i : 60 ; 4 i : 400 ; 5 i : 300 ; 6 i : 128
cmd 70 ; 1 i : 0)"));
  ASSERT_EQ(rec.plays.size(), 1u);
  // MCI shifts by the origin without scaling the position.
  EXPECT_EQ(rec.plays[0].rect.x, 150);
  EXPECT_EQ(rec.plays[0].rect.y, 60);
  EXPECT_EQ(rec.plays[0].rect.width, 200);
  EXPECT_EQ(rec.plays[0].rect.height, 150);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"playMci", "stopMci"}));
  // The volume argument, then the play's own.
  EXPECT_TRUE(rec.volumes.empty());
  EXPECT_EQ(rec.mciVolumes, (std::vector<int32_t>{500, 500}));
  EXPECT_EQ(g_MovieState.mciOpen, 1);
  g_MoviePlaying = 1;
  OnMciNotify(4);  // aborted or superseded: still playing
  EXPECT_EQ(g_MoviePlaying, 1);
  OnMciNotify(1);
  EXPECT_EQ(g_MoviePlaying, 0);
  g_MovieState.mciOpen = 0;
  g_MoviePlaying = 1;
  OnMciNotify(1);  // no MCI movie open
  EXPECT_EQ(g_MoviePlaying, 1);
  g_MovieState.useMci = 0;
}

// An MCI open that fails plays nothing: reported as DirectShow reports a
// file it cannot play, and the movie is not taken as playing (nothing would
// ever notify its end).
TEST_F(MovieCommands, FailedMciOpenIsReportedAndNotPlaying) {
  g_MovieState.useMci = 1;
  rec.mciResult = 0;
  Run(R"(cmd 70 ; 0 s : "two.mpg" ; 1 i : 1
cmd 72 ; 0 i : 1 ; 7 i : v1000[0])");
  EXPECT_EQ(g_LastReportCode, 101510u);
  EXPECT_EQ(V(0), 0);
  EXPECT_EQ(g_MoviePlaying, 0);
  EXPECT_EQ(g_MovieState.mciOpen, 0);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"playMci"}));
  EXPECT_TRUE(rec.mciVolumes.empty());
  EXPECT_TRUE(Boxes().empty());
  // The same command plays once the device opens.
  rec = Recorder();
  ResetCoreFloor();
  Run(R"(cmd 70 ; 1 i : 1
cmd 72 ; 0 i : 1 ; 7 i : v1000[0])");
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(V(0), 1);
  EXPECT_EQ(g_MovieState.mciOpen, 1);
  g_MovieState.useMci = 0;
}

// Every command that stores a rectangle, given the extremes of a script
// value: each reaches its window with a defined rectangle (saturated to
// int32), and the stored values read back as given. The Theora play command
// stores the same width and height as the window movies.
TEST_F(MovieCommands, ExtremeScriptValuesGiveDefinedWindows) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  // 0x8000000000000000 is the assembler's way to write INT64_MIN.
  struct Case { const char* text; int64_t value; int32_t graphPos, mciPos, size; };
  const Case cases[] = {{"0x8000000000000000", INT64_MIN, -1073741774, -2147483598, -1073741824},
                        {"9223372036854775807", INT64_MAX, 1073741873, kMax, 1073741823},
                        {"0", 0, 50, 50, 0},
                        {"-7", -7, 46, 43, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string v = c.text;
    for (int mci = 0; mci <= 1; ++mci) {
      rec = Recorder();
      g_MovieState = MovieState{(uint8_t)mci, 256, 0, 0, 0, 0, {0}, 0};
      Run("cmd 70 ; 0 s : \"two.mpg\" ; 1 i : 1 ; 2 i : " + v + " ; 3 i : " + v + " ; 4 i : " + v + " ; 5 i : " +
          v + " ; 6 i : " + v + "\ncmd 72 ; 1 i : 1 ; 7 i : v1000[0]\ncmd 72 ; 4 i : 1 ; 7 i : v1000[1]"
          "\ncmd 72 ; 5 i : 1 ; 7 i : v1000[2]");
      ASSERT_EQ(rec.plays.size(), 1u);
      const MovieWindowRect& r = rec.plays[0].rect;
      // x: origin 50 (+ x / 2 for DirectShow), y: origin 0.
      EXPECT_EQ(r.x, mci ? c.mciPos : c.graphPos);
      EXPECT_EQ(r.y, mci ? (c.value > 0 ? kMax : c.value < kMin ? kMin : (int32_t)c.value) : c.size);
      EXPECT_EQ(r.width, c.size);
      EXPECT_EQ(r.height, c.size);
      EXPECT_EQ(V(0), c.value);
      EXPECT_EQ(V(1), c.value);
      EXPECT_EQ(V(2), c.value);
      if (mci) {
        int32_t volume = c.value > 0 ? kMax : c.value < 0 ? (c.value < kMin ? kMin : -27) : 0;
        EXPECT_EQ(rec.mciVolumes, (std::vector<int32_t>{volume, volume}));
      }
    }
    // Flash: its window at the origin-shifted position, the size halved.
    rec = Recorder();
    rec.totalFrames = 3;
    g_FlashState = FlashState{};
    Run("cmd 22 ; 0 s : \"intro.swf\" ; 1 i : 1 ; 2 i : " + v + " ; 3 i : " + v + " ; 4 i : " + v + " ; 5 i : " + v +
        "\ncmd 24 ; 4 i : 1 ; 9 i : v1000[0]");
    ASSERT_EQ(rec.rects.size(), 1u);
    EXPECT_EQ(rec.rects[0].x, c.mciPos);
    EXPECT_EQ(rec.rects[0].width, c.size);
    EXPECT_EQ(rec.rects[0].height, c.size);
    EXPECT_EQ(V(0), c.value);
    CloseFlash();
    // Theora's play command stores the size; the next window movie plays in it.
    rec = Recorder();
    g_MovieState = MovieState{0, 256, 0, 0, 0, 0, {0}, 0};
    KzbinProgram p;
    std::string error;
    ASSERT_TRUE(AssembleText(std::string(kHead) + "cmd 70 ; 0 s : \"two.mpg\"\ncmd 73 ; 0 s : \"m\" ; 4 i : " + v +
                                 " ; 5 i : " + v + "\ncmd 70 ; 1 i : 1\nexit 0\n",
                             &p, &error))
        << error;
    ASSERT_EQ(StartProgram(p), 0) << g_LastReportCode;
    ObjectNode* layer = CreateObjectNode(g_LayerTree, "W0/m", 0, 1);
    ASSERT_NE(layer, nullptr);
    AttachNewLayerRecord(layer);
    RunPasses(20);
    EXPECT_EQ(g_StopFlag, 1);
    ASSERT_EQ(rec.plays.size(), 1u);
    EXPECT_EQ(rec.plays[0].rect.width, c.size);
    EXPECT_EQ(rec.plays[0].rect.height, c.size);
    EXPECT_EQ(g_MovieState.width, c.value);
    ShutdownScriptVM();
    DestroyObjectTrees();
  }
}

// ---------------------------------------------------------------- Flash

TEST_F(MovieCommands, FlashOpenInfoAndClose) {
  rec.totalFrames = 40;
  rec.frame = 12;
  rec.playing = 1;
  rec.variable = "37abc";
  ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 24 ; 6 i : 1 ; 9 i : v1000[0]
cmd 22 ; 0 s : "Intro.SWF" ; 2 i : 100 ; 3 i : 60 ; 4 i : 400
cmd 24 ; 8 i : 1 ; 9 i : v1000[1]
cmd 24 ; 5 i : 1 ; 9 i : v1000[2]
cmd 22 ; 1 i : 1 ; 6 i : 99
cmd 24 ; 0 i : 1 ; 9 i : v1000[3]
cmd 24 ; 1 i : 1 ; 9 i : v1000[4]
cmd 24 ; 6 i : 1 ; 9 i : v1000[5]
cmd 24 ; 7 i : 1 ; 9 i : v1000[6]
cmd 24 ; 8 i : 1 ; 9 i : v1000[7]
cmd 24 ; 8 i : 1 ; 9 i : v1001
cmd 23
cmd 24 ; 7 i : 1 ; 9 i : v1000[8]
cmd 24 ; 6 i : 1 ; 9 i : v1000[9])"));
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(V(0), 0);  // no movie yet
  EXPECT_EQ(V(1), 0);  // the name alone opens nothing
  EXPECT_EQ(V(2), 600);
  ASSERT_EQ(rec.flashPaths.size(), 1u);
  EXPECT_EQ(rec.flashPaths[0], dir.path() + "/intro.swf");
  ASSERT_EQ(rec.rects.size(), 1u);
  EXPECT_EQ(rec.rects[0].x, 150);
  EXPECT_EQ(rec.rects[0].y, 60);
  EXPECT_EQ(rec.rects[0].width, 200);
  EXPECT_EQ(rec.rects[0].height, 300);
  EXPECT_EQ(V(3), 1);
  EXPECT_EQ(V(4), 37);
  EXPECT_EQ(V(5), 12);
  EXPECT_EQ(V(6), 99);
  EXPECT_EQ(V(7), 40);
  EXPECT_EQ(GetDoubleElement(1001, 0), 40.0);
  EXPECT_EQ(V(8), 0);
  EXPECT_EQ(V(9), 0);
  EXPECT_EQ(g_FlashState.open, 0);
  EXPECT_EQ(g_FlashState.fileName[0], 0);
  EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "release"), rec.calls.end());
  EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "destroyWindow"), rec.calls.end());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MovieCommands, FlashFailures) {
  // A missing movie: fatal 104060 naming it, nothing kept.
  ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 22 ; 0 s : "Missing.swf" ; 1 i : 1)"));
  EXPECT_EQ(g_LastReportCode, 104060u);
  EXPECT_TRUE(rec.flashPaths.empty());
  // No window: its box, and the command goes on.
  rec.windowResult = 0;
  ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 22 ; 0 s : "intro.swf" ; 1 i : 1
cmd 24 ; 8 i : 1 ; 9 i : v1000[0])"));
  EXPECT_EQ(g_LastReportCode, 0u);
  auto shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "ウィンドウを生成できませんでした。");
  EXPECT_TRUE(shown[0].captionNull);
  EXPECT_TRUE(rec.flashPaths.empty());
  // A control that cannot read the variable: the box names it, 0 is stored.
  rec.windowResult = 1;
  rec.totalFrames = 5;
  rec.variable = "";
  // The log keeps its file open until it is reset.
  TestLogReset();
  std::filesystem::remove(boxes);
  ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 22 ; 0 s : "intro.swf" ; 1 i : 1
let v1000[1] = 5
cmd 24 ; 1 i : 1 ; 9 i : v1000[1])"));
  EXPECT_EQ(V(1), 0);
  shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "変数 quelixe が見つかりませんでした。\r\nルートの変数になっているか、また整数が格納されているか、\r\n確認してください。");
  // A string variable for the frame is a fatal type error.
  ASSERT_NO_FATAL_FAILURE(Run(R"(cmd 22 ; 0 s : "intro.swf" ; 1 i : 1
cmd 24 ; 6 i : 1 ; 9 i : v1002)"));
  EXPECT_EQ(g_LastReportCode, 101140u);
}

}  // namespace
