// Hash vectors and decoding-table constants. The expected values were
// computed outside the engine (python3: zlib.crc32 and a separate
// MurmurHash2 written from the published algorithm).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "files/decoding_tables.h"
#include "files/hashes.h"

TEST(Hashes, MurmurHash2Vectors) {
  struct Case {
    std::string in;
    uint32_t want;
  } cases[] = {
      {"", 0x00000000u},          {"a", 0x92685F5Eu},         {"ab", 0x1AA14063u},
      {"abc", 0x13577C9Bu},       {"abcd", 0x26873021u},      {"kzbin\\kzcfg.qbn", 0xB8567E7Cu},
      {"W0", 0xAE73B7B7u},        {"SYSTEM_START", 0x674E0092u},
  };
  for (const auto& c : cases) EXPECT_EQ(MurmurHash2(c.in.data(), c.in.size()), c.want) << c.in;
  uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(MurmurHash2(all, 256), 0x8D730996u);
}

TEST(Hashes, Crc32Vectors) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);
  uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Crc32(all, 256), 0x29058C73u);
  // Every length through the eight-byte loop and its tail, from an odd
  // start, agrees with a bytewise reference.
  for (size_t n = 0; n <= 40; ++n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      c ^= all[i + 3];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    EXPECT_EQ(Crc32(all + 3, n), ~c) << n;
  }
}

// The folded path (whole 16-byte blocks through the carry-less multiply,
// where the processor has it) against the byte tables and a bitwise
// reference: every start within a block, lengths around the 64-byte step and
// its 16-byte tail, and a 640 x 480 layer's worth of random bytes.
TEST(Hashes, Crc32FoldedMatchesBytewise) {
  std::vector<uint8_t> data((size_t)640 * 480 * 4 + 64);
  uint32_t seed = 0x12345678u;
  for (uint8_t& b : data) {
    seed = seed * 1664525u + 1013904223u;
    b = (uint8_t)(seed >> 24);
  }
  auto bitwise = [&](size_t from, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < from + n; ++i) {
      c ^= data[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
  };
  const size_t lengths[] = {0, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 143, 191, 192, 255, 256, 1000, 4099};
  for (size_t from = 0; from < 16; ++from)
    for (size_t n : lengths) {
      uint32_t want = bitwise(from, n);
      EXPECT_EQ(Crc32(data.data() + from, n), want) << from << " " << n;
      EXPECT_EQ(Crc32Tables(data.data() + from, n), want) << from << " " << n;
    }
  for (int round = 0; round < 40; ++round) {
    seed = seed * 1664525u + 1013904223u;
    size_t from = seed % 61;
    seed = seed * 1664525u + 1013904223u;
    size_t n = seed % (data.size() - from);
    EXPECT_EQ(Crc32(data.data() + from, n), Crc32Tables(data.data() + from, n)) << from << " " << n;
  }
  const size_t layer = (size_t)640 * 480 * 4;
  EXPECT_EQ(Crc32(data.data() + 4, layer), bitwise(4, layer));
  // All zero bytes: the fold's lanes stay zero until the final reduction.
  std::vector<uint8_t> clear(layer, 0);
  EXPECT_EQ(Crc32(clear.data(), clear.size()), Crc32Tables(clear.data(), clear.size()));
}

TEST(DecodingTables, ScriptKeyAndLengthTable) {
  EXPECT_EQ(BuildFileDecodingTables(), 0);
  // Crc32("dawnreel") = 0xFFC31161, most significant byte first.
  const uint8_t key[4] = {0xFF, 0xC3, 0x11, 0x61};
  EXPECT_EQ(memcmp(ScriptSectionKey, key, 4), 0);

  std::set<int> seen;
  int moved = 0;
  for (int i = 0; i < 256; ++i) {
    seen.insert(PackNameLengthTable[i]);
    if (PackNameLengthTable[i] != i) ++moved;
    EXPECT_EQ(PackNameLengthTable[PackNameLengthTable[i]], i) << "pairs must be swaps";
  }
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(moved, 24);
  for (int n = 0; n < 256; ++n) EXPECT_EQ(PackNameLengthTable[255 - PackNameLengthCode(static_cast<uint8_t>(n))], n);
  // Pinned codes (they are part of every pack written so far): a length at
  // an exchanged position and one that stays put.
  EXPECT_EQ(PackNameLengthCode(19), 215);
  EXPECT_EQ(PackNameLengthCode(40), 236);
  EXPECT_EQ(PackNameLengthCode(15), 240);
  EXPECT_EQ(PackNameLengthCode(250), 252);
}
