// The pack-entry listing by name prefix: the nine-byte rule, each name once
// across a pack and its update pack, the limit, and a pack gone after
// start-up reported with 901040.
#include "files_fixture.h"
#include "files/pack_listing.h"

namespace {
class PackListingTest : public FilesTest {};

TEST_F(PackListingTest, NineBytePrefixEachNameOnceAndTheLimit) {
  ASSERT_NO_FATAL_FAILURE(WritePack("p1.qpf", {Entry("cg\\bg\\001.png", Bytes("a")), Entry("cg\\bg\\002.png", Bytes("b")),
                       Entry("cg\\ev\\001.png", Bytes("c")), Entry("cg", Bytes("d")),
                       Entry("cg\\bg\\001b.png", Bytes("g"))}));
  ASSERT_NO_FATAL_FAILURE(WritePack("update1.qpf", {Entry("CG\\BG\\001.png", Bytes("e")), Entry("cg\\bg\\003.png", Bytes("f"))}));
  ASSERT_EQ(SetUpPacks(), 0);
  struct Case {
    const char* prefix;
    size_t limit;
    std::vector<std::string> names;
    bool full;
  } cases[] = {
      // The update pack's upper-case copy of 001.png is not listed again.
      {"cg\\bg\\001", 100, {"cg\\bg\\001.png", "cg\\bg\\001b.png"}, false},
      {"CG\\BG\\003-and-more", 100, {"cg\\bg\\003.png"}, false},
      {"cg\\bg\\00", 100, {}, false},  // eight bytes: only that exact name
      {"cg", 100, {"cg"}, false},
      {"cg\\bg\\001", 1, {"cg\\bg\\001.png"}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    bool full = false;
    EXPECT_EQ(ListPackEntries(c.prefix, c.limit, &names, &full), 0) << c.prefix;
    EXPECT_EQ(names, c.names) << c.prefix;
    EXPECT_EQ(full, c.full) << c.prefix;
  }
  EXPECT_TRUE(RecordedReports().empty());
}

TEST_F(PackListingTest, PackGoneAfterStartUpIsReported) {
  ASSERT_NO_FATAL_FAILURE(WritePack("p1.qpf", {Entry("a.txt", Bytes("a"))}));
  ASSERT_EQ(SetUpPacks(), 0);
  std::filesystem::remove(std::filesystem::path(dir_.path()) / "p1.qpf");
  std::vector<std::string> names;
  bool full = false;
  EXPECT_EQ(ListPackEntries("a.txt", 100, &names, &full), -1);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{901040});
}
}  // namespace
