// qcgtool as an author runs it (a native tool): a PNG and raw pixels into
// QCG files of every method that the reader gives back pixel for pixel, the
// info command, and the inputs it refuses.
#ifndef _WIN32
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "image_fixtures.h"
#include "test_support.h"
#include "tools/common/direct_compression.h"

namespace {

int RunQcgTool(const std::string& args) {
  std::string command = BinaryDir() + "/bin/qcgtool " + args + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

void Write(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write((const char*)b.data(), (std::streamsize)b.size());
}

Bytes Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class QcgTool : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    BindDirectCompression();
  }
  TempDir dir_;
};

TEST_F(QcgTool, WritesWhatTheReaderGivesBack) {
  ASSERT_FALSE(BinaryDir().empty()) << "QX_BINARY_DIR is set by ctest";
  PngRecipe png;
  png.width = 3, png.height = 3, png.colour = 6;
  png.rows = {{1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 128},
              {10, 11, 12, 1, 13, 14, 15, 255, 16, 17, 18, 255},
              {19, 20, 21, 0, 22, 23, 24, 90, 25, 26, 27, 255}};
  // What the PNG reader makes of it (before any post-load step).
  Bytes pngFile = MakePng(png);
  ASSERT_EQ(DecodePngImage(record_, pngFile.data(), (uint32_t)pngFile.size(), "t.png"), 0);
  std::vector<uint32_t> expected = Pixels();
  Write(dir_.Join("in.png"), pngFile);
  std::vector<uint32_t> raw = {0x00FF0000u, 0x12345678u, 0xFFFFFFFFu, 0x80808080u, 0, 1};
  Write(dir_.Join("in.raw"), Bytes((const uint8_t*)raw.data(), (const uint8_t*)(raw.data() + raw.size())));

  struct Case {
    std::string args;
    std::vector<uint32_t> pixels;
    int32_t w, h;
    uint32_t method;
  } cases[] = {
      {"in.png", expected, 3, 3, 1},
      {"--method raw in.png", expected, 3, 3, 0},
      {"--method zlib in.png", expected, 3, 3, 1},
      {"--method snappy in.png", expected, 3, 3, 2},
      {"--method webp in.png", expected, 3, 3, 3},
      {"--raw 2x3 --method snappy in.raw", raw, 2, 3, 2},
      {"--method webp --raw 3x2 in.raw", raw, 3, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string in = c.args.substr(0, c.args.rfind(' ') + 1), file = c.args.substr(c.args.rfind(' ') + 1);
    std::string out = dir_.Join("out.qcg");
    std::remove(out.c_str());
    ASSERT_EQ(RunQcgTool(in + dir_.Join(file) + " " + out), 0);
    ASSERT_EQ(RunQcgTool("info " + out), 0);
    Bytes q = Read(out);
    ASSERT_GT(q.size(), 56u);
    EXPECT_EQ(q[16], c.method);
    reports_.reports.clear();
    ASSERT_EQ(DecodeQcgImage(record_, q.data(), (uint32_t)q.size(), "out.qcg"), 0);
    EXPECT_EQ(record_->width, c.w);
    EXPECT_EQ(record_->height, c.h);
    EXPECT_EQ(Pixels(), c.pixels);
  }
  // Refused: an unknown method, raw bytes of another size, a file that is
  // no picture, and info on a damaged file.
  Write(dir_.Join("junk.bin"), Bytes(40, 7));
  std::string out = dir_.Join("x.qcg");
  EXPECT_NE(RunQcgTool("--method lzma " + dir_.Join("in.png") + " " + out), 0);
  EXPECT_NE(RunQcgTool("--raw 3x3 " + dir_.Join("in.raw") + " " + out), 0);
  EXPECT_NE(RunQcgTool(dir_.Join("junk.bin") + " " + out), 0);
  Bytes damaged = Read(dir_.Join("out.qcg"));
  damaged.resize(damaged.size() - 3);
  Write(out, damaged);
  EXPECT_NE(RunQcgTool("info " + out), 0);
}

}  // namespace
#endif
