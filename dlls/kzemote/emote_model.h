// Our E-mote character data ("QXEM", loaded through files of type psb) and
// the player that animates it, in plain C++ so that the reader and the
// player's arithmetic run in native tests and the fuzz target.
//
// The file, little-endian, version 1:
//   header   "QXEM", u16 version (1), u16 part count (1..16),
//            u16 timeline count (0..16), u16 reserved (0)
//   part     char name[16] (zero-padded), i16 x, i16 y (top-left corner
//            relative to the character's origin), u16 width, u16 height
//            (1..256 each), then width * height u32 pixels (A8R8G8B8, rows
//            top down)
//   timeline char name[16], u16 part index, u8 property (0 x offset, 1 y
//            offset, both in pixels, 2 opacity 0..1), u8 key count (1..32),
//            then per key f32 frame, f32 value (frames rising, the first
//            key at frame 0 or later, none past kMaxFrame; values within
//            +-kMaxValue, so that no sum or interpolation overflows)
// Nothing may follow the last timeline. A frame is 1/60 s.
//
// The player: a started timeline runs from frame 0 to its last key; its
// property takes the linear interpolation of the keys around the current
// frame and keeps the last key's value afterwards. A named value whose name
// is a part's name moves that part's opacity to the value over the frames
// it is given. The player is busy while any timeline runs or any opacity
// moves.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qxem {

constexpr int kMaxParts = 16;
constexpr int kMaxTimelines = 16;
constexpr int kMaxKeys = 32;
constexpr int kMaxPartSide = 256;
constexpr int kNameSize = 16;
constexpr uint16_t kVersion = 1;
constexpr float kMaxFrame = 1e9f;
constexpr float kMaxValue = 1e6f;

enum Property : uint8_t { kPropX = 0, kPropY = 1, kPropOpacity = 2, kPropCount = 3 };

struct Key {
  float frame;
  float value;
};

struct Part {
  char name[kNameSize + 1];
  int16_t x, y;
  uint16_t width, height;
  const uint32_t* pixels;  // into the model's own copy of the data
};

struct Timeline {
  char name[kNameSize + 1];
  uint16_t part;
  uint8_t property;
  uint8_t keyCount;
  Key keys[kMaxKeys];
};

struct Model {
  int partCount;
  int timelineCount;
  Part parts[kMaxParts];
  Timeline timelines[kMaxTimelines];
  uint8_t* data;  // the file's bytes, owned
};

// 0 and a model that owns a copy of the bytes, or -1 for anything that is
// not a whole, valid file (nothing is kept then).
int ReadModel(const void* bytes, size_t size, Model* out);
void FreeModel(Model* model);

// A part's place and colour at the player's current time.
struct PartState {
  float dx, dy;     // from the timelines, in pixels
  float opacity;    // 0..1: timelines times the named value
};

struct Player {
  Model model;
  float time[kMaxTimelines];  // frames since the timeline started
  bool running[kMaxTimelines];
  float opacityFrom[kMaxParts], opacityTo[kMaxParts], opacityElapsed[kMaxParts], opacityFrames[kMaxParts];
};

void InitPlayer(Player* p);  // after the model is read: nothing runs
// Starts (again from frame 0) every timeline with this name; all when the
// name is empty. Returns how many started.
int StartTimelines(Player* p, const char* name);
// Ends every running timeline at its last key and every opacity move.
void FinishAll(Player* p);
void AdvancePlayer(Player* p, float frames);
// Busy with the named timeline, or with anything when the name is empty.
bool PlayerBusy(const Player* p, const char* name);
// 1 when the name is a part's and its opacity now moves.
int SetNamedValue(Player* p, const char* name, float value, float frames);
PartState PartStateAt(const Player* p, int part);
// The value of a timeline's keys at a frame.
float TimelineValue(const Timeline& t, float frame);

}  // namespace qxem
