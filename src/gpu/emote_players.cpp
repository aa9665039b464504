// The player table, creation, release, the activity poll, the time feed and
// the move of a player between layers.
#include "gpu/emote_players.h"

#include "core/error_report.h"
#include "gpu/emote_keep.h"
#include "media/emote_library.h"
#include "scene/dirty_regions.h"
#include "scene/layer_image.h"

EmotePlayerTableRecord EmotePlayerTable = {};
uint32_t g_EmoteDriver = 0;

namespace {

void CallPlayer(int ordinal, uint32_t player) {
  if (auto fn = BoundEmoteEntry<EmotePlayerFn>(ordinal)) fn(player);
}

void CallPlayerFloat(int ordinal, uint32_t player, float value) {
  if (auto fn = BoundEmoteEntry<EmotePlayerFloatFn>(ordinal)) fn(player, value);
}

bool LowByteSet(uint32_t result) { return (result & 0xFF) == 1; }

// The library counts its time in frames of a 60 Hz clock.
float MsToFrames(float ms) { return (float)(ms * 0.06); }

}  // namespace

int InitEmoteDriver(void* const* deviceRecord) {
  ReleaseAllEmotePlayers();
  auto create = BoundEmoteEntry<EmoteCreateDriverFn>(2);
  if (!g_EmoteEnabled || !create) return 1;
  EmoteDeviceRecord record = {deviceRecord ? *deviceRecord : nullptr, {nullptr, nullptr}};
  g_EmoteDriver = create(&record);
  if (g_EmoteDriver == 0) return 1;
  if (auto start = BoundEmoteEntry<EmoteDriverArgFn>(110)) start(g_EmoteDriver, 0);
  return 0;
}

int CreateEmotePlayer(LayerImage* image, const void* data, uint32_t size) {
  if (!image) return 1;
  if (image->emotePlayer != 0) {
    ShowMessageF("", "EmotePlayerがすでに読み込まれています.");
    return 1;
  }
  if (auto load = BoundEmoteEntry<EmoteLoadPlayerFn>(119)) load(g_EmoteDriver, data, size, &image->emotePlayer);
  if (image->emotePlayer == 0) {
    ShowMessageF("", "EmotePlayer読み込みに失敗しました.");
    return 1;
  }
  int slot = 0;
  while (slot < kEmotePlayerSlots && EmotePlayerTable.images[slot]) ++slot;
  if (slot == kEmotePlayerSlots) {
    // A player left on the image outside the table would be drawn but never
    // fed time, and nothing would delete it before the layer goes: the
    // refused player is deleted at once.
    CallPlayer(202, image->emotePlayer);
    image->emotePlayer = 0;
    ShowMessageF("", "EmotePlayer最大読込数をオーバーしました.");
    return 1;
  }
  EmotePlayerTable.images[slot] = image;
  EmotePlayerTable.pendingMs[slot] = 0.0f;
  CallPlayerFloat(214, image->emotePlayer, 0.5f);
  CallPlayerFloat(218, image->emotePlayer, 0.5f);
  CallPlayerFloat(216, image->emotePlayer, 0.5f);
  KeepEmoteSource(image, data, size);
  return 0;
}

void ReleaseEmotePlayer(LayerImage* image) {
  if (!image) return;
  ForgetEmoteSource(image);
  // Slots are cleared even for an image without a player, so that no slot
  // ever names a record that is about to be freed.
  for (int i = 0; i < kEmotePlayerSlots; ++i)
    if (EmotePlayerTable.images[i] == image) {
      EmotePlayerTable.images[i] = nullptr;
      EmotePlayerTable.pendingMs[i] = 0.0f;
    }
  if (image->emotePlayer == 0) return;
  CallPlayer(202, image->emotePlayer);
  image->emotePlayer = 0;
  image->textureKind = 0;
}

void ForgetEmoteRecord(LayerImage* record) {
  ReleaseEmotePlayer(record);
  if (g_EmoteEnabled) g_SceneChanged = 1;
}

void ReleaseAllEmotePlayers() {
  for (int i = 0; i < kEmotePlayerSlots; ++i) {
    LayerImage* image = EmotePlayerTable.images[i];
    if (!image) continue;
    ReleaseEmotePlayer(image);
    EmotePlayerTable.images[i] = nullptr;
  }
  if (g_EmoteDriver != 0) {
    if (auto release = BoundEmoteEntry<EmoteDriverFn>(102)) release(g_EmoteDriver);
    g_EmoteDriver = 0;
  }
}

int CheckEmotePlayersActive() {
  auto busy = BoundEmoteEntry<EmotePlayerFn>(255);
  auto busyText = BoundEmoteEntry<EmotePlayerTextFn>(246);
  for (int i = 0; i < kEmotePlayerSlots; ++i) {
    const LayerImage* image = EmotePlayerTable.images[i];
    if (!image || image->emotePlayer == 0) continue;
    if (busy && LowByteSet(busy(image->emotePlayer))) return 1;
    if (busyText && LowByteSet(busyText(image->emotePlayer, ""))) return 1;
  }
  return 0;
}

void FeedEmotePlayersElapsed(uint32_t elapsedMs) {
  if (!g_EmoteEnabled) return;
  for (int i = 0; i < kEmotePlayerSlots; ++i) {
    const LayerImage* image = EmotePlayerTable.images[i];
    if (!image || image->emotePlayer == 0 || EmotePlayerTable.pendingMs[i] == 0.0f) continue;
    CallPlayerFloat(254, image->emotePlayer, MsToFrames(EmotePlayerTable.pendingMs[i]));
    NoteEmoteFrames(image, MsToFrames(EmotePlayerTable.pendingMs[i]));
    EmotePlayerTable.pendingMs[i] = 0.0f;
  }
  float ms = (float)elapsedMs;
  if (ms > 10000.0f) ms = 16.0f;
  for (int i = 0; i < kEmotePlayerSlots; ++i) {
    const LayerImage* image = EmotePlayerTable.images[i];
    if (image && image->emotePlayer != 0) EmotePlayerTable.pendingMs[i] = ms;
  }
}

float* EmotePendingTimeOf(const LayerImage* image) {
  if (!image) return nullptr;
  for (int i = 0; i < kEmotePlayerSlots; ++i)
    if (EmotePlayerTable.images[i] == image) return &EmotePlayerTable.pendingMs[i];
  return nullptr;
}

void MoveEmotePlayer(LayerImage* from, LayerImage* to) {
  if (!from || !to || from == to || from->textureKind != kTextureKindEmote || from->emotePlayer == 0) return;
  if (to->emotePlayer != 0) ReleaseEmotePlayer(to);
  to->textureKind = kTextureKindEmote;
  to->emotePlayer = from->emotePlayer;
  MoveEmoteSource(from, to);
  for (int i = 0; i < kEmotePlayerSlots; ++i)
    if (EmotePlayerTable.images[i] == from) EmotePlayerTable.images[i] = to;
  // The source keeps a texture kind of 1 with no tiles behind it, so it
  // stays out of the CPU compositor as the E-mote layer it was.
  from->textureKind = 1;
  from->emotePlayer = 0;
}
