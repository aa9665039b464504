// The kept sources of the E-mote characters, their suspension over a device
// reset and their restoration.
#include "gpu/emote_keep.h"

#include <cstdlib>
#include <cstring>

#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "scene/layer_image.h"

namespace {

// Enough for the calls a scene makes between two changes of a character;
// past it the oldest call is forgotten.
constexpr int kKeptCallMax = 64;

struct KeptCall {
  double at;  // the character's frame when the call was made
  int ordinal;
  char* text;  // owned; null when the call has none
  float values[5];
  uint32_t flag;
};

struct KeptSource {
  LayerImage* image;  // null = free entry
  uint8_t* data;
  uint32_t size;
  bool suspended;
  double frames;  // handed to the player since it was made
  float tint[3];  // 214, 218, 216
  float five[5];  // 235; the defaults after 236
  bool fiveSet;
  KeptCall calls[kKeptCallMax];
  int callCount;
};

KeptSource g_kept[kEmotePlayerSlots];

constexpr float kFiveDefaults[5] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};

KeptSource* Find(const LayerImage* image) {
  if (!image) return nullptr;
  for (KeptSource& k : g_kept)
    if (k.image == image) return &k;
  return nullptr;
}

void DropCall(KeptSource* k, int i) {
  std::free(k->calls[i].text);
  for (int j = i + 1; j < k->callCount; ++j) k->calls[j - 1] = k->calls[j];
  --k->callCount;
}

void Free(KeptSource* k) {
  while (k->callCount > 0) DropCall(k, k->callCount - 1);
  std::free(k->data);
  *k = KeptSource{};
}

char* CopyText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* c = (char*)std::malloc(n + 1);
  if (c) std::memcpy(c, text, n + 1);
  return c;
}

bool SameText(const char* a, const char* b) { return (a ? std::strcmp(a, b ? b : "") : (b ? 1 : 0)) == 0; }

// A timeline call that restarts what an earlier one started makes the
// earlier one needless; a named value set again after its earlier move
// ended likewise.
void DropOvertaken(KeptSource* k, int ordinal, const char* text) {
  for (int i = k->callCount - 1; i >= 0; --i) {
    const KeptCall& c = k->calls[i];
    bool timeline = (ordinal == 205 || ordinal == 245 || ordinal == 247) && c.ordinal == ordinal &&
                    (ordinal == 205 || SameText(c.text, text));
    bool named = ordinal == 233 && c.ordinal == 233 && SameText(c.text, text) && c.at + c.values[1] <= k->frames;
    if (timeline || named) DropCall(k, i);
  }
}

void Advance(uint32_t player, double frames) {
  if (frames <= 0.0) return;
  if (auto fn = BoundEmoteEntry<EmotePlayerFloatFn>(254)) fn(player, (float)frames);
}

void Replay(uint32_t player, const KeptCall& c) {
  switch (c.ordinal) {
    case 205:
    case 253:
      if (auto fn = BoundEmoteEntry<EmotePlayerFn>(c.ordinal)) fn(player);
      break;
    case 245:
      if (auto fn = BoundEmoteEntry<EmotePlayerTextFlagFn>(245)) fn(player, c.text ? c.text : "", c.flag);
      break;
    case 247:
      if (auto fn = BoundEmoteEntry<EmotePlayerTextFn>(247)) fn(player, c.text ? c.text : "");
      break;
    case 233:
      if (auto fn = BoundEmoteEntry<EmotePlayerNamedFn>(233)) fn(player, c.text ? c.text : "", c.values[0], c.values[1], 0);
      break;
    default:
      break;
  }
}

// The character made again from its kept source; 0 when the library
// refuses it or no slot is free.
uint32_t Remake(KeptSource* k) {
  LayerImage* image = k->image;
  uint32_t player = 0;
  if (auto load = BoundEmoteEntry<EmoteLoadPlayerFn>(119)) load(g_EmoteDriver, k->data, k->size, &player);
  if (player == 0) return 0;
  int slot = 0;
  while (slot < kEmotePlayerSlots && EmotePlayerTable.images[slot]) ++slot;
  if (slot == kEmotePlayerSlots) {
    if (auto del = BoundEmoteEntry<EmotePlayerFn>(202)) del(player);
    return 0;
  }
  image->emotePlayer = player;
  image->textureKind = kTextureKindEmote;
  EmotePlayerTable.images[slot] = image;
  EmotePlayerTable.pendingMs[slot] = 0.0f;
  static const int kTints[3] = {214, 218, 216};
  for (int i = 0; i < 3; ++i)
    if (auto fn = BoundEmoteEntry<EmotePlayerFloatFn>(kTints[i])) fn(player, k->tint[i]);
  if (auto scale = BoundEmoteEntry<EmotePlayerFloatPadFn>(222)) scale(player, 0.0f, 0, 0);
  double at = 0.0;
  for (int i = 0; i < k->callCount; ++i) {
    Advance(player, k->calls[i].at - at);
    if (k->calls[i].at > at) at = k->calls[i].at;
    Replay(player, k->calls[i]);
  }
  Advance(player, k->frames - at);
  if (k->fiveSet)
    if (auto fn = BoundEmoteEntry<EmotePlayerFiveFn>(235))
      fn(player, k->five[0], k->five[1], k->five[2], k->five[3], k->five[4]);
  return player;
}

// An entry whose image no slot holds and that waits for no reset belongs
// to a player that went without passing through the release.
void DropStale() {
  for (KeptSource& k : g_kept) {
    if (!k.image || k.suspended) continue;
    bool held = false;
    for (LayerImage* image : EmotePlayerTable.images) held |= image == k.image;
    if (!held) Free(&k);
  }
}

}  // namespace

void KeepEmoteSource(LayerImage* image, const void* data, uint32_t size) {
  if (!image) return;
  ForgetEmoteSource(image);
  DropStale();
  KeptSource* k = nullptr;
  for (KeptSource& e : g_kept)
    if (!e.image) {
      k = &e;
      break;
    }
  if (!k || !data || size == 0) return;
  uint8_t* copy = (uint8_t*)std::malloc(size);
  // Without a copy the character is only lost at the next reset.
  if (!copy) return;
  std::memcpy(copy, data, size);
  *k = KeptSource{};
  k->image = image;
  k->data = copy;
  k->size = size;
  k->tint[0] = k->tint[1] = k->tint[2] = 0.5f;
  std::memcpy(k->five, kFiveDefaults, sizeof k->five);
}

void ForgetEmoteSource(LayerImage* image) {
  if (KeptSource* k = Find(image)) Free(k);
}

void MoveEmoteSource(LayerImage* from, LayerImage* to) {
  if (!from || !to || from == to) return;
  ForgetEmoteSource(to);
  if (KeptSource* k = Find(from)) k->image = to;
}

void NoteEmoteFrames(const LayerImage* image, float frames) {
  if (KeptSource* k = Find(image))
    if (frames > 0.0f) k->frames += frames;
}

void NoteEmoteCall(const LayerImage* image, int ordinal, const char* text, const float* values, uint32_t flag) {
  KeptSource* k = Find(image);
  if (!k) return;
  switch (ordinal) {
    case 214: k->tint[0] = values[0]; return;
    case 218: k->tint[1] = values[0]; return;
    case 216: k->tint[2] = values[0]; return;
    case 235:
      std::memcpy(k->five, values, sizeof k->five);
      k->fiveSet = true;
      return;
    case 236:
      std::memcpy(k->five, kFiveDefaults, sizeof k->five);
      k->fiveSet = true;
      return;
    case 205: case 245: case 247: case 253: case 233: break;
    default: return;
  }
  DropOvertaken(k, ordinal, text);
  if (k->callCount == kKeptCallMax) DropCall(k, 0);
  KeptCall& c = k->calls[k->callCount++];
  c = KeptCall{};
  c.at = k->frames;
  c.ordinal = ordinal;
  c.text = CopyText(text);
  if (ordinal == 233) c.values[0] = values[0], c.values[1] = values[1];
  c.flag = flag;
}

int SuspendEmotePlayers() {
  int count = 0;
  for (int i = 0; i < kEmotePlayerSlots; ++i) {
    LayerImage* image = EmotePlayerTable.images[i];
    EmotePlayerTable.images[i] = nullptr;
    EmotePlayerTable.pendingMs[i] = 0.0f;
    if (!image || image->emotePlayer == 0) continue;
    if (auto del = BoundEmoteEntry<EmotePlayerFn>(202)) del(image->emotePlayer);
    image->emotePlayer = 0;
    if (KeptSource* k = Find(image)) {
      k->suspended = true;
      ++count;
    } else {
      image->textureKind = 0;  // nothing to make it again from
    }
  }
  if (g_EmoteDriver != 0) {
    if (auto release = BoundEmoteEntry<EmoteDriverFn>(102)) release(g_EmoteDriver);
    g_EmoteDriver = 0;
  }
  return count;
}

int RestoreEmotePlayers() {
  int count = 0;
  for (KeptSource& k : g_kept) {
    if (!k.image || !k.suspended) continue;
    k.suspended = false;
    if (Remake(&k) != 0) {
      ++count;
    } else {
      k.image->textureKind = 0;
      Free(&k);
    }
  }
  return count;
}

void DropSuspendedEmotePlayers() {
  for (KeptSource& k : g_kept) {
    if (!k.image || !k.suspended) continue;
    k.image->textureKind = 0;
    Free(&k);
  }
}

int KeptEmoteSourceCount() {
  int n = 0;
  for (const KeptSource& k : g_kept) n += k.image != nullptr;
  return n;
}
