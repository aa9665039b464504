// The sample game (demo/game.qxa) played in process, frame by frame, from
// the same data.qpf that scripts/make-demo.sh packs: the script machine,
// the layer and CG commands, the file locator over the pack, the save data
// and the compositor are the engine's own; a stand-in rasteriser inks a
// block for every character (the native build has no GDI). Clicks and the
// Enter key are fed through the key states the script reads. What the
// player would see is checked on composed frames: the title with its text,
// a message half typed inside the message window, the two yards mixed at
// the cross-fade's midpoint, and the saved line back after the load. Before
// the title the opening movie plays through the engine's Theora path and
// our TheoraLib, on the test's clock: its pictures are the ones the movie
// was encoded from, it runs to its end (or a press skips it) and the title
// follows. Auto mode plays round after round without input and must not
// pile up layers. And scripts/make-demo.sh, over the native tools, lays out
// exactly that game.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include "app/frame_step.h"
#include "core/clock.h"
#include "core/frame_pacing.h"
#include "core/frame_state.h"
#include "core/key_states.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/user_settings.h"
#include "files/decoding_tables.h"
#include "files/file_locator.h"
#include "files/pack_archive.h"
#include "files/pack_writer.h"
#include "files/save_data.h"
#include "media/theora_library.h"
#include "media/theora_movie.h"
#include "scene/layer_image.h"
#include "scene/blend_tables.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "scene/drawing_workers.h"
#include "core/object_path.h"
#include "text/message_text.h"
#include "text/text_slots.h"
#include "test_support.h"
#include "tools/common/direct_compression.h"
#include "tools/demo_art/demo_art.h"
#include "tools/qxasm/asm.h"
#include "vm/vm_fixture.h"
#ifndef _WIN32
#include "dlls/theoralib/sound_out.h"
#endif
#include "recording_hosts.h"
#ifdef _WIN32
#include "app/support_dlls_win.h"
#include "image/image_dlls.h"
#include "image/webp_binding.h"
#endif

namespace {

// The variables the script documents at its top.
constexpr uint32_t kSwitches = 1090, kProgress = 1091, kState = 1010, kLine = 1011;
enum Progress { kStage = 0, kTyped = 1, kFadeStep = 2, kLoads = 3, kWaits = 4, kRounds = 5, kOpeningEnd = 8, kHeard = 9 };
enum Stage { kTitle = 1, kTyping = 2, kLineShown = 3, kFading = 4, kLoaded = 5, kMovie = 7, kMovieOver = 8 };
enum OpeningEnd { kRanToItsEnd = 1, kSkipped = 2, kNoMovie = 3 };
constexpr int64_t kOpeningSamples = (int64_t)kDemoOpeningFrames * kDemoOpeningSoundRate / 30;

// The message window's place on the screen (msgwin.png at 20, 350) and
// where the script starts a line in it.
constexpr int kWindowX = 20, kWindowY = 350, kWindowW = 600, kWindowH = 110;
constexpr int kTextX = kWindowX + 24, kTextY = kWindowY + 30, kAdvance = 22;

// The stand-in rasteriser: every character is a solid block in the middle
// of its cell, so drawn text leaves pixels of exactly the text colour.
std::vector<uint8_t> g_glyph;
int BlockGlyph(const char*, int, int32_t, int32_t, int32_t, int32_t, int32_t side) {
  g_glyph.assign((size_t)side * side / 8, 0xFF);
  for (int y = side / 8; y < side * 7 / 8; ++y)
    for (int x = side / 8; x < side * 3 / 4; ++x) g_glyph[(size_t)y * (side / 8) + x / 8] &= (uint8_t)~(0x80u >> (x & 7));
  FontSlots[g_CurrentTextSlot].bits = g_glyph.data();
  FontSlots[g_CurrentTextSlot].side = side;
  return 0;
}


uint8_t Channel(uint32_t c, int shift) { return (uint8_t)(c >> shift); }

class DemoScene : public ::testing::Test {
 protected:
  KeptHosts keptHosts_;  // the glyph drawing as wired comes back
  ReportRecorder reports_;
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    BindDirectCompression();
#ifdef _WIN32
    // The pictures are read through the game's own support DLLs here, as
    // the program binds them at start-up (natively they are linked in).
    if (!g_KzPngPreload) BindPngDll();
    if (!g_WebpAvailable) BindWebpDll();
#endif
    BuildFileDecodingTables();
    BuildSignedProductTables();
    BuildBlendTables();
    InitTextTables();
    const char* names[] = {"IPAGothic"};
    const uint8_t jp[] = {1}, pitch[] = {0};
    ASSERT_EQ(SetFontList(1, names, jp, pitch), 0);
    g_TextHost.drawGlyph = BlockGlyph;
    ASSERT_EQ(CreateTextStreamRecord(), 0);
    g_ScreenGeometry.logicalWidth = 640;
    g_ScreenGeometry.logicalHeight = 480;
    ResetPacks();
    ClearMemoryGroups();
    g_PackedMode = g_InsideProgramMode = 0;
    g_LooseFilesFirstUnpacked = g_LooseFilesFirstPacked = 0;
    strcpy(g_SaveFolder, "save\\");
    FreeDataBlocks(-1);
    FreeMemorySaveSlots();
    ResetKeyStates();
    clock_ = 10000;
    g_TestClock = &clock_;
    // The frames start afresh: the frame step's own state, the pacing from
    // now at the rate a game starts with.
    ResetFrameStep();
    g_Pacing = PacingState{};
    ResetPacingClock();
    g_FramesPerSecond = 60;
#ifndef _WIN32
    // The library's record of the movie's sound plays on the test's clock.
    SetSoundOutClock([]() -> int64_t { return ClockMs(); });
#endif
  }
  void TearDown() override {
    CloseTheoraMovie();
    g_TheoraMovie.playing = 0;
    g_TheoraMovie.target = nullptr;
#ifndef _WIN32
    SetSoundOutClock(nullptr);
#endif
    ShutdownScriptVM();
    ResetReports();
    StopDrawingWorkers();
    DestroyObjectTrees();
    FreeTextStreamRecord();
    FreeFontList();
    for (FontSlot& s : FontSlots) s.bits = nullptr;
    g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
    g_TestClock = nullptr;
    // The rate auto mode asked for goes with the game.
    ResetFrameStep();
    g_FramesPerSecond = 60;
    ResetPacks();
    FreeDataBlocks(-1);
    FreeMemorySaveSlots();
    ResetKeyStates();
    g_ActiveWindowIndex = -1;  // the frames' input made window 0 active
    std::filesystem::current_path(saved_);
  }

  // Packs the game as make-demo.sh does, puts the pack and the opening
  // movie in the (current) game folder and starts the script machine over
  // it with the switches.
  void Start(int64_t autoMode = 0, int64_t frameRate = 0, bool movie = true) {
    KzbinProgram program;
    std::string error;
    ASSERT_TRUE(AssembleText(ReadFileBytes(SourceDir() + "/demo/game.qxa"), &program, &error)) << error;
    std::vector<uint8_t> pack;
    ASSERT_TRUE(BuildPackImage(DemoPackEntries(program), PackWriterOptions(), &pack, &error)) << error;
    ASSERT_TRUE(WriteHostFile("data.qpf", pack));
    for (const DemoFile& f : movie ? LooseFiles() : std::vector<DemoFile>()) {
      std::filesystem::create_directories(std::filesystem::path(f.name).parent_path());
      ASSERT_TRUE(WriteHostFile(f.name, f.bytes));
    }
    ASSERT_EQ(SetUpPacks(), 0);
    ShutdownScriptVM();
    ResetReports();
    ASSERT_EQ(CreateStandingNodes(), 0);
    // Everything, the compiled files included, comes out of the pack.
    g_CompiledFileReader = ReadEngineFile;
    ASSERT_EQ(StartScriptVM(), 0) << Reports();
    root_ = FindObjectByPath(g_LayerTree, "W0", 1);
    ASSERT_NE(root_, nullptr);
    LayerImage* r = LayerOf(root_) ? LayerOf(root_) : AttachNewLayerRecord(root_);
    ASSERT_NE(r, nullptr);
    InstallImageBuffer(r, AllocPixelBuffer(nullptr, 640, 480, nullptr), 640, 480);
    Var(kSwitches).ints[0] = autoMode;
    Var(kSwitches).ints[1] = frameRate;
  }

  static VariableRecord& Var(uint32_t n) { return g_VariableTable[n]; }
  static int64_t P(int i) { return Var(kProgress).ints[i]; }
  static int64_t State(int i) { return Var(kState).ints[i]; }
  static std::string Line() { return Var(kLine).strings[0] ? Var(kLine).strings[0] : ""; }
  std::string Reports() const {
    std::string s;
    for (const RecordedReport& r : reports_.reports)
      s += (r.box ? std::string("box ") : std::to_string(r.code) + " ") + SjisToUtf8(r.text) + "\n";
    return s;
  }

  // The movie is encoded once for all the tests.
  static const std::vector<DemoFile>& LooseFiles() {
    static const std::vector<DemoFile> files = MakeDemoLooseFiles();
    return files;
  }

  // One frame: the key sample (key 1 the left button, 13 Enter) pressed in
  // it when asked, released otherwise, polled through the key machine as
  // the main loop's pass takes it before the frame; the frame's work takes 16 ms of the test's clock;
  // then the engine's own frame step (the movie's tick, the script passes,
  // the dirty pass, the pacing to the frame's deadline, the marks reset)
  // with no windows to draw.
  void Frame(int pressed = 0) {
    FrameInput input;
    if (pressed) input.keysDown = {pressed};
    PollFrameInput(input);
    clock_ += 16;
    frameStart_ = clock_;
    RunFrameStep(kHeadlessFramePlatform);
  }
  // Frames until the condition holds (false after the limit or a stop).
  template <typename F>
  bool Until(F done, int limit = 2000) {
    for (int n = 0; n < limit && !g_StopFlag; ++n) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // Waits until the script waits for input it has not had yet, and
  // answers with a press.
  bool Advance(int key = 1) {
    if (!Until([&] { return P(kWaits) > answered_; })) return false;
    answered_ = P(kWaits);
    Frame(key);
    return true;
  }

  // The frame as the window would show it.
  const LayerImage* Compose() {
    EXPECT_EQ(ComposeWindow(0, kComposeWhole), 0);
    return LayerOf(root_);
  }
  static uint32_t At(const LayerImage* r, int x, int y) { return r->pixels[(size_t)y * r->width + x] & 0xFFFFFF; }
  // Pixels in [x0, x1) x [y0, y1) of exactly the colour.
  static int Count(const LayerImage* r, int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(r, x, y) == colour;
    return n;
  }
  static const LayerImage* Layer(const char* name) {
    char path[kObjectPathMax + 1];
    if (ResolveObjectPath(path, name, g_LayerBasePath, 0) < 0) return nullptr;
    return LayerOf(FindObjectByPath(g_LayerTree, path, 0));
  }
  static int NodeCount(const ObjectNode* n) {
    int count = 1;
    for (const ObjectNode* c = n->firstChild; c; c = c->nextSibling) count += NodeCount(c);
    return count;
  }

  TempDir dir_;
  std::filesystem::path saved_;
  uint32_t clock_ = 0;
  uint32_t frameStart_ = 0;  // the clock when the last frame ticked the movie
  int64_t answered_ = 0;
  ObjectNode* root_ = nullptr;
};

// Each channel of c lies within tolerance of the mix a + (b - a) * f / 256.
::testing::AssertionResult IsMix(uint32_t c, uint32_t a, uint32_t b, int f, int tolerance) {
  for (int shift : {16, 8, 0}) {
    int want = Channel(a, shift) + (Channel(b, shift) - Channel(a, shift)) * f / 256;
    if (std::abs(Channel(c, shift) - want) > tolerance)
      return ::testing::AssertionFailure() << std::hex << c << " is not the mix of " << a << " and " << b;
  }
  return ::testing::AssertionSuccess();
}

// How far a composed frame is from frame n of the opening as it was drawn
// for the encoder: the mean channel difference over a grid of points.
double OpeningDistance(const LayerImage* f, int n) {
  double sum = 0;
  int count = 0;
  for (int y = 4; y < 480; y += 12)
    for (int x = 4; x < 640; x += 12, ++count) {
      uint32_t got = f->pixels[(size_t)y * f->width + x], want = DemoOpeningPixel(n, x, y);
      for (int shift : {16, 8, 0}) sum += std::abs(Channel(got, shift) - Channel(want, shift));
    }
  return sum / (3.0 * count);
}
// The frame of the opening that a composed frame shows best (the still
// frames at its end all count as its first).
int ShownOpeningFrame(const LayerImage* f) {
  int best = 0;
  double nearest = 1e9;
  for (int n = 0; n <= kDemoOpeningFrames - kDemoOpeningHold; ++n) {
    double d = OpeningDistance(f, n);
    if (d < nearest) nearest = d, best = n;
  }
  return best;
}

// The opening movie through the engine's Theora path and our library, on
// the test's clock: it starts after the first frame, each composed frame
// shows the picture the movie was encoded from at the time the clock says,
// it runs to its end (3 s) with its sound heard along, its last still
// picture up as it ends, and the title follows with the movie, its layer
// and the library gone.
TEST_F(DemoScene, TheOpeningMovieRunsToItsEndAndTheTitleFollows) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Until([] { return P(kStage) == kMovie; }, 10)) << Reports();
  ASSERT_EQ(g_TheoraMovie.playing, 1);
  EXPECT_EQ(g_TheoraMovie.totalFrames, kDemoOpeningFrames);
  const uint32_t start = g_TheoraMovie.startTick;
  int checked = 0;
  for (int n = 1; P(kStage) == kMovie && n < 400; ++n) {
    Frame();
    if (P(kStage) != kMovie || n % 7 != 0) continue;
    int due = (int)((frameStart_ - start) * 30 / 1000);
    const LayerImage* f = Compose();
    SCOPED_TRACE(due);
    // The frame due fits the picture as well as any other does (frames
    // close to it, or the still ones at the end, may fit as well).
    double distance = OpeningDistance(f, due);
    EXPECT_LT(distance, 4.0) << "not the movie's picture";
    EXPECT_LT(distance, OpeningDistance(f, ShownOpeningFrame(f)) + 0.25) << "not the frame the clock says";
    ++checked;
  }
  EXPECT_GE(checked, 20);
  ASSERT_EQ(P(kStage), kMovieOver);
  EXPECT_EQ(P(kOpeningEnd), kRanToItsEnd);
  // It closed at its end, not before and hardly after.
  EXPECT_GE(clock_ - start, 3000u);
  EXPECT_LT(clock_ - start, 3000u + 2 * 16);
  EXPECT_EQ(g_TheoraMovie.decoder, 0);
  EXPECT_LT(OpeningDistance(Compose(), kDemoOpeningFrames - 1), 4.0) << "the last picture is not up";
#ifndef _WIN32
  // The sound heard along to its end (natively the library's record plays
  // on the test's clock; a Windows device plays on the wall clock, which
  // these frames do not follow).
  EXPECT_GE(P(kHeard), kOpeningSamples * 9 / 10);
  EXPECT_LE(P(kHeard), kOpeningSamples);
  SoundOutRecord played = SoundOutPlayed();
  EXPECT_EQ(played.opened, played.closed) << "the movie's sound output is still open";
  EXPECT_EQ(played.rate, kDemoOpeningSoundRate);
  EXPECT_GT(played.loudest, 2000) << "the movie's sound is silent";
#endif
  ASSERT_TRUE(Until([] { return P(kStage) == kTitle; }, 10));
  EXPECT_EQ(Layer("movie"), nullptr);
  EXPECT_FALSE(TheoraLibraryLoaded());
  EXPECT_GT(Count(Compose(), 144, 140, 496, 184, 0xFF8CB4), 2000) << "no title after the movie";
  EXPECT_TRUE(reports_.reports.empty()) << Reports();
}

// A click while the movie plays stops it at once and the title follows;
// without the movie file the game starts at the title.
TEST_F(DemoScene, AClickSkipsTheOpeningMovieAndAMissingOneIsPassedBy) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(Until([] { return P(kStage) == kMovie; }, 10)) << Reports();
  const uint32_t start = g_TheoraMovie.startTick;
  for (int n = 0; n < 30; ++n) Frame();
  ASSERT_EQ(P(kStage), kMovie);
  int due = (int)((frameStart_ - start) * 30 / 1000);
#ifndef _WIN32
  EXPECT_GT(P(kHeard), 0);
#endif
  Frame(1);
  EXPECT_EQ(P(kStage), kMovieOver);
  EXPECT_EQ(P(kOpeningEnd), kSkipped);
  EXPECT_EQ(g_TheoraMovie.decoder, 0) << "the movie goes on after the click";
  EXPECT_FALSE(TheoraLibraryLoaded());
  const LayerImage* f = Compose();
  EXPECT_LT(OpeningDistance(f, due), OpeningDistance(f, ShownOpeningFrame(f)) + 0.25)
      << "the picture at the click is not held";
#ifndef _WIN32
  EXPECT_LT(P(kHeard), kOpeningSamples / 3);
#endif
  ASSERT_TRUE(Until([] { return P(kStage) == kTitle; }, 10));
  EXPECT_EQ(Layer("movie"), nullptr);
  EXPECT_LT(clock_ - start, 1000u);
  for (int n = 0; n < 5; ++n) Frame();
  EXPECT_EQ(P(kStage), kTitle) << "the click reached the title too";
  EXPECT_TRUE(reports_.reports.empty()) << Reports();

  std::filesystem::remove_all("movie");
  ASSERT_NO_FATAL_FAILURE(Start(0, 0, false));
  ASSERT_TRUE(Until([] { return P(kStage) == kTitle; }, 3));
  EXPECT_EQ(P(kOpeningEnd), kNoMovie);
  EXPECT_EQ(Layer("movie"), nullptr);
  EXPECT_TRUE(reports_.reports.empty()) << Reports();
}

TEST_F(DemoScene, APlayerGoesThroughTitleSceneSaveAndLoad) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint32_t kTitleInk = 0xFF8CB4, kInk = 0xFFFFFF;

  // The title: its picture, the title drawn in pink across the middle,
  // the start line blinking, nothing going on until a press.
  ASSERT_TRUE(Until([] { return P(kStage) == kTitle; })) << Reports();
  const LayerImage* f = Compose();
  EXPECT_GT(Count(f, 144, 140, 496, 184, kTitleInk), 2000) << "no title text";
  EXPECT_EQ(Count(f, 0, 0, 640, 130, kTitleInk), 0) << "title ink above the title";
  const LayerImage* press = Layer("press");
  ASSERT_NE(press, nullptr);
  bool shown[2] = {false, false};
  for (int n = 0; n < 80; ++n) {
    Frame();
    shown[Layer("press")->visible ? 1 : 0] = true;
  }
  EXPECT_TRUE(shown[0] && shown[1]) << "the start line does not blink";
  EXPECT_EQ(P(kStage), kTitle);
  ASSERT_TRUE(Advance(13)) << "Enter does not start the game";

  // Line 0 half typed: the characters so far inside the message window,
  // none yet where the rest of the line goes; the character fully in.
  ASSERT_TRUE(Until([] { return P(kStage) == kTyping && P(kTyped) == 8; })) << Reports();
  EXPECT_EQ(State(0), 0);
  EXPECT_EQ(Layer("chara")->opacity, 256);
  f = Compose();
  int typedInk = Count(f, kTextX, kTextY - 4, kTextX + 8 * kAdvance, kTextY + 24, kInk);
  EXPECT_GT(typedInk, 8 * 100) << "the typed characters are missing";
  EXPECT_EQ(Count(f, kTextX + 8 * kAdvance + 4, kWindowY, kWindowX + kWindowW, kWindowY + kWindowH, kInk), 0)
      << "characters not yet typed are shown";
  EXPECT_EQ(Count(f, 0, 0, 640, kWindowY, kInk), 0) << "text ink outside the message window";
  // The window is where it belongs: a dark body under a light rim, over a
  // much lighter yard just above it.
  auto luma = [&](int x, int y) {
    uint32_t c = At(f, x, y);
    return (Channel(c, 16) * 3 + Channel(c, 8) * 6 + Channel(c, 0)) / 10;
  };
  EXPECT_LT(luma(400, kWindowY + 80), 90);
  EXPECT_GT(luma(400, kWindowY + 1), luma(400, kWindowY + 6) + 60);
  EXPECT_GT(luma(30, kWindowY - 20), 150);

  // The line ends, and a press shows line 1; a press while it types shows
  // the rest of it at once.
  ASSERT_TRUE(Until([] { return P(kStage) == kLineShown; }));
  EXPECT_EQ(Line(), "おはよう！　今日もいい天気だね。");
  ASSERT_TRUE(Advance());
  ASSERT_TRUE(Until([] { return State(0) == 1 && P(kTyped) == 2; }));
  Frame(1);
  Frame();
  EXPECT_EQ(P(kStage), kLineShown);
  EXPECT_EQ(P(kTyped), 12);
  EXPECT_EQ(Line(), "あ、チャイムが鳴ったよ。");

  // The cross-fade: at its midpoint the flat sky is half one yard, half
  // the other, and the blur at its widest has softened the edges.
  ASSERT_TRUE(Advance());
  ASSERT_TRUE(Until([] { return P(kStage) == kFading && P(kFadeStep) == 30; }));
  f = Compose();
  EXPECT_TRUE(IsMix(At(f, 60, 60), DemoMorningSky(60), DemoEveningSky(60), 128, 2));
  const LayerImage* from = Layer("bgfrom");
  const LayerImage* to = Layer("bgto");
  const LayerImage* bg = Layer("bg");
  ASSERT_TRUE(from && to && bg);
  int blurred = 0;
  for (int i = 0; i < 640 * 480; ++i)
    blurred += !IsMix(bg->pixels[i] & 0xFFFFFF, from->pixels[i] & 0xFFFFFF, to->pixels[i] & 0xFFFFFF, 128, 6);
  EXPECT_GT(blurred, 2000) << "no blur on the way";
  ASSERT_TRUE(Until([] { return P(kStage) == kTyping; }));
  EXPECT_EQ(Layer("bgfrom"), nullptr);
  EXPECT_EQ(Layer("bgto"), nullptr);
  EXPECT_EQ(At(Compose(), 60, 60), DemoEveningSky(60) & 0xFFFFFF);

  // Line 3 is saved to the file the save folder names and to slot 1.
  ASSERT_TRUE(Advance());
  ASSERT_TRUE(Until([] { return State(0) == 3 && P(kStage) == kLineShown; }));
  std::string file = ReadFileBytes("save/scene.sd");
  ASSERT_GT(file.size(), kSaveHeaderSize);
  EXPECT_EQ(file.substr(0, 4), "KZSD");
  EXPECT_NE(g_MemorySaveSlots[1].data, nullptr);
  EXPECT_EQ(State(3), 4);

  // Line 4 moves on; leaving it loads, and the saved line is back with the
  // scene as it was then.
  ASSERT_TRUE(Advance());
  ASSERT_TRUE(Until([] { return State(0) == 4 && P(kStage) == kLineShown; }));
  EXPECT_EQ(Line(), "それじゃあ、ロードしてさっきの所へ戻ろう。");
  EXPECT_EQ(State(3), 5);
  ASSERT_TRUE(Advance());
  ASSERT_TRUE(Until([] { return P(kStage) == kLoaded; }));
  EXPECT_EQ(P(kLoads), 1);
  EXPECT_EQ(State(0), 3);
  EXPECT_EQ(State(1), 2);
  EXPECT_EQ(State(2), 1);
  EXPECT_EQ(State(3), 4);
  EXPECT_EQ(Line(), "ここまでを、セーブしておくね。");
  f = Compose();
  EXPECT_EQ(At(f, 60, 60), DemoEveningSky(60) & 0xFFFFFF);
  EXPECT_GT(Count(f, kTextX, kTextY - 4, kTextX + 14 * kAdvance, kTextY + 24, kInk), 14 * 100)
      << "the saved line is not shown";
  EXPECT_EQ(Count(f, kTextX + 15 * kAdvance, kWindowY, kWindowX + kWindowW, kWindowY + kWindowH, kInk), 0);

  // From the saved line the scene goes on to its end without a second
  // load and returns to the title with only the title's layers.
  for (int expectLine : {4, 5}) {
    ASSERT_TRUE(Advance(expectLine == 4 ? 13 : 1));
    ASSERT_TRUE(Until([&] { return State(0) == expectLine && P(kStage) == kLineShown; })) << expectLine;
  }
  ASSERT_TRUE(Advance());
  ASSERT_TRUE(Until([] { return P(kStage) == kTitle; }));
  EXPECT_EQ(P(kRounds), 1);
  EXPECT_EQ(P(kLoads), 0);
  for (const char* gone : {"chara", "msg", "msgtext", "bgfrom", "bgto"}) EXPECT_EQ(Layer(gone), nullptr) << gone;
  EXPECT_TRUE(reports_.reports.empty()) << Reports();
  EXPECT_EQ(g_StopFlag, 0);
}

// Auto mode: no input at all, the rate the switch asks for, every round
// saves and loads once, and round after round leaves the same layers and
// threads behind.
TEST_F(DemoScene, AutoModePlaysRoundAfterRoundWithoutPilingUp) {
  ASSERT_NO_FATAL_FAILURE(Start(1, 1000));
  std::vector<int> layers, threads;
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(Until([&] { return P(kStage) == kLoaded; }, 5000)) << "round " << round << "\n" << Reports();
    EXPECT_EQ(State(0), 3);
    ASSERT_TRUE(Until([&] { return P(kRounds) == round && P(kStage) == kTitle; }, 5000)) << round;
    layers.push_back(NodeCount(g_LayerTree));
    threads.push_back(NodeCount(g_ThreadTree));
  }
  EXPECT_EQ(g_FramesPerSecond, 1000);
  // The opening played once, at start-up, to its end.
  EXPECT_EQ(P(kOpeningEnd), kRanToItsEnd);
  EXPECT_EQ(layers[0], layers[1]);
  EXPECT_EQ(layers[1], layers[2]);
  EXPECT_EQ(threads[0], threads[2]);
  EXPECT_TRUE(reports_.reports.empty()) << Reports();
  EXPECT_EQ(g_StopFlag, 0);
}


#ifndef _WIN32
// scripts/make-demo.sh, run over the native tools, lays the game out as the
// tests above play it: the program and its DLLs, and one pack holding the
// compiled files and every picture and sound byte for byte with its type
// (the QCG character under its picture name) -- and beside it nothing but
// the opening movie.
TEST_F(DemoScene, MakeDemoPacksEverythingTheGameReads) {
  ASSERT_FALSE(BinaryDir().empty()) << "QX_BINARY_DIR is set by ctest";
  namespace fs = std::filesystem;
  fs::path build = fs::path(dir_.path()) / "build";
  fs::create_directories(build / "cross" / "bin");
  fs::create_directory_symlink(fs::absolute(BinaryDir()), build / "native");
  ASSERT_TRUE(WriteFileBytes((build / "cross" / "bin" / "quelix.exe").string(), "MZ program"));
  ASSERT_TRUE(WriteFileBytes((build / "cross" / "bin" / "KZZLB.dll").string(), "MZ library"));
  std::string command = "QX_BUILD='" + build.string() + "' bash '" + SourceDir() + "/scripts/make-demo.sh' '" +
                        (fs::path(dir_.path()) / "game").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::vector<std::string> loose;
  for (const auto& e : fs::directory_iterator(fs::path(dir_.path()) / "game")) loose.push_back(e.path().filename());
  std::sort(loose.begin(), loose.end());
  EXPECT_EQ(loose, (std::vector<std::string>{"KZZLB.dll", "data.qpf", "movie", "quelix.exe"}));
  // Beside the pack only the opening movie, as the tests play it.
  for (const DemoFile& f : LooseFiles()) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadHostFile((fs::path(dir_.path()) / "game" / f.name).string(), &bytes));
    EXPECT_TRUE(bytes == f.bytes) << "differs from what the tests play";
  }

  std::vector<uint8_t> pack;
  ASSERT_TRUE(ReadHostFile((fs::path(dir_.path()) / "game" / "data.qpf").string(), &pack));
  std::vector<PackImageEntry> entries;
  std::string error;
  ASSERT_TRUE(ParsePackImage(pack, &entries, &error)) << error;
  KzbinProgram program;
  ASSERT_TRUE(AssembleText(ReadFileBytes(SourceDir() + "/demo/game.qxa"), &program, &error)) << error;
  std::map<std::string, PackWriterEntry> want;
  for (PackWriterEntry& e : DemoPackEntries(program)) want[e.name] = e;
  std::map<std::string, uint8_t> types;
  for (const PackImageEntry& e : entries) types[e.name] = e.type;
  ASSERT_EQ(types.size(), want.size());
  std::filesystem::current_path(fs::path(dir_.path()) / "game");
  ASSERT_EQ(SetUpPacks(), 0);
  for (const auto& [name, entry] : want) {
    SCOPED_TRACE(name);
    ASSERT_EQ(types.count(name), 1u);
    EXPECT_EQ(types[name], entry.type);
    LocatedFile located{};
    ASSERT_EQ(LocateFile(&located, name.c_str(), 1), 2) << "not in the pack";
    ASSERT_EQ(LoadLocatedFile(&located, name.c_str()), 0);
    EXPECT_TRUE(located.size == entry.data.size() && memcmp(located.data, entry.data.data(), located.size) == 0)
        << "differs from what the tests play";
    free(located.data);
  }
  EXPECT_TRUE(reports_.reports.empty()) << Reports();
}
#endif

}  // namespace
