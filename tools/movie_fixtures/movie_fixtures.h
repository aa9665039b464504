// Movie fixtures for the tests, written by our own code: an uncompressed
// AVI whose every frame is one colour that says its number, and SWF files
// with the public header (stage size, frame rate, frame count) and root
// variables set by simple actions in chosen frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The colour of frame n (0x00RRGGBB): red counts n modulo 8, green n / 8
// modulo 8, in steps of 32 from 16; blue is always 200.
uint32_t MovieFrameColour(int frame);
// The frame a colour read back from the screen shows (channels within 15
// of the pattern), or -1.
int MovieFrameOfColour(uint32_t rgb);

// RIFF AVI: one video stream of 32-bit DIB frames at fps frames a second.
std::vector<uint8_t> MakeColourAvi(int width, int height, int fps, int frames);

struct SwfAssignment {
  int frame;          // 0-based frame whose actions set it
  std::string name;
  std::string text;   // pushed as a string
  bool asInteger;     // pushed as a 32-bit integer (value) instead
  int32_t value;
};

struct SwfRecipe {
  int width = 320, height = 240;  // pixels (the header holds twips)
  double frameRate = 10.0;        // stored as 8.8 fixed point
  int frames = 10;
  bool compressed = false;        // "CWS": zlib after the first 8 bytes
  std::vector<SwfAssignment> assignments;
};
std::vector<uint8_t> MakeSwf(const SwfRecipe& recipe);
