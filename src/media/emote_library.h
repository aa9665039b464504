// The E-mote library KZEmote.dll, reached only through its entry table bound
// by ordinal; every E-mote path tests g_EmoteEnabled or a player handle.
#pragma once
#include <cstdint>

constexpr int kEmoteEntryCount = 257;
// Entry points by ordinal (1-3, 101-121, 201-256); null where not bound.
extern void* EmoteEntryTable[kEmoteEntryCount];
extern uint8_t g_EmoteEnabled;

// The shapes of the entries the engine calls (standard calling convention;
// handles are 32-bit, 0 meaning none; floats are 32-bit).
#if defined(__i386__)
#define KZ_EMOTE_CALL __attribute__((stdcall))
#else
#define KZ_EMOTE_CALL
#endif
// Ordinal 2's argument: the Direct3D 9 device and two zero words.
struct EmoteDeviceRecord {
  void* device;
  void* reserved[2];
};
typedef uint32_t(KZ_EMOTE_CALL* EmoteCreateDriverFn)(const EmoteDeviceRecord* record);  // 2
typedef uint32_t(KZ_EMOTE_CALL* EmoteDriverFn)(uint32_t instance);                // 102
typedef uint32_t(KZ_EMOTE_CALL* EmoteDriverArgFn)(uint32_t instance, uint32_t arg);  // 110
typedef uint32_t(KZ_EMOTE_CALL* EmoteLoadPlayerFn)(uint32_t instance, const void* data, uint32_t size,
                                                   uint32_t* player);             // 119
typedef uint32_t(KZ_EMOTE_CALL* EmotePlayerFn)(uint32_t player);                  // 202 205 236 253 255 256
typedef uint32_t(KZ_EMOTE_CALL* EmotePlayerFloatFn)(uint32_t player, float v);    // 214 216 218 254
typedef uint32_t(KZ_EMOTE_CALL* EmotePlayerFloat2Fn)(uint32_t player, float a, float b, uint32_t, uint32_t);  // 220
typedef uint32_t(KZ_EMOTE_CALL* EmotePlayerFloatPadFn)(uint32_t player, float v, uint32_t, uint32_t);  // 222 224
typedef uint32_t(KZ_EMOTE_CALL* EmotePlayerNamedFn)(uint32_t player, const char* name, float value, float frames,
                                                    uint32_t);                    // 233
typedef uint32_t(KZ_EMOTE_CALL* EmotePlayerFiveFn)(uint32_t player, float, float, float, float, float);  // 235
typedef uint32_t(KZ_EMOTE_CALL* EmotePlayerTextFlagFn)(uint32_t player, const char* text, uint32_t flag);  // 245
typedef uint32_t(KZ_EMOTE_CALL* EmotePlayerTextFn)(uint32_t player, const char* text);  // 246 247

// The entry of an ordinal in the shape the caller names; null when unbound.
template <typename Fn>
inline Fn BoundEmoteEntry(int ordinal) {
  return ordinal > 0 && ordinal < kEmoteEntryCount ? (Fn)EmoteEntryTable[ordinal] : nullptr;
}

// Checks that emotedriver.dll exists, loads KZEmote.dll and binds the table;
// sets g_EmoteEnabled only when all of that worked. Always 0: a missing
// library only leaves E-mote off.
int LoadEmoteLibrary();
void FreeEmoteLibrary();
