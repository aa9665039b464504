// TheoraLib on the movies that matter beyond the numbered fixtures: a
// spatial pattern in every channel for each chroma format, an odd size and a
// picture offset, compared with the encoder's input picture through an
// independent BT.601 conversion; movies at their own rate counted in the
// engine's 1/30 s; a picture asked for again; a damaged first packet; a
// coded frame far beyond its picture; total times of crafted files; and
// what a movie costs in memory, with allocations failing on purpose.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "child_run.h"
#include "test_support.h"
#ifdef QX_CHILD_RUN
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#endif
#include "media/theora_library.h"
#include "theoralib_host.h"
#include "tools/theora_fixtures/theora_fixtures.h"
#ifndef _WIN32
#include "dlls/theoralib/sound_out.h"
#endif
#include "core/clock.h"
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocation hooks (its runtime has them; the
// header is not always installed with the compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace {

class TheoraMoviesTest : public TheoraLibFixture {
 protected:
  int32_t Load(const std::vector<uint8_t>& movie) {
    host.image = movie;
    return LoadImage(host.image.data(), host.image.size());
  }
  int32_t LoadImage(const uint8_t* data, size_t size) {
    if (decoder) t().mFree(decoder);
    host.data = data;
    host.size = size;
    host.width = host.height = 0;
    decoder = t().mCreate();
    EXPECT_NE(decoder, 0);
    t().mSetVRevers(decoder, 1);
    return t().mLoad(decoder, (void*)host.data, TheoraHostRead, TheoraHostSize, nullptr, TheoraHostRow, TheoraHostResize, 0);
  }
  int Shown() const {
    int n = TheoraFrameNumber(Pixel(host.width / 2, host.height / 2));
    return n == TheoraFrameNumber(Pixel(0, 0)) && n == TheoraFrameNumber(Pixel(host.width - 1, host.height - 1)) ? n : -1;
  }
};

// The encoder's input at picture pixel (x, y) as RGB, by the BT.601
// studio-range formulas in floating point.
void ExpectedRgb(const TheoraRecipe& s, int x, int y, int frame, int rgb[3]) {
  int fx = s.pictureX + x, fy = s.pictureY + y;
  int sx = s.pixelFormat == 444 ? 0 : 1, sy = s.pixelFormat == 420 ? 1 : 0;
  double Y = TheoraPatternSample(s, 0, fx, fy, frame) - 16.0;
  double Cb = TheoraPatternSample(s, 1, fx >> sx, fy >> sy, frame) - 128.0;
  double Cr = TheoraPatternSample(s, 2, fx >> sx, fy >> sy, frame) - 128.0;
  double v[3] = {1.164 * Y + 1.596 * Cr, 1.164 * Y - 0.392 * Cb - 0.813 * Cr, 1.164 * Y + 2.017 * Cb};
  for (int i = 0; i < 3; ++i) rgb[i] = (int)std::lround(std::fmin(255.0, std::fmax(0.0, v[i])));
}

TEST_F(TheoraMoviesTest, PatternedPicturesMatchTheEncodersInput) {
  struct Case {
    int format, width, height, x, y;
  } cases[] = {
      {420, 48, 32, 0, 0}, {422, 48, 32, 0, 0}, {444, 48, 32, 0, 0},
      {420, 37, 29, 0, 0},  // odd sizes
      {420, 37, 29, 10, 6}, {422, 21, 19, 4, 8}, {444, 33, 17, 12, 2},  // pictures off the frame's corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height << " at " << c.x << "," << c.y);
    TheoraRecipe s;
    s.pattern = true;
    s.pixelFormat = c.format;
    s.width = c.width;
    s.height = c.height;
    s.pictureX = c.x;
    s.pictureY = c.y;
    s.frames = 4;
    s.keyEvery = 2;
    std::vector<uint8_t> movie = MakeTheoraMovie(s);
    ASSERT_FALSE(movie.empty());
    ASSERT_EQ(Load(movie), 1);
    ASSERT_EQ(host.width, c.width);
    ASSERT_EQ(host.height, c.height);
    for (int frame : {0, 3, 1}) {
      ASSERT_EQ(t().mDecodeFrame(decoder, frame), 1);
      int worst = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          int want[3];
          ExpectedRgb(s, x, y, frame, want);
          uint32_t p = Pixel(x, y);
          int got[3] = {(int)(p >> 16 & 0xFF), (int)(p >> 8 & 0xFF), (int)(p & 0xFF)};
          ASSERT_EQ(p >> 24, 0xFFu);
          for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
        }
      EXPECT_LE(worst, 12) << "frame " << frame;
    }
  }
}

// A movie at its own rate, counted on the engine's 30 fps clock: frame N
// shows the picture due at N/30 s, and three seconds of movie are 90
// frames whatever the rate.
TEST_F(TheoraMoviesTest, MoviesAtTheirOwnRateEndOnTheEnginesClock) {
  struct Case {
    int numerator, denominator, pictures, total;
  } cases[] = {{24, 1, 72, 90}, {25, 1, 75, 90}, {30, 1, 90, 90}, {60, 1, 180, 90}, {30000, 1001, 90, 91}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator);
    TheoraRecipe s;
    s.frames = c.pictures;
    s.fpsNumerator = c.numerator;
    s.fpsDenominator = c.denominator;
    s.keyEvery = 32;
    ASSERT_EQ(Load(MakeTheoraMovie(s)), 1);
    ASSERT_EQ(t().mTotalFrame(decoder), c.total);
    EXPECT_NEAR(t().mTotalTime(decoder), 3000, 4);
    for (int n = 0; n < c.total; ++n) {
      int due = std::min<int>(c.pictures - 1, (int)((int64_t)n * c.numerator / (30 * (int64_t)c.denominator)));
      ASSERT_EQ(t().mDecodeFrame(decoder, n), 1) << n;
      ASSERT_EQ(Shown(), due % 256) << n;
      ASSERT_EQ(t().mNowFrame(decoder), n);
    }
    EXPECT_EQ(t().mDecodeFrame(decoder, c.total), 0);
  }
}

// The picture already in the engine's buffer is not converted again.
TEST_F(TheoraMoviesTest, ThePictureAlreadyShownReturnsAtOnce) {
  TheoraRecipe s;
  s.frames = 48;
  s.fpsNumerator = 24;
  ASSERT_EQ(Load(MakeTheoraMovie(s)), 1);
  ASSERT_EQ(t().mDecodeFrame(decoder, 5), 1);
  int rows = host.rows;
  EXPECT_EQ(rows, 48);
  // Frames 5 and 6 of the engine both show picture 4 of a 24 fps movie.
  for (int again : {5, 6, 5}) {
    ASSERT_EQ(t().mDecodeFrame(decoder, again), 1);
    EXPECT_EQ(host.rows, rows);
    EXPECT_EQ(Shown(), 4);
    EXPECT_EQ(t().mNowFrame(decoder), again);
  }
  ASSERT_EQ(t().mDecodeFrame(decoder, 7), 1);
  EXPECT_EQ(host.rows, 2 * rows);
  EXPECT_EQ(Shown(), 5);
}

// The first video packet made unreadable (one of the key frame's reserved
// bits set, the page's checksum put right): that frame answers the failure result every time it
// is asked for, and the pictures from the next key frame on still decode.
TEST_F(TheoraMoviesTest, AFrameThatDidNotDecodeIsNeverHandedOut) {
  TheoraRecipe s;
  s.frames = 12;
  s.keyEvery = 4;
  std::vector<uint8_t> movie = UndecodableFirstFrame(MakeTheoraMovie(s));
  ASSERT_FALSE(movie.empty());
  ASSERT_EQ(Load(movie), 1);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(t().mDecodeFrame(decoder, 0), 0);
    EXPECT_EQ(t().mNowFrame(decoder), -1);
  }
  // Frames 1 to 3 lean on the lost one: whatever they show, asking for
  // them never hands out frame 0.
  for (int frame : {1, 3}) t().mDecodeFrame(decoder, frame);
  for (int frame : {5, 0, 4, 11, 0, 8}) {
    if (frame == 0) {
      int32_t before = t().mNowFrame(decoder);
      EXPECT_EQ(t().mDecodeFrame(decoder, 0), 0);
      EXPECT_EQ(t().mNowFrame(decoder), before);
      continue;
    }
    ASSERT_EQ(t().mDecodeFrame(decoder, frame), 1) << frame;
    EXPECT_EQ(Shown(), frame);
    EXPECT_EQ(t().mNowFrame(decoder), frame);
  }
}

TEST_F(TheoraMoviesTest, ACodedFrameFarBeyondItsPictureIsRefusedAtLoad) {
  struct Case {
    int blocksWide, blocksHigh, pictureWide, pictureHigh, loads;
  } cases[] = {
      {1, 1, 16, 16, 1},      // as encoded
      {3, 3, 16, 16, 1},      // two blocks to spare on each side
      {4, 1, 16, 16, 0},      {1, 4, 16, 16, 0},
      {257, 512, 16, 16, 0},  // 4112 x 8192 around 16 x 16
      {513, 1, 8200, 16, 0},  // beyond 8192
      {512, 1, 8192, 16, 1},  // the largest side there is
  };
  TheoraRecipe s;
  s.width = s.height = 16;
  s.frames = 2;
  const std::vector<uint8_t> plain = MakeTheoraMovie(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blocksWide * 16 << "x" << c.blocksHigh * 16 << " around " << c.pictureWide
                                    << "x" << c.pictureHigh);
    std::vector<uint8_t> movie = plain;
    SetTheoraHeader(&movie, c.blocksWide, c.blocksHigh, c.pictureWide, c.pictureHigh, 0, 0);
    EXPECT_EQ(Load(movie), c.loads);
    EXPECT_EQ(t().mTotalFrame(decoder), c.loads ? 2 : 0);
  }
}

// A movie of millions of empty packets (each repeats the picture) at one
// picture in 2^32 - 1 seconds, and a sound whose last granule position is
// near 2^62: the total times saturate instead of overflowing.
TEST_F(TheoraMoviesTest, TotalTimesAreDefinedForEveryFile) {
  TheoraRecipe s;
  s.frames = 1;
  s.audio = true;
  std::vector<uint8_t> movie = MakeTheoraMovie(s);
  SetTheoraHeader(&movie, 0, 0, 0, 0, 1, 0xFFFFFFFFu);
  // The pages after the headers keep the Theora stream's page numbers going.
  int pages = 0;
  for (const OggPageSpot& p : OggPages(movie)) {
    uint32_t serial;
    std::memcpy(&serial, movie.data() + p.at + 14, 4);
    if (serial == (uint32_t)s.serial) ++pages;
  }
  // The sound's last page claims a granule position near 2^62.
  const OggPageSpot last = OggPages(movie).back();
  uint32_t lastSerial;
  std::memcpy(&lastSerial, movie.data() + last.at + 14, 4);
  ASSERT_NE(lastSerial, (uint32_t)s.serial);
  for (int i = 0; i < 8; ++i) movie[last.at + 6 + i] = i == 7 ? 0x40 : 0;
  RewriteOggChecksums(&movie);
  ogg_stream_state os;
  ogg_stream_init(&os, s.serial);
  os.pageno = pages;
  ogg_packet op;
  std::memset(&op, 0, sizeof op);
  op.packet = (unsigned char*)"";
  const int kEmpty = 2300000;
  for (int i = 0; i < kEmpty; ++i) {
    op.granulepos = i + 2;
    op.packetno = i + 4;
    ogg_stream_packetin(&os, &op);
    ogg_page page;
    while (ogg_stream_pageout(&os, &page)) {
      movie.insert(movie.end(), page.header, page.header + page.header_len);
      movie.insert(movie.end(), page.body, page.body + page.body_len);
    }
  }
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) {
    movie.insert(movie.end(), page.header, page.header + page.header_len);
    movie.insert(movie.end(), page.body, page.body + page.body_len);
  }
  ogg_stream_clear(&os);
  ASSERT_EQ(Load(movie), 1);
  EXPECT_EQ(t().mTotalTime(decoder), 0x7FFFFFFF);
  EXPECT_EQ(t().mTotalFrame(decoder), 0x7FFFFFFF);
  EXPECT_EQ(t().mDecodeFrame(decoder, 0), 1);
  EXPECT_EQ(t().mDecodeFrame(decoder, 0x7FFFFFFE), 1);
  audio = t().wCreate();
  ASSERT_EQ(t().wLoad(audio, (void*)host.data, TheoraHostRead, TheoraHostSize), 1);
  EXPECT_EQ(t().wTotalSample(audio), 0x7FFFFFFF);
  EXPECT_EQ(t().wTotalTime(audio), 0x7FFFFFFF);
}

#ifndef _WIN32
int64_t g_soundMs = 0;
int64_t SoundClock() { return g_soundMs; }
#endif

// The library plays the movie's sound itself from its first picture to the
// sound decoder's end, and the position it reports is the sample heard,
// which stays within a picture of the picture shown. Natively the record
// of what was played on a clock the test moves; under Windows the device,
// on the wall clock.
TEST_F(TheoraMoviesTest, TheSoundPlaysFromTheFirstPictureInStepWithIt) {
  TheoraRecipe s;
  s.frames = 60;
  s.audio = true;
  ASSERT_EQ(Load(MakeTheoraMovie(s)), 1);
  audio = t().wCreate();
  ASSERT_EQ(t().wLoad(audio, (void*)host.data, TheoraHostRead, TheoraHostSize), 1);
  const int32_t total = t().wTotalSample(audio);
  EXPECT_NEAR(total, 44100, 1100);
  EXPECT_EQ(t().wNowSample(audio), 0);
#ifndef _WIN32
  SetSoundOutClock(SoundClock);
  g_soundMs = 5000;
  const SoundOutRecord before = SoundOutPlayed();
  EXPECT_EQ(t().wNowSample(audio), 0) << "no picture yet: nothing plays";
  ASSERT_EQ(t().mDecodeFrame(decoder, 0), 1);
  EXPECT_EQ(SoundOutPlayed().opened, before.opened + 1);
  EXPECT_EQ(SoundOutPlayed().channels, 1);
  EXPECT_EQ(SoundOutPlayed().rate, 22050);
  // The engine's clock and the sound's go on together; each picture shown
  // has the sound heard within one picture of it.
  for (int frame = 1; frame < 60; frame += 7) {
    g_soundMs = 5000 + frame * 1000 / 30;
    ASSERT_EQ(t().mDecodeFrame(decoder, frame), 1);
    int64_t due = (int64_t)frame * 22050 / 30;
    EXPECT_NEAR(t().wNowSample(audio), due, 22050 / 30) << frame;
    EXPECT_EQ(SoundOutPlayed().frames - before.frames, t().wNowSample(audio));
  }
  // The caller cannot take the sound away from the output.
  int16_t pcm[64];
  EXPECT_EQ(t().wDecodeSample(audio, pcm, 32), 0);
  // Past its end the sound has been heard whole, once.
  g_soundMs = 5000 + 4000;
  EXPECT_NEAR(t().wNowSample(audio), total, 2048);
  SoundOutRecord after = SoundOutPlayed();
  EXPECT_NEAR(after.frames - before.frames, total, 2048);
  EXPECT_GT(after.loudest, 4000);
  EXPECT_EQ(after.closed, before.closed);
  // The close stops it.
  EXPECT_EQ(t().wFree(audio), 0);
  audio = 0;
  EXPECT_EQ(SoundOutPlayed().closed, before.closed + 1);
  SetSoundOutClock(nullptr);
  // Frames of a movie whose sound is gone start nothing.
  ASSERT_EQ(t().mDecodeFrame(decoder, 59), 1);
  EXPECT_EQ(SoundOutPlayed().opened, before.opened + 1);
#else
  uint32_t start = ClockMs();
  ASSERT_EQ(t().mDecodeFrame(decoder, 0), 1);
  // The device opens on a thread of its own, which on a loaded or emulated
  // machine can take longer than the sound lasts: wait at least 600 ms and
  // then until a tenth of a second has been heard, within a hang guard.
  int32_t heard = 0;
  for (;;) {
    heard = t().wNowSample(audio);
    uint32_t passed = ClockMs() - start;
    if ((passed >= 600 && heard > 22050 / 10) || passed >= HangGuardMs(10000)) break;
    SystemSleepMs(5);
  }
  // The device's position: some of the sound was heard, and no more than
  // the sound holds (a null device under Wine takes the sound faster than
  // it would play, so the wall clock does not bound it there).
  EXPECT_GT(heard, 22050 / 10);
  EXPECT_LE(heard, total + 2048);
  int16_t pcm[64];
  EXPECT_EQ(t().wDecodeSample(audio, pcm, 32), 0);
  EXPECT_EQ(t().wFree(audio), 0);
  audio = 0;
#endif
}

// A movie of many small pictures padded by a stream of another kind
// (several megabytes that no decoder wants).
std::vector<uint8_t> PaddedMovie(size_t padding, bool sound = false) {
  TheoraRecipe s;
  s.frames = 30;
  s.textured = true;
  s.audio = sound;
  std::vector<uint8_t> movie = MakeTheoraMovie(s);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x5AD);
  std::vector<unsigned char> junk(60000);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = (unsigned char)(i * 7 + 3);
  ogg_packet op;
  std::memset(&op, 0, sizeof op);
  op.packet = junk.data();
  op.bytes = (long)junk.size();
  op.b_o_s = 1;
  for (size_t written = 0; written < padding; written += junk.size()) {
    ogg_stream_packetin(&os, &op);
    op.b_o_s = 0;
    ++op.packetno;
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) {
      movie.insert(movie.end(), page.header, page.header + page.header_len);
      movie.insert(movie.end(), page.body, page.body + page.body_len);
    }
  }
  ogg_stream_clear(&os);
  return movie;
}

#if defined(__SANITIZE_ADDRESS__)
bool g_counting = false;
int64_t g_live = 0, g_peak = 0;
void CountMalloc(const volatile void* p, size_t size) {
  if (!g_counting || !p) return;
  g_live += (int64_t)size;
  if (g_live > g_peak) g_peak = g_live;
}
void CountFree(const volatile void* p) {
  if (g_counting && p) g_live -= (int64_t)__sanitizer_get_allocated_size(p);
}
#endif

// Loading and playing a movie costs the library little beside the image
// the engine holds: it keeps where packets lie, not their bytes.
TEST_F(TheoraMoviesTest, AMovieCostsLittleMemoryBesideTheImage) {
#if defined(__SANITIZE_ADDRESS__)
  for (bool sound : {false, true}) {
    std::vector<uint8_t> movie = PaddedMovie(8 << 20, sound);
    host.image = movie;
    host.data = host.image.data();
    host.size = host.image.size();
    decoder = t().mCreate();
    audio = t().wCreate();
    g_live = g_peak = 0;
    __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree);
    g_counting = true;
    int32_t loaded = t().mLoad(decoder, host.image.data(), TheoraHostRead, TheoraHostSize, nullptr, TheoraHostRow, TheoraHostResize, 0);
    int32_t heard = t().wLoad(audio, (void*)host.data, TheoraHostRead, TheoraHostSize);
    int32_t total = t().mTotalFrame(decoder), decoded = 0;
    for (int32_t i = 0; i < total; ++i) decoded += t().mDecodeFrame(decoder, i);
    g_counting = false;
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(heard, sound ? 1 : 0);
    EXPECT_EQ(decoded, total);
    std::printf("movie %zu bytes: the library's peak %lld bytes\n", movie.size(), (long long)g_peak);
    // The decoders' own state is about 2 MB whatever the file.
    EXPECT_LT(g_peak, (int64_t)movie.size() / 4 + (2 << 20));
    t().mFree(decoder);
    t().wFree(audio);
    decoder = audio = 0;
  }
#else
  GTEST_SKIP() << "allocations are counted under the address sanitizer";
#endif
}

#ifdef QX_CHILD_RUN
// The movie in file `name` of folder QX_CHILD_DIR, mapped: the child's
// allocations could not hold it.
const uint8_t* MapMovie(const char* name, size_t* size) {
  std::string path = std::string(std::getenv("QX_CHILD_DIR")) + "/" + name;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return nullptr;
  struct stat st;
  void* p = fstat(fd, &st) == 0 ? mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  close(fd);
  *size = (size_t)st.st_size;
  return p == MAP_FAILED ? nullptr : (const uint8_t*)p;
}
#endif

// In a child process whose allocations above 1 MB fail: a movie of 5 MB
// still loads and plays (nothing the library allocates grows with the
// file), and a movie whose packet table cannot be had is refused with the
// failure result instead of ending the program.
TEST_F(TheoraMoviesTest, ShortMemoryAnswersTheFailureResult) {
#ifdef QX_CHILD_RUN
  if (!InChildRun()) {
    TempDir dir;
    std::vector<uint8_t> padded = PaddedMovie(5 << 20, true);
    // 400 000 empty packets: their table passes 1 MB.
    std::vector<uint8_t> many = ManyEmptyPacketsMovie(400000);
    ASSERT_TRUE(WriteFileBytes(dir.Join("padded.ogv"), std::string(padded.begin(), padded.end())));
    ASSERT_TRUE(WriteFileBytes(dir.Join("many.ogv"), std::string(many.begin(), many.end())));
    TheoraRecipe one;
    one.frames = 1;
    const std::vector<uint8_t> small = MakeTheoraMovie(one);
    ASSERT_TRUE(WriteFileBytes(dir.Join("small.ogv"), std::string(small.begin(), small.end())));
    EXPECT_EQ(RunChildTest("TheoraMoviesTest.ShortMemoryAnswersTheFailureResult",
                           "allocator_may_return_null=1:max_allocation_size_mb=1", "QX_CHILD_DIR=" + dir.path()),
              0);
    return;
  }
  size_t size = 0;
  const uint8_t* padded = MapMovie("padded.ogv", &size);
  ASSERT_NE(padded, nullptr);
  ASSERT_GT(size, 5u << 20);
  ASSERT_EQ(LoadImage(padded, size), 1);
  int32_t total = t().mTotalFrame(decoder);
  ASSERT_EQ(total, 30);
  for (int32_t i = 0; i < total; ++i) ASSERT_EQ(t().mDecodeFrame(decoder, i), 1);
  audio = t().wCreate();
  ASSERT_EQ(t().wLoad(audio, (void*)padded, TheoraHostRead, TheoraHostSize), 1);
  std::vector<int16_t> pcm(4096);
  int64_t heard = 0;
  for (int32_t n; (n = t().wDecodeSample(audio, pcm.data(), 4096)) > 0;) heard += n;
  EXPECT_GT(heard, 22050 / 2);
  const uint8_t* many = MapMovie("many.ogv", &size);
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(LoadImage(many, size), 0);
  EXPECT_EQ(t().mTotalFrame(decoder), 0);
  EXPECT_EQ(t().mDecodeFrame(decoder, 0), 0);
  // The library is whole after it: a movie that fits still loads.
  const uint8_t* small = MapMovie("small.ogv", &size);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(LoadImage(small, size), 1);
  EXPECT_EQ(t().mDecodeFrame(decoder, 0), 1);
  if (HasFailure()) std::exit(1);
#else
  GTEST_SKIP() << "needs the address sanitizer's allocation limit";
#endif
}

}  // namespace
