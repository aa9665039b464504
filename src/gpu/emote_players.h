// E-mote players on the engine side: the table of live players (one per
// layer image that holds an E-mote character) with the milliseconds each is
// still owed, their creation and release, the activity poll of the frame
// step, the time feed of the pacing, and the move of a player from one layer
// to another. Everything goes through EmoteEntryTable and tests
// g_EmoteEnabled or a player handle first, so it builds and runs natively
// with a table of stand-in functions.
#pragma once
#include <cstdint>

struct LayerImage;

constexpr int kEmotePlayerSlots = 128;
// The texture kind of a layer image that is an E-mote character.
constexpr uint8_t kTextureKindEmote = 2;

struct EmotePlayerTableRecord {
  LayerImage* images[kEmotePlayerSlots];  // null = free
  float pendingMs[kEmotePlayerSlots];     // time not yet handed to the player
};
extern EmotePlayerTableRecord EmotePlayerTable;
// The driver instance from ordinal 2; 0 = none.
extern uint32_t g_EmoteDriver;

// deviceRecord is the address of the renderer's IDirect3DDevice9 pointer.
// Releases every player first; 0, or 1 when the library gives no driver.
int InitEmoteDriver(void* const* deviceRecord);
// 0, or 1 (after its message box) when the image already has a player, the
// library refuses the data or all 128 slots are taken.
int CreateEmotePlayer(LayerImage* image, const void* data, uint32_t size);
// Deletes the image's player, if any, and frees every slot naming the image.
void ReleaseEmotePlayer(LayerImage* image);
// Every player, then the driver.
void ReleaseAllEmotePlayers();
// 1 when any player reports itself busy (the frame forces a redraw).
int CheckEmotePlayersActive();
// The pacing's feed: first hands each slot's pending time to its player,
// then stores elapsedMs (16 when above 10000) as every player's pending time.
void FeedEmotePlayersElapsed(uint32_t elapsedMs);
// The pending milliseconds of the slot that holds the image, or null when
// no slot holds it (the renderer hands them over when it draws the player).
float* EmotePendingTimeOf(const LayerImage* image);
// A copy of a layer that holds a player takes the player along: a player
// already on `to` is released, the slots naming `from` name `to`.
void MoveEmotePlayer(LayerImage* from, LayerImage* to);
// A layer record that its last owner frees: its player goes, and the
// Direct3D scene is redrawn without it.
void ForgetEmoteRecord(LayerImage* record);
// Shift-JIS text to a new zero-terminated UTF-8 buffer the caller frees
// (null when out of memory).
char* ConvertSjisToUtf8(const char* text, int length);
