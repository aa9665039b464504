// The QCG reader over files written by the QCG writer of tools/qcgtool:
// every method gives the same pixels whether the reader decodes the two
// parts itself (one drawing worker) or hands them to workers 0 and 1 (four
// running, every call handed out); a damaged part fails the same way on
// both roads; the header's sizes are checked against the buffer and the
// file; the header cases that still load.
#include <random>

#include "core/startup_state.h"
#include "image_fixtures.h"
#include "scene/drawing_workers.h"
#include "tools/common/direct_compression.h"
#include "tools/common/qcg_writer.h"

namespace {

struct Outcome {
  int result;
  std::vector<uint32_t> pixels;
  std::vector<RecordedReport> reports;
  uint8_t transparency;
};

std::vector<uint32_t> Picture(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px((size_t)w * h);
  for (uint32_t& p : px) {
    p = rng();
    // Runs of one colour and transparent pixels, as pictures have.
    if (p % 5 == 0) p &= 0x00FFFFFFu;
    if (p % 3 == 0) p = 0xFF336699u;
  }
  return px;
}

void SetWord(Bytes* f, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*f)[offset + i] = (uint8_t)(v >> (8 * i));
}
uint32_t Word(const Bytes& f, size_t offset) {
  return (uint32_t)f[offset] | (uint32_t)f[offset + 1] << 8 | (uint32_t)f[offset + 2] << 16 |
         (uint32_t)f[offset + 3] << 24;
}

class QcgReader : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    BindDirectCompression();
    savedCount_ = g_WorkerCount;
    savedInline_ = WorkerInlinePixels();
  }
  void TearDown() override {
    StopDrawingWorkers();
    g_WorkerCount = savedCount_;
    SetWorkerInlinePixels(savedInline_);
    ImageTest::TearDown();
  }
  // Decodes the file on `workers` drawing workers (threads running, every
  // call handed to them), from a record holding an older picture.
  Outcome Load(const Bytes& bytes, int workers) {
    StopDrawingWorkers();
    g_WorkerCount = (int8_t)workers;
    SetWorkerInlinePixels(0);
    EXPECT_EQ(StartDrawingWorkers(), 0);
    EXPECT_EQ(RunningDrawingWorkers(), workers);
    reports_.reports.clear();
    g_StopFlag = 0;
    EXPECT_EQ(MakeEmptyImage(record_, ""), 0);
    record_->hasTransparency = 0;
    GuardedBytes file(bytes);
    Outcome o;
    o.result = DecodeQcgImage(record_, file.data(), file.size(), "t.qcg");
    o.pixels = Pixels();
    o.reports = reports_.reports;
    o.transparency = record_->hasTransparency;
    StopDrawingWorkers();
    return o;
  }
  static std::vector<std::string> Texts(const Outcome& o) {
    std::vector<std::string> t;
    for (const auto& r : o.reports) t.push_back(r.code ? std::to_string(r.code) : r.text);
    return t;
  }
  int8_t savedCount_ = 1;
  int64_t savedInline_ = 0;
};

TEST_F(QcgReader, EveryMethodGivesThePixelsOnOneAndOnFourWorkers) {
  struct Size {
    int32_t w, h;
  } sizes[] = {{5, 3}, {1, 1}, {64, 1}, {37, 24}, {130, 91}};
  for (uint32_t method : {kQcgRaw, kQcgZlib, kQcgSnappy, kQcgWebp}) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(std::string(QcgMethodName(method)) + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
      std::vector<uint32_t> px = Picture(s.w, s.h, (uint32_t)(s.w * 31 + s.h + method));
      Bytes file = MakeQcg(px, s.w, s.h, method);
      ASSERT_FALSE(file.empty());
      ASSERT_EQ(Word(file, 16), method);
      for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        Outcome o = Load(file, workers);
        ASSERT_EQ(o.result, 0);
        EXPECT_TRUE(o.reports.empty()) << Texts(o)[0];
        EXPECT_EQ(record_->width, s.w);
        EXPECT_EQ(record_->height, s.h);
        EXPECT_EQ(o.transparency, 1);
        ASSERT_EQ(o.pixels.size(), px.size());
        EXPECT_TRUE(o.pixels == px);
      }
    }
  }
}

TEST_F(QcgReader, ADamagedPartFailsTheSameWayOnOneAndOnFourWorkers) {
  const int32_t w = 40, h = 30;
  std::vector<uint32_t> px = Picture(w, h, 7);
  const std::string kPart1 = "Uncompress Status Error 1.", kPart2 = "Uncompress Status Error 2.";
  struct Case {
    const char* what;
    uint32_t method;
    std::function<void(Bytes*)> damage;
    std::string box;
  } cases[] = {
      // zlib's checksum at the end of each stream catches a changed byte.
      {"zlib part 1 checksum", kQcgZlib, [](Bytes* f) { (*f)[56 + Word(*f, 36) - 1] ^= 0x55; }, kPart1},
      {"zlib part 2 checksum", kQcgZlib, [](Bytes* f) { f->back() ^= 0x55; }, kPart2},
      {"zlib part 2 cut off", kQcgZlib, [](Bytes* f) { f->resize(f->size() - 5), SetWord(f, 52, Word(*f, 52) - 5); },
       kPart2},
      // A part that decodes to fewer bytes than the header says leaves the
      // next one misplaced: it fails, on both roads.
      {"snappy part 1 shorter than said", kQcgSnappy, [](Bytes* f) { SetWord(f, 32, Word(*f, 32) + 4), SetWord(f, 48, Word(*f, 48) - 4); },
       kPart1},
      {"snappy part 2 longer than said", kQcgSnappy, [](Bytes* f) { SetWord(f, 48, Word(*f, 48) - 4); }, kPart2},
      {"snappy part 2 garbage", kQcgSnappy, [](Bytes* f) { std::fill(f->end() - (long)Word(*f, 52), f->end(), 0xFF); },
       kPart2},
      // Sizes that do not fit the buffer or the file, checked before any
      // byte is written or read.
      {"part 1 larger than the buffer", kQcgZlib, [](Bytes* f) { SetWord(f, 32, 0xFFFFFFF0u); }, kPart1},
      {"parts larger than the buffer together", kQcgZlib, [](Bytes* f) { SetWord(f, 48, Word(*f, 48) + 4); }, kPart2},
      {"part 1 stored past the end", kQcgZlib, [](Bytes* f) { SetWord(f, 36, 0xFFFFFFF8u); }, kPart1},
      {"part 2 stored past the end", kQcgSnappy, [](Bytes* f) { SetWord(f, 52, Word(*f, 52) + 1); }, kPart2},
      {"raw parts larger than the buffer", kQcgRaw, [](Bytes* f) { SetWord(f, 32, 0x80000000u), SetWord(f, 36, 0x80000000u); },
       ""},
      {"webp part 1 not a webp", kQcgWebp, [](Bytes* f) { (*f)[56] = 'X'; }, kPart1},
      {"webp part 2 of another width", kQcgWebp,
       [w, h](Bytes* f) {
         Bytes other = MakeQcg(Picture(w + 1, h, 3), w + 1, h, kQcgWebp);
         uint32_t t2 = Word(other, 52);
         f->resize(56 + Word(*f, 36));
         f->insert(f->end(), other.end() - (long)t2, other.end());
         SetWord(f, 52, t2);
       },
       kPart2},
      {"raw file cut short", kQcgRaw, [](Bytes* f) { f->pop_back(); }, "File Check Error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = MakeQcg(px, w, h, c.method);
    ASSERT_FALSE(file.empty());
    c.damage(&file);
    Outcome one = Load(file, 1), four = Load(file, 4);
    if (c.box.empty()) {
      // Sizes that raw pixels do not need: the pixels still load, whole.
      EXPECT_EQ(one.result, 0);
      EXPECT_EQ(four.result, 0);
      EXPECT_TRUE(one.pixels == px);
      EXPECT_TRUE(four.pixels == px);
      continue;
    }
    EXPECT_EQ(one.result, -1);
    EXPECT_EQ(four.result, -1);
    EXPECT_EQ(Texts(one), std::vector<std::string>{c.box});
    EXPECT_EQ(Texts(four), std::vector<std::string>{c.box});
  }
}

TEST_F(QcgReader, HeaderCases) {
  std::vector<uint32_t> px = {0x00FF0000u, 0xFF00FF00u, 0x800000FFu, 0xFFFFFFFFu};
  struct Case {
    const char* what;
    std::function<void(Bytes*)> change;
    int result;
    std::vector<std::string> reports;
    std::vector<uint32_t> pixels;  // empty: not looked at
  } cases[] = {
      {"raw 2x2, both part sizes 0", [](Bytes* f) { for (size_t o : {32, 36, 48, 52}) SetWord(f, o, 0); }, 0, {}, px},
      {"wrong magic only warns", [](Bytes* f) { (*f)[0] = 'J'; }, 0, {"File Check Error."}, px},
      {"method 5 decodes nothing", [](Bytes* f) { SetWord(f, 16, 5); }, 0, {}, {0, 0, 0, 0}},
      {"width 8193", [](Bytes* f) { SetWord(f, 4, 8193); }, -1, {"100091"}, {}},
      {"height above 2^31", [](Bytes* f) { SetWord(f, 8, 0x80000002u); }, -1, {"100091"}, {}},
      {"width 0", [](Bytes* f) { SetWord(f, 4, 0); }, -1, {"100091"}, {}},
      {"header only", [](Bytes* f) { f->resize(56); }, -1, {"File Check Error."}, {}},
      {"cut inside the header", [](Bytes* f) { f->resize(6); }, -1, {"100091"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = MakeQcg(px, 2, 2, kQcgRaw);
    c.change(&file);
    for (int workers : {1, 4}) {
      SCOPED_TRACE(workers);
      Outcome o = Load(file, workers);
      EXPECT_EQ(o.result, c.result);
      EXPECT_EQ(Texts(o), c.reports);
      if (!c.pixels.empty()) {
        EXPECT_EQ(o.pixels, c.pixels);
      }
      if (c.result == 0) {
        EXPECT_EQ(o.transparency, 1);
      }
    }
  }
}

}  // namespace
