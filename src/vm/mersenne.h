// The engine's random generator: one MT19937 state shared by the whole
// engine, seeded once at start-up and drawn by the math command.
#pragma once
#include <cstdint>

struct MtState {
  uint32_t words[624];
  uint32_t index;
};
extern MtState g_MtState;

void MtSeed(uint32_t seed);
uint32_t MtNextU32();
// A value of lo..hi (either order) from one draw: lo + draw mod (hi - lo + 1),
// the range computed unsigned so that the full 64-bit range is a draw added
// to lo rather than a division by zero.
int64_t MtRandomBetween(int64_t a, int64_t b);
