// TheoraLib through its entry table, as the engine binds it (the DLL in the
// Windows builds, the same code linked in natively): every frame of the
// fixtures by number in any order, the flip switch, chained movies that
// change picture size, the sound stream and its position, and damaged,
// truncated and mutated movies that must never crash it.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <cstring>
#include <random>
#include <vector>
#include "media/theora_library.h"
#include "theoralib_host.h"
#include "tools/theora_fixtures/theora_fixtures.h"

namespace {

class TheoraLibTest : public TheoraLibFixture {
 protected:
  int32_t Load(const std::vector<uint8_t>& movie, int32_t topDown = 1) {
    host.image = movie;
    decoder = t().mCreate();
    EXPECT_NE(decoder, 0);
    t().mSetVRevers(decoder, topDown);
    return t().mLoad(decoder, host.image.data(), TheoraHostRead, TheoraHostSize, nullptr, TheoraHostRow, TheoraHostResize, 0);
  }
  // The number every corner and the centre show; -1 when they disagree.
  int Shown() const {
    int n = TheoraFrameNumber(Pixel(host.width / 2, host.height / 2));
    const int32_t xs[] = {0, host.width - 1}, ys[] = {0, host.height - 1};
    for (int32_t x : xs)
      for (int32_t y : ys)
        if (TheoraFrameNumber(Pixel(x, y)) != n) return -1;
    return n;
  }
};

std::vector<uint8_t> Movie(int frames, int keyEvery, bool sound = false) {
  TheoraRecipe s;
  s.frames = frames;
  s.keyEvery = keyEvery;
  s.audio = sound;
  return MakeTheoraMovie(s);
}

TEST_F(TheoraLibTest, EveryFrameDecodesByNumberInAnyOrder) {
  const int kFrames = 40;
  ASSERT_EQ(Load(Movie(kFrames, 8)), 1);
  ASSERT_EQ(t().mTotalFrame(decoder), kFrames);
  ASSERT_EQ(host.resizes.size(), 1u);  // the size, reported at load
  EXPECT_EQ(host.resizes[0], std::make_pair(64, 48));
  EXPECT_EQ(t().mInfo(decoder, kTheoraInfoWidth), 64);
  EXPECT_EQ(t().mInfo(decoder, kTheoraInfoHeight), 48);
  EXPECT_EQ(t().mTotalTime(decoder), kFrames * 1000 / 30);
  EXPECT_EQ(t().mNowFrame(decoder), -1);
  std::vector<int> forward(kFrames), backward(kFrames), skipping, shuffled(kFrames);
  for (int i = 0; i < kFrames; ++i) forward[i] = i, backward[i] = kFrames - 1 - i, shuffled[i] = i;
  for (int i = 0; i < kFrames; i += 7) skipping.push_back(i);
  skipping.push_back(3);  // back into the first key frame's run
  skipping.push_back(3);  // the same frame again
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  for (const std::vector<int>* order : {&forward, &backward, &skipping, &shuffled}) {
    for (int frame : *order) {
      ASSERT_EQ(t().mDecodeFrame(decoder, frame), 1) << frame;
      ASSERT_EQ(Shown(), frame);
      ASSERT_EQ(t().mNowFrame(decoder), frame);
    }
  }
  EXPECT_EQ(host.resizes.size(), 1u);
  // Outside the movie: nothing, and the picture stays.
  for (int frame : {-1, kFrames, 1 << 30}) EXPECT_EQ(t().mDecodeFrame(decoder, frame), 0);
  EXPECT_EQ(t().mNowFrame(decoder), shuffled.back());
  // The decode mode (post-processing) keeps the frames right.
  EXPECT_EQ(t().mSetDecodeMode(decoder, 99), 0);
  for (int frame : {5, 39, 0}) {
    ASSERT_EQ(t().mDecodeFrame(decoder, frame), 1);
    EXPECT_EQ(Shown(), frame);
  }
}

TEST_F(TheoraLibTest, FlipSwitchChoosesWhichRowComesFirst) {
  // A picture with a band along its top: rows 0..15 show number 200.
  TheoraRecipe s;
  s.frames = 3;
  s.topBand = 16;
  for (int topDown : {1, 0}) {
    host = TheoraTestHost{};
    if (decoder) t().mFree(decoder);
    host.image = MakeTheoraMovie(s);
    ASSERT_EQ(Load(host.image, topDown), 1);
    ASSERT_EQ(t().mDecodeFrame(decoder, 2), 1);
    int32_t bandRow = topDown ? 0 : host.height - 1, otherRow = topDown ? host.height - 1 : 0;
    EXPECT_EQ(TheoraFrameNumber(Pixel(5, bandRow)), 200) << topDown;
    EXPECT_EQ(TheoraFrameNumber(Pixel(5, otherRow)), 2) << topDown;
  }
}

TEST_F(TheoraLibTest, ChainedMovieResizesAtTheSizeChangeAndBack) {
  TheoraRecipe a, b;
  a.frames = b.frames = 10;
  b.width = b.height = 32;
  b.serial = a.serial + 16;
  b.firstNumber = 10;
  ASSERT_EQ(Load(ChainTheoraMovies(MakeTheoraMovie(a), MakeTheoraMovie(b))), 1);
  ASSERT_EQ(t().mTotalFrame(decoder), 20);
  for (int frame = 0; frame < 20; ++frame) {
    ASSERT_EQ(t().mDecodeFrame(decoder, frame), 1);
    EXPECT_EQ(host.width, frame < 10 ? 64 : 32);
    EXPECT_EQ(Shown(), frame);
  }
  ASSERT_EQ(t().mDecodeFrame(decoder, 4), 1);
  EXPECT_EQ(Shown(), 4);
  const std::vector<std::pair<int32_t, int32_t>> want = {{64, 48}, {32, 32}, {64, 48}};
  EXPECT_EQ(host.resizes, want);
}

TEST_F(TheoraLibTest, SoundStreamDecodesForACaller) {
  const std::vector<uint8_t> movie = Movie(30, 8, true);
  ASSERT_EQ(Load(movie), 1);
  EXPECT_EQ(t().mTotalFrame(decoder), 30);
  audio = t().wCreate();
  ASSERT_EQ(t().wLoad(audio, host.image.data(), TheoraHostRead, TheoraHostSize), 1);
  EXPECT_EQ(t().wExists(audio), 1);
  EXPECT_EQ(t().wInfo(audio, kTheoraInfoChannels), 1);
  EXPECT_EQ(t().wInfo(audio, kTheoraInfoSampleRate), 22050);
  int32_t total = t().wTotalSample(audio);
  EXPECT_NEAR(total, 22050, 1100);
  EXPECT_NEAR(t().wTotalTime(audio), 1000, 50);
  EXPECT_EQ(t().wNowSample(audio), 0);
  // Decoded by the caller (no picture of its movie was shown: the library
  // does not play it), the position moves on with the samples handed out.
  std::vector<int16_t> pcm(4096);
  int64_t decoded = 0, loud = 0;
  for (int32_t n; (n = t().wDecodeSample(audio, pcm.data(), (int32_t)pcm.size())) > 0;) {
    decoded += n;
    for (int32_t i = 0; i < n; ++i) loud = std::max<int64_t>(loud, std::abs(pcm[i]));
  }
  EXPECT_NEAR(decoded, total, 2048);
  EXPECT_GT(loud, 4000);  // the tone, not silence
  EXPECT_EQ(t().wNowSample(audio), decoded);
  // A movie without sound: the audio decoder has nothing.
  int32_t silent = t().wCreate();
  host.image = Movie(5, 5);
  EXPECT_EQ(t().wLoad(silent, host.image.data(), TheoraHostRead, TheoraHostSize), 0);
  EXPECT_EQ(t().wExists(silent), 0);
  EXPECT_EQ(t().wNowSample(silent), 0);
  EXPECT_EQ(t().wDecodeSample(silent, pcm.data(), 10), 0);
  EXPECT_EQ(t().wFree(silent), 0);
}

// Flips bytes inside page bodies and puts the checksums right, so that the
// damage reaches the decoders instead of being dropped by libogg.
std::vector<uint8_t> MutateBodies(std::vector<uint8_t> movie, std::mt19937* rng, int flips) {
  std::vector<std::pair<size_t, size_t>> pages;  // header start, total length
  for (size_t at = 0; at + 27 <= movie.size();) {
    if (std::memcmp(movie.data() + at, "OggS", 4) != 0) break;
    size_t segments = movie[at + 26], header = 27 + segments, body = 0;
    if (at + header > movie.size()) break;
    for (size_t i = 0; i < segments; ++i) body += movie[at + 27 + i];
    if (at + header + body > movie.size()) break;
    pages.push_back({at, header + body});
    at += header + body;
  }
  if (pages.empty()) return movie;
  for (int i = 0; i < flips; ++i) {
    auto [at, length] = pages[(*rng)() % pages.size()];
    size_t header = 27 + movie[at + 26];
    if (length == header) continue;
    movie[at + header + (*rng)() % (length - header)] ^= (uint8_t)(1u << ((*rng)() % 8));
  }
  for (auto [at, length] : pages) {
    ogg_page page;
    size_t header = 27 + movie[at + 26];
    page.header = movie.data() + at;
    page.header_len = (long)header;
    page.body = movie.data() + at + header;
    page.body_len = (long)(length - header);
    ogg_page_checksum_set(&page);
  }
  return movie;
}

TEST_F(TheoraLibTest, DamagedAndTruncatedMoviesNeverCrashIt) {
  const std::vector<uint8_t> full = Movie(24, 6, true);
  const size_t data = TheoraDataStart(full), frames = full.size() - data;
  ASSERT_GT(data, 1000u);
  ASSERT_LT(data, full.size());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t loads;  // mLoad's result
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"not ogg", std::vector<uint8_t>(5000, 0x5A), 0},
      {"headers cut", TruncatedTheora(full, 120), 0},
      {"a third of the frames", TruncatedTheora(full, data + frames / 3), 1},
      {"last byte missing", TruncatedTheora(full, full.size() - 1), 1},
      {"first page damaged", DamagedTheora(full, 10, 30), 0},
      {"middle damaged", DamagedTheora(full, data + frames / 2, 200), 1},
      {"setup header damaged", DamagedTheora(full, 1000, 50), 0},
  };
  std::vector<int16_t> pcm(1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = TheoraTestHost{};
    if (decoder) t().mFree(decoder);
    if (audio) t().wFree(audio);
    ASSERT_EQ(Load(c.bytes), c.loads);
    int32_t total = t().mTotalFrame(decoder);
    EXPECT_LE(total, 24);
    if (c.loads) EXPECT_GT(total, 0);
    else EXPECT_EQ(total, 0);
    for (int32_t frame = total - 1; frame >= -1; --frame) t().mDecodeFrame(decoder, frame);
    for (int32_t frame = 0; frame <= total; ++frame) t().mDecodeFrame(decoder, frame);
    audio = t().wCreate();
    t().wLoad(audio, host.image.data(), TheoraHostRead, TheoraHostSize);
    while (t().wDecodeSample(audio, pcm.data(), (int32_t)pcm.size()) > 0) {
    }
  }
  // A movie cut short still shows its frames by their numbers.
  host = TheoraTestHost{};
  t().mFree(decoder);
  ASSERT_EQ(Load(TruncatedTheora(full, data + frames / 2)), 1);
  int32_t total = t().mTotalFrame(decoder);
  ASSERT_GT(total, 3);
  ASSERT_LT(total, 24);
  for (int32_t frame = 0; frame < total; ++frame) {
    ASSERT_EQ(t().mDecodeFrame(decoder, frame), 1);
    EXPECT_EQ(Shown(), frame);
  }
}

TEST_F(TheoraLibTest, MutatedMoviesNeverCrashIt) {
  TheoraRecipe s;
  s.width = 32;
  s.height = 32;
  s.frames = 8;
  s.keyEvery = 4;
  s.audio = true;
  const std::vector<uint8_t> movie = MakeTheoraMovie(s);
  std::mt19937 rng(31);
  std::vector<int16_t> pcm(2048);
  for (int round = 0; round < 150; ++round) {
    host = TheoraTestHost{};
    if (decoder) t().mFree(decoder);
    if (audio) t().wFree(audio);
    Load(MutateBodies(movie, &rng, 1 + round % 6));
    int32_t total = t().mTotalFrame(decoder);
    for (int32_t frame = 0; frame < total; ++frame) t().mDecodeFrame(decoder, frame);
    if (total > 1) t().mDecodeFrame(decoder, 0);
    audio = t().wCreate();
    t().wLoad(audio, host.image.data(), TheoraHostRead, TheoraHostSize);
    for (int i = 0; i < 64 && t().wDecodeSample(audio, pcm.data(), (int32_t)pcm.size()) > 0; ++i) {
    }
  }
}

TEST_F(TheoraLibTest, HandlesAreCheckedAndRunOut) {
  const TheoraEntries& e = t();
  // Unknown handles do nothing.
  for (int32_t h : {0, -1, 65, 1 << 20}) {
    EXPECT_EQ(e.mFree(h), -1);
    EXPECT_EQ(e.mDecodeFrame(h, 0), 0);
    EXPECT_EQ(e.mTotalFrame(h), 0);
    EXPECT_EQ(e.mExists(h), 0);
    EXPECT_EQ(e.wFree(h), -1);
    EXPECT_EQ(e.wNowSample(h), 0);
  }
  std::vector<int32_t> made;
  for (int32_t h; (h = e.mCreate()) != 0 && made.size() < 100;) made.push_back(h);
  EXPECT_EQ(made.size(), 64u);
  for (int32_t h : made) EXPECT_EQ(e.mFree(h), 0);
  EXPECT_EQ(e.mFree(made[0]), -1);  // freed once only
  // A loaded movie, dropped by init, is no longer there.
  ASSERT_EQ(Load(Movie(3, 3)), 1);
  EXPECT_EQ(e.mExists(decoder), 1);
  char vendor[64];
  EXPECT_GT(e.mComment(decoder, -1, vendor, sizeof vendor), 0);
  EXPECT_EQ(e.mComment(decoder, 0, vendor, sizeof vendor), -1);
  EXPECT_EQ(e.mInit(decoder), 0);
  EXPECT_EQ(e.mExists(decoder), 0);
  EXPECT_EQ(e.mDecodeFrame(decoder, 0), 0);
  // A load with flags other than 0 is refused.
  EXPECT_EQ(e.mLoad(decoder, host.image.data(), TheoraHostRead, TheoraHostSize, nullptr, TheoraHostRow, TheoraHostResize, 1), 0);
}

}  // namespace
