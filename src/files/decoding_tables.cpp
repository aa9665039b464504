// The decoding tables: the pair positions and the key's source word are
// constants of the program that the pack and script writers share.
#include "files/decoding_tables.h"

#include "files/hashes.h"

uint8_t PackNameLengthTable[256];
uint8_t ScriptSectionKey[4];

const uint8_t kPackNameLengthPairs[kPackNameLengthPairCount][2] = {
    {3, 250},  {7, 91},   {12, 45},  {16, 233}, {21, 128}, {30, 77},
    {33, 160}, {40, 19},  {52, 201}, {64, 111}, {88, 147}, {99, 180},
};

// The default title word of the save-data folder path.
static const char kSectionKeyWord[] = "dawnreel";

static bool s_built = false;

int BuildFileDecodingTables() {
  for (int i = 0; i < 256; ++i) PackNameLengthTable[i] = static_cast<uint8_t>(i);
  for (const auto& pair : kPackNameLengthPairs) {
    uint8_t a = PackNameLengthTable[pair[0]];
    PackNameLengthTable[pair[0]] = PackNameLengthTable[pair[1]];
    PackNameLengthTable[pair[1]] = a;
  }
  uint32_t key = Crc32(kSectionKeyWord, sizeof kSectionKeyWord - 1);
  ScriptSectionKey[0] = static_cast<uint8_t>(key >> 24);
  ScriptSectionKey[1] = static_cast<uint8_t>(key >> 16);
  ScriptSectionKey[2] = static_cast<uint8_t>(key >> 8);
  ScriptSectionKey[3] = static_cast<uint8_t>(key);
  s_built = true;
  return 0;
}

uint8_t PackNameLengthCode(uint8_t n) {
  if (!s_built) BuildFileDecodingTables();
  for (int i = 0; i < 256; ++i) {
    if (PackNameLengthTable[i] == n) return static_cast<uint8_t>(255 - i);
  }
  return 0;  // unreachable: the table is a permutation
}
