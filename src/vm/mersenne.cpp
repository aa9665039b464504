/*
 * Draws 32-bit numbers with MT19937 and maps them into ranges. Each draw tempers the next word of
 * g_MtState, and the whole state is renewed once its 624 words are spent. MtSeed must run first:
 * an all-zero state yields only zeros.
 */
#include "vm/mersenne.h"

MtState g_MtState;

void MtSeed(uint32_t seed) {
  uint32_t* w = g_MtState.words;
  w[0] = seed;
  for (uint32_t i = 1; i < 624; ++i) w[i] = 1812433253u * (w[i - 1] ^ (w[i - 1] >> 30)) + i;
  g_MtState.index = 624;
}

static void Regenerate() {
  uint32_t* w = g_MtState.words;
  for (int i = 0; i < 624; ++i) {
    uint32_t y = (w[i] & 0x80000000u) | (w[(i + 1) % 624] & 0x7FFFFFFFu);
    // The update is in place and in order: from i = 227 the word 397 ahead wraps to one already
    // renewed.
    w[i] = w[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
  }
  g_MtState.index = 0;
}

uint32_t MtNextU32() {
  if (g_MtState.index >= 624) Regenerate();
  uint32_t y = g_MtState.words[g_MtState.index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

int64_t MtRandomBetween(int64_t a, int64_t b) {
  int64_t lo = a < b ? a : b, hi = a < b ? b : a;
  uint64_t range = (uint64_t)hi - (uint64_t)lo + 1u;
  uint64_t r = MtNextU32();
  // For 3..7 the range is 5, so a draw of 13 gives 3 + 3 = 6.
  uint64_t offset = range == 0 ? r : r % range;
  // Only the low 32 bits of the remainder reach lo: ranges wider than 2^32
  // give lo .. lo + 2^32 - 1.
  return (int64_t)((uint64_t)lo + (uint32_t)offset);
}
