// What the stand-in Flash control knows of a movie: the public header of a
// SWF file ("FWS", or "CWS" with the rest zlib-compressed) — stage size,
// frame rate and frame count — and the root variables that simple actions
// set: DoAction tags whose ActionPush (string or integer) values are
// stored by ActionSetVariable, each taking effect from its frame on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The rate a movie whose header gives 0 frames a second plays at: the
// format's long-standing default.
constexpr double kSwfDefaultFrameRate = 12.0;

struct SwfVariableSet {
  uint32_t frame;  // 0-based
  std::string name;
  std::string value;
};

struct SwfMovie {
  uint8_t version = 0;
  int32_t widthTwips = 0, heightTwips = 0;
  double frameRate = 0;  // frames a second; never 0 once read
  uint16_t frameCount = 0;
  std::vector<SwfVariableSet> variables;
};

// 0, or -1 for a file that is not a SWF movie (a damaged tag list after a
// good header keeps what was read before it).
int ReadSwfMovie(const uint8_t* data, size_t size, SwfMovie* movie);
// The variable's value as of frame (the last set at or before it); false
// when the movie has not set it by then.
bool SwfVariableAt(const SwfMovie& movie, const std::string& name, uint32_t frame, std::string* value);
