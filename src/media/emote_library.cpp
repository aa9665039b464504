// The E-mote entry table and switch, in every build: readers test the
// switch, and it stays 0 wherever the library is not bound (always in the
// native build).
#include "media/emote_library.h"

void* EmoteEntryTable[kEmoteEntryCount] = {};
uint8_t g_EmoteEnabled = 0;
