// The writer of our character data and the sample character.
#include "emote_model_write.h"

#include <cstring>

namespace qxem {

namespace {

// Low byte first whatever the host's byte order: 0x0102 becomes 02 01.
void U16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
void U32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}
// Copies the float's bit pattern, not its rounded value, so 1.0f (0x3F800000) goes out as 00 00 80
// 3F.
void F32(std::vector<uint8_t>& out, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  U32(out, u);
}
// Fills exactly kNameSize bytes: a short name is padded with zeros, a longer one is cut and then
// has no terminating zero.
void Name(std::vector<uint8_t>& out, const std::string& name) {
  for (int i = 0; i < kNameSize; ++i) out.push_back(i < (int)name.size() ? (uint8_t)name[i] : 0);
}

}  // namespace

std::vector<uint8_t> WriteModelBytes(const ModelRecipe& recipe) {
  std::vector<uint8_t> out = {'Q', 'X', 'E', 'M'};
  U16(out, kVersion);
  U16(out, (uint16_t)recipe.parts.size());
  U16(out, (uint16_t)recipe.timelines.size());
  U16(out, 0);
  for (const PartRecipe& p : recipe.parts) {
    Name(out, p.name);
    // The cast keeps the two's complement bits, so -40 is stored as 0xFFD8.
    U16(out, (uint16_t)p.x);
    U16(out, (uint16_t)p.y);
    U16(out, p.width);
    U16(out, p.height);
    // No pixel count is written, so the vector must hold exactly width * height entries or
    // everything after it shifts.
    for (uint32_t px : p.pixels) U32(out, px);
  }
  for (const TimelineRecipe& t : recipe.timelines) {
    Name(out, t.name);
    U16(out, t.part);
    out.push_back(t.property);
    // The key count has a single byte, so a timeline can hold at most 255 keys.
    out.push_back((uint8_t)t.keys.size());
    for (const Key& k : t.keys) {
      F32(out, k.frame);
      F32(out, k.value);
    }
  }
  return out;
}

PartRecipe SolidPart(const std::string& name, int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t argb) {
  PartRecipe p{name, x, y, width, height, std::vector<uint32_t>((size_t)width * height, argb)};
  // Halves each colour channel and keeps alpha; the mask drops the bit each channel shifts into
  // its neighbour. 0xFFF0C8A0 gives 0xFF786450.
  uint32_t border = (argb & 0xFF000000u) | ((argb >> 1) & 0x007F7F7Fu);
  for (int yy = 0; yy < height; ++yy)
    for (int xx = 0; xx < width; ++xx)
      if (xx == 0 || yy == 0 || xx == width - 1 || yy == height - 1) p.pixels[(size_t)yy * width + xx] = border;
  return p;
}

ModelRecipe SampleCharacter(float frames) {
  ModelRecipe s;
  // Order matters: the timelines below name parts by index, and DrawPlayer paints in index order,
  // so the face must come before its features.
  s.parts.push_back(SolidPart("face", -40, -48, 80, 96, 0xFFF0C8A0u));
  s.parts.push_back(SolidPart("eyeL", -24, -20, 14, 12, 0xFF203060u));
  s.parts.push_back(SolidPart("eyeR", 10, -20, 14, 12, 0xFF203060u));
  s.parts.push_back(SolidPart("mouth", -12, 20, 24, 8, 0xFFB03040u));
  float half = frames * 0.5f;
  // The eyes close (fade out) in the middle and open again; the mouth
  // drops a few pixels and comes back.
  s.timelines.push_back({"blink", 1, kPropOpacity, {{0, 1}, {half, 0}, {frames, 1}}});
  s.timelines.push_back({"blink", 2, kPropOpacity, {{0, 1}, {half, 0}, {frames, 1}}});
  s.timelines.push_back({"blink", 3, kPropY, {{0, 0}, {half, 10}, {frames, 0}}});
  s.timelines.push_back({"talk", 3, kPropY, {{0, 0}, {half, 6}, {frames, 0}}});
  return s;
}

}  // namespace qxem
