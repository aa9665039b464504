// Pack archives written by the writer and read by the engine: byte-exact
// loads, repair, precedence of update packs, duplicates, versions, and
// damaged packs that must end in their numbered errors.
#include <cstring>

#include "files/hashes.h"
#include "files_fixture.h"

// BuildImage serves the tests that need the pack as bytes, to compare, damage or place it
// themselves; WritePack goes straight to a file.
class PackTest : public FilesTest {
 protected:
  std::vector<uint8_t> BuildImage(const std::vector<PackWriterEntry>& entries) {
    std::vector<uint8_t> image;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(BuildPackImage(entries, PackWriterOptions(), &image, &error)) << error;
    return image;
  }
};

TEST_F(PackTest, WriterLayoutIsPinned) {
  // One stored entry "ab" = {1,2,3}, type 4, written out by hand.
  std::vector<uint8_t> image = BuildImage({Entry("ab", {1, 2, 3}, 0, true, 4)});
  const uint32_t nameHash = 0x1AA14063u;  // MurmurHash2("ab"), computed with python3
  const uint32_t dataHash = MurmurHash2("\x01\x02\x03", 3);
  // A block's checksum is the low 16 bits of its Crc32.
  const uint16_t blockSum = static_cast<uint16_t>(Crc32("\x01\x02\x03", 3));
  // The header is the magic, the version 0x022B (555), the entry count 1 and the directory size
  // 29, all little-endian, then zeros up to byte 32. The 29 bytes are 4 for the name hash, 1
  // length code, 2 name bytes, 1 type, 1 method, 4 + 4 for the sizes, 8 for the offset and 4 for
  // the data hash.
  std::vector<uint8_t> want = {'Q', 'P', 'F', 0, 0x2B, 0x02, 0, 0, 1, 0, 0, 0, 29, 0, 0, 0};
  want.resize(32, 0);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) want.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u32(nameHash);
  want.push_back(253);                           // length code of 2: position 253 is not exchanged
  // Name bytes are XORed with 0xA5 and then inverted: 'a' is 0x61, which becomes 0xC4 and then
  // 0x3B.
  want.push_back(static_cast<uint8_t>(~('a' ^ 0xA5)));
  want.push_back(static_cast<uint8_t>(~('b' ^ 0xA5)));
  want.push_back(4);                             // type
  want.push_back(0);                             // stored
  // The unpacked size comes first, then the stored size; they are equal because the entry is not
  // compressed.
  u32(3);
  u32(3);
  u32(61);                                       // data offset = 32 + 29
  // The upper half of the data offset, which is a 64-bit field.
  u32(0);
  u32(dataHash);
  want.insert(want.end(), {1, 2, 3});
  u32(3);                                        // parity length
  u32(1);                                        // one block
  want.push_back(static_cast<uint8_t>(blockSum));
  want.push_back(static_cast<uint8_t>(blockSum >> 8));
  want.insert(want.end(), {1, 2, 3});            // parity of one block is the block
  EXPECT_EQ(image, want);
}

TEST_F(PackTest, StoredAndZlibEntriesLoadByteExactly) {
  // The sizes probe the edges of the 1024-byte blocks: many blocks, a single byte, and 2049 bytes,
  // which leave one byte in a third block.
  std::vector<uint8_t> big = Pattern(70000, 1), small = Pattern(1, 2), odd = Pattern(2049, 3);
  ASSERT_NO_FATAL_FAILURE(WritePack("data.qpf", {Entry("bg\\big.bmp", big, 0, true, 1), Entry("bg\\small.png", small, 1, true, 2),
                         Entry("bg\\odd.qcg", odd, 1, false, 8), Entry("text\\empty.txt", {}, 0, true),
                         Entry("text\\z.txt", big, 1)}));
  // This pack lies in the "pac" folder, so the count of two below also shows that set-up looks
  // there.
  ASSERT_NO_FATAL_FAILURE(WriteRaw("pac/more.qpf", BuildImage({Entry("pac\\inner.ogg", odd, 0, true, 6)})));
  ASSERT_EQ(SetUpPacks(), 0);
  EXPECT_EQ(g_PackIndex.packCount, 2);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* want;
    uint8_t type;
  } cases[] = {{"bg\\big.bmp", &big, 1},     {"bg\\small.png", &small, 2}, {"bg\\odd.qcg", &odd, 8},
               {"text\\z.txt", &big, 0},     {"pac\\inner.ogg", &odd, 6},  {"BG\\BIG.BMP", nullptr, 0}};
  std::vector<uint8_t> none;
  for (const auto& c : cases) {
    LocatedFile located{};
    int kind = LocateFile(&located, c.name, 1);
    // A row without expected content must miss: it is the name of an existing entry in another
    // case.
    if (!c.want) {
      EXPECT_EQ(kind, 0) << "the name hash is case-sensitive";
      continue;
    }
    ASSERT_EQ(kind, 2) << c.name;
    EXPECT_EQ(located.type, c.type);
    // The lookup leaves the pack number and the entry position in the structure, and the load
    // works from them, so the same structure has to be passed on.
    ASSERT_EQ(LoadPackEntry(&located, c.name), 0);
    EXPECT_EQ(std::vector<uint8_t>(located.data, located.data + located.size), *c.want) << c.name;
    free(located.data);
  }
  std::vector<uint8_t> data;
  // An empty entry counts as found and loads without a report, even though it has no bytes.
  EXPECT_EQ(Load("text\\empty.txt", &data), 2);
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(RecordedReports().empty());
  // Neither pack contains the configuration file, so set-up must leave packed mode off.
  EXPECT_EQ(g_PackedMode, 0);
}

// The block checksums show which block is bad and the parity can rebuild that one. With two bad
// blocks, or without repair data, the load must fail with -2 whether the entry is stored or
// compressed.
TEST_F(PackTest, OneDamagedBlockIsRepairedTwoAreReported) {
  struct Case {
    uint8_t method;
    std::vector<uint32_t> blocks;
    bool repair;
    int loadResult;
  } cases[] = {
      {0, {1}, true, 0},        {0, {0}, true, 0},       {0, {3}, true, 0},  // short last block
      {0, {0, 2}, true, -2},    {0, {1}, false, -2},                          // no repair data
      {1, {0}, true, 0},        {1, {0, 1}, true, -2},
  };
  // 3172 bytes make blocks 0 to 3, the last of them only 100 bytes long.
  std::vector<uint8_t> content = Pattern(3 * 1024 + 100, 7);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    ResetPacks();
    RecordedReports().clear();
    std::vector<uint8_t> image = BuildImage({Entry("a.bin", content, c.method, c.repair)});
    std::string error;
    ASSERT_TRUE(DamagePackEntryBlocks(&image, "a.bin", c.blocks, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(WriteRaw("d.qpf", image));
    ASSERT_EQ(SetUpPacks(), 0);
    // No loader result has this value, so a load that never ran would be noticed.
    int loadResult = 99;
    std::vector<uint8_t> data;
    // The lookup succeeds even for a damaged entry, because the damage is found only when the data
    // is loaded.
    EXPECT_EQ(Load("a.bin", &data, &loadResult), 2);
    EXPECT_EQ(loadResult, c.loadResult);
    if (c.loadResult == 0) {
      EXPECT_EQ(data, content);
      EXPECT_TRUE(RecordedReports().empty());
    } else {
      ASSERT_EQ(Codes(), std::vector<uint32_t>{104100});
      EXPECT_EQ(RecordedReports()[0].text,
                std::string("パックファイル中に破損ファイルが見つかりました。\n\nPacFile = .\\d.qpf\nFile = a.bin"));
    }
  }
}

// The smallest entry with repair data: its only block and its parity are one byte each, so a
// repair that worked on a full 1024-byte block would write outside the buffer.
TEST_F(PackTest, OneByteEntryRepairTouchesOnlyThatByte) {
  std::vector<uint8_t> image = BuildImage({Entry("one", {0x42}, 0, true)});
  std::string error;
  ASSERT_TRUE(DamagePackEntryBlocks(&image, "one", {0}, &error));
  ASSERT_NO_FATAL_FAILURE(WriteRaw("p.qpf", image));
  ASSERT_EQ(SetUpPacks(), 0);
  std::vector<uint8_t> data;
  int r = 9;
  EXPECT_EQ(Load("one", &data, &r), 2);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(data, std::vector<uint8_t>{0x42});
}

// Update packs come after the ordinary ones in number order, whichever of the two folders they lie
// in and in whatever order they were written. For a repeated name the last pack wins: v.txt is in
// all three and must come from update2.
TEST_F(PackTest, UpdatePacksReplaceEarlierEntries) {
  ASSERT_NO_FATAL_FAILURE(WritePack("base.qpf", {Entry("v.txt", Bytes("base")), Entry("only.txt", Bytes("base only"))}));
  ASSERT_NO_FATAL_FAILURE(WritePack("pac/update2.qpf", {Entry("v.txt", Bytes("update2"))}));
  // u1.txt and U1.TXT differ only in case, so they are two entries and both must stay reachable.
  ASSERT_NO_FATAL_FAILURE(WritePack("update1.qpf", {Entry("v.txt", Bytes("update1")), Entry("u1.txt", Bytes("u1")),
                            Entry("U1.TXT", Bytes("upper"))}));
  ASSERT_EQ(SetUpPacks(), 0);
  EXPECT_EQ(g_PackIndex.packCount, 3);
  EXPECT_STREQ(g_PackIndex.packNames[1], ".\\update1.qpf");
  EXPECT_STREQ(g_PackIndex.packNames[2], ".\\pac\\update2.qpf");
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {{"v.txt", "update2"}, {"only.txt", "base only"}, {"u1.txt", "u1"}, {"U1.TXT", "upper"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> data;
    EXPECT_EQ(Load(c.name, &data), 2) << c.name;
    EXPECT_EQ(std::string(data.begin(), data.end()), c.want);
  }
  EXPECT_TRUE(RecordedReports().empty());
}

// A lookup answers from the index kept at set-up: the type and the entry
// field position (right after the type byte) of every entry of two packs,
// the name hashed as given, and no pack is opened for it. A pack that is
// gone after set-up is reported when the entry is loaded.
TEST_F(PackTest, LookupsAnswerFromTheIndexKeptAtSetUp) {
  std::vector<PackWriterEntry> first = {Entry("bg\\Sky.png", Pattern(700, 1), 0, true, 2),
                                        Entry("se\\b.ogg", Pattern(90, 2), 1, false, 6), Entry("t\\1", {7}, 0, true)};
  std::vector<PackWriterEntry> second = {Entry("pac\\x.qcg", Pattern(300, 3), 1, true, 8)};
  std::vector<uint8_t> a = BuildImage(first), b = BuildImage(second);
  ASSERT_NO_FATAL_FAILURE(WriteRaw("a.qpf", a));
  ASSERT_NO_FATAL_FAILURE(WriteRaw("pac/b.qpf", b));
  ASSERT_EQ(SetUpPacks(), 0);
  // The expected positions come from parsing the same bytes with ParsePackImage, not from the
  // index under test.
  std::vector<PackImageEntry> parsed[2];
  std::string error;
  ASSERT_TRUE(ParsePackImage(a, &parsed[0], &error)) << error;
  ASSERT_TRUE(ParsePackImage(b, &parsed[1], &error)) << error;
  for (int pack = 0; pack < 2; ++pack) {
    for (const PackImageEntry& e : parsed[pack]) {
      LocatedFile located{};
      ASSERT_EQ(FindPackEntry(&located, e.name.c_str()), 2) << e.name;
      EXPECT_EQ(located.type, e.type) << e.name;
      // The position skips 4 bytes of name hash, 1 length code, the name and the type byte. For
      // "t\1", with 3 name bytes, it is 9 bytes after the start of the entry, which is the method
      // byte.
      EXPECT_EQ(located.entryFieldPosition, static_cast<int64_t>(e.directoryOffset + 5 + e.name.size() + 1)) << e.name;
      EXPECT_STREQ(g_PackIndex.packNames[located.packNumber], pack == 0 ? ".\\a.qpf" : ".\\pac\\b.qpf");
    }
  }
  LocatedFile located{};
  EXPECT_EQ(FindPackEntry(&located, "bg\\sky.png"), 0) << "the name is hashed as given";
  EXPECT_EQ(FindPackEntry(&located, "bg\\Sky.pn"), 0);
  std::filesystem::remove(std::filesystem::path(dir_.path()) / "a.qpf");
  // The file is gone, yet the lookup still finds the entry; only the load needs the file, and it
  // ends in -3 with report 901040.
  ASSERT_EQ(FindPackEntry(&located, "bg\\Sky.png"), 2);
  EXPECT_EQ(LoadPackEntry(&located, "bg\\Sky.png"), -3);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{901040});
  EXPECT_EQ(located.data, nullptr);
}

// Neither pack is an update pack, so a shared name is an error instead of a replacement.
TEST_F(PackTest, SameNameInTwoOrdinaryPacksFailsSetUp) {
  ASSERT_NO_FATAL_FAILURE(WritePack("a.qpf", {Entry("x\\same.txt", Bytes("a"))}));
  // X\Same.txt differs in case and does not clash; the second entry matches a.qpf exactly and
  // causes the single report.
  ASSERT_NO_FATAL_FAILURE(WritePack("pac/b.qpf", {Entry("X\\Same.txt", Bytes("b")), Entry("x\\same.txt", Bytes("b"))}));
  EXPECT_EQ(SetUpPacks(), -1);
  ASSERT_EQ(Codes(), std::vector<uint32_t>{104150});
  EXPECT_EQ(RecordedReports()[0].text, std::string("パックファイル内のファイル\n[x\\same.txt]が\n重複しています。"));
  EXPECT_EQ(g_StopFlag, 0) << "104150 is reported without the fatal flag";
}

// Files without the right magic, files too short to hold it and packs in other folders are passed
// over in silence. A pack with the right magic but version 233 stops set-up, while 234 is still
// accepted.
TEST_F(PackTest, RegistrationRules) {
  PackWriterOptions wrongMagic;
  wrongMagic.magic = 0x00585051u;  // "QPX"
  PackWriterOptions v234;
  v234.version = 234;
  PackWriterOptions v233;
  v233.version = 233;
  ASSERT_NO_FATAL_FAILURE(WritePack("fake.qpf", {Entry("f.txt", Bytes("x"))}, wrongMagic));
#ifdef _WIN32
  const char* oldName = "old.QPF";  // the extension matches in any case; the host folds it
#else
  const char* oldName = "old.qpf";  // a case-sensitive host cannot open the lower-cased path
#endif
  ASSERT_NO_FATAL_FAILURE(WritePack(oldName, {Entry("kzbin\\KZCFG.QBN", Bytes("cfg"))}, v234));
  ASSERT_NO_FATAL_FAILURE(WriteRaw("short.qpf", Bytes("QP")));
  ASSERT_NO_FATAL_FAILURE(WritePack("other/skip.qpf", {Entry("s.txt", Bytes("x"))}));      // only "pac" is entered
  ASSERT_NO_FATAL_FAILURE(WritePack("pac/pac/deep.qpf", {Entry("d.txt", Bytes("x"))}));    // and only one level
  // The recorded text is Shift-JIS, so it is converted for the test output. The test for an empty
  // list is needed because the message is also built when nothing was reported.
  ASSERT_EQ(SetUpPacks(), 0) << (RecordedReports().empty() ? "" : SjisToUtf8(RecordedReports()[0].text));
  EXPECT_EQ(g_PackIndex.packCount, 1);
  EXPECT_EQ(g_PackedMode, 1) << "the configuration name matches ignoring case";
  EXPECT_EQ(g_ReleaseFlag, 1);
  LocatedFile located{};
  EXPECT_EQ(LocateFile(&located, "f.txt", 0), 0);
  EXPECT_EQ(LocateFile(&located, "s.txt", 0), 0);
  EXPECT_EQ(LocateFile(&located, "d.txt", 0), 0);

  // The same file is overwritten with the refused version, so the second set-up must read it
  // afresh instead of relying on what it registered before.
  ASSERT_NO_FATAL_FAILURE(WritePack(oldName, {Entry("a.txt", Bytes("x"))}, v233));
  EXPECT_EQ(SetUpPacks(), -1);
  // A list with exactly one code also proves that the first set-up reported nothing about the
  // files it passed over.
  EXPECT_EQ(Codes(), std::vector<uint32_t>{104120});
  EXPECT_EQ(RecordedReports()[0].text, std::string("パックファイル仕様が現在の仕様と一致しません。\n\n[.\\old.qpf]"));
}

TEST_F(PackTest, PackAndFileLimits) {
  std::vector<uint8_t> one = BuildImage({Entry("x", Bytes("x"))});
  for (int i = 0; i < 99; ++i) ASSERT_NO_FATAL_FAILURE(WriteRaw("p" + std::to_string(i) + ".qpf", one));
  PackWriterOptions wrongMagic;
  wrongMagic.magic = 0x12345678u;
  // With this file the folder holds 100 .qpf files but only 99 real packs. The 104150 below
  // instead of 104130 shows that a file with the wrong magic is not counted.
  ASSERT_NO_FATAL_FAILURE(WritePack("zz_fake.qpf", {Entry("f", Bytes("x"))}, wrongMagic));
  // 99 packs holding the same name: a duplicate, but the limit is checked
  // first when the 100th arrives; here 99 is fine until the duplicate check.
  EXPECT_EQ(SetUpPacks(), -1);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{104150});
  RecordedReports().clear();
  // The hundredth real pack: set-up now ends at the limit, before the duplicate name is reported.
  ASSERT_NO_FATAL_FAILURE(WriteRaw("p99.qpf", one));
  EXPECT_EQ(SetUpPacks(), -1);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{104130});
  EXPECT_EQ(RecordedReports()[0].text, std::string("パックファイルを同時に扱えるのは 100 個までです。"));
}

// Packs whose fields lie: each must end in its numbered error or box with
// nothing read outside the file or a buffer (the sanitizer build checks).
TEST_F(PackTest, DamagedFieldsEndInErrors) {
  // The stored a.bin serves the offset, size and repair cases; the compressed b.bin serves those
  // in which the inflated size disagrees with the claimed one.
  std::vector<uint8_t> good = BuildImage({Entry("a.bin", Pattern(3000, 5), 0), Entry("b.bin", Pattern(5000, 6), 1)});
  std::vector<PackImageEntry> entries;
  std::string error;
  ASSERT_TRUE(ParsePackImage(good, &entries, &error));
  // Returns the position of a field counted from an entry's type byte: 0 is the type, 1 the
  // method, 2 the unpacked size, 6 the stored size and 10 the data offset. An unknown name gives
  // 0, which would damage the header, so rows must use names that exist.
  auto field = [&](const char* name, int rel) {
    for (const auto& e : entries)
      if (e.name == name) return e.directoryOffset + 5 + e.name.size() + rel;
    return size_t{0};
  };
  auto put = [](std::vector<uint8_t>& v, size_t at, uint64_t x, int n) {
    for (int i = 0; i < n; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
  };
  // The repair data follows the 3000 stored bytes of a.bin directly: the parity length at this
  // position and the block count 4 bytes later.
  size_t repairA = static_cast<size_t>(entries[0].dataOffset) + 3000;
  // Two rows need their numbers. Cutting the directory 10 bytes into the second entry ends it
  // right after hash, length code and the 5 name bytes, so the type is already outside. b.bin
  // inflates to 5000 bytes: a claim of 5001 is reported as damage (104100), while 4999, too small
  // for intact data, gives 900040.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int setUp;           // SetUpPacks result
    uint32_t code;       // first report (0 = the survey box)
    const char* load;    // entry to load after a good set-up
    int loadResult;
  } cases[] = {
      {"directory size wraps the allocation", [&](auto& v) { put(v, 12, 0xFFFFFFFFu, 4); }, -1, 0, nullptr, 0},
      {"directory beyond the file", [&](auto& v) { put(v, 12, v.size(), 4); }, -1, 0, nullptr, 0},
      {"file count wraps the total", [&](auto& v) { put(v, 8, 0xFFFFFFF0u, 4); }, -1, 104140, nullptr, 0},
      {"more entries than the directory", [&](auto& v) { put(v, 8, 3, 4); }, -1, 0, nullptr, 0},
      {"entry fields past the directory end",
       [&](auto& v) { put(v, 12, static_cast<uint32_t>(entries[1].directoryOffset - 32 + 10), 4); }, -1, 0, nullptr, 0},
      {"name length past the directory", [&](auto& v) { v[entries[1].directoryOffset + 4] = 0; }, -1, 0, nullptr, 0},
      {"data offset beyond the file", [&](auto& v) { put(v, field("a.bin", 10), v.size() - 10, 8); }, 0, 104100,
       "a.bin", -2},
      {"negative data offset", [&](auto& v) { put(v, field("a.bin", 10), 0x8000000000000000ull, 8); }, 0, 104100,
       "a.bin", -2},
      {"unpacked size beyond the file", [&](auto& v) { put(v, field("a.bin", 2), 0x7FFFFFF0u, 4); }, 0, 104100,
       "a.bin", -2},
      {"unknown method", [&](auto& v) { v[field("a.bin", 1)] = 7; }, 0, 901040, "a.bin", -3},
      {"zlib claims more than zlib can give", [&](auto& v) { put(v, field("b.bin", 2), 0xF0000000u, 4); }, 0, 104100,
       "b.bin", -2},
      {"zlib inflates to fewer bytes than claimed", [&](auto& v) { put(v, field("b.bin", 2), 5001, 4); }, 0, 104100,
       "b.bin", -2},
      {"intact zlib data larger than claimed", [&](auto& v) { put(v, field("b.bin", 2), 4999, 4); }, 0, 900040,
       "b.bin", -2},
      {"stored size beyond the file", [&](auto& v) { put(v, field("b.bin", 6), 0xFFFFFF00u, 4); }, 0, 104100, "b.bin",
       -2},
      {"repair block count too large",
       [&](auto& v) {
         // An intact entry has no need of its repair data, so one data bit is flipped to make the
         // loader turn to it.
         v[entries[0].dataOffset] ^= 1;
         // At two bytes each, the checksums of 0x40000000 blocks would take 2 GiB, and that many
         // blocks of 1024 bytes come to 2^40, which is 0 in 32 bits. The count must be checked
         // before it is multiplied.
         put(v, repairA + 4, 0x40000000u, 4);
       },
       0, 104100, "a.bin", -2},
      {"repair parity length too large",
       [&](auto& v) {
         v[entries[0].dataOffset] ^= 1;
         // The largest 32-bit length: adding even 1 to it wraps to 0, so a bounds check done by a
         // 32-bit sum would let it through.
         put(v, repairA, 0xFFFFFFFFu, 4);
       },
       0, 104100, "a.bin", -2},
      {"truncated inside the data", [&](auto& v) { v.resize(static_cast<size_t>(entries[1].dataOffset) + 10); }, 0,
       104100, "b.bin", -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPacks();
    RecordedReports().clear();
    // Each row damages a fresh copy, so exactly one thing is wrong with the pack at a time.
    std::vector<uint8_t> v = good;
    c.damage(v);
    ASSERT_NO_FATAL_FAILURE(WriteRaw("bad.qpf", v));
    ASSERT_EQ(SetUpPacks(), c.setUp);
    if (c.setUp != 0) {
      ASSERT_FALSE(RecordedReports().empty());
      // Only the first report is pinned; others may follow it.
      EXPECT_EQ(RecordedReports()[0].code, c.code);
      if (c.code == 0) { EXPECT_EQ(RecordedReports()[0].text, std::string("パックファイルの調査に失敗しました。")); }
      // Set-up failed, so there is no entry to load.
      continue;
    }
    std::vector<uint8_t> data;
    int r = 99;
    // The directory is still readable in these rows, so the lookup succeeds and the error has to
    // come from the load.
    EXPECT_EQ(Load(c.load, &data, &r), 2);
    EXPECT_EQ(r, c.loadResult);
    ASSERT_FALSE(RecordedReports().empty());
    EXPECT_EQ(RecordedReports()[0].code, c.code);
  }
}
