// The GIF reader over files made by the GIF writer of tools/common (its own
// LZW encoder), a code stream made by another encoder, and hand-made code
// streams: the first image's pixels with the palette it was read with,
// interlacing, placement and clipping, transparency from the graphic
// control before it, extensions of any length read past, a code table that
// fills up with and without a clear code, damaged code streams, and the
// refusals.
#include <random>

#include "image_fixtures.h"
#include "tools/common/gif_writer.h"

namespace {

// Pixels of indices through a palette (0xRRGGBB), alpha 255 but for the
// transparent index (-1: none).
std::vector<uint32_t> Expand(const std::vector<uint8_t>& indices, const std::vector<uint32_t>& palette,
                             int transparent = -1) {
  std::vector<uint32_t> px;
  for (uint8_t i : indices) {
    uint32_t c = i < palette.size() ? palette[i] : 0;
    px.push_back((i == transparent ? 0u : 0xFF000000u) | c);
  }
  return px;
}

std::vector<uint32_t> Colours(int n) {
  std::vector<uint32_t> p;
  for (int i = 0; i < n; ++i) p.push_back(((uint32_t)i * 0x9E3779B1u >> 8) & 0xFFFFFF);
  return p;
}

std::vector<uint8_t> Noise(size_t n, int colours, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = (uint8_t)(rng() % colours);
  return v;
}

GifImageRecipe ImageOf(int32_t w, int32_t h, std::vector<uint8_t> indices) {
  GifImageRecipe s;
  s.width = w, s.height = h, s.indices = std::move(indices);
  return s;
}

// A code stream of the given codes: the width grows as a decoder's does,
// a clear code resets it.
Bytes CodeStream(const std::vector<int>& codes, int minimum) {
  Bytes out;
  uint32_t bits = 0;
  int count = 0, clear = 1 << minimum, next = clear + 2, width = minimum + 1;
  bool first = true;
  for (int code : codes) {
    bits |= (uint32_t)code << count;
    count += width;
    while (count >= 8) out.push_back((uint8_t)bits), bits >>= 8, count -= 8;
    if (code == clear) {
      next = clear + 2, width = minimum + 1, first = true;
    } else if (!first && next < 4096) {
      if (++next == (1 << width) && width < 12) ++width;
    } else {
      first = false;
    }
  }
  if (count > 0) out.push_back((uint8_t)bits);
  return out;
}

// An image block over a ready code stream.
Bytes ImageBlock(int32_t w, int32_t h, int minimum, const Bytes& stream) {
  Bytes b = {0x2C, 0, 0, 0, 0, (uint8_t)w, (uint8_t)(w >> 8), (uint8_t)h, (uint8_t)(h >> 8), 0, (uint8_t)minimum};
  Bytes blocks = GifSubBlocks(stream);
  b.insert(b.end(), blocks.begin(), blocks.end());
  return b;
}

class GifReader : public ImageTest {
 protected:
  int Decode(const Bytes& bytes) {
    reports_.reports.clear();
    g_StopFlag = 0;
    EXPECT_EQ(MakeEmptyImage(record_, ""), 0);
    record_->hasTransparency = 0;
    GuardedBytes file(bytes);
    return DecodeGifImage(record_, file.data(), file.size(), "t.gif");
  }
};

TEST_F(GifReader, FirstImagePixels) {
  const std::vector<uint32_t> two = {0x102030, 0xA0B0C0}, many = Colours(256);
  std::vector<uint8_t> column8 = {0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<uint8_t> noise = Noise(13 * 11, 16, 1), big = Noise(200 * 150, 256, 2);
  std::vector<uint8_t> runs;
  for (int i = 0; i < 90 * 70; ++i) runs.push_back((uint8_t)((i / 7) % 5 == 0 ? i % 256 : 3));
  // 10 x 10 at (5, 5) in 20 x 20: the rest of the screen stays zero.
  std::vector<uint8_t> square = Noise(100, 4, 3);
  std::vector<uint32_t> placed(400, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) placed[(y + 5) * 20 + x + 5] = 0xFF000000u | many[square[y * 10 + x]];
  // The same square at (15, 14): only its top-left 5 x 6 lies on the screen.
  std::vector<uint32_t> clipped(400, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 5; ++x) clipped[(y + 14) * 20 + x + 15] = 0xFF000000u | many[square[y * 10 + x]];
  GifImageRecipe at55 = ImageOf(10, 10, square), at1514 = at55;
  at55.left = at55.top = 5, at1514.left = 15, at1514.top = 14;
  // A local table replaces the first entries of the global one.
  GifImageRecipe local = ImageOf(4, 1, {0, 1, 2, 3});
  local.localTable = {0x111111, 0x222222};
  GifImageRecipe interlaced8 = ImageOf(1, 8, column8), interlacedNoise = ImageOf(13, 11, noise);
  interlaced8.interlaced = interlacedNoise.interlaced = true;
  // Without clear codes the table fills at 4096 and stays full; with them
  // it starts again.
  GifImageRecipe full = ImageOf(200, 150, big), fullNoClear = full;
  fullNoClear.clearWhenFull = false;
  GifImageRecipe second = ImageOf(2, 1, {3, 3});
  second.localTable = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  Bytes xmp(700);
  for (size_t i = 0; i < xmp.size(); ++i) xmp[i] = (uint8_t)(i * 7 + 1);

  struct Case {
    const char* what;
    Bytes file;
    int32_t w, h;
    std::vector<uint32_t> pixels;
    uint8_t transparency;
  } cases[] = {
      {"1x1 with 2 colours", GifWriter(1, 1, two).Image(ImageOf(1, 1, {1})).Finish(), 1, 1, {0xFFA0B0C0u}, 0},
      {"1x1, index 1 transparent", GifWriter(1, 1, two).GraphicControl(true, 1).Image(ImageOf(1, 1, {1})).Finish(), 1, 1,
       {0x00A0B0C0u}, 1},
      {"transparent index not in the image", GifWriter(2, 1, two).GraphicControl(true, 0).Image(ImageOf(2, 1, {1, 1})).Finish(),
       2, 1, {0xFFA0B0C0u, 0xFFA0B0C0u}, 1},
      {"interlaced 1x8", GifWriter(1, 8, many).Image(interlaced8).Finish(), 1, 8, Expand(column8, many), 0},
      {"interlaced 13x11", GifWriter(13, 11, many).Image(interlacedNoise).Finish(), 13, 11, Expand(noise, many), 0},
      {"runs, long strings", GifWriter(90, 70, many).Image(ImageOf(90, 70, runs)).Finish(), 90, 70, Expand(runs, many), 0},
      {"placed at (5, 5)", GifWriter(20, 20, many).Image(at55).Finish(), 20, 20, placed, 0},
      {"clipped by the screen", GifWriter(20, 20, many).Image(at1514).Finish(), 20, 20, clipped, 0},
      {"local table", GifWriter(4, 1, {0xA, 0xB, 0xC, 0xD}).Image(local).Finish(), 4, 1,
       {0xFF111111u, 0xFF222222u, 0xFF00000Cu, 0xFF00000Du}, 0},
      {"no table at all", GifWriter(2, 1, {}).Image(ImageOf(2, 1, {0, 1})).Finish(), 2, 1, {0xFF000000u, 0xFF000000u}, 0},
      {"table full, clear codes", GifWriter(200, 150, many).Image(full).Finish(), 200, 150, Expand(big, many), 0},
      {"table full, no clear code", GifWriter(200, 150, many).Image(fullNoClear).Finish(), 200, 150, Expand(big, many), 0},
      {"extensions of any length before the image",
       GifWriter(2, 1, two)
           .Comment(std::string(300, 'c'))
           .Application("XMP DataXMP", xmp)
           .Application("NETSCAPE2.0", {1, 0, 0})
           .PlainText(std::string(600, 't'))
           .GraphicControl(true, 0)
           .Image(ImageOf(2, 1, {0, 1}))
           .Comment("")
           .Finish(),
       2, 1, {0x00102030u, 0xFFA0B0C0u}, 1},
      // Later images, their tables and their graphic controls change
      // nothing.
      {"animated: the first image only",
       GifWriter(2, 1, Colours(4)).Image(ImageOf(2, 1, {1, 2})).GraphicControl(true, 1, 10, 2).Image(second).Finish(), 2, 1,
       Expand({1, 2}, Colours(4)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Decode(c.file), 0);
    EXPECT_TRUE(reports_.reports.empty());
    EXPECT_EQ(record_->width, c.w);
    EXPECT_EQ(record_->height, c.h);
    EXPECT_EQ(record_->pixels, record_->ownedBuffer);
    EXPECT_EQ(record_->hasTransparency, c.transparency);
    std::vector<uint32_t> px = Pixels();
    ASSERT_EQ(px.size(), c.pixels.size());
    EXPECT_TRUE(px == c.pixels);
  }
}

TEST_F(GifReader, CodeStreamsOfOtherMakers) {
  // A 3 x 5 image as another encoder wrote it: minimum code size 8, strings
  // defined by the code that uses them (codes 0x103, 0x106 and 0x107).
  std::vector<uint32_t> grey;
  for (uint32_t i = 0; i < 256; ++i) grey.push_back(i * 0x010101u);
  Bytes other = {0x0B, 0x00, 0x51, 0xFC, 0x1B, 0x28, 0x70, 0xA0, 0xC1, 0x83, 0x01, 0x01, 0x00};
  Bytes file = GifWriter(3, 5, grey).Raw({0x2C, 0, 0, 0, 0, 3, 0, 5, 0, 0, 8}).Raw(other).Finish();
  ASSERT_EQ(Decode(file), 0);
  EXPECT_EQ(Pixels(), Expand({0x28, 0xFF, 0xFF, 0xFF, 0x28, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, grey));

  // Hand-made streams, minimum 2 (clear 4, end 5): a clear after every two
  // codes keeps them 3 bits wide.
  std::vector<uint32_t> four = {0x000001, 0x000002, 0x000003, 0x000004};
  struct Case {
    const char* what;
    std::vector<int> codes;
    std::vector<uint8_t> indices;  // 4 x 4
  } cases[] = {
      {"whole", {4, 0, 1, 4, 2, 3, 4, 3, 2, 4, 1, 0, 4, 2, 2, 4, 1, 1, 4, 0, 3, 4, 3, 0, 5},
       {0, 1, 2, 3, 3, 2, 1, 0, 2, 2, 1, 1, 0, 3, 3, 0}},
      // A code beyond the next free one ends its row only; the next row
      // goes on with the following code.
      {"undefined code in row 2", {4, 0, 1, 4, 2, 3, 4, 3, 2, 4, 1, 0, 4, 1, 7, 4, 1, 1, 4, 2, 2, 5},
       {0, 1, 2, 3, 3, 2, 1, 0, 1, 0, 0, 0, 1, 1, 2, 2}},
      {"next free code right after a clear", {4, 0, 1, 4, 2, 3, 4, 6, 4, 1, 1, 4, 2, 2, 4, 3, 3, 4, 0, 0, 5},
       {0, 1, 2, 3, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 0, 0}},
      // The end code before the last pixel: the rest keeps index 0.
      {"end code in row 1", {4, 0, 1, 4, 2, 3, 4, 3, 2, 5, 1, 1},
       {0, 1, 2, 3, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"data ends in row 3", {4, 0, 1, 4, 2, 3, 4, 3, 2, 4, 1, 0, 4, 2, 2, 4, 1},
       {0, 1, 2, 3, 3, 2, 1, 0, 2, 2, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = GifWriter(4, 4, four).Raw(ImageBlock(4, 4, 2, CodeStream(c.codes, 2))).Finish();
    ASSERT_EQ(Decode(f), 0);
    EXPECT_EQ(Pixels(), Expand(c.indices, four));
  }

  // A stream that never clears, with its table full for long: 4096 entries
  // and no more, the codes staying 12 bits (anything else misreads them).
  std::vector<int> codes = {4};
  std::vector<uint8_t> expected;
  for (int i = 0; i < 6000; ++i) {
    codes.push_back(i % 4);
    expected.push_back((uint8_t)(i % 4));
  }
  codes.push_back(5);
  Bytes f = GifWriter(100, 60, four).Raw(ImageBlock(100, 60, 2, CodeStream(codes, 2))).Finish();
  ASSERT_EQ(Decode(f), 0);
  EXPECT_EQ(Pixels(), Expand(expected, four));
}

TEST_F(GifReader, Refusals) {
  const std::vector<uint32_t> two = {0x102030, 0xA0B0C0};
  Bytes good = GifWriter(2, 2, two).Image(ImageOf(2, 2, {0, 1, 1, 0})).Finish();
  Bytes cut = good;
  cut.pop_back();
  struct Case {
    const char* what;
    Bytes file;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"cut before the trailer", cut, {}},
      {"cut inside the image data", Bytes(good.begin(), good.end() - 6), {}},
      {"screen 8193 wide", GifWriter(8193, 1, two).Image(ImageOf(1, 1, {0})).Finish(), {100091}},
      {"screen 9000 high", GifWriter(1, 9000, two).Image(ImageOf(1, 1, {0})).Finish(), {100091}},
      {"screen 0 wide", GifWriter(0, 2, two).Image(ImageOf(1, 1, {0})).Finish(), {}},
      {"image 0 wide", GifWriter(2, 2, two).Raw(ImageBlock(0, 2, 2, {0x04, 0x05})).Finish(), {}},
      {"image 0 high", GifWriter(2, 2, two).Raw(ImageBlock(2, 0, 2, {0x04, 0x05})).Finish(), {}},
      {"image 8193 wide", GifWriter(20, 20, two).Raw(ImageBlock(8193, 1, 2, {0x04, 0x05})).Finish(), {}},
      {"trailer before any image", GifWriter(2, 2, two).Comment("none").Finish(), {}},
      {"unknown block", GifWriter(2, 2, two).Raw({0x2D}).Image(ImageOf(2, 2, {0, 1, 1, 0})).Finish(), {}},
      {"unknown extension label", GifWriter(2, 2, two).Raw({0x21, 0x77, 1, 9, 0}).Image(ImageOf(1, 1, {0})).Finish(), {}},
      {"nothing but a header", Bytes(good.begin(), good.begin() + 13), {}},
      {"empty file", Bytes{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.file), -1);
    EXPECT_EQ(Codes(), c.codes);
  }
}

}  // namespace
