// Theora movies as the engine plays them, through the script machine and
// the frame step's movie tick on a test clock: the frame the 30 fps clock
// says in the layer, skipped frames never asked of the decoder, the end,
// a failed decode, a size change, the info command's queries, and the
// errors of a missing layer, file or library and of a file that holds no
// movie.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "media/theora_library.h"
#include "media/theora_movie.h"
#include "scene/layer_delete.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "child_run.h"
#ifndef _WIN32
#include "dlls/theoralib/sound_out.h"
#endif
#include "report_recorder.h"
#include "test_support.h"
#include "tools/theora_fixtures/theora_fixtures.h"
#include "tools/qxasm/asm.h"
#include "vm/variables.h"
#include "vm/vm_fixture.h"

namespace {

const char kPrelude[] = R"(config width=320 height=240
vars 1100
error 101250 "%s: no layer %s"
error 101510 "movie %s"
command 13 EXIT (restart 0 0)
command 53 LET
command 104 WAIT (frames 0 0) (ms 0 0)
command 73 TPLAY (name 1 0) (number 0 0) (file 1 0) (a3 0 0) (width 0 0) (height 0 0)
command 74 TCLOSE
command 75 TINFO (playing 0 0) (sample 0 0) (height 0 0) (volume 0 0) (probe 1 0) (out 1 0)
decl global v1000 int[16] = -1
script 0 "main.kzs"
label SYSTEM_START
)";

std::vector<int32_t> g_asked;  // frames asked of the decoder
TheoraMDecodeFrameFn g_realDecode = nullptr;
int32_t g_refuse = -1;         // a frame the spy says it could not decode

int32_t THEORALIB_CALL SpyDecode(int32_t decoder, int32_t frame) {
  g_asked.push_back(frame);
  if (frame == g_refuse) return 0;
  return g_realDecode(decoder, frame);
}

class TheoraMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reports_.everyDialog = true;  // every dialog of a test is counted
    g_asked.clear();
    g_refuse = -1;
    g_ScreenGeometry.logicalWidth = 320;
    g_ScreenGeometry.logicalHeight = 240;
    g_ReleaseFlag = 0;
    clock_ = 100000;
    g_TestClock = &clock_;
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    // No sound records on the standing sound nodes: these tests play none.
    soundHook_ = g_SceneHost.soundStanding;
    g_SceneHost.soundStanding = nullptr;
#ifndef _WIN32
    // The library's record of the movie's sound plays on the test's clock.
    SetSoundOutClock([]() -> int64_t { return ClockMs(); });
#endif
  }
  void TearDown() override {
    CloseTheoraMovie();
    g_TheoraMovie.playing = 0;
    g_TheoraMovie.target = nullptr;
    g_TheoraLoadFaultHook = nullptr;
    ResetVmFloor();
    ResetSceneFloor();
    g_TestClock = nullptr;
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
    *StoredMovieWidth() = *StoredMovieHeight() = 0;
    std::filesystem::current_path(saved_);
    g_SceneHost.soundStanding = soundHook_;
#ifndef _WIN32
    SetSoundOutClock(nullptr);
#endif
    ResetCoreFloor();
  }
  void WriteMovie(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteFileBytes(dir_.Join(name), std::string(bytes.begin(), bytes.end())));
  }
  // Starts the machine on the body with a 64 x 48 white layer "m".
  void Start(const std::string& body) {
    ASSERT_NO_FATAL_FAILURE(StartScriptText(kPrelude + body + "\nexit 0\n"));
    layer_ = CreateObjectNode(g_LayerTree, "W0/m", 0, 1);
    LayerImage* r = AttachNewLayerRecord(layer_);
    uint32_t* b = ReallocLayerPixels(nullptr, 64, 48);
    for (int i = 0; i < 64 * 48; ++i) b[i] = 0xFFFFFFFFu;
    InstallImageBuffer(r, b, 64, 48);
    reports_.ClearDialogs();
  }
  // Frames as the frame step runs them: the movie tick, then the scripts;
  // the clock moves by step ms after each.
  void Frames(int count, uint32_t step) {
    for (int i = 0; i < count && !g_StopFlag; ++i) {
      TickTheoraMovie();
      RunPasses(1);
      clock_ += step;
    }
  }
  // Once the play has run, the decoder's calls go through the spy.
  void Spy() {
    ASSERT_TRUE(TheoraLibraryLoaded());
    g_realDecode = TheoraEntryTable.mDecodeFrame;
    TheoraEntryTable.mDecodeFrame = SpyDecode;
  }
  int Shown() const {
    const LayerImage* r = LayerOf(layer_);
    return TheoraFrameNumber(r->ownedBuffer[10 * 64 + 10]);
  }
  uint32_t clock_ = 0;
  StandingNodeHook soundHook_ = nullptr;
  ObjectNode* layer_ = nullptr;
  std::filesystem::path saved_;
  TempDir dir_;
  ReportRecorder reports_;
};

std::vector<uint8_t> Movie(int frames, bool sound = false) {
  TheoraRecipe s;
  s.frames = frames;
  s.audio = sound;
  return MakeTheoraMovie(s);
}

TEST_F(TheoraMovieTest, TheClockChoosesTheFrameAndTheMovieEnds) {
  ASSERT_NO_FATAL_FAILURE(WriteMovie("op.ogv", Movie(90)));
  // The name as the scripts may write it: capitals and '/' (the file is
  // looked up lower-case with '\').
  ASSERT_NO_FATAL_FAILURE(Start(R"(cmd 73 ; 0 s : "m" ; 2 s : "OP.ogv"
wait 0, 100000
)"));
  RunPasses(1);
  ASSERT_EQ(g_TheoraMovie.playing, 1);
  EXPECT_EQ(g_TheoraMovie.totalFrames, 90);
  EXPECT_EQ(Shown(), 0) << "frame 0 goes in at the play";
  ASSERT_NO_FATAL_FAILURE(Spy());
  // Engine frames of 25 ms: the movie clock at 30 fps skips some frames and
  // shows others twice; each tick asks for the frame its time says, only.
  uint32_t start = g_TheoraMovie.startTick;
  for (int i = 0; i < 40; ++i) {
    clock_ += 25;
    Frames(1, 0);
    int want = (int)((clock_ - start) * 30 / 1000);
    ASSERT_EQ(g_asked.back(), want);
    ASSERT_EQ(Shown(), want);
  }
  EXPECT_EQ(g_asked.size(), 40u);
  // A long stall: the frames in between are never decoded.
  g_asked.clear();
  clock_ = start + 2500;
  Frames(1, 0);
  ASSERT_EQ(g_asked, std::vector<int32_t>{75});
  EXPECT_EQ(Shown(), 75);
  // Ninety frames end three seconds after the start.
  clock_ = start + 2999;
  Frames(1, 0);
  EXPECT_EQ(g_TheoraMovie.playing, 1);
  EXPECT_EQ(Shown(), 89);
  clock_ = start + 3000;
  Frames(1, 0);
  EXPECT_EQ(g_TheoraMovie.playing, 0);
  EXPECT_EQ(g_TheoraMovie.target, nullptr);
  EXPECT_FALSE(TheoraLibraryLoaded());
  EXPECT_EQ(g_TheoraMovie.image, nullptr);
  EXPECT_EQ(g_TheoraMovie.frameBuffer, nullptr);
  EXPECT_EQ(Shown(), 89) << "the last picture stays";
  EXPECT_TRUE(reports_.Codes().empty());
  // Each open shows the frame-buffer message (developer mode).
  ASSERT_FALSE(reports_.BoxTexts().empty());
  EXPECT_EQ(reports_.BoxTexts()[0], "メモリ確保します. OGV_SX = 1, OGV_SY = 1");
  EXPECT_EQ(reports_.BoxTexts().back(), "メモリ確保します. OGV_SX = 64, OGV_SY = 48");
}

TEST_F(TheoraMovieTest, AFrameTheDecoderRefusesLeavesThePreviousPicture) {
  ASSERT_NO_FATAL_FAILURE(WriteMovie("op.ogv", Movie(30)));
  ASSERT_NO_FATAL_FAILURE(Start(R"(cmd 73 ; 0 s : "m" ; 2 s : "op.ogv"
wait 0, 100000
)"));
  RunPasses(1);
  ASSERT_NO_FATAL_FAILURE(Spy());
  uint32_t start = g_TheoraMovie.startTick;
  clock_ = start + 100;  // frame 3
  Frames(1, 0);
  ASSERT_EQ(Shown(), 3);
  g_refuse = 6;
  clock_ = start + 200;  // frame 6
  Frames(1, 0);
  EXPECT_EQ(g_asked.back(), 6);
  EXPECT_EQ(Shown(), 3);
  clock_ = start + 250;  // frame 7
  Frames(1, 0);
  EXPECT_EQ(Shown(), 7);
}

TEST_F(TheoraMovieTest, ASizeChangeGetsANewFrameBuffer) {
  TheoraRecipe a, b;
  a.frames = b.frames = 10;
  b.width = b.height = 32;
  b.serial = a.serial + 16;
  b.firstNumber = 10;
  ASSERT_NO_FATAL_FAILURE(WriteMovie("chain.ogv", ChainTheoraMovies(MakeTheoraMovie(a), MakeTheoraMovie(b))));
  ASSERT_NO_FATAL_FAILURE(Start(R"(cmd 73 ; 0 s : "m" ; 2 s : "chain.ogv"
wait 0, 100000
)"));
  RunPasses(1);
  ASSERT_EQ(g_TheoraMovie.totalFrames, 20);
  EXPECT_EQ(g_TheoraMovie.width, 64);
  reports_.ClearBoxes();
  uint32_t start = g_TheoraMovie.startTick;
  clock_ = start + 400;  // frame 12
  Frames(1, 0);
  EXPECT_EQ(g_TheoraMovie.width, 32);
  EXPECT_EQ(g_TheoraMovie.height, 32);
  EXPECT_EQ(Shown(), 12);
  ASSERT_EQ(reports_.BoxTexts().size(), 1u);
  EXPECT_EQ(reports_.BoxTexts()[0], "メモリ確保します. OGV_SX = 32, OGV_SY = 32");
  // The layer outside the smaller picture keeps what it had (frame 0: the
  // clock skipped the frames between).
  EXPECT_EQ(TheoraFrameNumber(LayerOf(layer_)->ownedBuffer[40 * 64 + 40]), 0);
}

TEST_F(TheoraMovieTest, InfoAnswersItsFirstQuery) {
  ASSERT_NO_FATAL_FAILURE(WriteMovie("song.ogv", Movie(30, true)));
  const unsigned char mpeg1[] = {0, 0, 1, 0xBA, 0x21}, mpeg2[] = {0, 0, 1, 0xBA, 0x44};
  ASSERT_TRUE(WriteFileBytes(dir_.Join("a.mpg"), std::string((const char*)mpeg1, 5)));
  ASSERT_TRUE(WriteFileBytes(dir_.Join("b.mpg"), std::string((const char*)mpeg2, 5)));
  ASSERT_TRUE(WriteFileBytes(dir_.Join("c.mpg"), "RIFF....AVI "));
  std::string folder = dir_.path() + "/";
  std::snprintf(g_ProgramFolder, sizeof g_ProgramFolder, "%s", folder.c_str());
  ASSERT_NO_FATAL_FAILURE(Start(R"(cmd 75 ; 1 i : 1 ; 5 s : v1000[0]
cmd 73 ; 0 s : "m" ; 4 i : 100 ; 5 i : 50
cmd 75 ; 2 i : 1 ; 5 s : v1000[1]
cmd 73 ; 0 s : "m" ; 5 i x=1 : 7
cmd 75 ; 3 i : 1 ; 2 i : 1 ; 5 s : v1000[2]
cmd 73 ; 0 s : "m" ; 2 s : "song.ogv" ; 4 i : 1
cmd 75 ; 2 i : 1 ; 5 s : v1000[3]
wait 0, 500
cmd 75 ; 1 i : 1 ; 5 s : v1000[4]
cmd 75 ; 0 i : 1 ; 1 i : 1 ; 5 s : v1000[5]
cmd 75 ; 3 i : 1 ; 0 i : 1 ; 5 s : v1000[6]
cmd 75 ; 5 s : v1000[7]
cmd 75 ; 4 s : "A.mpg" ; 5 s : v1000[8]
cmd 75 ; 4 s : "b.mpg" ; 5 s : v1000[9]
cmd 75 ; 4 s : "c.mpg" ; 5 s : v1000[10]
cmd 75 ; 4 s : "none.mpg" ; 5 s : v1000[11]
wait 0, 1000
cmd 75 ; 1 i : 1 ; 5 s : v1000[12]
)"));
  Frames(200, 20);
  ASSERT_EQ(g_StopFlag, 1) << "the script did not end";
  g_ProgramFolder[0] = 0;
  EXPECT_TRUE(reports_.Codes().empty());
  EXPECT_EQ(GetIntElement(1000, 0), 0) << "no movie yet: no sound position";
  EXPECT_EQ(GetIntElement(1000, 1), 50) << "the stored height as given";
  EXPECT_EQ(GetIntElement(1000, 2), 57) << "added to by its operator; query 2 comes before query 3";
  EXPECT_EQ(GetIntElement(1000, 3), 240) << "a play without a height takes the window's";
  EXPECT_EQ(*StoredMovieWidth(), 1);
#ifndef _WIN32
  // Half a second into a movie with sound at 22050 Hz: the sample heard.
  EXPECT_NEAR(GetIntElement(1000, 4), 11025, 1600);
#else
  // The device's position, on the wall clock: the test took less than 2 s.
  EXPECT_GE(GetIntElement(1000, 4), 0);
  EXPECT_LE(GetIntElement(1000, 4), 2 * 22050);
#endif
  EXPECT_EQ(GetIntElement(1000, 5), 0) << "no window movie plays";
  EXPECT_EQ(GetIntElement(1000, 6), 0) << "query 0 comes before query 3";
  EXPECT_EQ(GetIntElement(1000, 7), -1) << "no query: nothing stored";
  EXPECT_EQ(GetIntElement(1000, 8), 1);
  EXPECT_EQ(GetIntElement(1000, 9), 2);
  EXPECT_EQ(GetIntElement(1000, 10), 255);
  EXPECT_EQ(GetIntElement(1000, 11), 0);
  EXPECT_EQ(GetIntElement(1000, 12), 0) << "the movie has ended";
  EXPECT_EQ(g_TheoraMovie.playing, 0);
}

TEST_F(TheoraMovieTest, ErrorsLeaveTheEngineRunning) {
  ASSERT_NO_FATAL_FAILURE(WriteMovie("op.ogv", Movie(10)));
  ASSERT_NO_FATAL_FAILURE(WriteMovie("cut.ogv", TruncatedTheora(Movie(10), 100)));
  ASSERT_NO_FATAL_FAILURE(WriteMovie("text.ogv", std::vector<uint8_t>(300, 'x')));
  struct Case {
    const char* what;
    std::string body;
    bool libraryMissing;
    uint32_t code;          // the report, 0 for none
    bool stops;             // a fatal report
    const char* box;        // a message box besides the size messages, or null
  } cases[] = {
      {"no such layer", R"(cmd 73 ; 0 s : "nolayer" ; 2 s : "op.ogv")", false, 101250, true, nullptr},
      {"no such file", R"(cmd 73 ; 0 s : "m" ; 2 s : "none.ogv")", false, 0, false, nullptr},
      {"headers cut off", R"(cmd 73 ; 0 s : "m" ; 2 s : "cut.ogv")", false, 101510, false, nullptr},
      {"not a movie", R"(cmd 73 ; 0 s : "m" ; 2 s : "text.ogv")", false, 101510, false, nullptr},
      {"no library", R"(cmd 73 ; 0 s : "m" ; 2 s : "op.ogv")", true, 0, false, "DLLの読み込みに失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.ClearBoxes();
    g_TheoraLoadFaultHook = c.libraryMissing ? +[]() { return 1; } : nullptr;
    ASSERT_NO_FATAL_FAILURE(Start(c.body + "\nlet v1000[0] = 5"));
    Frames(5, 10);
    EXPECT_EQ(g_StopFlag, 1);
    if (c.code) {
      ASSERT_EQ(reports_.Codes().size(), 1u);
      EXPECT_EQ(reports_.Codes()[0], c.code);
    } else {
      EXPECT_TRUE(reports_.Codes().empty());
    }
    // A fatal report stops the script at once; otherwise it goes on.
    EXPECT_EQ(GetIntElement(1000, 0), c.stops ? -1 : 5);
    EXPECT_EQ(g_TheoraMovie.playing, 0);
    EXPECT_FALSE(TheoraLibraryLoaded());
    EXPECT_EQ(g_TheoraMovie.image, nullptr);
    bool boxed = false;
    for (const std::string& b : reports_.BoxTexts()) boxed |= c.box && b == c.box;
    EXPECT_EQ(boxed, c.box != nullptr);
    for (const std::string& b : reports_.BoxTexts()) {
      if (!c.box || b != c.box) {
        EXPECT_EQ(b.rfind("メモリ確保します.", 0), 0u) << b;
      }
    }
    g_TheoraLoadFaultHook = nullptr;
    ShutdownScriptVM();
    DestroyObjectTrees();
    ResetCoreFloor();
  }
}

TEST_F(TheoraMovieTest, ASecondPlayReplacesTheFirstAndCloseStopsIt) {
  ASSERT_NO_FATAL_FAILURE(WriteMovie("a.ogv", Movie(30)));
  TheoraRecipe s;
  s.frames = 30;
  s.firstNumber = 100;
  ASSERT_NO_FATAL_FAILURE(WriteMovie("b.ogv", MakeTheoraMovie(s)));
  ASSERT_NO_FATAL_FAILURE(Start(R"(cmd 73 ; 0 s : "m" ; 2 s : "a.ogv"
wait 0, 100
cmd 73 ; 0 s : "m" ; 2 s : "b.ogv"
wait 0, 100
cmd 74
let v1000[0] = 1
)"));
  Frames(1, 110);  // the first play
  EXPECT_EQ(Shown(), 0);
  Frames(1, 0);    // the second
  EXPECT_EQ(g_TheoraMovie.playing, 1);
  EXPECT_EQ(Shown(), 100);
  clock_ += 110;
  Frames(1, 0);    // the close
  EXPECT_EQ(GetIntElement(1000, 0), 1);
  EXPECT_EQ(g_TheoraMovie.playing, 0);
  EXPECT_FALSE(TheoraLibraryLoaded());
  EXPECT_EQ(g_TheoraMovie.image, nullptr);
  // The sanitizer's leak check at exit shows that nothing of the first
  // movie was lost.
}

TEST_F(TheoraMovieTest, ALayerDeletedWhileTheMoviePlaysIsNotWritten) {
  ASSERT_NO_FATAL_FAILURE(WriteMovie("op.ogv", Movie(30)));
  ASSERT_NO_FATAL_FAILURE(Start(R"(cmd 73 ; 0 s : "m" ; 2 s : "op.ogv"
wait 0, 100000
)"));
  RunPasses(1);
  ASSERT_EQ(g_TheoraMovie.playing, 1);
  uint32_t start = g_TheoraMovie.startTick;
  DestroyObjectNode(layer_);
  layer_ = nullptr;
  clock_ = start + 300;
  Frames(1, 0);
  EXPECT_EQ(g_TheoraMovie.target, nullptr);
  EXPECT_EQ(g_TheoraMovie.playing, 1);
  clock_ = start + 1000;
  Frames(1, 0);
  EXPECT_EQ(g_TheoraMovie.playing, 0);
}

}  // namespace

// Movies at 24, 25 and 60 pictures a second end three seconds after they
// start, and each tick shows the picture due at the movie clock's time.
TEST_F(TheoraMovieTest, MoviesAtTheirOwnRateEndOnTime) {
  for (int rate : {24, 25, 60}) {
    SCOPED_TRACE(rate);
    TheoraRecipe s;
    s.frames = rate * 3;
    s.fpsNumerator = rate;
    s.keyEvery = 32;
    ASSERT_NO_FATAL_FAILURE(WriteMovie("rate.ogv", MakeTheoraMovie(s)));
    ASSERT_NO_FATAL_FAILURE(Start(R"(cmd 73 ; 0 s : "m" ; 2 s : "rate.ogv"
wait 0, 100000
)"));
    RunPasses(1);
    ASSERT_EQ(g_TheoraMovie.playing, 1);
    uint32_t start = g_TheoraMovie.startTick;
    uint32_t ended = 0;
    for (uint32_t at = 0; at <= 4000 && !ended; at += 7) {
      clock_ = start + at;
      Frames(1, 0);
      if (!g_TheoraMovie.playing) {
        ended = at;
        break;
      }
      int due = (int)((uint64_t)(at * 30 / 1000) * rate / 30);
      ASSERT_EQ(Shown(), due) << at << " ms";
    }
    EXPECT_GE(ended, 3000u);
    EXPECT_LT(ended, 3000u + 1000u / 30u + 7u);
    EXPECT_TRUE(reports_.Codes().empty());
    ShutdownScriptVM();
    DestroyObjectTrees();
  }
}

// A movie whose first video packet does not decode (a reserved bit of the
// key frame set, its page's checksum put right), played by the command to
// its end: the layer keeps what it showed until a picture decodes, then
// follows the movie.
TEST_F(TheoraMovieTest, ADamagedMoviePlaysToItsEndKeepingThePictureBefore) {
  TheoraRecipe s;
  s.frames = 30;
  s.keyEvery = 8;
  std::vector<uint8_t> movie = UndecodableFirstFrame(MakeTheoraMovie(s));
  ASSERT_FALSE(movie.empty());
  ASSERT_NO_FATAL_FAILURE(WriteMovie("broken.ogv", movie));
  ASSERT_NO_FATAL_FAILURE(Start(R"(cmd 73 ; 0 s : "m" ; 2 s : "broken.ogv"
wait 0, 100000
)"));
  RunPasses(1);
  ASSERT_EQ(g_TheoraMovie.playing, 1);
  EXPECT_EQ(LayerOf(layer_)->ownedBuffer[10 * 64 + 10], 0xFFFFFFFFu) << "frame 0 never went in";
  uint32_t start = g_TheoraMovie.startTick;
  for (int frame = 0; frame < 30 && g_TheoraMovie.playing; ++frame) {
    clock_ = start + (uint32_t)frame * 1000 / 30 + 1;
    Frames(1, 0);
    if (frame == 0) {
      EXPECT_EQ(LayerOf(layer_)->ownedBuffer[10 * 64 + 10], 0xFFFFFFFFu);
    }
    if (frame >= 8) {
      ASSERT_EQ(Shown(), frame);
    }
  }
  clock_ = start + 1000;
  Frames(1, 0);
  EXPECT_EQ(g_TheoraMovie.playing, 0);
  EXPECT_TRUE(reports_.Codes().empty());
}

// Under allocations that fail above 8 MB (a child process): a movie whose
// frame buffer cannot be had ends at once after one box, and one whose
// packet table cannot be had is reported as error 101510; the script goes
// on either way.
TEST_F(TheoraMovieTest, ShortMemoryEndsTheMovieAndTheScriptGoesOn) {
#ifdef QX_CHILD_RUN
  if (!InChildRun()) {
    TheoraRecipe wide;
    wide.width = 2048;
    wide.height = 1536;
    wide.frames = 2;
    ASSERT_NO_FATAL_FAILURE(WriteMovie("wide.ogv", MakeTheoraMovie(wide)));
    std::vector<uint8_t> many = ManyEmptyPacketsMovie(600000);
    ASSERT_NO_FATAL_FAILURE(WriteMovie("many.ogv", many));
    EXPECT_EQ(RunChildTest("TheoraMovieTest.ShortMemoryEndsTheMovieAndTheScriptGoesOn",
                           "allocator_may_return_null=1:max_allocation_size_mb=8",
                           "QX_CHILD_DIR=" + std::filesystem::current_path().string()),
              0);
    return;
  }
  for (const char* name : {"wide.ogv", "many.ogv"})
    std::filesystem::copy_file(std::filesystem::path(std::getenv("QX_CHILD_DIR")) / name, dir_.Join(name));
  ASSERT_NO_FATAL_FAILURE(Start(R"(cmd 73 ; 0 s : "m" ; 2 s : "wide.ogv"
cmd 75 ; 2 i : 1 ; 5 s : v1000[0]
cmd 73 ; 0 s : "m" ; 2 s : "many.ogv"
cmd 75 ; 2 i : 1 ; 5 s : v1000[1]
wait 0, 100000
)"));
  reports_.ClearBoxes();
  RunPasses(1);
  EXPECT_EQ(g_TheoraMovie.playing, 0);
  std::vector<std::string> failed;
  for (const std::string& b : reports_.BoxTexts())
    if (b.rfind("メモリ確保失敗.", 0) == 0) failed.push_back(b);
  EXPECT_EQ(failed, std::vector<std::string>{"メモリ確保失敗. OGV_SX = 2048, OGV_SY = 1536"});
  EXPECT_EQ(reports_.Codes(), std::vector<uint32_t>{101510});
  size_t boxes = reports_.BoxTexts().size();
  Frames(60, 50);
  EXPECT_EQ(GetIntElement(1000, 0), 240) << "the script went on";
  EXPECT_EQ(GetIntElement(1000, 1), 240) << "the script went on";
  EXPECT_EQ(reports_.BoxTexts().size(), boxes);
  EXPECT_EQ(g_TheoraMovie.playing, 0);
#else
  GTEST_SKIP() << "needs the address sanitizer's allocation limit";
#endif
}
