// The developer link's shared memory as bytes: the fields of the first
// block at their offsets, the compiled-file records of the second block,
// and the file locator's memory list built from a copy of it, including
// blocks that end inside a record.
#include <cstring>

#include "files/compiler_link.h"
#include "files_fixture.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

CompiledFiles TwoFiles() {
  return {{"kzbin\\kzcfg.qbn", {1, 2, 3}}, {"kzbin\\kzt00000.qbn", {}}};
}

// A heap copy of the block, as the engine hands it to the list.
uint8_t* HeapCopy(const std::vector<uint8_t>& v) {
  uint8_t* p = static_cast<uint8_t*>(malloc(v.empty() ? 1 : v.size()));
  if (!v.empty()) memcpy(p, v.data(), v.size());
  return p;
}

}  // namespace

class CompilerLinkTest : public FilesTest {
 protected:
  void TearDown() override {
    FreeMemoryList();
    FilesTest::TearDown();
  }
};

TEST_F(CompilerLinkTest, FirstBlockFieldsSitAtTheirOffsets) {
  std::vector<uint8_t> block(kCompilerBlockSize, 0);
  SetLinkWord(block.data(), kLinkVersion, kCompilerLinkVersion);
  SetLinkWord(block.data(), kLinkFileCount, 0x01020304);
  EXPECT_EQ(block[128], 0x2B);  // 555 little-endian
  EXPECT_EQ(block[129], 0x02);
  EXPECT_EQ(U32(block, 16), 0x01020304u);
  EXPECT_EQ(kLinkStatus, 0u);
  EXPECT_EQ(kLinkAcknowledge, 4u);
  EXPECT_EQ(kLinkResult, 12u);
  EXPECT_EQ(kLinkFilesSize, 20u);
  EXPECT_EQ(kLinkFolder, 132u);
  EXPECT_EQ(kLinkFolderSize, 380u);

  // The announced size: 0 stands for 16.
  EXPECT_EQ(AnnouncedFilesSize(block.data()), 16u);
  SetLinkWord(block.data(), kLinkFilesSize, 77);
  EXPECT_EQ(AnnouncedFilesSize(block.data()), 77u);

  // The folder field holds 379 bytes and its zero; a longer one is refused
  // and leaves the field as it was.
  ASSERT_TRUE(SetLinkFolder(block.data(), "c:\\game\\"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[132])), "c:\\game\\");
  EXPECT_EQ(LinkFolder(block.data()), "c:\\game\\");
  EXPECT_FALSE(SetLinkFolder(block.data(), std::string(380, 'x')));
  EXPECT_EQ(LinkFolder(block.data()), "c:\\game\\");
  EXPECT_TRUE(SetLinkFolder(block.data(), std::string(379, 'y')));
  EXPECT_EQ(block[511], 0);
  // A field without a zero is read up to the block's end, never past it.
  block[511] = 'z';
  EXPECT_EQ(LinkFolder(block.data()), std::string(379, 'y') + "z");
}

TEST_F(CompilerLinkTest, RecordsAreLengthPrefixedNamesWithTheirZeroThenData) {
  CompiledFiles files = TwoFiles();
  uint64_t size = CompiledRecordsSize(files);
  ASSERT_EQ(size, (4 + 16 + 4 + 3) + (4 + 19 + 4 + 0u));
  std::vector<uint8_t> block(size + 5, 0xEE);
  ASSERT_TRUE(WriteCompiledRecords(files, block.data(), size));
  EXPECT_EQ(U32(block, 0), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[4])), "kzbin\\kzcfg.qbn");
  EXPECT_EQ(block[19], 0);
  EXPECT_EQ(U32(block, 20), 3u);
  EXPECT_EQ(block[24], 1);
  EXPECT_EQ(block[26], 3);
  EXPECT_EQ(U32(block, 27), 19u);
  EXPECT_EQ(U32(block, 27 + 4 + 19), 0u);
  EXPECT_EQ(block[size], 0xEE);  // nothing written past the records
  EXPECT_FALSE(WriteCompiledRecords(files, block.data(), size - 1));
  EXPECT_EQ(CompiledRecordsSize({}), 0u);
}

TEST_F(CompilerLinkTest, MemoryListServesTheFilesFirst) {
  CompiledFiles files = TwoFiles();
  std::vector<uint8_t> block(CompiledRecordsSize(files));
  ASSERT_TRUE(WriteCompiledRecords(files, block.data(), block.size()));
  ASSERT_EQ(InstallMemoryList(HeapCopy(block), static_cast<uint32_t>(block.size()), 2), 2);
  ASSERT_NO_FATAL_FAILURE(WriteRaw("kzbin/kzcfg.qbn", Bytes("the loose copy loses")));
  std::vector<uint8_t> data;
  EXPECT_EQ(Load("KZBIN\\KZCFG.QBN", &data), kSourceMemoryList);
  EXPECT_EQ(data, std::vector<uint8_t>({1, 2, 3}));
  EXPECT_EQ(Load("kzbin\\kzt00000.qbn", &data), kSourceMemoryList);
  EXPECT_TRUE(data.empty());
  // No files: an empty list, and the lookups go on to the other sources.
  EXPECT_EQ(InstallMemoryList(HeapCopy(std::vector<uint8_t>(16, 0)), 16, 0), 0);
  EXPECT_EQ(g_MemoryListCount, 0);
  EXPECT_EQ(Load("kzbin\\kzcfg.qbn", &data), kSourceDisk);
}

// A compiler that announces more files than its block holds, or writes a
// damaged record, gives the records before the damage and nothing read
// outside the block.
TEST_F(CompilerLinkTest, DamagedBlocksKeepTheRecordsBeforeTheDamage) {
  CompiledFiles files = TwoFiles();
  std::vector<uint8_t> good(CompiledRecordsSize(files));
  ASSERT_TRUE(WriteCompiledRecords(files, good.data(), good.size()));
  struct Case {
    const char* what;
    size_t cutTo;  // block length (0: whole)
    size_t at;     // word to overwrite (SIZE_MAX: none)
    uint32_t value;
    uint32_t count;
    int32_t kept;
  } cases[] = {
      {"as written", 0, SIZE_MAX, 0, 2, 2},
      {"more files announced", 0, SIZE_MAX, 0, 1000, 2},
      {"fewer files announced", 0, SIZE_MAX, 0, 1, 1},
      {"second name runs out", 40, SIZE_MAX, 0, 2, 1},
      {"first data runs out", 25, SIZE_MAX, 0, 2, 0},
      {"huge data length", 0, 20, 0xFFFFFFF0u, 2, 0},
      {"huge name length", 0, 0, 0xFFFFFFF0u, 2, 0},
      {"zero name length", 0, 27, 0, 2, 1},
      {"name without its zero", 0, 0, 15, 2, 0},
      {"empty block", 1, SIZE_MAX, 0, 2, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> v = good;
    if (c.cutTo) v.resize(c.cutTo);
    if (c.at != SIZE_MAX)
      for (int i = 0; i < 4; ++i) v[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    EXPECT_EQ(InstallMemoryList(HeapCopy(v), static_cast<uint32_t>(v.size()), c.count), c.kept) << c.what;
    EXPECT_EQ(g_MemoryListCount, c.kept) << c.what;
    for (int32_t i = 0; i < g_MemoryListCount; ++i) {
      const MemoryListFile* f = g_MemoryList[i];
      EXPECT_EQ(std::string(f->name), files[i].first) << c.what;
      EXPECT_EQ(std::vector<uint8_t>(f->data, f->data + f->size), files[i].second) << c.what;
    }
  }
}
