// What each E-mote character was made from, kept so that a device reset can
// make it again over the new device: the character data, the tints and the
// five values last set, and the calls that moved its timelines, each with
// the frame of the character's own clock at which it was made. A reset
// suspends every player (the library deletes them with the old device) and
// then restores each one: loaded from the kept data, given the same calls
// at the same frames, and advanced to the frame it had reached, so that the
// character goes on where it stood. Portable: every call goes through
// EmoteEntryTable.
#pragma once
#include <cstdint>

struct LayerImage;

// Called by the player table: a player made from data (a copy is kept), a
// player released for good, a player moved to another layer.
void KeepEmoteSource(LayerImage* image, const void* data, uint32_t size);
void ForgetEmoteSource(LayerImage* image);
void MoveEmoteSource(LayerImage* from, LayerImage* to);
// The frames handed to the image's player (ordinal 254).
void NoteEmoteFrames(const LayerImage* image, float frames);
// A call that shapes the character, made by the loader or the E-mote
// command on the image's player: ordinal 205 (start every timeline), 245
// (text, flag), 247 (text), 253 (finish), 214/218/216 (value), 235 (the
// five values), 236 (those back to their defaults), 233 (name, value over
// frames). Other ordinals are not kept.
void NoteEmoteCall(const LayerImage* image, int ordinal, const char* text, const float* values, uint32_t flag);

// Deletes every player in the table and the driver, keeping what each was
// made from; the layers stay E-mote layers. The count of suspended players.
int SuspendEmotePlayers();
// Makes every suspended character again over the current driver; a
// character the library refuses now is dropped (its layer becomes a plain
// one). The count of players made.
int RestoreEmotePlayers();
// Forgets every suspended character (the reset failed): their layers
// become plain ones.
void DropSuspendedEmotePlayers();
// The number of characters kept (live or suspended), for the tests.
int KeptEmoteSourceCount();
