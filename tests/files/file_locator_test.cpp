// The locator: search order over the four sources, resource-name
// resolution by extension, the memory groups and the read rule.
#include <atomic>
#include <cstring>
#include <thread>

#include "files_fixture.h"

namespace {

// The memory list is an array of pointers to records, so one record and a one-element array are
// enough to stand up a list with a single file. Both are statics because g_MemoryList keeps
// pointing at them after the block that fills them ends.
MemoryListFile g_listFile;
MemoryListFile* g_listPointers[1];

// Appends straight to the group's parallel arrays instead of going through KeepFileInMemoryGroup,
// so the name is stored exactly as given and nothing checks the group's capacity. The name with
// its zero must fit in kMemoryGroupNameSize bytes.
void PutInGroup(int group, const char* name, const std::string& content, uint8_t type) {
  MemoryGroup& g = g_MemoryGroups[group];
  g.names[g.count] = static_cast<char*>(calloc(kMemoryGroupNameSize, 1));
  strcpy(g.names[g.count], name);
  // The extra byte keeps the request above zero for empty content; the recorded size leaves it
  // out.
  g.data[g.count] = static_cast<uint8_t*>(malloc(content.size() + 1));
  memcpy(g.data[g.count], content.data(), content.size());
  g.sizes[g.count] = static_cast<uint32_t>(content.size());
  g.types[g.count] = type;
  // The count moves last, because until then it is the index of the new slot in all four arrays.
  ++g.count;
}

}  // namespace

// The list built here points at static storage, so it is detached by hand before the base class
// tears down; FreeMemoryList is for lists installed from a heap copy.
class LocatorTest : public FilesTest {
 protected:
  void TearDown() override {
    g_MemoryList = nullptr;
    g_MemoryListCount = 0;
    FilesTest::TearDown();
  }
};

// Each row puts the same name into a chosen set of sources, each with its own content, so the
// returned kind (4 group, 3 list, 2 pack, 1 disk, 0 nowhere) and the loaded bytes must both name
// the same winner.
TEST_F(LocatorTest, SearchOrderTable) {
  struct Case {
    bool group, list, pack, disk;
    uint8_t packed, looseUnpacked, loosePacked;
    int kind;
    const char* content;
  } cases[] = {
      {true, true, true, true, 0, 1, 1, 4, "group"},    // memory groups win whatever the switches say
      {false, true, true, true, 1, 1, 1, 3, "list"},
      {false, false, true, true, 0, 0, 1, 2, "pack"},   // development tree: the unpacked switch decides
      {false, false, true, true, 0, 1, 0, 1, "disk"},
      {false, false, true, true, 1, 1, 0, 2, "pack"},   // release: the packed switch decides
      {false, false, true, true, 1, 0, 1, 1, "disk"},
      {false, false, false, true, 0, 0, 0, 1, "disk"},
      {false, false, true, false, 0, 1, 1, 2, "pack"},
      {false, false, false, false, 0, 0, 0, 0, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    // All rows share one folder and one set of tables. Without this clearing, the pack of an
    // earlier row would still answer in the row that has only the disk file.
    ResetPacks();
    ClearMemoryGroups();
    std::filesystem::remove_all(std::filesystem::path(dir_.path()) / "data");
    std::filesystem::remove(std::filesystem::path(dir_.path()) / "a.qpf");
    // Stored in upper case and looked up in lower case, so the row also needs the group match to
    // ignore case.
    if (c.group) PutInGroup(2, "DATA\\X.TXT", "group", 0);
    if (c.list) {
      static char name[] = "data\\x.txt";
      static uint8_t bytes[] = {'l', 'i', 's', 't'};
      g_listFile = {name, 4, bytes};
      g_listPointers[0] = &g_listFile;
      g_MemoryList = g_listPointers;
      g_MemoryListCount = 1;
    } else {
      g_MemoryList = nullptr;
      g_MemoryListCount = 0;
    }
    if (c.pack) { ASSERT_NO_FATAL_FAILURE(WritePack("a.qpf", {Entry("data\\x.txt", Bytes("pack"))})); }
    if (c.disk) { ASSERT_NO_FATAL_FAILURE(WriteRaw("data/x.txt", Bytes("disk"))); }
    // Set-up scans the folder, so the files must exist by now. The switches follow it because
    // set-up itself can turn g_PackedMode on, which would override the row's value.
    ASSERT_EQ(SetUpPacks(), 0);
    g_PackedMode = c.packed;
    g_LooseFilesFirstUnpacked = c.looseUnpacked;
    g_LooseFilesFirstPacked = c.loosePacked;
    std::vector<uint8_t> data;
    EXPECT_EQ(Load("data\\x.txt", &data), c.kind);
    EXPECT_EQ(std::string(data.begin(), data.end()), c.content);
  }
}

// Results are 0 for found, 1 for searched but not found and -1 for refused. A found name comes out
// in lower case with backslashes, its dot segments resolved and its leading slash dropped.
TEST_F(LocatorTest, ResolveResourceFileTable) {
  ASSERT_NO_FATAL_FAILURE(WriteRaw("bg/title.png", Bytes("png")));
  ASSERT_NO_FATAL_FAILURE(WriteRaw("bg/title.bmp", Bytes("bmp")));
  ASSERT_NO_FATAL_FAILURE(WriteRaw("se/click.wav", Bytes("wav")));
  ASSERT_NO_FATAL_FAILURE(WritePack("a.qpf", {Entry("bg\\other.bmp", Bytes("packed bmp"), 0, true, 1)}));
  ASSERT_EQ(SetUpPacks(), 0);
  // A two-byte character whose second byte is '\' stays whole.
  PutInGroup(0, "\x83\x5C\\a.png", "sjis", 2);

  struct Case {
    const char* name;
    int mode;
    // Order codes are not file types: in image mode code 1 tries .png, whose type is 2, and code 2
    // tries .bmp, whose type is 1. Codes 0 and 7 are passed over there, so {0, 7, 2, 1} reaches
    // .bmp first. In sound mode code 2 finds the .wav, but not when it sits behind a zero as in
    // {1, 0, 2}.
    uint8_t order[8];
    int result;
    const char* out;
    uint8_t type;
  } cases[] = {
      {"bg/title", 0, {1, 2}, 0, "bg\\title.png", 2},
      {"bg/title", 0, {2, 1}, 0, "bg\\title.bmp", 1},
      {"BG\\Title", 0, {1, 2}, 0, "bg\\title.png", 2},
      {"bg/../bg/./title.BMP", 0, {1, 2}, 0, "bg\\title.bmp", 1},
      {"/bg/title", 0, {1, 2}, 0, "bg\\title.png", 2},
      {"bg/other", 0, {1, 2}, 0, "bg\\other.bmp", 1},  // png nowhere: the pack's bmp
      {"bg/title", 0, {0, 7, 2, 1}, 0, "bg\\title.bmp", 1},
      {"bg/title", 0, {0, 0, 0, 0, 0, 0, 0, 1}, 1, nullptr, 0},  // only seven bytes are walked
      {"se/click", 1, {1, 2}, 0, "se\\click.wav", 5},
      {"se/click", 1, {1, 0, 2}, 1, nullptr, 0},
      {"se/click.wav", 9, {}, 0, "se\\click.wav", 5},
      {"bg/title", 9, {}, 1, nullptr, 0},  // as given: no extension added
      {"bg/title.png", 1, {1, 2}, 1, nullptr, 0},  // sound mode: ".png" is no sound extension
      {"\x83\x5C/A", 0, {1}, 0, "\x83\x5C\\a.png", 2},
      {"bg/title", 2, {1, 2}, -1, nullptr, 0},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    if (c.mode == 0) memcpy(g_ImageExtensionOrder, c.order, 8);
    if (c.mode == 1) memcpy(g_SoundExtensionOrder, c.order, 4);
    // The row's name is a string literal, which must not be written to, so the call gets a
    // writable copy.
    char name[512];
    strcpy(name, c.name);
    char out[kLocatorPathMax + 1] = "";
    LocatedFile located{};
    EXPECT_EQ(ResolveResourceFile(&located, out, name, c.mode), c.result);
    // Rows without an expected name check the result alone; what the output holds after a miss or
    // a refusal is not pinned.
    if (c.out) {
      EXPECT_STREQ(out, c.out);
      EXPECT_EQ(located.type, c.type);
    }
  }
}

// The result tells the two failures apart: -1 means the name was refused for its length, 1 means
// it fitted and was looked for in vain.
TEST_F(LocatorTest, ResolveRefusesNamesThatDoNotFit) {
  std::string longName(300, 'a');
  LocatedFile located{};
  char out[kLocatorPathMax + 1];
  EXPECT_EQ(ResolveResourceFile(&located, out, longName.data(), 0), -1);
  std::string script(4095, 'b');
  script[100] = '/';
  EXPECT_EQ(ResolveResourceFile(&located, out, script.data(), 9), -1);
  // 255 bytes plus the longest extension still fit the output.
  std::string fits(255, 'c');
  EXPECT_EQ(ResolveResourceFile(&located, out, fits.data(), 0), 1);
}

// A directory whose name ends in .png must not count as a loose file, or a later load would try to
// read a folder.
TEST_F(LocatorTest, FolderIsNotALooseFileAndTypeOnlyWhenAsked) {
  std::filesystem::create_directories(std::filesystem::path(dir_.path()) / "img.png");
  ASSERT_NO_FATAL_FAILURE(WriteRaw("pic.PNG", Bytes("x")));
  LocatedFile located{};
  EXPECT_EQ(LocateFile(&located, "img.png", 1), 0);
  EXPECT_EQ(LocateFile(&located, "pic.PNG", 1), 1);
  EXPECT_EQ(located.type, 2);
  // The structure still holds type 2 from the call before, so the 0 below shows that the field is
  // overwritten, not just left alone.
  EXPECT_EQ(LocateFile(&located, "pic.PNG", 0), 1);
  EXPECT_EQ(located.type, 0);
}

// Case is ignored, but only the listed spellings count: .jpeg gives 0 although .jpg gives 3, and
// "bmp" without a dot has no extension.
TEST_F(LocatorTest, FileTypeFromExtensionTable) {
  struct Case {
    const char* name;
    uint8_t type;
  } cases[] = {{"a.bmp", 1}, {"a.PNG", 2}, {"a.Jpg", 3}, {"a.gif", 4}, {"a.wav", 5}, {"a.ogg", 6},
               {"a.psd", 7}, {"a.qcg", 8}, {"a.psb", 9}, {"a.webp", 10}, {"a.jpeg", 0}, {"bmp", 0}};
  for (const auto& c : cases) EXPECT_EQ(FileTypeFromExtension(c.name), c.type) << c.name;
}

TEST_F(LocatorTest, ReadRuleReportsAndLeavesNoData) {
  // Both outputs start with junk so that a failed read has to clear them; the pointer is never
  // dereferenced.
  uint8_t* data = reinterpret_cast<uint8_t*>(1);
  uint32_t size = 7;
  EXPECT_EQ(ReadEngineFile("kzbin\\missing.qbn", &data, &size), -1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{104060});
  EXPECT_EQ(RecordedReports()[0].text, std::string("[kzbin\\missing.qbn]ファイルが\n存在しません。"));
  EXPECT_EQ(g_StopFlag, 1);

  ASSERT_NO_FATAL_FAILURE(WriteRaw("kzbin/ok.qbn", Bytes("fine")));
  ASSERT_EQ(ReadEngineFile("kzbin\\ok.qbn", &data, &size), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "fine");
  // A successful read hands its heap buffer to the caller, who frees it.
  free(data);

  // A loader that fails leaves no buffer behind.
  LocatedFile located{};
  located.data = reinterpret_cast<uint8_t*>(1);
  located.size = 5;
  EXPECT_EQ(LoadFileFromDisk(&located, "no\\such.file"), -3);
  EXPECT_EQ(located.data, nullptr);
  EXPECT_EQ(located.size, 0u);
  // The list still begins with the 104060 report from above, so the newest entry is the one to
  // look at.
  EXPECT_EQ(RecordedReports().back().code, 104010u);
}

// In the calls meant to succeed, the second argument is the group's current entry count. The
// fourth is the resolver's mode, 0 adding image extensions, and the last asks for eviction.
TEST_F(LocatorTest, MemoryGroupKeepMoveAndEvict) {
  for (int i = 0; i < 514; ++i) {
    char name[32];
    snprintf(name, sizeof name, "f/%03d.bmp", i);
    ASSERT_NO_FATAL_FAILURE(WriteRaw(name, Bytes(name)));
  }
  EXPECT_EQ(KeepFileInMemoryGroup(0, 0, "f/000", 0, 0), 0);
  EXPECT_EQ(KeepFileInMemoryGroup(0, 1, "F\\001.BMP", 0, 0), 0);
  EXPECT_EQ(KeepFileInMemoryGroup(0, 2, "f/002", 0, 0), 0);
  EXPECT_EQ(KeepFileInMemoryGroup(0, 3, "f/none", 0, 0), 0);  // not found: nothing changes
  ASSERT_EQ(g_MemoryGroups[0].count, 3);
  EXPECT_STREQ(g_MemoryGroups[0].names[1], "f\\001.bmp");
  EXPECT_EQ(g_MemoryGroups[0].types[1], 1);
  // Keeping a file already in the group moves it to the end without a reload.
  uint8_t* kept = g_MemoryGroups[0].data[0];
  EXPECT_EQ(KeepFileInMemoryGroup(0, 3, "f/000", 0, 0), 0);
  ASSERT_EQ(g_MemoryGroups[0].count, 3);
  EXPECT_STREQ(g_MemoryGroups[0].names[0], "f\\001.bmp");
  EXPECT_STREQ(g_MemoryGroups[0].names[2], "f\\000.bmp");
  // The same pointer after the move from index 0 to index 2 proves that the buffer travelled with
  // its name.
  EXPECT_EQ(g_MemoryGroups[0].data[2], kept);
  // Another group copies, it does not move.
  EXPECT_EQ(KeepFileInMemoryGroup(1, 0, "f/000", 0, 0), 0);
  EXPECT_EQ(g_MemoryGroups[0].count, 3);
  EXPECT_EQ(g_MemoryGroups[1].count, 1);
  EXPECT_NE(g_MemoryGroups[1].data[0], kept);

  // Fill group 3 to 512, then a 513th with evict drops the oldest.
  for (int i = 0; i < 512; ++i) {
    char name[32];
    snprintf(name, sizeof name, "f/%03d", i);
    ASSERT_EQ(KeepFileInMemoryGroup(3, g_MemoryGroups[3].count, name, 0, 0), 0);
  }
  EXPECT_EQ(g_MemoryGroups[3].count, 512);
  EXPECT_EQ(KeepFileInMemoryGroup(3, 512, "f/512", 0, 1), 0);
  EXPECT_EQ(g_MemoryGroups[3].count, 512);
  EXPECT_STREQ(g_MemoryGroups[3].names[0], "f\\001.bmp");
  EXPECT_STREQ(g_MemoryGroups[3].names[511], "f\\512.bmp");
  // After the shift f\512.bmp sits at index 511, and the slot behind it must be null again, not a
  // second pointer to the same name.
  EXPECT_EQ(g_MemoryGroups[3].names[512], nullptr);

  // Bad arguments are refused, not written outside the tables.
  EXPECT_EQ(KeepFileInMemoryGroup(4, 0, "f/000", 0, 0), -1);
  EXPECT_EQ(KeepFileInMemoryGroup(-1, 0, "f/000", 0, 0), -1);
  EXPECT_EQ(KeepFileInMemoryGroup(0, 0, "f/000", 2, 0), -1);
}

// File i is 4096 bytes of the value i, so a copy mixed from two files, or taken from a buffer
// being replaced, shows up as unequal bytes.
TEST_F(LocatorTest, MemoryGroupsAreSafeAcrossThreads) {
  for (int i = 0; i < 8; ++i) {
    char name[32];
    snprintf(name, sizeof name, "t/%d.bmp", i);
    ASSERT_NO_FATAL_FAILURE(WriteRaw(name, std::vector<uint8_t>(4096, static_cast<uint8_t>(i))));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> loads{0};
  std::thread reader([&] {
    while (!stop) {
      for (int i = 0; i < 8; ++i) {
        char name[32];
        snprintf(name, sizeof name, "t\\%d.bmp", i);
        LocatedFile located{};
        // Finding and loading are two separate steps, and the entry may be gone between them. A
        // failed load is therefore skipped, not counted as an error.
        if (FindMemoryGroupFile(&located, name) == 4 && LoadFileFromMemoryGroup(&located, name) == 0) {
          // Another thread may have moved entries meanwhile; whatever was
          // copied must be one whole file.
          uint8_t first = located.data[0];
          for (uint32_t k = 0; k < located.size; ++k) ASSERT_EQ(located.data[k], first);
          free(located.data);
          ++loads;
        }
      }
    }
  });
  // Keep mutating until the reader has copied files a number of times: on
  // a busy machine it may not be scheduled during the first rounds.
  for (int round = 0; (round < 300 || loads < 50) && round < 1000000; ++round) {
    char name[32];
    snprintf(name, sizeof name, "t/%d", round % 8);
    // This thread is the group's only writer, so the count it passes is current. From four entries
    // on it asks for eviction, which keeps the entries changing under the reader.
    ASSERT_EQ(KeepFileInMemoryGroup(0, g_MemoryGroups[0].count, name, 0, g_MemoryGroups[0].count >= 4), 0);
  }
  // The reader loops until it sees this flag, so it must be set before the join.
  stop = true;
  reader.join();
  // The loop above also ends at its round limit; this check keeps the test from passing when no
  // file was ever copied.
  EXPECT_GT(loads.load(), 0);
}
