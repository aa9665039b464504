// Writing our character data (format in emote_model.h), for the tool, the
// tests and the sample game; and the sample character itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "emote_model.h"

namespace qxem {

struct PartRecipe {
  std::string name;
  int16_t x, y;
  uint16_t width, height;
  std::vector<uint32_t> pixels;  // width * height
};

struct TimelineRecipe {
  std::string name;
  uint16_t part;
  uint8_t property;
  std::vector<Key> keys;
};

struct ModelRecipe {
  std::vector<PartRecipe> parts;
  std::vector<TimelineRecipe> timelines;
};

// The file's bytes, written from the model description as it stands (a
// description the reader would refuse gives a file it refuses).
std::vector<uint8_t> WriteModelBytes(const ModelRecipe& recipe);

// A part filled with one colour, with a darker one-pixel border.
PartRecipe SolidPart(const std::string& name, int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t argb);

// The sample character: a face, two eyes that blink and a mouth that
// opens, all on the timeline "blink" (and the mouth also on "talk"); every
// timeline lasts `frames` frames.
ModelRecipe SampleCharacter(float frames);

}  // namespace qxem
