// The image writers: the BMP file's exact bytes, every format read back by
// our own readers and (natively) by Pillow with the same pixels, and the
// failure paths: no memory at each allocation, a file that fails at each
// step, a missing encoder. A failed save reports failure, frees what it
// took (the sanitizers watch) and leaves no file, not even half of one.
#include "image_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/image_file_out.h"
#include "image/image_save.h"
#include "test_support.h"

namespace {

// An allocator that fails its n-th call (counting from 1; 0 never) and
// remembers the sizes asked for.
int g_allocCalls = 0;
int g_failAt = 0;
std::vector<size_t> g_allocSizes;
void* CountingAlloc(size_t n) {
  ++g_allocCalls;
  g_allocSizes.push_back(n);
  if (g_allocCalls == g_failAt) return nullptr;
  return std::malloc(n);
}

int g_faultStep = -1;
int FaultAt(int step) { return step == g_faultStep ? 1 : 0; }

// Smooth colours (JPEG keeps them well) with an alpha that varies.
uint32_t Pattern(int x, int y) {
  return (uint32_t)(40 + x * 9) << 24 | (uint32_t)(x * 12) << 16 | (uint32_t)(y * 10) << 8 | (uint32_t)(200 - x - y);
}

bool Exists(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

#ifndef _WIN32
// Pillow's reading (Debian's python3-pil, for Debian's own python3) of a file as RGBA, returned as 0xAARRGGBB words; empty
// when Pillow cannot read it. *format receives Pillow's format name.
std::vector<uint32_t> PillowPixels(const std::string& path, int* width, int* height, std::string* format) {
  std::string command =
      "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.load()\n"
      "sys.stdout.write(\"%s %d %d \" % (im.format, im.width, im.height) + im.convert(\"RGBA\").tobytes().hex())' " +
      path + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  pclose(p);
  char name[32] = "";
  int consumed = 0;
  if (sscanf(text.c_str(), "%31s %d %d %n", name, width, height, &consumed) != 3) return {};
  *format = name;
  std::vector<uint32_t> out;
  for (size_t i = (size_t)consumed; i + 8 <= text.size(); i += 8) {
    uint32_t rgba = (uint32_t)std::stoul(text.substr(i, 8), nullptr, 16);
    out.push_back((rgba & 0xFF) << 24 | rgba >> 8);
  }
  return out;
}
#endif

class ImageSaveTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    g_allocCalls = 0;
    g_failAt = 0;
    g_allocSizes.clear();
    g_faultStep = -1;
  }
  void TearDown() override {
    g_ImageWriterAlloc = std::malloc;
    g_ImageFileFaultHook = nullptr;
    ImageTest::TearDown();
  }
  // The record as a w x h layer of pixel(x, y), or without pixels.
  void Fill(int32_t w, int32_t h, uint32_t (*pixel)(int, int), uint8_t transparency = 1) {
    uint32_t* b = ReallocLayerPixels(nullptr, w, h);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b[y * w + x] = pixel(x, y);
    InstallImageBuffer(record_, b, w, h);
    record_->hasTransparency = transparency;
  }
  std::string Path(const std::string& name) const { return dir_.Join(name); }
  // Every file left in the folder (a save that failed must leave none but
  // the ones the test put there).
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir_;
};

TEST_F(ImageSaveTest, BmpHasTheExactHeaderAndBottomRowFirst) {
  ASSERT_NO_FATAL_FAILURE(Fill(3, 2, [](int x, int y) { return 0x80000000u | (uint32_t)(x + 1) << 16 | (uint32_t)(y + 1) << 8 | 0x10u * (x + 1); }));
  ASSERT_EQ(SaveBmpImage(record_, Path("a.bmp").c_str(), 0), 0);
  std::string f = ReadFileBytes(Path("a.bmp"));
  ASSERT_EQ(f.size(), 78u);
  auto u32 = [&](size_t at) { return (uint32_t)(uint8_t)f[at] | (uint32_t)(uint8_t)f[at + 1] << 8 |
                                     (uint32_t)(uint8_t)f[at + 2] << 16 | (uint32_t)(uint8_t)f[at + 3] << 24; };
  auto u16 = [&](size_t at) { return (uint32_t)(uint8_t)f[at] | (uint32_t)(uint8_t)f[at + 1] << 8; };
  EXPECT_EQ(f.substr(0, 2), "BM");
  struct Field {
    size_t at;
    int bytes;
    uint32_t value;
  };
  const Field fields[] = {{2, 4, 78}, {6, 4, 0},  {10, 4, 54}, {14, 4, 40}, {18, 4, 3}, {22, 4, 2}, {26, 2, 1},
                          {28, 2, 24}, {30, 4, 0}, {34, 4, 0},  {38, 4, 0},  {42, 4, 0}, {46, 4, 0}, {50, 4, 0}};
  for (const Field& d : fields)
    EXPECT_EQ(d.bytes == 4 ? u32(d.at) : u16(d.at), d.value) << "field at " << d.at;
  // Row 1 (the bottom one) first: B, G, R per pixel, then 3 zero bytes.
  const uint8_t rows[24] = {0x10, 2, 1, 0x20, 2, 2, 0x30, 2, 3, 0, 0, 0,
                            0x10, 1, 1, 0x20, 1, 2, 0x30, 1, 3, 0, 0, 0};
  EXPECT_EQ(f.substr(54), std::string((const char*)rows, 24));
  EXPECT_EQ(Files(), std::vector<std::string>{"a.bmp"});
}

struct RoundTrip {
  const char* what;
  ImageWriterFn writer;
  int quality;
  uint8_t transparency;  // the record's flag (PNG keeps alpha only with it)
  bool keepsAlpha;
  int tolerance;         // largest channel difference allowed
  const char* pillowFormat;
  int (*decode)(LayerImage*, const uint8_t*, uint32_t, const char*);
};

TEST_F(ImageSaveTest, EveryFormatReadsBackWithTheSamePixels) {
  const RoundTrip cases[] = {
      {"bmp", SaveBmpImage, 0, 1, false, 0, "BMP", DecodeBmpImage},
      {"png with alpha", SavePngImage, 5, 1, true, 0, "PNG", DecodePngImage},
      {"png opaque", SavePngImage, 9, 0, false, 0, "PNG", DecodePngImage},
      {"jpeg 90", SaveJpegImage, 90, 1, false, 12, "JPEG", DecodeJpegImage},
      {"jpeg 100", SaveJpegImage, 100, 1, false, 8, "JPEG", DecodeJpegImage},
      {"webp lossless", SaveWebpImage, kWebpLosslessQuality, 1, true, 0, "WEBP", DecodeWebpImage},
      {"webp 90", SaveWebpImage, 90, 1, true, 24, "WEBP", DecodeWebpImage},
  };
  const int w = 13, h = 7;
  ASSERT_NO_FATAL_FAILURE(Fill(w, h, Pattern));
  std::vector<uint32_t> source = Pixels();
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    record_->hasTransparency = c.transparency;
    std::string path = Path(std::string("rt.") + c.pillowFormat);
    ASSERT_EQ(c.writer(record_, path.c_str(), c.quality), 0);
    auto expectClose = [&](const std::vector<uint32_t>& got, const char* reader) {
      ASSERT_EQ(got.size(), source.size()) << reader;
      int worst = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        for (int s = 0; s < 24; s += 8) worst = std::max(worst, std::abs((int)(got[i] >> s & 0xFF) - (int)(source[i] >> s & 0xFF)));
        uint32_t alpha = c.keepsAlpha ? source[i] >> 24 : 0xFF;
        EXPECT_NEAR((int)(got[i] >> 24), (int)alpha, c.tolerance) << reader << " pixel " << i;
      }
      EXPECT_LE(worst, c.tolerance) << reader;
    };
    std::string bytes = ReadFileBytes(path);
    LayerImage* back = NewRecord();
    ASSERT_EQ(c.decode(back, (const uint8_t*)bytes.data(), (uint32_t)bytes.size(), path.c_str()), 0);
    ASSERT_EQ(back->width, w);
    ASSERT_EQ(back->height, h);
    expectClose(std::vector<uint32_t>(back->pixels, back->pixels + w * h), "our reader");
    ReleaseLayerRecord(back);
#ifndef _WIN32
    int pw = 0, ph = 0;
    std::string format;
    std::vector<uint32_t> pillow = PillowPixels(path, &pw, &ph, &format);
    ASSERT_FALSE(pillow.empty()) << "Pillow (python3-pil) could not read " << path;
    EXPECT_EQ(format, c.pillowFormat);
    EXPECT_EQ(pw, w);
    EXPECT_EQ(ph, h);
    expectClose(pillow, "Pillow");
#endif
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ImageSaveTest, ARecordWithoutPixelsIsSavedAsItsBlankImage) {
  record_->width = 2;
  record_->height = 3;
  record_->hasTransparency = 1;
  const struct {
    ImageWriterFn writer;
    int (*decode)(LayerImage*, const uint8_t*, uint32_t, const char*);
  } cases[] = {{SaveBmpImage, DecodeBmpImage}, {SavePngImage, DecodePngImage}, {SaveWebpImage, DecodeWebpImage}};
  for (const auto& c : cases) {
    std::string path = Path("blank");
    ASSERT_EQ(c.writer(record_, path.c_str(), kWebpLosslessQuality), 0);
    std::string bytes = ReadFileBytes(path);
    LayerImage* back = NewRecord();
    ASSERT_EQ(c.decode(back, (const uint8_t*)bytes.data(), (uint32_t)bytes.size(), "blank"), 0);
    ASSERT_EQ(back->width * back->height, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back->pixels[i] & 0xFFFFFFu, kTransparentPixel & 0xFFFFFFu);
    ReleaseLayerRecord(back);
  }
}

// Each encoder meets no memory at each of its allocations in turn, up to
// the first run that needs no failure: every such run fails and leaves no
// file; the run after it writes the file.
TEST_F(ImageSaveTest, NoMemoryAtAnyAllocationFailsAndLeavesNoFile) {
  struct Writer {
    const char* what;
    ImageWriterFn writer;
    int quality;
    int expectedResult;  // of a failed run
  };
  const Writer writers[] = {
      {"bmp", SaveBmpImage, 0, -1},
      {"jpeg", SaveJpegImage, 90, 0},  // -1 before libjpeg starts, -2 after
      {"webp", SaveWebpImage, 90, -1},
  };
  // Big enough that the JPEG output outgrows its first buffer.
  ASSERT_NO_FATAL_FAILURE(Fill(300, 200, [](int x, int y) { return 0xFF000000u | (uint32_t)((x * 7919 + y * 104729) * 2654435761u >> 8); }));
  g_ImageWriterAlloc = CountingAlloc;
  for (const Writer& c : writers) {
    SCOPED_TRACE(c.what);
    int failures = 0;
    for (g_failAt = 1; g_failAt < 40; ++g_failAt) {
      g_allocCalls = 0;
      reports_.reports.clear();
      std::string path = Path("out.img");
      int r = c.writer(record_, path.c_str(), c.quality);
      if (g_allocCalls < g_failAt) {
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(Exists(path));
        std::remove(path.c_str());
        break;
      }
      ++failures;
      EXPECT_NE(r, 0) << "allocation " << g_failAt;
      if (c.expectedResult) {
        EXPECT_EQ(r, c.expectedResult);
      }
      EXPECT_TRUE(Files().empty()) << "allocation " << g_failAt;
    }
    EXPECT_GE(failures, 1);
    EXPECT_LT(g_failAt, 40) << "the writer never succeeded";
  }
  // The WebP encoder's buffer cannot be allocated: the box, and a failure.
  g_failAt = 1;
  g_allocCalls = 0;
  reports_.reports.clear();
  EXPECT_EQ(SaveWebpImage(record_, Path("w.webp").c_str(), 90), -1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"エンコードエラー."});
}

TEST_F(ImageSaveTest, JpegErrorAfterStartFreesEverythingAndReturnsMinusTwo) {
  ASSERT_NO_FATAL_FAILURE(Fill(300, 200, [](int x, int y) { return 0xFF000000u | (uint32_t)((x * 7919 + y * 104729) * 2654435761u >> 8); }));
  g_ImageWriterAlloc = CountingAlloc;
  // The first two allocations are the encoder's block and its row; the
  // third is libjpeg's output buffer, so its failure is a libjpeg error.
  g_failAt = 3;
  uint8_t* out = reinterpret_cast<uint8_t*>(1);
  size_t size = 1;
  EXPECT_EQ(EncodeJpegImage(record_, 90, &out, &size), -2);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(size, 0u);
}

// The buffer is the first allocation; failing it spares the encode.
TEST_F(ImageSaveTest, WebpOutputBufferFollowsTheSizeRule) {
  g_ImageWriterAlloc = CountingAlloc;
  const struct {
    int32_t w, h;
    size_t bytes;
  } cases[] = {{100, 100, 1048576}, {1000, 1000, 4800000}, {512, 512, 1258291}};
  for (const auto& c : cases) {
    ReleaseLayerRecord(record_);
    record_ = NewRecord();
    ASSERT_NO_FATAL_FAILURE(Fill(c.w, c.h, Pattern));
    g_allocSizes.clear();
    g_allocCalls = 0;
    g_failAt = 1;
    uint8_t* out;
    size_t size;
    ASSERT_EQ(EncodeWebpImage(record_, 0, &out, &size), -1);
    ASSERT_EQ(g_allocSizes.size(), 1u);
    EXPECT_EQ(g_allocSizes[0], c.bytes) << c.w << "x" << c.h;
  }
}

// A file that fails at any step leaves nothing but what was there: an old
// file of the same name keeps its bytes, and the format's box is shown.
TEST_F(ImageSaveTest, AFileFailingAtAnyStepLeavesTheOldFileAndNoPart) {
  struct Writer {
    const char* name;
    ImageWriterFn writer;
    int quality;
    const char* box;
  };
  const Writer writers[] = {
      {"x.bmp", SaveBmpImage, 0, "File Create Error."},
      {"x.jpg", SaveJpegImage, 90, "File Create Error."},
      {"x.png", SavePngImage, 5, "[SavePNG] File Create Error.\r\n\r\n"},
      {"x.webp", SaveWebpImage, 90, "[SaveWEBP] File Create Error.\r\n\r\n"},
  };
  ASSERT_NO_FATAL_FAILURE(Fill(5, 4, Pattern));
  g_ImageFileFaultHook = FaultAt;
  for (const Writer& c : writers) {
    std::string path = Path(c.name);
    for (int step : {kImageFileCreate, kImageFileWrite, kImageFileClose, kImageFileReplace}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      ASSERT_TRUE(WriteFileBytes(path, "old"));
      reports_.reports.clear();
      g_faultStep = step;
      EXPECT_NE(c.writer(record_, path.c_str(), c.quality), 0);
      EXPECT_EQ(ReadFileBytes(path), "old");
      EXPECT_EQ(Files(), std::vector<std::string>{c.name});
      std::string box = c.box;
      if (box.back() == '\n') box += path;
      EXPECT_EQ(Boxes(), std::vector<std::string>{box});
    }
    g_faultStep = -1;
    ASSERT_EQ(c.writer(record_, path.c_str(), c.quality), 0);
    EXPECT_NE(ReadFileBytes(path), "old");
    std::remove(path.c_str());
  }
}

TEST_F(ImageSaveTest, MissingEncodersAndUnusableRecordsFail) {
  ASSERT_NO_FATAL_FAILURE(Fill(4, 4, Pattern));
  KzPngSaveFn png = g_KzPngSave;
  KzWebpEncodeFn webp = g_KzWebpEncode;
  g_KzPngSave = nullptr;
  g_KzWebpEncode = nullptr;
  EXPECT_EQ(SavePngImage(record_, Path("a.png").c_str(), 5), -1);
  EXPECT_EQ(SaveWebpImage(record_, Path("a.webp").c_str(), 90), -1);
  g_KzPngSave = png;
  g_KzWebpEncode = webp;
  record_->width = 0;
  for (ImageWriterFn writer : {SaveBmpImage, SavePngImage, SaveJpegImage, SaveWebpImage})
    EXPECT_NE(writer(record_, Path("b").c_str(), 5), 0);
  record_->width = 4;
  EXPECT_TRUE(Files().empty());
}

// Stand-ins for the DLL entries: what a broken or stopping library does.
int QX_STDCALL EncodesNothing(const uint32_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t) { return 0; }
int QX_STDCALL EncodesNegative(const uint32_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t) { return -5; }
int QX_STDCALL EncodesPastTheBuffer(const uint32_t*, uint8_t*, int32_t w, int32_t h, int32_t, int32_t) {
  return (int)KzWebpEncodeCapacity(w, h) + 1;
}
int QX_STDCALL PngFails(FILE*, const uint32_t*, int32_t, int32_t, int32_t, int32_t) { return 1; }
int QX_STDCALL PngStops(FILE* f, const uint32_t*, int32_t, int32_t, int32_t, int32_t) {
  g_StopFlag = 1;
  return fputs("png", f) >= 0 ? 0 : 1;
}

TEST_F(ImageSaveTest, WhatTheLibrariesAnswerDecidesTheResult) {
  ASSERT_NO_FATAL_FAILURE(Fill(4, 4, Pattern));
  KzPngSaveFn png = g_KzPngSave;
  KzWebpEncodeFn webp = g_KzWebpEncode;
  const struct {
    const char* what;
    KzPngSaveFn png;
    KzWebpEncodeFn webp;
    int expected;
    bool file;
    const char* box;
  } cases[] = {
      {"webp size 0", nullptr, EncodesNothing, -1, false, "エンコードエラー."},
      {"webp size -5", nullptr, EncodesNegative, -1, false, "エンコードエラー."},
      {"webp size past the buffer", nullptr, EncodesPastTheBuffer, -1, false, "エンコードエラー."},
      {"png writer fails", PngFails, nullptr, -1, false, "[SavePNG] File Create Error.\r\n\r\n"},
      {"png writer sets the stop flag", PngStops, nullptr, 1, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.reports.clear();
    g_StopFlag = 0;
    g_KzPngSave = c.png;
    g_KzWebpEncode = c.webp;
    std::string path = Path("lib.out");
    EXPECT_EQ(c.png ? SavePngImage(record_, path.c_str(), 5) : SaveWebpImage(record_, path.c_str(), 90), c.expected);
    EXPECT_EQ(Exists(path), c.file);
    std::string box = c.box ? c.box : "";
    if (!box.empty() && box.back() == '\n') box += path;
    EXPECT_EQ(Boxes(), c.box ? std::vector<std::string>{box} : std::vector<std::string>{});
    std::remove(path.c_str());
  }
  g_KzPngSave = png;
  g_KzWebpEncode = webp;
  g_StopFlag = 0;
}

TEST(ImageSaveQuality, DefaultsAndClampsByFormat) {
  const struct {
    int format;
    bool given;
    int64_t value;
    int32_t expected;
  } cases[] = {
      {kSaveBmp, true, 50, 0},     {kSavePng, false, 0, 5},      {kSavePng, true, 12, 9},
      {kSavePng, true, -1, 0},     {kSaveJpeg, false, 0, 90},    {kSaveJpeg, true, 0, 1},
      {kSaveJpeg, true, 150, 100}, {kSaveJpeg, true, 55, 55},    {kSaveWebp, false, 0, 90},
      {kSaveWebp, true, 101, 101}, {kSaveWebp, true, 1LL << 40, 101}, {kSaveWebp, true, -7, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SaveQuality(c.format, c.given, c.value), c.expected) << c.format << " " << c.value;
}

}  // namespace
