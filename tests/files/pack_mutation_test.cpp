// Seeded mutations of a valid pack (truncations and byte changes, most of
// them in the header and directory where sizes live): every case ends in a
// clean load of the original bytes or in a numbered report; never a crash
// or a read outside a buffer (run under the sanitizers natively).
#include <random>

#include "files_fixture.h"

TEST_F(FilesTest, PackMutationsNeverCrash) {
  const std::vector<PackWriterEntry> entries = {
      Entry("kzbin\\kzcfg.qbn", Pattern(300, 1), 0, true), Entry("bg\\a.png", Pattern(2500, 2), 1, true, 2),
      Entry("se\\b.ogg", Pattern(1500, 3), 0, false, 6), Entry("t\\one", {7}, 0, true),
      Entry("t\\z.txt", Pattern(4096, 4), 1, false)};
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(BuildPackImage(entries, PackWriterOptions(), &good, &error));
  size_t directoryEnd = 32 + (good[12] | good[13] << 8);

  std::mt19937 rng(20261212);
  int cleanLoads = 0, reportedFailures = 0, refusedSetUps = 0;
  const int kCases = 3000;
  for (int n = 0; n < kCases; ++n) {
    std::vector<uint8_t> v = good;
    int kind = static_cast<int>(rng() % 4);
    if (kind == 0) {
      v.resize(rng() % v.size());
    } else {
      int changes = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < changes; ++k) {
        size_t limit = kind == 1 ? v.size() : directoryEnd;  // sizes and offsets live up front
        size_t at = rng() % limit;
        v[at] = kind == 3 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(v[at] ^ (1u << (rng() % 8)));
      }
    }
    ResetPacks();
    RecordedReports().clear();
    ASSERT_NO_FATAL_FAILURE(WriteRaw("m.qpf", v));
    if (SetUpPacks() != 0) {
      ASSERT_FALSE(RecordedReports().empty()) << "case " << n << ": set-up failed silently";
      ++refusedSetUps;
      continue;
    }
    for (const auto& e : entries) {
      RecordedReports().clear();
      LocatedFile located{};
      int found = LocateFile(&located, e.name.c_str(), 1);
      if (found != 2) continue;
      int r = LoadLocatedFile(&located, e.name.c_str());
      if (r == 0) {
        ASSERT_EQ(std::vector<uint8_t>(located.data, located.data + located.size), e.data)
            << "case " << n << ": " << e.name << " loaded wrong bytes";
        free(located.data);
        ++cleanLoads;
      } else {
        ASSERT_EQ(located.data, nullptr);
        ASSERT_FALSE(RecordedReports().empty()) << "case " << n << ": " << e.name << " failed silently";
        ASSERT_NE(RecordedReports()[0].code, 0u);
        ++reportedFailures;
      }
    }
  }
  // The mix must exercise all three outcomes.
  EXPECT_GT(cleanLoads, 100);
  EXPECT_GT(reportedFailures, 100);
  EXPECT_GT(refusedSetUps, 100);
}
