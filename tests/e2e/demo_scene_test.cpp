// The sample game played through by hand, from outside: the real
// quelix.exe with data.qpf and the opening movie laid out as
// scripts/make-demo.sh makes them, clicks and the Enter key sent as
// hardware input (SendInput) to its window. The opening movie plays first:
// screenshots while it plays show the pictures it was encoded from, and
// as it ends its last still picture is up and its sound was heard; a click
// skips it. The script test hooks hold the scripts still at five points
// while the window keeps drawing -- the movie's end, the title, line 0
// half typed, the cross-fade's midpoint and the saved line back after the
// load -- and each screenshot is checked
// by structure: the title's ink, the typed characters inside the message
// window and none past them, the two yards' sky mixed half and half, the
// evening yard and the saved line after the load. The screenshots are left
// in the test results (scene-*.bmp; scripts/demo-shots.sh turns them into
// the README's pictures). The close button then asks the quit question.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "capture_pixels_win.h"
#include "e2e_live_win.h"
#include "test_support.h"
#include "tools/demo_art/demo_art.h"
#include "tools/qxasm/asm.h"

namespace {

// The message window on the screen (msgwin.png at 20, 350) and where the
// script types a line into it, one 22-pixel step a character.
constexpr int kWindowX = 20, kWindowY = 350, kWindowW = 600, kWindowH = 110;
constexpr int kTextX = kWindowX + 24, kTextY = kWindowY + 30, kAdvance = 22;

// How far a screenshot is from frame n of the opening movie as it was drawn
// for the encoder: the mean channel difference over a grid of points.
double OpeningDistance(const Capture& c, int n) {
  double sum = 0;
  int count = 0;
  for (int y = 4; y < 480; y += 12)
    for (int x = 4; x < 640; x += 12, ++count) {
      uint32_t got = At(c, x, y), want = DemoOpeningPixel(n, x, y);
      sum += std::abs(R(got) - R(want)) + std::abs(G(got) - G(want)) + std::abs(B(got) - B(want));
    }
  return sum / (3.0 * count);
}
// The frame of the opening a screenshot shows best, and how far it is from
// it (the still frames at the movie's end all count as the first of them).
constexpr int kOpeningStill = kDemoOpeningFrames - kDemoOpeningHold;
int ShownOpeningFrame(const Capture& c, double* distance) {
  int best = 0;
  *distance = 1e9;
  for (int n = 0; n <= kOpeningStill; ++n) {
    double d = OpeningDistance(c, n);
    if (d < *distance) *distance = d, best = n;
  }
  return best;
}
// The movie's sound in samples, and what of it lies before its still end.
constexpr long long kOpeningSamples = (long long)kDemoOpeningFrames * kDemoOpeningSoundRate / 30;

bool TitleInk(uint32_t c) { return R(c) > 200 && G(c) > 100 && G(c) < 190 && B(c) > 140; }
bool TextInk(uint32_t c) { return R(c) > 230 && G(c) > 230 && B(c) > 230; }

// Text ink at the typed characters (n of them) and none past them, inside
// the message window; the window itself dark under a light rim.
void ExpectMessage(const Capture& c, int typed, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_GT(Count(c, kTextX, kTextY - 4, kTextX + typed * kAdvance, kTextY + 26, TextInk), typed * 12)
      << "the typed characters are missing";
  EXPECT_EQ(Count(c, kTextX + typed * kAdvance + 8, kWindowY + 6, kWindowX + kWindowW - 6, kWindowY + kWindowH - 6,
                  TextInk),
            0)
      << "characters past the typed ones";
  EXPECT_LT(Luma(At(c, 560, kWindowY + 80)), 100);
  EXPECT_GT(Luma(At(c, 560, kWindowY + 1)), Luma(At(c, 560, kWindowY + 8)) + 50);
}

// The latest value the watch records give each element.
std::map<std::string, std::string> Watched(const std::vector<TestLogRecord>& records) {
  std::map<std::string, std::string> last;
  for (const TestLogRecord& r : records)
    if (r.kind == "watch") last[r.caption] = r.text;
  return last;
}
long long Number(const std::map<std::string, std::string>& w, const char* element) {
  auto it = w.find(element);
  return it == w.end() ? -1 : atoll(it->second.c_str());
}

struct Shot {
  const char* pause;  // the paused record's caption and text
  const char* file;   // in the test results
};
const Shot kShots[] = {
    {"1091:0=8", "scene-opening.bmp"},
    {"1091:0=1", "scene-title.bmp"},
    {"1091:1=8", "scene-typing.bmp"},
    {"1091:2=30", "scene-crossfade.bmp"},
    {"1091:0=5", "scene-loaded.bmp"},
};

TEST(DemoSceneE2E, PlayedFromOutsideThroughSaveLoadAndQuit) {
  std::string pauses;
  for (const Shot& s : kShots) pauses += std::string(pauses.empty() ? "" : ",") + s.pause;
  LiveGame live;
  ASSERT_TRUE(live.Start(SampleGame(), RunOptions().Env({{"KZ_TEST_WATCH", "1091:0,1091:3,1091:4,1091:5,1091:6,1091:7,"
                                                                           "1091:8,1091:9,1010:0,1010:3,1011:0"},
                                                          {"KZ_TEST_PAUSE", pauses}})));
  ASSERT_TRUE(live.WaitForWindow(10000));
  const GameFolder& game = live.game();
  HWND w = live.window();
  live.Foreground();
  const UINT resume = RegisterWindowMessageA("QuelixTestResume");

  std::vector<Capture> shots;
  long long answered = 0;
  int presses = 0;
  DWORD pressedAt = 0;
  size_t pausesSeen = 0;
  std::map<std::string, std::string> watched;
  // The opening's frames the screenshots showed while it played.
  std::vector<int> movieFrames;
  double movieWorst = 0;
  // Plays until the scene has ended and the title is back.
  for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 120000; Sleep(60)) {
    std::vector<TestLogRecord> records = game.Records();
    watched = Watched(records);
    if (Number(watched, "1091:0") == 7 && pausesSeen == 0) {
      Capture c = CaptureClient(w);
      double distance = 0;
      int shown = c.width == 640 ? ShownOpeningFrame(c, &distance) : -1;
      // Until the stage's record the window may still show the frame
      // before the first picture (black).
      if (shown >= 0 && !(movieFrames.empty() && shown == 0)) {
        movieFrames.push_back(shown);
        movieWorst = std::max(movieWorst, distance);
      }
      continue;
    }
    std::vector<TestLogRecord> paused = RecordsOfKind(records, "paused");
    if (paused.size() > pausesSeen) {
      const TestLogRecord& p = paused[pausesSeen];
      ASSERT_LT(pausesSeen, std::size(kShots));
      EXPECT_EQ(p.caption + "=" + p.text, kShots[pausesSeen].pause);
      Sleep(400);  // frames go on drawing while the scripts are held
      shots.push_back(CaptureClient(w));
      EXPECT_TRUE(SaveBmp(shots.back(), BinaryDir() + "\\test-results\\" + kShots[pausesSeen].file));
      ++pausesSeen;
      PostMessageA(w, resume, 0, 0);
      continue;
    }
    if (Number(watched, "1091:5") >= 1 && Number(watched, "1091:0") == 1) break;
    long long waits = Number(watched, "1091:4"), stage = Number(watched, "1091:0");
    // A press that came while the scripts were held is gone by the time
    // they run again: one still waiting for after a while is sent again.
    bool lost = waits == answered && (stage == 1 || stage == 3 || stage == 5) && GetTickCount() - pressedAt > 2500;
    if (waits > answered || lost) {
      answered = waits;
      pressedAt = GetTickCount();
      // The title is left with Enter, every line with a click.
      if (presses++ == 0)
        live.Key(VK_RETURN);
      else
        live.Click(320, 200);
    }
  }
  ASSERT_EQ(shots.size(), std::size(kShots)) << DescribeRecords(game.Records());
  EXPECT_EQ(Number(watched, "1091:5"), 1) << "the scene did not come back to the title";
  for (const Capture& c : shots) ASSERT_EQ(c.width, 640) << "no client area to capture";

  // The opening: while it played the window showed its pictures, advancing;
  // as it ended (the scripts held there) its last still picture was up, its
  // sound had been heard nearly to the end, and the title came next.
  ASSERT_FALSE(movieFrames.empty()) << "no screenshot while the movie played";
  EXPECT_LT(movieWorst, 8.0) << "the window did not show the movie's pictures";
  for (size_t i = 1; i < movieFrames.size(); ++i) EXPECT_GE(movieFrames[i], movieFrames[i - 1] - 1);
  EXPECT_EQ(Number(watched, "1091:8"), 1) << "the movie did not run to its end";
  double endDistance = 0;
  // (The blossom's last frames before the still one hardly differ from it.)
  EXPECT_GE(ShownOpeningFrame(shots[0], &endDistance), kOpeningStill - 3) << "not the movie's last picture at its end";
  EXPECT_LT(OpeningDistance(shots[0], kDemoOpeningFrames - 1), 5.0);
  EXPECT_GE(Number(watched, "1091:9"), kOpeningSamples / 2) << "the movie's sound stopped early";
  // (The device may play the last block of the sound a little past it.)
  EXPECT_LE(Number(watched, "1091:9"), kOpeningSamples + kDemoOpeningSoundRate / 20);

  // The title: the title's pink ink in its place and nowhere above it.
  EXPECT_GT(Count(shots[1], 144, 136, 500, 190, TitleInk), 400);
  EXPECT_EQ(Count(shots[1], 0, 0, 640, 125, TitleInk), 0);
  // Line 0 half typed over the morning yard.
  ExpectMessage(shots[2], 8, "half typed");
  uint32_t morning = DemoMorningSky(60), evening = DemoEveningSky(60);
  EXPECT_TRUE(Near(Mean(shots[2], 60, 60), R(morning), G(morning), B(morning), 3));
  // The midpoint: the flat sky half one yard, half the other.
  EXPECT_TRUE(Near(Mean(shots[3], 60, 60), (R(morning) + R(evening)) / 2, (G(morning) + G(evening)) / 2,
                   (B(morning) + B(evening)) / 2, 6));
  // After the load: the evening yard and the saved line (14 characters).
  EXPECT_TRUE(Near(Mean(shots[4], 60, 60), R(evening), G(evening), B(evening), 3));
  EXPECT_GT(Count(shots[4], kTextX, kTextY - 4, kTextX + 14 * 20, kTextY + 26, TextInk), 14 * 12);

  // The variables the load brought back are those of the saved line, and
  // the watch saw them change on the way (line 4, five lines shown).
  std::vector<TestLogRecord> records = game.Records();
  std::vector<std::string> lineValues, shownValues;
  for (const TestLogRecord& r : records) {
    if (r.kind == "watch" && r.caption == "1010:0") lineValues.push_back(r.text);
    if (r.kind == "watch" && r.caption == "1010:3") shownValues.push_back(r.text);
  }
  std::vector<std::string> wantLines = {"0", "1", "2", "3", "4", "3", "4", "5", "6", "0"};
  EXPECT_EQ(lineValues, wantLines);
  std::vector<std::string> wantShown = {"0", "1", "2", "3", "4", "5", "4", "5", "6", "0"};
  EXPECT_EQ(shownValues, wantShown);
  std::string save = ReadFileBytes(game.dir() + "\\save\\scene.sd");
  EXPECT_EQ(save.substr(0, 4), "KZSD") << "no save file in the game's save folder";
  // The line text after the load, as the watch recorded it: the watch writes
  // the load count before the line text of the same frame, so the text the
  // load brought back is the first one recorded after the count.
  bool backAtSavedLine = false;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].kind == "watch" && records[i].caption == "1091:3" && records[i].text == "1")
      for (size_t j = i + 1; j < records.size(); ++j)
        if (records[j].kind == "watch" && records[j].caption == "1011:0") {
          backAtSavedLine = records[j].text == "ここまでを、セーブしておくね。";
          break;
        }
  EXPECT_TRUE(backAtSavedLine) << DescribeRecords(RecordsOfKind(records, "watch"));

  // The close button asks the question; under the test log it is answered
  // yes and the program ends cleanly.
  ASSERT_TRUE(live.CloseButton(10000)) << "still running after the quit";
  EXPECT_EQ(live.exitCode(), 0u);
  records = game.Records();
  auto boxes = RecordsOfKind(records, "msgbox");
  ASSERT_EQ(boxes.size(), 1u) << DescribeRecords(records);
  EXPECT_EQ(boxes[0].text, "終了します。よろしいですか？");
  EXPECT_TRUE(RecordsOfKind(records, "dialog").empty()) << DescribeRecords(records);
  // With a sound device the music played and the chime was loaded.
  auto shutdown = RecordsOfKind(records, "shutdown");
  ASSERT_EQ(shutdown.size(), 1u);
  if (shutdown[0].text.find("sound=1") != std::string::npos) {
    EXPECT_EQ(Number(Watched(records), "1091:6"), 1);
    EXPECT_EQ(Number(Watched(records), "1091:7"), 1);
  }
}

// A click while the opening movie plays skips it: the script stops it at
// once (the scripts are held there, the picture of that moment still up),
// and the title follows while the movie would still have been playing.
TEST(DemoSceneE2E, AClickSkipsTheOpeningMovie) {
  LiveGame live;
  ASSERT_TRUE(live.Start(SampleGame(),
                         RunOptions().Env({{"KZ_TEST_WATCH", "1091:0,1091:8,1091:9"}, {"KZ_TEST_PAUSE", "1091:0=8"}})));
  ASSERT_TRUE(live.WaitForWindow(20000));
  const GameFolder& game = live.game();
  HWND w = live.window();
  live.Foreground();
  auto atStage = [](long long stage) {
    return [stage](const std::vector<TestLogRecord>& log) { return Number(Watched(log), "1091:0") == stage; };
  };
  ASSERT_TRUE(live.WaitForLog(atStage(7), 60000)) << DescribeRecords(game.Records());
  DWORD clicked = GetTickCount();
  live.Click(320, 240);
  ASSERT_TRUE(live.WaitForRecord("paused", 60000)) << DescribeRecords(game.Records());
  DWORD skipped = GetTickCount();
  Sleep(400);  // frames go on drawing while the scripts are held
  Capture atSkip = CaptureClient(w);
  ASSERT_EQ(atSkip.width, 640) << "no client area to capture";
  std::map<std::string, std::string> watched = Watched(game.Records());
  EXPECT_EQ(Number(watched, "1091:8"), 2) << "the click did not skip the movie";
  EXPECT_LT(Number(watched, "1091:9"), kOpeningSamples);
  double distance = 0;
  ShownOpeningFrame(atSkip, &distance);
  EXPECT_LT(distance, 8.0) << "the movie's picture of the moment is not up";
  // Under emulation a click takes its time to arrive; elsewhere the movie
  // stops well before its 3 s.
  if (!RunIsEmulated()) { EXPECT_LT(skipped - clicked, 2000u); }
  PostMessageA(w, RegisterWindowMessageA("QuelixTestResume"), 0, 0);
  ASSERT_TRUE(live.WaitForLog(atStage(1), 60000)) << DescribeRecords(game.Records());
  Capture c;
  for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 20000; Sleep(100)) {
    c = CaptureClient(w);
    if (c.width == 640 && Count(c, 144, 136, 500, 190, TitleInk) > 400) break;
  }
  EXPECT_GT(Count(c, 144, 136, 500, 190, TitleInk), 400) << "no title after the skip";
  ASSERT_TRUE(live.CloseButton(20000)) << "still running after the quit";
  EXPECT_EQ(live.exitCode(), 0u);
  std::vector<TestLogRecord> boxes = RecordsOfKind(game.Records(), "msgbox");
  ASSERT_EQ(boxes.size(), 1u) << DescribeRecords(game.Records());
  EXPECT_EQ(boxes[0].text, "終了します。よろしいですか？");
  // The click went to the movie only: the title still waits.
  EXPECT_EQ(Number(Watched(game.Records()), "1091:0"), 1);
}

}  // namespace
