// The sample game's pictures, drawn by our own code: a 640x480 night-sky
// title picture (JPEG), a 96x96 glowing petal sprite with soft alpha edges,
// a half-transparent message window and the clear layer its text is drawn
// into (PNG).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> MakeDemoTitle();
std::vector<uint8_t> MakeDemoSprite();
std::vector<uint8_t> MakeDemoMessageWindow();
std::vector<uint8_t> MakeDemoMessageText();
// Writes the four pictures into a folder under the names the sample game
// loads (title.jpg, sprite.png, msgwin.png, msgtext.png); false on failure.
bool WriteDemoPictures(const std::string& folder);
