// Run-time decoding tables of the engine's data files, built at start-up and
// never stored anywhere: the substitution table of pack-entry name lengths
// and the key of the compiled script sections.
#pragma once
#include <cstdint>

// Pack entries store a name of length n as the code c with
// n == PackNameLengthTable[255 - c].
extern uint8_t PackNameLengthTable[256];
// Four key bytes of the compiled script sections, most significant first.
extern uint8_t ScriptSectionKey[4];

// The exchanged pairs of the otherwise identity length table.
constexpr int kPackNameLengthPairCount = 12;
extern const uint8_t kPackNameLengthPairs[kPackNameLengthPairCount][2];

// Builds both tables; always 0. Safe to call more than once.
int BuildFileDecodingTables();

// The length code a pack writer stores for a name of n bytes (n <= 255);
// builds the tables first when they are not built yet.
uint8_t PackNameLengthCode(uint8_t n);
