// The image readers over byte buffers that end where readable memory ends:
// BMP of every depth and refusal, JPEG colour, grey, refused colour spaces
// and cut files, PNG of every colour type through KZPNG, WebP lossy and
// lossless with alpha through KZWBP, and the checks made before a buffer is
// allocated.
#include "image_fixtures.h"
#include "reference_jpeg.h"

namespace {

// 0xAARRGGBB of a 24-bit test pattern.
uint32_t Colour(int x, int y) { return 0xFF000000u | (uint32_t)(x * 40 + 7) << 16 | (uint32_t)(y * 50 + 3) << 8 | (uint32_t)(x * y * 9 + 1); }

// ---------------------------------------------------------------- BMP
struct BmpCase {
  const char* what;
  BmpRecipe shape;
  std::vector<uint32_t> expected;  // top-down
  uint8_t transparency;
};

std::vector<uint32_t> Palette(int n) {
  std::vector<uint32_t> p;
  for (int i = 0; i < n; ++i) p.push_back((uint32_t)(i * 0x010305 + 0x102030) & 0xFFFFFF);
  return p;
}

std::vector<BmpCase> BmpCases() {
  std::vector<BmpCase> cases;
  {
    BmpCase c{"24-bit 3x2", {}, {}, 0};
    c.shape.bits = 24, c.shape.width = 3, c.shape.height = 2;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) c.shape.values.push_back(Colour(x, y)), c.expected.push_back(Colour(x, y));
    cases.push_back(c);
  }
  {
    BmpCase c{"32-bit keeps alpha", {}, {}, 1};
    c.shape.bits = 32, c.shape.width = 2, c.shape.height = 2;
    c.shape.values = {0x00FF0000u, 0x01FF0000u, 0x80123456u, 0xFFABCDEFu};
    c.expected = c.shape.values;
    cases.push_back(c);
  }
  for (int bits : {8, 4, 1}) {
    // A 124-byte header: the colour table follows it, not offset 54.
    BmpCase c{bits == 8 ? "8-bit, V5 header" : bits == 4 ? "4-bit, V5 header" : "1-bit, V5 header", {}, {}, 0};
    int colours = 1 << bits;
    c.shape.bits = bits, c.shape.width = 11, c.shape.height = 3, c.shape.infoSize = 124;
    c.shape.palette = Palette(colours);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 11; ++x) {
        uint32_t i = (uint32_t)(x * 3 + y * 5) % colours;
        c.shape.values.push_back(i);
        c.expected.push_back(0xFF000000u | c.shape.palette[i]);
      }
    cases.push_back(c);
  }
  {
    // Three colours used: the others are opaque black, whatever the index.
    BmpCase c{"4-bit, 3 colours used", {}, {}, 0};
    c.shape.bits = 4, c.shape.width = 4, c.shape.height = 1, c.shape.colorsUsed = 3;
    c.shape.palette = {0x112233, 0x445566, 0x778899};
    c.shape.values = {0, 1, 2, 3};
    c.expected = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFF000000u};
    cases.push_back(c);
  }
  {
    // Bit fields behind a 40-byte header, 10 bits per colour, no alpha mask.
    BmpCase c{"32-bit bit fields 10:10:10", {}, {}, 1};
    c.shape.bits = 32, c.shape.width = 2, c.shape.height = 1, c.shape.compression = 3;
    c.shape.masks = {0x3FF00000u, 0x000FFC00u, 0x000003FFu};
    c.shape.values = {0x3FF00000u | (0x200u << 10) | 0x004u, 0x00000000u};
    c.expected = {0xFFFF8001u, 0xFF000000u};
    cases.push_back(c);
  }
  {
    // Bit fields inside a V4 header with an alpha mask, bytes R, G, B, A.
    BmpCase c{"32-bit bit fields with alpha", {}, {}, 1};
    c.shape.bits = 32, c.shape.width = 2, c.shape.height = 1, c.shape.compression = 3, c.shape.infoSize = 108;
    c.shape.masks = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};
    c.shape.values = {0x80332211u, 0x00665544u};
    c.expected = {0x80112233u, 0x00445566u};
    cases.push_back(c);
  }
  {
    BmpCase c{"16-bit is not read", {}, {}, 0};
    c.shape.bits = 16, c.shape.width = 2, c.shape.height = 2;
    c.shape.values = {0x7FFF, 0x1234, 0x4321, 0x0001};
    c.expected = {0, 0, 0, 0};
    cases.push_back(c);
  }
  return cases;
}

class BmpReader : public ImageTest {};

TEST_F(BmpReader, EveryDepthGivesItsPixelsTopDown) {
  for (const BmpCase& c : BmpCases()) {
    SCOPED_TRACE(c.what);
    reports_.reports.clear();
    record_->hasTransparency = 0;
    GuardedBytes file(MakeBmp(c.shape));
    ASSERT_EQ(DecodeBmpImage(record_, file.data(), file.size(), "t.bmp"), 0);
    EXPECT_TRUE(reports_.reports.empty());
    EXPECT_EQ(record_->width, c.shape.width);
    EXPECT_EQ(record_->height, c.shape.height);
    EXPECT_EQ(record_->pixels, record_->ownedBuffer);
    EXPECT_EQ(Pixels(), c.expected);
    EXPECT_EQ(record_->hasTransparency, c.transparency);
  }
}

TEST_F(BmpReader, RefusalsGiveTheirCodes) {
  auto base = [] {
    BmpRecipe s;
    s.bits = 8, s.width = 2, s.height = 2, s.palette = Palette(256), s.values = {1, 2, 3, 4};
    return s;
  };
  struct Refusal {
    const char* what;
    std::function<void(Bytes*)> change;
    uint32_t code;
  } cases[] = {
      {"no BM", [](Bytes* f) { (*f)[1] = 'X'; }, 100070},
      {"empty file", [](Bytes* f) { f->clear(); }, 100070},
      {"pixel offset 10", [](Bytes* f) { (*f)[10] = 10, (*f)[11] = (*f)[12] = (*f)[13] = 0; }, 100080},
      {"width 8193", [](Bytes* f) { (*f)[18] = 0x01, (*f)[19] = 0x20; }, 100091},
      {"height 8193", [](Bytes* f) { (*f)[22] = 0x01, (*f)[23] = 0x20; }, 100091},
      {"width -2", [](Bytes* f) { (*f)[18] = 0xFE, (*f)[19] = (*f)[20] = (*f)[21] = 0xFF; }, 100091},
      {"width 0", [](Bytes* f) { (*f)[18] = 0; }, 100091},
      {"height -10 (top-down)", [](Bytes* f) { (*f)[22] = 0xF6, (*f)[23] = (*f)[24] = (*f)[25] = 0xFF; }, 100092},
      {"8-bit RLE", [](Bytes* f) { (*f)[30] = 1; }, 100090},
      {"4-bit RLE", [](Bytes* f) { (*f)[28] = 4, (*f)[30] = 2; }, 100090},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.reports.clear();
    Bytes f = MakeBmp(base());
    c.change(&f);
    GuardedBytes file(f);
    EXPECT_NE(DecodeBmpImage(record_, file.data(), file.size(), "t.bmp"), 0);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{c.code});
  }
}

TEST_F(BmpReader, ReadsNothingOutsideTheFile) {
  BmpRecipe s;
  s.bits = 24, s.width = 4, s.height = 3;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) s.values.push_back(Colour(x, y));
  Bytes whole = MakeBmp(s);
  // Cut inside the second file row (image row 1): the bottom row is whole,
  // the second row has its first pixel, the rest is zero.
  Bytes cut(whole.begin(), whole.begin() + 54 + 12 + 5);
  GuardedBytes file(cut);
  ASSERT_EQ(DecodeBmpImage(record_, file.data(), file.size(), "t.bmp"), 0);
  std::vector<uint32_t> px = Pixels();
  for (int x = 0; x < 4; ++x) EXPECT_EQ(px[8 + x], Colour(x, 2));
  EXPECT_EQ(px[4], Colour(0, 1));
  for (int x = 1; x < 4; ++x) EXPECT_EQ(px[4 + x], 0u);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(px[x], 0u);

  // A header size that puts the colour table past the end: all black.
  BmpRecipe p;
  p.bits = 8, p.width = 2, p.height = 1, p.palette = Palette(256), p.values = {5, 6};
  Bytes f = MakeBmp(p);
  f[14] = 0xF0, f[15] = 0xFF;  // info header size 0xFFF0
  GuardedBytes lying(f);
  ASSERT_EQ(DecodeBmpImage(record_, lying.data(), lying.size(), "t.bmp"), 0);
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u}));

  // Bit fields whose masks the file does not hold (a file that ends inside
  // the header) read as zero masks.
  BmpRecipe b;
  b.bits = 32, b.width = 1, b.height = 1, b.compression = 3, b.values = {0xFFFFFFFFu};
  Bytes noMasks = MakeBmp(b);
  noMasks.resize(56);
  GuardedBytes short1(noMasks);
  ASSERT_EQ(DecodeBmpImage(record_, short1.data(), short1.size(), "t.bmp"), 0);
  EXPECT_TRUE(reports_.reports.empty());
}

// ---------------------------------------------------------------- JPEG

class JpegReader : public ImageTest {};

TEST_F(JpegReader, ColourAndGreyFilesGiveOpaquePixels) {
  struct Case {
    const char* what;
    int w, h, components;
    bool progressive;
  } cases[] = {
      {"RGB 16x8", 16, 8, 3, false},
      {"RGB 17x9 (width not a multiple of 4)", 17, 9, 3, false},
      {"RGB progressive 33x21", 33, 21, 3, true},
      {"grey 7x5", 7, 5, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = MakeJpeg(c.w, c.h, c.components, false, 95, c.progressive);
    ASSERT_FALSE(f.empty());
    int w = 0, h = 0;
    std::vector<uint32_t> expected = ReferenceJpegColour(f, &w, &h);
    GuardedBytes file(f);
    ASSERT_EQ(DecodeJpegImage(record_, file.data(), file.size(), "t.jpg"), 0);
    EXPECT_EQ(record_->width, c.w);
    EXPECT_EQ(record_->height, c.h);
    EXPECT_EQ(Pixels(), expected);
    if (c.components == 1) {
      // Grey 64 becomes alpha 255 with red, green and blue 64.
      EXPECT_EQ(Pixels(), std::vector<uint32_t>((size_t)c.w * c.h, 0xFF404040u));
    }
    EXPECT_TRUE(reports_.reports.empty());
  }
}

TEST_F(JpegReader, RefusesCmykTooLargeAndBrokenFiles) {
  for (bool ycck : {false, true}) {
    SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
    Bytes f = MakeJpeg(8, 8, 4, ycck);
    ASSERT_FALSE(f.empty());
    GuardedBytes file(f);
    EXPECT_EQ(DecodeJpegImage(record_, file.data(), file.size(), "t.jpg"), -2);
  }
  // 8193 wide: the size report before any buffer.
  reports_.reports.clear();
  Bytes wide = MakeJpeg(8193, 1, 1);
  GuardedBytes file(wide);
  uint32_t* before = record_->ownedBuffer;
  EXPECT_EQ(DecodeJpegImage(record_, file.data(), file.size(), "t.jpg"), -3);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{100091});
  EXPECT_EQ(record_->ownedBuffer, before);

  for (Bytes bad : {Bytes{}, Bytes{0xFF}, Bytes{0xFF, 0xD8}, Bytes{'n', 'o', 't', ' ', 'j', 'p', 'g'}}) {
    GuardedBytes b(bad);
    EXPECT_EQ(DecodeJpegImage(record_, b.data(), b.size(), "t.jpg"), -2);
  }
}

TEST_F(JpegReader, ACutFileEndsWithItsDecodedRows) {
  const int w = 64, h = 64;
  Bytes f = MakeJpeg(w, h, 3);
  int rw, rh;
  std::vector<uint32_t> whole = ReferenceJpegColour(f, &rw, &rh);
  // Cut half way: the rows decoded before the cut are exact; the rest is
  // what libjpeg makes of an early end-of-image (never the file's own start
  // read again as scan data).
  Bytes cut(f.begin(), f.begin() + f.size() / 2);
  GuardedBytes file(cut);
  ASSERT_EQ(DecodeJpegImage(record_, file.data(), file.size(), "t.jpg"), 0);
  std::vector<uint32_t> px = Pixels();
  ASSERT_EQ(px.size(), whole.size());
  for (int i = 0; i < w * 8; ++i) ASSERT_EQ(px[i], whole[i]) << i;
  // The last row lies beyond the cut: uniform, as the missing data decodes.
  for (int x = 1; x < w; ++x) EXPECT_EQ(px[(size_t)(h - 1) * w + x], px[(size_t)(h - 1) * w]);
}

// ---------------------------------------------------------------- PNG
class PngReader : public ImageTest {};

TEST_F(PngReader, EveryColourTypeGivesItsPixels) {
  struct Case {
    const char* what;
    PngRecipe shape;
    std::vector<uint32_t> expected;
    uint8_t transparency;
  };
  std::vector<Case> cases;
  {
    Case c{"palette 8-bit with tRNS", {}, {}, 1};
    c.shape.width = 3, c.shape.height = 1, c.shape.colour = 3, c.shape.depth = 8;
    c.shape.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    c.shape.trns = {0, 128};
    c.shape.rows = {{0, 1, 2}};
    c.expected = {0x000A141Eu, 0x8028323Cu, 0xFF46505Au};
    cases.push_back(c);
  }
  {
    Case c{"palette 2-bit", {}, {}, 0};
    c.shape.width = 5, c.shape.height = 1, c.shape.colour = 3, c.shape.depth = 2;
    c.shape.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    c.shape.rows = {{0x1B, 0xC0}};  // 0 1 2 3 | 3
    c.expected = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF090909u, 0xFF090909u};
    cases.push_back(c);
  }
  {
    Case c{"grey 8-bit", {}, {}, 0};
    c.shape.width = 2, c.shape.height = 2, c.shape.colour = 0, c.shape.depth = 8;
    c.shape.rows = {{0, 64}, {128, 255}};
    c.expected = {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFFFFFFFu};
    cases.push_back(c);
  }
  {
    Case c{"grey 1-bit", {}, {}, 0};
    c.shape.width = 10, c.shape.height = 1, c.shape.colour = 0, c.shape.depth = 1;
    c.shape.rows = {{0xA5, 0x40}};
    for (int x = 0; x < 10; ++x)
      c.expected.push_back(((x < 8 ? (0xA5 >> (7 - x)) : (0x40 >> (15 - x))) & 1) ? 0xFFFFFFFFu : 0xFF000000u);
    cases.push_back(c);
  }
  {
    Case c{"grey and alpha 8-bit", {}, {}, 1};
    c.shape.width = 2, c.shape.height = 1, c.shape.colour = 4, c.shape.depth = 8;
    c.shape.rows = {{10, 0, 200, 77}};
    c.expected = {0x000A0A0Au, 0x4DC8C8C8u};
    cases.push_back(c);
  }
  {
    Case c{"RGB 8-bit", {}, {}, 0};
    c.shape.width = 2, c.shape.height = 1, c.shape.colour = 2, c.shape.depth = 8;
    c.shape.rows = {{1, 2, 3, 250, 251, 252}};
    c.expected = {0xFF010203u, 0xFFFAFBFCu};
    cases.push_back(c);
  }
  {
    Case c{"RGBA 8-bit", {}, {}, 1};
    c.shape.width = 2, c.shape.height = 2, c.shape.colour = 6, c.shape.depth = 8;
    c.shape.rows = {{1, 2, 3, 4, 5, 6, 7, 0}, {9, 8, 7, 255, 0xFF, 0, 0, 0x80}};
    c.expected = {0x04010203u, 0x00050607u, 0xFF090807u, 0x80FF0000u};
    cases.push_back(c);
  }
  {
    // 16-bit samples of the form b * 257 come back as b.
    Case c{"RGBA 16-bit", {}, {}, 1};
    c.shape.width = 2, c.shape.height = 1, c.shape.colour = 6, c.shape.depth = 16;
    c.shape.rows = {{0x12, 0x12, 0x34, 0x34, 0x56, 0x56, 0xFF, 0xFF, 0, 0, 0xFE, 0xFE, 0x80, 0x80, 0x7F, 0x7F}};
    c.expected = {0xFF123456u, 0x7F00FE80u};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.reports.clear();
    GuardedBytes file(MakePng(c.shape));
    ASSERT_EQ(DecodePngImage(record_, file.data(), file.size(), "t.png"), 0);
    EXPECT_TRUE(reports_.reports.empty());
    EXPECT_EQ(record_->width, (int32_t)c.shape.width);
    EXPECT_EQ(record_->height, (int32_t)c.shape.height);
    EXPECT_EQ(Pixels(), c.expected);
    EXPECT_EQ(record_->hasTransparency, c.transparency);
  }
}

// Pictures of one pixel value (a clear canvas above all) are remembered by
// their bytes and filled on the next load: every load of the same bytes
// gives the pixels the samples say, in every colour type, at odd sizes, and
// bytes that differ anywhere are decoded for themselves.
TEST_F(PngReader, OneValuePicturesGiveTheirPixelsOnEveryLoad) {
  struct Case {
    const char* what;
    int colour, depth;
    Bytes sample;  // one pixel's packed bytes; below 8 bits, a whole byte of them
    Bytes palette, trns;
    uint32_t expected;
    uint8_t transparency;
  };
  const Case cases[] = {
      {"RGBA 8-bit clear", 6, 8, {0, 0, 0, 0}, {}, {}, 0x00000000u, 1},
      {"RGBA 8-bit clear with colour", 6, 8, {200, 100, 50, 0}, {}, {}, 0x00C86432u, 1},
      {"RGBA 8-bit partly clear", 6, 8, {10, 20, 30, 128}, {}, {}, 0x800A141Eu, 1},
      {"RGBA 8-bit opaque", 6, 8, {1, 2, 3, 255}, {}, {}, 0xFF010203u, 1},
      {"RGBA 16-bit clear", 6, 16, {0, 0, 0, 0, 0, 0, 0, 0}, {}, {}, 0x00000000u, 1},
      {"RGB 8-bit", 2, 8, {250, 128, 7}, {}, {}, 0xFFFA8007u, 0},
      {"RGB 16-bit", 2, 16, {0x12, 0x12, 0x34, 0x34, 0x56, 0x56}, {}, {}, 0xFF123456u, 0},
      {"RGB 8-bit clear through tRNS", 2, 8, {9, 8, 7}, {}, {0, 9, 0, 8, 0, 7}, 0x00090807u, 1},
      {"grey 8-bit", 0, 8, {77}, {}, {}, 0xFF4D4D4Du, 0},
      {"grey 1-bit white", 0, 1, {0xFF}, {}, {}, 0xFFFFFFFFu, 0},
      {"grey and alpha 8-bit clear", 4, 8, {33, 0}, {}, {}, 0x00212121u, 1},
      {"palette 8-bit clear through tRNS", 3, 8, {1}, {10, 20, 30, 40, 50, 60}, {255, 0}, 0x0028323Cu, 1},
      {"palette 4-bit partly clear", 3, 4, {0x11}, {1, 2, 3, 4, 5, 6}, {255, 64}, 0x40040506u, 1},
  };
  const uint32_t sizes[][2] = {{7, 5}, {33, 3}, {1, 9}};
  for (const Case& c : cases) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
      PngRecipe shape;
      shape.width = size[0], shape.height = size[1], shape.colour = c.colour, shape.depth = c.depth;
      shape.palette = c.palette, shape.trns = c.trns;
      const size_t bits = (size_t)size[0] * (c.depth < 8 ? (size_t)c.depth : 8 * c.sample.size());
      Bytes row;
      while (row.size() * 8 < bits) row.insert(row.end(), c.sample.begin(), c.sample.end());
      shape.rows.assign(size[1], row);
      const std::vector<uint32_t> expected((size_t)size[0] * size[1], c.expected);
      // The same picture with the lowest bit of its last pixel's first
      // sample flipped.
      PngRecipe other = shape;
      const size_t last = (size_t)(size[0] - 1) * (c.depth < 8 ? (size_t)c.depth : 8 * c.sample.size());
      other.rows.back()[last / 8] ^= (uint8_t)(c.depth < 8 ? 1u << (8 - c.depth - last % 8) : 1u);
      GuardedBytes file(MakePng(shape)), otherFile(MakePng(other));
#ifndef _WIN32
      const uint64_t repeats = KzPngRepeatedDecodes();
#endif
      for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        reports_.reports.clear();
        ASSERT_EQ(DecodePngImage(record_, file.data(), file.size(), "t.png"), 0);
        EXPECT_TRUE(reports_.reports.empty());
        EXPECT_EQ(record_->width, (int32_t)size[0]);
        EXPECT_EQ(record_->height, (int32_t)size[1]);
        EXPECT_EQ(Pixels(), expected);
        EXPECT_EQ(record_->hasTransparency, c.transparency);
        // Bytes that differ only inside the image data are not the same picture.
        ASSERT_EQ(DecodePngImage(record_, otherFile.data(), otherFile.size(), "t.png"), 0);
        std::vector<uint32_t> px = Pixels();
        ASSERT_EQ(px.size(), expected.size());
        EXPECT_NE(px.back(), c.expected);
        px.pop_back();
        EXPECT_EQ(px, std::vector<uint32_t>(expected.begin(), expected.end() - 1));
      }
#ifndef _WIN32
      // The first load decodes, the two after it fill what it remembered;
      // the other picture is decoded every time.
      EXPECT_EQ(KzPngRepeatedDecodes() - repeats, 2u);
#endif
    }
  }
}

TEST_F(PngReader, RefusalsAndDamagedFiles) {
  PngRecipe s;
  s.width = 4, s.height = 4, s.colour = 2;
  for (int y = 0; y < 4; ++y) s.rows.push_back(Bytes(12, (uint8_t)(y * 30)));
  Bytes good = MakePng(s);

  struct Case {
    const char* what;
    Bytes file;
    std::vector<uint32_t> codes;
  };
  PngRecipe wide = s;
  wide.width = 8193;
  wide.rows = {Bytes(8193 * 3, 0)};
  wide.height = 1;
  Bytes cutIdat(good.begin(), good.end() - 12 - 10);   // inside IDAT's data
  Bytes noIend(good.begin(), good.end() - 12);         // whole chunks, no IEND
  PngRecipe shortRows = s;
  shortRows.rows.resize(2);  // 4 rows promised, 2 stored
  Bytes lying = good;
  lying[33] = 0x7F;  // IDAT length far past the end
  std::vector<Case> cases = {
      {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, {100200}},
      {"three bytes", Bytes{0x89, 'P', 'N'}, {100200}},
      {"width 8193", MakePng(wide), {100091}},
      {"cut inside IDAT", cutIdat, {}},
      {"no IEND", noIend, {}},
      {"rows missing from the image data", MakePng(shortRows), {}},
      {"chunk length past the end", lying, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.reports.clear();
    GuardedBytes file(c.file);
    if (c.what == std::string("no IEND")) {
      // Every pixel is there; only the end marker is missing.
      EXPECT_EQ(DecodePngImage(record_, file.data(), file.size(), "t.png"), 0);
    } else {
      EXPECT_EQ(DecodePngImage(record_, file.data(), file.size(), "t.png"), -1);
    }
    EXPECT_EQ(Codes(), c.codes);
  }
  // An empty file may come as no buffer at all: refused like any non-PNG,
  // nothing read through the null pointer.
  reports_.reports.clear();
  EXPECT_EQ(DecodePngImage(record_, nullptr, 0, "t.png"), -1);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{100200});

  // Without the library's entries no PNG can be read, and nothing is called.
  KzPngPreloadFn saved = g_KzPngPreload;
  g_KzPngPreload = nullptr;
  reports_.reports.clear();
  GuardedBytes file(good);
  EXPECT_EQ(DecodePngImage(record_, file.data(), file.size(), "t.png"), -1);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{100200});
  g_KzPngPreload = saved;
}

TEST_F(PngReader, TheWriterEntryRoundTrips) {
  ASSERT_NE(g_KzPngSave, nullptr);
  std::vector<uint32_t> px = {0x80112233u, 0xFF445566u, 0x00778899u, 0x01ABCDEFu, 0xFF000000u, 0xFFFFFFFFu};
  for (int transparency : {1, 0}) {
    SCOPED_TRACE(transparency);
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(g_KzPngSave(f, px.data(), 3, 2, transparency, 12), 0);
    long n = ftell(f);
    ASSERT_GT(n, 0);
    Bytes bytes((size_t)n);
    rewind(f);
    ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    GuardedBytes file(bytes);
    ASSERT_EQ(DecodePngImage(record_, file.data(), file.size(), "t.png"), 0);
    std::vector<uint32_t> expected = px;
    if (!transparency)
      for (uint32_t& p : expected) p |= 0xFF000000u;
    EXPECT_EQ(Pixels(), expected);
    EXPECT_EQ(record_->hasTransparency, transparency);
  }
}

// ---------------------------------------------------------------- WebP
class WebpReader : public ImageTest {};

std::vector<uint32_t> WebpPattern(int w, int h) {
  std::vector<uint32_t> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.push_back((uint32_t)((x * 50) & 0xFF) << 24 | 0x00102030u * (uint32_t)(1 + (x + y) % 5));
  return px;
}

TEST_F(WebpReader, LosslessIsExactAndLossyKeepsAlpha) {
  const int w = 5, h = 3;
  std::vector<uint32_t> px = WebpPattern(w, h);
  Bytes lossless = MakeWebp(px, w, h, -1);
  ASSERT_FALSE(lossless.empty());
  GuardedBytes a(lossless);
  ASSERT_EQ(DecodeWebpImage(record_, a.data(), a.size(), "t.webp"), 0);
  EXPECT_EQ(Pixels(), px);
  EXPECT_EQ(record_->hasTransparency, 1);

  const int lw = 16, lh = 16;
  std::vector<uint32_t> smooth;
  for (int y = 0; y < lh; ++y)
    for (int x = 0; x < lw; ++x) smooth.push_back((uint32_t)(x * 16) << 24 | 0x00806040u);
  Bytes lossy = MakeWebp(smooth, lw, lh, 90);
  ASSERT_FALSE(lossy.empty());
  ASSERT_EQ(std::string(lossy.begin() + 12, lossy.begin() + 16), "VP8X");  // lossy with an alpha chunk
  GuardedBytes b(lossy);
  ASSERT_EQ(DecodeWebpImage(record_, b.data(), b.size(), "t.webp"), 0);
  std::vector<uint32_t> got = Pixels();
  ASSERT_EQ(got.size(), smooth.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i] >> 24, smooth[i] >> 24) << i;  // alpha is stored losslessly
    if (got[i] >> 24) {
      for (int s = 0; s < 24; s += 8) EXPECT_NEAR((int)((got[i] >> s) & 0xFF), (int)((smooth[i] >> s) & 0xFF), 24) << i;
    }
  }
  EXPECT_TRUE(reports_.reports.empty());
}

// The decoder's work memory outlives a decode (the DLL keeps its large
// blocks for the next one): pictures whose work blocks are large, of odd
// sizes, in turns, so that a later decode runs in memory an earlier one
// of another size left behind, lossless exactly the encoder's input, lossy
// the same as its own first decode; a damaged file among them still fails
// as before.
TEST_F(WebpReader, DecodesInTurnsAreExactInKeptWorkMemory) {
  struct Picture {
    int w, h, quality;
    std::vector<uint32_t> px;
    Bytes file;
    std::vector<uint32_t> first;
  } pictures[] = {{331, 211, -1, {}, {}, {}}, {257, 263, -1, {}, {}, {}}, {509, 301, -1, {}, {}, {}},
                  {333, 199, 80, {}, {}, {}}};
  for (Picture& p : pictures) {
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        uint32_t a = (uint32_t)(x * 7 + y * 3) & 0xFF, r = (uint32_t)(x + p.w) & 0xFF, g = (uint32_t)(y * 2) & 0xFF;
        p.px.push_back(a << 24 | r << 16 | g << 8 | (uint32_t)((x ^ y) & 0x3F));
      }
    p.file = MakeWebp(p.px, p.w, p.h, p.quality);
    ASSERT_FALSE(p.file.empty()) << p.w << "x" << p.h;
  }
  Bytes damaged = pictures[2].file;
  for (size_t i = 20; i < damaged.size(); ++i) damaged[i] = 0xA5;
  for (int round = 0; round < 3; ++round) {
    for (Picture& p : pictures) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << p.w << "x" << p.h);
      GuardedBytes file(p.file);
      ASSERT_EQ(DecodeWebpImage(record_, file.data(), file.size(), "t.webp"), 0);
      ASSERT_EQ(record_->width, p.w);
      ASSERT_EQ(record_->height, p.h);
      std::vector<uint32_t> got = Pixels();
      if (p.quality < 0) {
        EXPECT_TRUE(got == p.px);
      }
      if (p.first.empty()) p.first = got;
      EXPECT_TRUE(got == p.first);
    }
    reports_.reports.clear();
    GuardedBytes bad(damaged);
    EXPECT_EQ(DecodeWebpImage(record_, bad.data(), bad.size(), "t.webp"), -1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"File Check Error."});
  }
}

TEST_F(WebpReader, ChecksComeBeforeAnyBuffer) {
  std::vector<uint32_t> px = WebpPattern(4, 4);
  Bytes good = MakeWebp(px, 4, 4, -1);
  ASSERT_FALSE(good.empty());
  // A lossless header of 8193 x 1: only the header, as the size check needs.
  Bytes wide = {'R', 'I', 'F', 'F'};
  Put32(&wide, 4 + 8 + 5 + 1);
  for (char ch : std::string("WEBPVP8L")) wide.push_back((uint8_t)ch);
  Put32(&wide, 5);
  wide.push_back(0x2F);
  Put32(&wide, (8193u - 1) | (0u << 14));
  wide.push_back(0);
  Bytes badTag = good;
  badTag[8] = 'X';
  Bytes garbage = good;
  for (size_t i = 20; i < garbage.size(); ++i) garbage[i] = 0xA5;
  struct Case {
    const char* what;
    Bytes file;
    std::vector<uint32_t> codes;
    std::vector<std::string> boxes;
  } cases[] = {
      {"bytes 8..11 not WEBP", badTag, {0}, {"File Check Error."}},
      {"shorter than 12 bytes", Bytes{'R', 'I', 'F', 'F', 0, 0}, {0}, {"File Check Error."}},
      {"unreadable after the header", garbage, {0}, {"File Check Error."}},
      {"8193 wide", wide, {100091}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.reports.clear();
    // The record keeps its old image.
    ASSERT_EQ(MakeEmptyImage(record_, ""), 0);
    uint32_t* before = record_->ownedBuffer;
    GuardedBytes file(c.file);
    EXPECT_EQ(DecodeWebpImage(record_, file.data(), file.size(), "t.webp"), -1);
    EXPECT_EQ(Codes(), c.codes);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(record_->ownedBuffer, before);
    EXPECT_EQ(record_->width, 1);
    EXPECT_EQ(record_->pixels[0], kTransparentPixel);
  }

  // Without the library: its own message, nothing decoded.
  uint8_t saved = g_WebpAvailable;
  g_WebpAvailable = 0;
  reports_.reports.clear();
  GuardedBytes file(good);
  EXPECT_EQ(DecodeWebpImage(record_, file.data(), file.size(), "t.webp"), -1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"WebP の読込に対応していません。"});
  g_WebpAvailable = saved;
}

}  // namespace
