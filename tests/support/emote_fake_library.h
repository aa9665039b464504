// A recording stand-in for the E-mote library's entry table: every call the
// engine makes is kept as one line of text ("ordinal arguments..."), player
// handles are handed out from 101 on, and the driver is 77 unless a test
// sets it. The fixture binds the table, turns E-mote on and records message
// boxes; it frees what it made and unbinds everything afterwards.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "core/error_report.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "report_recorder.h"

// State shared by the recording functions below, kept in one global because plain functions in a
// table carry no object with them. BindFakeEmoteLibrary replaces it whole, so a test changes these
// answers after SetUp has run; a value set earlier is lost.
struct EmoteFake {
  std::vector<std::string> calls;
  uint32_t nextPlayer = 101;
  uint32_t driver = 77;
  // When set, FakeLoad hands back player 0 and spends no handle, but still returns 0: the refusal
  // shows in the handle, not in the result.
  bool refuseLoad = false;
  // The first two hold a player handle, not a flag: 101 in busy255 makes entry 255 answer 1 for
  // player 101 and 0 for the others. busyHighBits is or-ed into both answers, so 0x100 there gives
  // 0x101 for the busy player and 0x100 for an idle one.
  uint32_t busy255 = 0, busy246 = 0, busyHighBits = 0;
};
inline EmoteFake g_fake;

inline std::string EmoteFloat(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", (double)v);
  return text;
}
inline void EmoteRecord(const std::string& line) { g_fake.calls.push_back(line); }
inline std::string U(uint32_t v) { return std::to_string(v); }

// Null is written as a bare "0" and any other pointer as hex after "0x", so a test can expect null
// without knowing an address.
inline std::string Address(const void* p) {
  if (!p) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", (unsigned long long)(uintptr_t)p);
  return text;
}
inline uint32_t KZ_EMOTE_CALL FakeCreateDriver(const EmoteDeviceRecord* r) {
  EmoteRecord("2 " + Address(r->device) + " " + Address(r->reserved[0]) + " " + Address(r->reserved[1]));
  return g_fake.driver;
}
inline uint32_t KZ_EMOTE_CALL FakeReleaseDriver(uint32_t d) {
  EmoteRecord("102 " + U(d));
  return 0;
}
inline uint32_t KZ_EMOTE_CALL FakeStartDriver(uint32_t d, uint32_t a) {
  EmoteRecord("110 " + U(d) + " " + U(a));
  return 0;
}
// Keeps the full size but at most the first eight bytes, in decimal: bytes 1, 2, 3 for driver 77
// give "119 77 3 [1 2 3]".
inline uint32_t KZ_EMOTE_CALL FakeLoad(uint32_t d, const void* data, uint32_t size, uint32_t* player) {
  std::string bytes;
  for (uint32_t i = 0; i < size && i < 8; ++i) bytes += (i ? " " : "") + U(((const uint8_t*)data)[i]);
  EmoteRecord("119 " + U(d) + " " + U(size) + " [" + bytes + "]");
  *player = g_fake.refuseLoad ? 0 : g_fake.nextPlayer++;
  return 0;
}
// N is both the ordinal written in the line and the choice of answer. Each table slot needs its
// own instance, because the call itself does not pass the ordinal.
template <int N>
uint32_t KZ_EMOTE_CALL FakePlayer(uint32_t p) {
  EmoteRecord(std::to_string(N) + " " + U(p));
  if (N == 255) return p == g_fake.busy255 ? 1 | g_fake.busyHighBits : g_fake.busyHighBits;
  return 0;
}
template <int N>
uint32_t KZ_EMOTE_CALL FakePlayerFloat(uint32_t p, float v) {
  EmoteRecord(std::to_string(N) + " " + U(p) + " " + EmoteFloat(v));
  return 0;
}
// The two trailing words are recorded as well, so the line shows what the caller put there: "222
// 101 0 0 0" for zeros throughout.
template <int N>
uint32_t KZ_EMOTE_CALL FakePlayerFloatPad(uint32_t p, float v, uint32_t a, uint32_t b) {
  EmoteRecord(std::to_string(N) + " " + U(p) + " " + EmoteFloat(v) + " " + U(a) + " " + U(b));
  return 0;
}
inline uint32_t KZ_EMOTE_CALL FakeNamed(uint32_t p, const char* name, float v, float frames, uint32_t z) {
  EmoteRecord("233 " + U(p) + " " + name + " " + EmoteFloat(v) + " " + EmoteFloat(frames) + " " + U(z));
  return 0;
}
inline uint32_t KZ_EMOTE_CALL FakeFive(uint32_t p, float a, float b, float c, float d, float e) {
  EmoteRecord("235 " + U(p) + " " + EmoteFloat(a) + " " + EmoteFloat(b) + " " + EmoteFloat(c) + " " +
              EmoteFloat(d) + " " + EmoteFloat(e));
  return 0;
}
inline uint32_t KZ_EMOTE_CALL FakeTextFlag(uint32_t p, const char* text, uint32_t flag) {
  EmoteRecord("245 " + U(p) + " \"" + text + "\" " + U(flag));
  return 0;
}
template <int N>
uint32_t KZ_EMOTE_CALL FakeText(uint32_t p, const char* text) {
  EmoteRecord(std::to_string(N) + " " + U(p) + " \"" + text + "\"");
  // Compared by handle like entry 255, but without busyHighBits: the answer is exactly 1 or 0.
  if (N == 246) return p == g_fake.busy246 ? 1 : 0;
  return 0;
}

// Binds the recording functions, turns E-mote on with driver 77 and an empty
// player table; UnbindFakeEmoteLibrary undoes it.
inline void BindFakeEmoteLibrary() {
  g_fake = EmoteFake{};
  // Slots not filled below stay null, whatever an earlier binding left in them.
  std::memset(EmoteEntryTable, 0, sizeof EmoteEntryTable);
  std::memset(&EmotePlayerTable, 0, sizeof EmotePlayerTable);
  EmoteEntryTable[2] = (void*)FakeCreateDriver;
  EmoteEntryTable[102] = (void*)FakeReleaseDriver;
  EmoteEntryTable[110] = (void*)FakeStartDriver;
  EmoteEntryTable[119] = (void*)FakeLoad;
  EmoteEntryTable[202] = (void*)FakePlayer<202>;
  EmoteEntryTable[205] = (void*)FakePlayer<205>;
  EmoteEntryTable[236] = (void*)FakePlayer<236>;
  EmoteEntryTable[253] = (void*)FakePlayer<253>;
  EmoteEntryTable[255] = (void*)FakePlayer<255>;
  EmoteEntryTable[256] = (void*)FakePlayer<256>;
  EmoteEntryTable[214] = (void*)FakePlayerFloat<214>;
  EmoteEntryTable[216] = (void*)FakePlayerFloat<216>;
  EmoteEntryTable[218] = (void*)FakePlayerFloat<218>;
  EmoteEntryTable[254] = (void*)FakePlayerFloat<254>;
  EmoteEntryTable[222] = (void*)FakePlayerFloatPad<222>;
  EmoteEntryTable[224] = (void*)FakePlayerFloatPad<224>;
  EmoteEntryTable[233] = (void*)FakeNamed;
  EmoteEntryTable[235] = (void*)FakeFive;
  EmoteEntryTable[245] = (void*)FakeTextFlag;
  EmoteEntryTable[246] = (void*)FakeText<246>;
  EmoteEntryTable[247] = (void*)FakeText<247>;
  g_EmoteEnabled = 1;
  // Set directly, so binding records no "2" line. A test that changes g_fake.driver affects the
  // next create call, not this value.
  g_EmoteDriver = 77;
}
// Leaves g_fake alone: the recorded lines last until the next binding.
inline void UnbindFakeEmoteLibrary() {
  std::memset(EmoteEntryTable, 0, sizeof EmoteEntryTable);
  std::memset(&EmotePlayerTable, 0, sizeof EmotePlayerTable);
  g_EmoteEnabled = 0;
  g_EmoteDriver = 0;
}

class EmoteFakeLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindFakeEmoteLibrary();
    CreateStandingNodes();
  }
  void TearDown() override {
    DestroyObjectTrees();  // the records go, and their players with them
    UnbindFakeEmoteLibrary();
  }
  // The record of a new layer "W0/imgN".
  LayerImage* NewImage() {
    // The count goes on for the whole test, so two images never share a name; each test has its
    // own fixture object and starts at img0 again.
    ObjectNode* node = CreateObjectNode(g_LayerTree, ("W0/img" + std::to_string(count_++)).c_str(), 0, 1);
    return AttachNewLayerRecord(node);
  }
  // Forgets the recorded calls and boxes but not the handles given out: after one load the next
  // player is still 102.
  void Reset() {
    g_fake.calls.clear();
    boxes_.Clear();
  }
  const std::vector<std::string>& Calls() const { return g_fake.calls; }
  // The boxes' texts, each after its caption in brackets when it has one
  // other than the empty one.
  std::vector<std::string> Boxes() const {
    // With text "x", an empty caption gives "x", the caption "Err" gives "[Err] x", and the
    // recorder's "(none)" gives "[null] x".
    std::vector<std::string> shown;
    for (const RecordedReport& r : boxes_.reports)
      shown.push_back((r.caption.empty() ? "" : "[" + (r.caption == "(none)" ? "null" : r.caption) + "] ") + r.text);
    return shown;
  }

 private:
  ReportRecorder boxes_{ReportRecorder::kBoxesOnly};
  int count_ = 0;
};
