// Reader of our character data and the player's arithmetic.
#include "emote_model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qxem {

namespace {

// Turns a block of bytes into a checked model and computes, from per-timeline clocks and per-part
// opacity moves, where each part stands. ReadModel pulls fields through a bounds-checked cursor
// and refuses out-of-range values, so the player code indexes parts and keys without checking
// again. A player needs its model read and InitPlayer called first; then starting and advancing
// change the clocks, and PartStateAt only reads them.
struct Cursor {
  const uint8_t* p;
  size_t left;
  bool Take(void* out, size_t n) {
    if (n > left) return false;
    std::memcpy(out, p, n);
    p += n;
    left -= n;
    return true;
  }
  bool U16(uint16_t* v) {
    uint8_t b[2];
    if (!Take(b, 2)) return false;
    *v = (uint16_t)(b[0] | b[1] << 8);
    return true;
  }
  bool I16(int16_t* v) {
    uint16_t u;
    if (!U16(&u)) return false;
    *v = (int16_t)u;
    return true;
  }
  bool U8(uint8_t* v) { return Take(v, 1); }
  bool F32(float* v) {
    uint8_t b[4];
    if (!Take(b, 4)) return false;
    uint32_t u = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    std::memcpy(v, &u, 4);
    return true;
  }
  // The file's name field may use all 16 bytes with no zero, so out needs room for kNameSize + 1
  // characters; the added zero makes strcmp usable.
  bool Name(char* out) {
    if (!Take(out, kNameSize)) return false;
    out[kNameSize] = 0;
    return true;
  }
};

// Clearing the whole model leaves no pointer to the freed bytes, so a later FreeModel does no
// harm.
int Fail(Model* m) {
  std::free(m->data);
  std::memset(m, 0, sizeof *m);
  return -1;
}

}  // namespace

int ReadModel(const void* bytes, size_t size, Model* m) {
  std::memset(m, 0, sizeof *m);
  if (!bytes || size < 12) return -1;
  m->data = (uint8_t*)std::malloc(size);
  if (!m->data) return -1;
  std::memcpy(m->data, bytes, size);
  Cursor c{m->data, size};
  char magic[4];
  uint16_t version, parts, timelines, reserved;
  if (!c.Take(magic, 4) || std::memcmp(magic, "QXEM", 4) != 0) return Fail(m);
  if (!c.U16(&version) || !c.U16(&parts) || !c.U16(&timelines) || !c.U16(&reserved)) return Fail(m);
  if (version != kVersion || parts < 1 || parts > kMaxParts || timelines > kMaxTimelines || reserved != 0)
    return Fail(m);
  m->partCount = parts;
  m->timelineCount = timelines;
  for (int i = 0; i < parts; ++i) {
    Part& p = m->parts[i];
    if (!c.Name(p.name) || !c.I16(&p.x) || !c.I16(&p.y) || !c.U16(&p.width) || !c.U16(&p.height)) return Fail(m);
    if (p.width < 1 || p.width > kMaxPartSide || p.height < 1 || p.height > kMaxPartSide) return Fail(m);
    size_t bytesOfPixels = (size_t)p.width * p.height * 4;
    // Checked before the pointer is kept, since the pixels are not copied through Take. The
    // largest part needs 256 * 256 * 4 = 262144 bytes.
    if (bytesOfPixels > c.left) return Fail(m);
    // Pixels stay in the copy: the header and every part header are
    // multiples of four bytes, so they sit on 4-byte boundaries of the
    // allocation.
    p.pixels = (const uint32_t*)(const void*)c.p;
    c.p += bytesOfPixels;
    c.left -= bytesOfPixels;
  }
  for (int i = 0; i < timelines; ++i) {
    Timeline& t = m->timelines[i];
    if (!c.Name(t.name) || !c.U16(&t.part) || !c.U8(&t.property) || !c.U8(&t.keyCount)) return Fail(m);
    if (t.part >= parts || t.property >= kPropCount || t.keyCount < 1 || t.keyCount > kMaxKeys) return Fail(m);
    float last = 0.0f;
    for (int k = 0; k < t.keyCount; ++k) {
      Key& key = t.keys[k];
      if (!c.F32(&key.frame) || !c.F32(&key.value)) return Fail(m);
      // The tests are written as negated conditions so that NaN fails them too. As last starts at
      // 0, a negative first frame is refused; equal frames pass.
      if (!(key.frame >= last && key.frame <= kMaxFrame) || !(std::fabs(key.value) <= kMaxValue)) return Fail(m);
      last = key.frame;
    }
  }
  if (c.left != 0) return Fail(m);
  return 0;
}

void FreeModel(Model* m) {
  if (!m) return;
  std::free(m->data);
  std::memset(m, 0, sizeof *m);
}

// Leaves the model alone. Equal opacity ends with a length of 0 mean that each part is fully
// opaque and not moving.
void InitPlayer(Player* p) {
  for (int i = 0; i < kMaxTimelines; ++i) {
    p->time[i] = 0.0f;
    p->running[i] = false;
  }
  for (int i = 0; i < kMaxParts; ++i) {
    p->opacityFrom[i] = p->opacityTo[i] = 1.0f;
    p->opacityElapsed[i] = p->opacityFrames[i] = 0.0f;
  }
}

int StartTimelines(Player* p, const char* name) {
  int n = 0;
  for (int i = 0; i < p->model.timelineCount; ++i) {
    if (name && name[0] && std::strcmp(p->model.timelines[i].name, name) != 0) continue;
    const Timeline& t = p->model.timelines[i];
    p->time[i] = 0.0f;
    // A timeline whose last key is at frame 0 is over as it starts.
    p->running[i] = t.keys[t.keyCount - 1].frame > 0.0f;
    ++n;
  }
  return n;
}

void FinishAll(Player* p) {
  for (int i = 0; i < p->model.timelineCount; ++i) {
    const Timeline& t = p->model.timelines[i];
    if (p->running[i]) p->time[i] = t.keys[t.keyCount - 1].frame;
    p->running[i] = false;
  }
  // A move counts as finished when elapsed equals its length, so its opacity becomes opacityTo.
  for (int i = 0; i < kMaxParts; ++i) p->opacityElapsed[i] = p->opacityFrames[i];
}

void AdvancePlayer(Player* p, float frames) {
  if (!(frames > 0.0f)) return;  // also refuses NaN
  for (int i = 0; i < p->model.timelineCount; ++i) {
    if (!p->running[i]) continue;
    const Timeline& t = p->model.timelines[i];
    float end = t.keys[t.keyCount - 1].frame;
    p->time[i] += frames;
    if (p->time[i] >= end) {
      p->time[i] = end;
      p->running[i] = false;
    }
  }
  for (int i = 0; i < kMaxParts; ++i) {
    p->opacityElapsed[i] += frames;
    // The cap keeps the fraction in MovedOpacity at 1 or less, and a part with no move stays at 0
    // of 0.
    if (p->opacityElapsed[i] > p->opacityFrames[i]) p->opacityElapsed[i] = p->opacityFrames[i];
  }
}

bool PlayerBusy(const Player* p, const char* name) {
  bool any = !name || !name[0];
  for (int i = 0; i < p->model.timelineCount; ++i)
    if (p->running[i] && (any || std::strcmp(p->model.timelines[i].name, name) == 0)) return true;
  // Opacity moves belong to no timeline, so they count only when no name is asked for.
  if (!any) return false;
  for (int i = 0; i < kMaxParts; ++i)
    if (p->opacityElapsed[i] < p->opacityFrames[i]) return true;
  return false;
}

static float MovedOpacity(const Player* p, int part) {
  // A length of 0 means the target already holds; the test also avoids dividing 0 by 0.
  if (!(p->opacityFrames[part] > 0.0f)) return p->opacityTo[part];
  float f = p->opacityElapsed[part] / p->opacityFrames[part];
  return p->opacityFrom[part] + (p->opacityTo[part] - p->opacityFrom[part]) * f;
}

int SetNamedValue(Player* p, const char* name, float value, float frames) {
  if (!name || !std::isfinite(value)) return 0;
  for (int i = 0; i < p->model.partCount; ++i) {
    if (std::strcmp(p->model.parts[i].name, name) != 0) continue;
    // Taken before the target changes, so a new move starts from the opacity now shown and does
    // not jump. A move from 1 to 0 over 10 frames, redirected at frame 4, goes on from 0.6.
    p->opacityFrom[i] = MovedOpacity(p, i);
    p->opacityTo[i] = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    p->opacityElapsed[i] = 0.0f;
    p->opacityFrames[i] = std::isfinite(frames) && frames > 0.0f ? frames : 0.0f;
    return 1;
  }
  return 0;
}

float TimelineValue(const Timeline& t, float frame) {
  if (frame <= t.keys[0].frame) return t.keys[0].value;
  for (int k = 1; k < t.keyCount; ++k) {
    const Key& a = t.keys[k - 1];
    const Key& b = t.keys[k];
    if (frame <= b.frame) {
      // Between keys at frame 0 with value 0 and frame 10 with value 50, frame 4 gives 0 + 50 *
      // 0.4 = 20.
      float span = b.frame - a.frame;
      if (!(span > 0.0f)) return b.value;
      return a.value + (b.value - a.value) * ((frame - a.frame) / span);
    }
  }
  return t.keys[t.keyCount - 1].value;
}

// Adds up the offsets of all timelines on the part and multiplies their clamped opacities.
// Timelines that are not running count too: a finished one at its end, one never started at frame
// 0. Two opacity timelines at 0.5 and a named value of 0.8 give 0.2. An unknown part gets no
// offset and full opacity.
PartState PartStateAt(const Player* p, int part) {
  PartState s{0.0f, 0.0f, 1.0f};
  if (part < 0 || part >= p->model.partCount) return s;
  float opacity = 1.0f;
  for (int i = 0; i < p->model.timelineCount; ++i) {
    const Timeline& t = p->model.timelines[i];
    if (t.part != part) continue;
    float v = TimelineValue(t, p->time[i]);
    if (t.property == kPropX) s.dx += v;
    else if (t.property == kPropY) s.dy += v;
    else opacity *= v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  }
  s.opacity = opacity * MovedOpacity(p, part);
  return s;
}

}  // namespace qxem
