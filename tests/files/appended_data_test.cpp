// Data appended to the program file: the build-size resource found and
// patched in a PE image, the appended header, and the pack read from the
// program file with no loose files.
#include <cstring>

#include "files_fixture.h"
#include "files/screen_saver_preview.h"

namespace {

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A minimal 32-bit PE file with one section ".rsrc" (RVA 0x1000, file
// offset 0x200) holding KZ_RES / 201 / language 1041 = the 4-byte value 4,
// laid out by hand (as windres lays out a named type).
constexpr size_t kResourceValueOffset = 0x200 + 0x70;

std::vector<uint8_t> MinimalProgram() {
  std::vector<uint8_t> v(0x400, 0);
  v[0] = 'M';
  v[1] = 'Z';
  Put32(v, 60, 64);
  memcpy(&v[64], "PE\0\0", 4);
  Put16(v, 68, 0x14C);      // i386
  Put16(v, 70, 1);          // one section
  Put16(v, 84, 224);        // optional header size
  size_t opt = 88;
  Put16(v, opt, 0x10B);
  Put32(v, opt + 92, 16);   // data directories
  Put32(v, opt + 96 + 16, 0x1000);  // resource directory RVA
  Put32(v, opt + 96 + 20, 0x80);    // and size
  size_t sec = opt + 224;
  memcpy(&v[sec], ".rsrc", 5);
  Put32(v, sec + 8, 0x200);    // virtual size
  Put32(v, sec + 12, 0x1000);  // virtual address
  Put32(v, sec + 16, 0x200);   // raw size
  Put32(v, sec + 20, 0x200);   // raw offset
  size_t r = 0x200;
  // Root: one named entry -> type directory at 0x18.
  Put16(v, r + 12, 1);
  Put32(v, r + 16, 0x80000000u | 0x60);  // name string at 0x60
  Put32(v, r + 20, 0x80000000u | 0x18);
  // Type: id 201 -> language directory at 0x30.
  Put16(v, r + 0x18 + 14, 1);
  Put32(v, r + 0x18 + 16, 201);
  Put32(v, r + 0x18 + 20, 0x80000000u | 0x30);
  // Language 1041 -> data entry at 0x48.
  Put16(v, r + 0x30 + 14, 1);
  Put32(v, r + 0x30 + 16, 1041);
  Put32(v, r + 0x30 + 20, 0x48);
  Put32(v, r + 0x48, 0x1070);  // data RVA
  Put32(v, r + 0x48 + 4, 4);   // size
  // "KZ_RES" as a counted UTF-16 string.
  const char* name = "KZ_RES";
  Put16(v, r + 0x60, 6);
  for (int i = 0; i < 6; ++i) Put16(v, r + 0x62 + 2 * i, static_cast<uint8_t>(name[i]));
  Put32(v, kResourceValueOffset, 4);
  return v;
}

// A 24-bit BMP file of width × height whose rows are packed at width × 3
// bytes; pixel (x, y) of the file's row order has blue x, green y, red 7.
std::vector<uint8_t> PreviewBmp(int32_t width, int32_t height) {
  uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  std::vector<uint8_t> v(54 + static_cast<size_t>(width) * 3 * rows, 0);
  v[0] = 'B';
  v[1] = 'M';
  Put32(v, 2, static_cast<uint32_t>(v.size()));
  Put32(v, 10, 54);
  Put32(v, 14, 40);
  Put32(v, 18, static_cast<uint32_t>(width));
  Put32(v, 22, static_cast<uint32_t>(height));
  Put16(v, 26, 1);
  Put16(v, 28, 24);
  for (uint32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x) {
      size_t at = 54 + (static_cast<size_t>(y) * width + x) * 3;
      v[at] = static_cast<uint8_t>(x);
      v[at + 1] = static_cast<uint8_t>(y);
      v[at + 2] = 7;
    }
  return v;
}

}  // namespace

class AppendedTest : public FilesTest {
 protected:
  void TearDown() override {
    g_InsideProgramMode = 0;
    g_AppendedBuildSize = 0;
    g_AppendedDataOffset = 0;
    g_AppendedDataFlag = 0;
    g_ScreenSaverFlag = 0;
    g_ProgramPath[0] = '\0';
    FilesTest::TearDown();
  }
  std::vector<uint8_t> Appended(uint32_t screenSaver = 0) {
    std::vector<uint8_t> pack, out;
    std::string error;
    EXPECT_TRUE(BuildPackImage({Entry("kzbin\\kzcfg.qbn", Bytes("config")), Entry("bg\\a.png", Pattern(5000, 9), 1)},
                               PackWriterOptions(), &pack, &error));
    EXPECT_TRUE(BuildAppendedProgram(MinimalProgram(), pack, screenSaver, &out, &error)) << error;
    return out;
  }
};

TEST_F(AppendedTest, WriterPatchesBuildSizeAndAppendsHeader) {
  std::vector<uint8_t> program = MinimalProgram();
  std::string error;
  EXPECT_EQ(FindBuildSizeResource(program, &error), static_cast<int64_t>(kResourceValueOffset)) << error;
  std::vector<uint8_t> out = Appended(5);
  ASSERT_GT(out.size(), 0x410u);
  EXPECT_EQ(out[kResourceValueOffset], 0x00);
  EXPECT_EQ(out[kResourceValueOffset + 1], 0x04);  // 0x400, the program's size
  const uint8_t header[16] = {'K', 'Z', 'E', 'R', 16, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(&out[0x400], header, 16), 0);
  EXPECT_EQ(memcmp(&out[0x410], "QPF", 4), 0);
  // Appending again replaces the old appended part instead of nesting it.
  std::vector<uint8_t> again;
  ASSERT_TRUE(BuildAppendedProgram(out, {'Q', 'P', 'F', 0}, 0, &again, &error)) << error;
  EXPECT_EQ(again.size(), 0x400u + 16 + 4);

  // Files that are no programs, or whose resource is missing or damaged.
  std::vector<uint8_t> bad = program;
  bad[0x200 + 0x62] = 'X';  // the type name no longer reads KZ_RES
  EXPECT_EQ(FindBuildSizeResource(bad, &error), -1);
  bad = program;
  Put32(bad, 0x200 + 0x18 + 20, 0x80000000u | 0x7FFFFFF0u);  // subdirectory far outside
  EXPECT_EQ(FindBuildSizeResource(bad, &error), -1);
  bad = program;
  Put32(bad, 0x200 + 0x48 + 4, 8);  // not 4 bytes
  EXPECT_EQ(FindBuildSizeResource(bad, &error), -1);
  bad.assign(program.begin(), program.begin() + 100);
  EXPECT_EQ(FindBuildSizeResource(bad, &error), -1);
}

TEST_F(AppendedTest, PackIsReadFromTheProgramFile) {
  ASSERT_NO_FATAL_FAILURE(WriteRaw("game.exe", Appended()));
  ASSERT_NO_FATAL_FAILURE(WriteRaw("bg/a.png", Bytes("a loose file that must not win")));
  std::string path = (std::filesystem::path(dir_.path()) / "game.exe").string();
  CopySjis(g_ProgramPath, sizeof g_ProgramPath, path.c_str());
  g_AppendedBuildSize = 0x400;
  g_AppendedDataOffset = 16;
  g_InsideProgramMode = 1;
  g_PackedMode = 1;
  g_LooseFilesFirstPacked = 1;  // ignored: packs inside the program always win
  ASSERT_EQ(SetUpPacks(), 0);
  ASSERT_EQ(g_PackIndex.packCount, 1);
  EXPECT_STREQ(g_PackIndex.packNames[0], "\x01");
  std::vector<uint8_t> data;
  EXPECT_EQ(Load("bg\\a.png", &data), 2);
  EXPECT_EQ(data, Pattern(5000, 9));
  EXPECT_EQ(Load("kzbin\\kzcfg.qbn", &data), 2);
  EXPECT_EQ(std::string(data.begin(), data.end()), "config");
}

#ifndef _WIN32
// The resource value comes from the native stand-in here; under Wine the
// end-to-end test covers the real resource.
TEST_F(AppendedTest, CheckAppendedDataTable) {
  std::vector<uint8_t> appended = Appended(1);
  std::vector<uint8_t> wrongMarker = appended;
  wrongMarker[0x400] = 'X';
  struct Case {
    const char* what;
    const std::vector<uint8_t>* file;
    uint32_t buildSize;
    int result;
    bool box;
  } cases[] = {
      {"appended", &appended, 0x400, 1, false},
      {"plain build value", &appended, 4, 0, false},
      {"missing resource", &appended, 0, -1, true},
      {"file as long as the build", &appended, static_cast<uint32_t>(appended.size()), 0, false},
      {"no marker", &wrongMarker, 0x400, 0, false},
  };
  std::string path = (std::filesystem::path(dir_.path()) / "game.exe").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedReports().clear();
    g_ReleaseFlag = g_AppendedDataFlag = g_PackedMode = g_InsideProgramMode = g_ScreenSaverFlag = 0;
    ASSERT_NO_FATAL_FAILURE(WriteRaw("game.exe", *c.file));
    CopySjis(g_ProgramPath, sizeof g_ProgramPath, path.c_str());
    g_NativeBuildSizeResource = c.buildSize;
    EXPECT_EQ(CheckAppendedData(), c.result);
    uint8_t on = c.result == 1;
    EXPECT_EQ(g_ReleaseFlag, on);
    EXPECT_EQ(g_AppendedDataFlag, on);
    EXPECT_EQ(g_InsideProgramMode, on);
    if (c.result == 1) {
      EXPECT_EQ(g_AppendedDataOffset, 16u);
      EXPECT_EQ(g_ScreenSaverFlag, 1);
    }
    ASSERT_EQ(RecordedReports().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(RecordedReports()[0].text, "FS");
    }
  }
  g_NativeBuildSizeResource = kPlainBuildSize;
}
#endif

// The screen-saver form: the preview follows the header, its length is the
// screen-saver word, and the data offset leads past it to the pack, which
// the engine then still finds; the preview comes back from the program
// file and unpacks into 4-byte rows.
TEST_F(AppendedTest, ScreenSaverProgramCarriesThePreviewBeforeThePack) {
  std::vector<uint8_t> pack, out, preview = PreviewBmp(5, 3);
  std::string error;
  ASSERT_TRUE(BuildPackImage({Entry("kzbin\\kzcfg.qbn", Bytes("config"))}, PackWriterOptions(), &pack, &error));
  ASSERT_TRUE(BuildScreenSaverProgram(MinimalProgram(), pack, preview, &out, &error)) << error;
  uint32_t l = static_cast<uint32_t>(preview.size());
  ASSERT_EQ(out.size(), 0x400u + 16 + l + pack.size());
  const uint8_t marker[4] = {'K', 'Z', 'E', 'R'};
  EXPECT_EQ(memcmp(&out[0x400], marker, 4), 0);
  EXPECT_EQ(out[0x404] | out[0x405] << 8, static_cast<int>(16 + l));
  EXPECT_EQ(out[0x408] | out[0x409] << 8, static_cast<int>(l));
  EXPECT_EQ(memcmp(&out[0x410], preview.data(), l), 0);
  EXPECT_EQ(memcmp(&out[0x410 + l], "QPF", 4), 0);

  ASSERT_NO_FATAL_FAILURE(WriteRaw("saver.exe", out));
  std::string path = (std::filesystem::path(dir_.path()) / "saver.exe").string();
  CopySjis(g_ProgramPath, sizeof g_ProgramPath, path.c_str());
#ifndef _WIN32
  g_NativeBuildSizeResource = 0x400;
  ASSERT_EQ(CheckAppendedData(), 1);
  g_NativeBuildSizeResource = kPlainBuildSize;
  EXPECT_EQ(g_ScreenSaverFlag, 1);
  EXPECT_EQ(g_AppendedDataOffset, 16u + l);
  ASSERT_EQ(SetUpPacks(), 0);
  std::vector<uint8_t> data;
  EXPECT_EQ(Load("kzbin\\kzcfg.qbn", &data), 2);
  EXPECT_EQ(std::string(data.begin(), data.end()), "config");
#else
  g_AppendedBuildSize = 0x400;
#endif
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadPreviewBitmap(&back));
  EXPECT_EQ(back, preview);
  PreviewImage image;
  ASSERT_TRUE(ParsePreviewBitmap(back.data(), static_cast<uint32_t>(back.size()), &image));
  EXPECT_EQ(image.width, 5);
  EXPECT_EQ(image.rows, 3u);
  EXPECT_EQ(image.stride, 16u);  // 15 bytes of pixels, padded to 16
  ASSERT_EQ(image.pixels.size(), 48u);
  EXPECT_EQ(image.pixels[16 * 2 + 3 * 4 + 0], 4);  // pixel (4, 2): blue 4
  EXPECT_EQ(image.pixels[16 * 2 + 3 * 4 + 1], 2);
  EXPECT_EQ(image.pixels[16 * 2 + 15], 0);  // the padding stays black

  // Not a 24-bit BMP: the writer refuses it.
  std::vector<uint8_t> bad = preview;
  Put16(bad, 28, 32);
  EXPECT_FALSE(BuildScreenSaverProgram(MinimalProgram(), pack, bad, &out, &error));
  EXPECT_FALSE(BuildScreenSaverProgram(MinimalProgram(), pack, {}, &out, &error));
}

// Damaged previews never get past the parser: each one would have the
// window read outside the file or allocate without bound.
TEST(ScreenSaverPreview, DamagedBitmapsAreRefused) {
  std::vector<uint8_t> good = PreviewBmp(4, -2);  // top-down rows
  PreviewImage image;
  ASSERT_TRUE(ParsePreviewBitmap(good.data(), static_cast<uint32_t>(good.size()), &image));
  EXPECT_EQ(image.height, -2);
  EXPECT_EQ(image.rows, 2u);
  EXPECT_EQ(image.stride, 12u);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool word;  // 32-bit value, else 16-bit
  } cases[] = {
      {"no BM", 0, 'X', false},
      {"core header", 14, 12, true},
      {"zero width", 18, 0, true},
      {"negative width", 18, 0xFFFFFFFFu, true},
      {"zero height", 22, 0, true},
      {"huge height", 22, 0x40000000u, true},
      {"more rows than the file holds", 22, 3, true},
      {"32 bits", 28, 32, false},
      {"compressed", 30, 1, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> v = good;
    if (c.word)
      Put32(v, c.at, c.value);
    else
      Put16(v, c.at, c.value);
    EXPECT_FALSE(ParsePreviewBitmap(v.data(), static_cast<uint32_t>(v.size()), &image)) << c.what;
  }
  EXPECT_FALSE(ParsePreviewBitmap(good.data(), 53, &image)) << "shorter than the headers";
  EXPECT_FALSE(ParsePreviewBitmap(good.data(), static_cast<uint32_t>(good.size()) - 1, &image)) << "last row cut";
  EXPECT_FALSE(ParsePreviewBitmap(nullptr, 100, &image));
}

// A length word that runs past the file's end reads nothing.
TEST_F(AppendedTest, PreviewLengthPastTheEndReadsNothing) {
  std::vector<uint8_t> out = Appended(0x7FFFFFFF);
  ASSERT_NO_FATAL_FAILURE(WriteRaw("saver.exe", out));
  std::string path = (std::filesystem::path(dir_.path()) / "saver.exe").string();
  CopySjis(g_ProgramPath, sizeof g_ProgramPath, path.c_str());
  g_AppendedBuildSize = 0x400;
  std::vector<uint8_t> back;
  EXPECT_FALSE(ReadPreviewBitmap(&back));
  EXPECT_TRUE(back.empty());
  g_ProgramPath[0] = '\0';
  EXPECT_FALSE(ReadPreviewBitmap(&back));
}
