// The E-mote library KZEmote.dll, reached only through its entry table bound
// by ordinal; every E-mote path tests g_EmoteEnabled or a player handle.
#pragma once
#include <cstdint>

constexpr int kEmoteEntryCount = 257;
// Entry points by ordinal (1-3, 101-121, 201-256); null where not bound.
extern void* EmoteEntryTable[kEmoteEntryCount];
extern uint8_t g_EmoteEnabled;

// Checks that emotedriver.dll exists, loads KZEmote.dll and binds the table;
// sets g_EmoteEnabled only when all of that worked. Always 0: a missing
// library only leaves E-mote off.
int LoadEmoteLibrary();
void FreeEmoteLibrary();
