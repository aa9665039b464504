// The sample game's pictures, drawn by our own code: a 640x480 night-sky
// title picture (JPEG) and a 96x96 glowing petal sprite with soft alpha
// edges (PNG).
#pragma once
#include <cstdint>
#include <vector>

std::vector<uint8_t> MakeDemoTitle();
std::vector<uint8_t> MakeDemoSprite();
