// The stand-in Flash control's reading of SWF files written by our own
// fixture writer: the header fields of plain and compressed movies, the
// root variables by frame, and damaged files that must not crash it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "dlls/flashstandin/swf_movie.h"
#include "tools/movie_fixtures/movie_fixtures.h"

namespace {

SwfRecipe Sample(bool compressed) {
  SwfRecipe s;
  s.width = 640;
  s.height = 480;
  s.frameRate = 12.5;
  s.frames = 30;
  s.compressed = compressed;
  s.assignments = {{0, "quelixe", "7", false, 0}, {10, "quelixe", "", true, -42}, {10, "other", "x y", false, 0},
                   {25, "quelixe", "1234", false, 0}};
  return s;
}

TEST(SwfMovie, HeaderAndVariablesOfPlainAndCompressedMovies) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    std::vector<uint8_t> bytes = MakeSwf(Sample(compressed));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], compressed ? 'C' : 'F');
    SwfMovie m;
    ASSERT_EQ(ReadSwfMovie(bytes.data(), bytes.size(), &m), 0);
    EXPECT_EQ(m.widthTwips, 640 * 20);
    EXPECT_EQ(m.heightTwips, 480 * 20);
    EXPECT_DOUBLE_EQ(m.frameRate, 12.5);
    EXPECT_EQ(m.frameCount, 30);
    struct Case { uint32_t frame; const char* name; bool found; const char* value; };
    const Case cases[] = {{0, "quelixe", true, "7"},    {9, "quelixe", true, "7"},   {10, "quelixe", true, "-42"},
                          {24, "quelixe", true, "-42"}, {29, "quelixe", true, "1234"}, {9, "other", false, ""},
                          {10, "other", true, "x y"},   {5, "QUELIXE", false, ""}};
    for (const Case& c : cases) {
      std::string v;
      EXPECT_EQ(SwfVariableAt(m, c.name, c.frame, &v), c.found) << c.name << " at " << c.frame;
      if (c.found) { EXPECT_EQ(v, c.value) << c.name << " at " << c.frame; }
    }
  }
}

TEST(SwfMovie, DamagedFilesAreRefusedOrCutShort) {
  std::vector<uint8_t> plain = MakeSwf(Sample(false));
  std::vector<uint8_t> packed = MakeSwf(Sample(true));
  SwfMovie m;
  // Not a movie at all.
  const std::vector<std::vector<uint8_t>> bad = {{}, {'F', 'W', 'S'}, {'G', 'W', 'S', 6, 8, 0, 0, 0, 0x50},
                                                 {'F', 'W', 'S', 6, 9, 0, 0, 0, 0xF8}};
  for (const auto& b : bad) EXPECT_EQ(ReadSwfMovie(b.data(), b.size(), &m), -1);
  // Every prefix reads without a fault; once the header is whole it is read.
  for (size_t n = 0; n <= plain.size(); ++n) {
    int r = ReadSwfMovie(plain.data(), n, &m);
    if (r == 0) { EXPECT_EQ(m.frameCount, 30); }
  }
  EXPECT_EQ(ReadSwfMovie(plain.data(), 12, &m), -1);
  for (size_t n = 0; n <= packed.size(); ++n) ReadSwfMovie(packed.data(), n, &m);
  // A compressed movie claiming more than the reader will hold.
  std::vector<uint8_t> huge = packed;
  huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x7F;
  EXPECT_EQ(ReadSwfMovie(huge.data(), huge.size(), &m), -1);
  // Flipped bytes all through the tag list never crash it.
  for (size_t i = 8; i < plain.size(); ++i) {
    std::vector<uint8_t> b = plain;
    b[i] ^= 0xA5;
    ReadSwfMovie(b.data(), b.size(), &m);
  }
}

// A compressed movie cut anywhere keeps what inflated before the cut, as a
// plain one keeps the tags before its own: the header once it is whole, and
// the variables set so far, each as the whole movie has it.
TEST(SwfMovie, ACutCompressedMovieKeepsWhatInflated) {
  std::vector<uint8_t> packed = MakeSwf(Sample(true));
  SwfMovie full;
  ASSERT_EQ(ReadSwfMovie(packed.data(), packed.size(), &full), 0);
  ASSERT_EQ(full.variables.size(), 4u);
  size_t partial = 0, read = 0;
  for (size_t n = 9; n < packed.size(); ++n) {
    SwfMovie m;
    if (ReadSwfMovie(packed.data(), n, &m) != 0) continue;
    ++read;
    EXPECT_EQ(m.frameCount, 30) << n;
    EXPECT_EQ(m.widthTwips, 640 * 20) << n;
    ASSERT_LE(m.variables.size(), full.variables.size()) << n;
    for (size_t i = 0; i < m.variables.size(); ++i) {
      EXPECT_EQ(m.variables[i].frame, full.variables[i].frame) << n;
      EXPECT_EQ(m.variables[i].name, full.variables[i].name) << n;
      EXPECT_EQ(m.variables[i].value, full.variables[i].value) << n;
    }
    if (!m.variables.empty() && m.variables.size() < full.variables.size()) ++partial;
  }
  // Most cuts leave the header whole, and some fall between the variables.
  EXPECT_GT(read, packed.size() / 2);
  EXPECT_GT(partial, 0u);
  SwfMovie m;
  ASSERT_EQ(ReadSwfMovie(packed.data(), packed.size() - 4, &m), 0);  // the stream's checksum cut off
  EXPECT_EQ(m.variables.size(), 4u);
  // Damage inside the stream: what came before it stays.
  std::vector<uint8_t> damaged = packed;
  for (size_t i = damaged.size() - 12; i < damaged.size(); ++i) damaged[i] ^= 0xFF;
  EXPECT_EQ(ReadSwfMovie(damaged.data(), damaged.size(), &m), 0);
  EXPECT_EQ(m.frameCount, 30);
}

// A header rate of 0 would hold the movie at its first frame: it reads as
// the format's default of 12; every other rate as stored (8.8 fixed point).
TEST(SwfMovie, FrameRateZeroIsTheDefault) {
  struct Case { double stored, read; };
  const Case cases[] = {{0, 12.0}, {1.0 / 256, 1.0 / 256}, {12.5, 12.5}, {60, 60}, {255.99609375, 255.99609375}};
  for (bool compressed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.stored);
      SwfRecipe recipe = Sample(compressed);
      recipe.frameRate = c.stored;
      std::vector<uint8_t> bytes = MakeSwf(recipe);
      SwfMovie m;
      ASSERT_EQ(ReadSwfMovie(bytes.data(), bytes.size(), &m), 0);
      EXPECT_DOUBLE_EQ(m.frameRate, c.read);
    }
  }
}

// Values of any length are kept whole.
TEST(SwfMovie, LongValuesAreKeptWhole) {
  SwfRecipe recipe = Sample(true);
  std::string text = "12345";
  for (int i = 0; text.size() < 3000; ++i) text += (char)('a' + i % 26);
  recipe.assignments = {{0, "quelixe", text, false, 0}};
  std::vector<uint8_t> bytes = MakeSwf(recipe);
  SwfMovie m;
  ASSERT_EQ(ReadSwfMovie(bytes.data(), bytes.size(), &m), 0);
  std::string v;
  ASSERT_TRUE(SwfVariableAt(m, "quelixe", 0, &v));
  EXPECT_EQ(v, text);
}

TEST(MovieFixtures, FrameColoursReadBack) {
  for (int f = 0; f < 64; ++f) {
    uint32_t c = MovieFrameColour(f);
    EXPECT_EQ(MovieFrameOfColour(c), f);
    // Within what a scaler or colour conversion may change.
    EXPECT_EQ(MovieFrameOfColour(c + 0x0A0A0A - 0x000014), f);
  }
  EXPECT_EQ(MovieFrameOfColour(0x000000), -1);
  EXPECT_EQ(MovieFrameOfColour(0xFFFFFF), -1);
  std::vector<uint8_t> avi = MakeColourAvi(64, 48, 10, 3);
  ASSERT_GT(avi.size(), 3u * 64 * 48 * 4);
  EXPECT_EQ(std::string(avi.begin(), avi.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(avi.begin() + 8, avi.begin() + 12), "AVI ");
  uint32_t riffSize = avi[4] | avi[5] << 8 | avi[6] << 16 | (uint32_t)avi[7] << 24;
  EXPECT_EQ(riffSize + 8, avi.size());
}

}  // namespace
