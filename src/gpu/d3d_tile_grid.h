// The tile grid of a textured layer along one axis: power-of-two sides
// limited by the device, the settings and the request, with the 512 rule
// for the first column of a narrow image. Holds no Direct3D types.
#pragma once
#include <cstdint>

constexpr int kTileAxisMax = 32;

// Tile sides for a size into sides, their count through count. 0, or -1
// when a 32nd tile would be needed (the rest left after it through rest).
// narrowRule gives the first tile of a size below 512 the side 512.
int TileSides(int32_t size, uint32_t deviceMax, uint32_t settingsCap, uint32_t requestCap, int narrowRule,
              uint32_t sides[kTileAxisMax], int* count, int32_t* rest);

// Floyd–Steinberg error diffusion of 32-bit pixels (w × h, packed) to the
// 16 levels a channel of A4R4G4B4 holds: every channel becomes a multiple
// of 17 (a 4-bit value widened exactly), the rounding error carried to the
// right and next-row neighbours so that areas keep their average. Any
// conversion to 4 bits then keeps the values as diffused.
void DiffuseToFourBits(uint32_t* pixels, uint32_t width, uint32_t height);
